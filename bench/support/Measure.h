#pragma once
// Frame sources measured by a benchmark. A source is anything with
// frame(FrameStats&) that makes one frame and times it (a screen under a
// finger, a bare Qt reference).
//
// measureFrames: one source, a frame an iteration.
//
// measureInTurns: the app's source and the reference's within one
// benchmark, in turns: a turn of the app's frames (a frame an iteration),
// then a turn of the reference's, and so on. A shared machine's slow spells
// last longer than a turn, so they fall on both alike, and each turn starts
// after the other's work, as a program's frames start after whatever else
// ran since: the ratios of the percentiles hold where two benchmarks run
// one after the other would each meet their own spells.
//
//     void BM_ThingInTurns(benchmark::State& state) {
//         ThingOnScreen thing;
//         ThingByHand reference;
//         bench::measureInTurns(state, 45, thing, reference);
//     }

#include "support/FrameStats.h"

#include <benchmark/benchmark.h>

namespace bench {

// Reports p50_ms, p99_ms and max_ms.
template <class Source>
void measureFrames(benchmark::State& state, Source& source) {
    FrameStats stats;
    for (auto _ : state) {
        source.frame(stats);
    }
    stats.report(state);
}

// Reports ours as p50_ms, p99_ms and max_ms; the reference's as ref_p50_ms
// and ref_p99_ms; and the two ratios.
template <class Ours, class Reference>
void measureInTurns(benchmark::State& state, int turnFrames, Ours& ours, Reference& reference) {
    FrameStats oursStats;
    FrameStats referenceStats;
    int frames = 0;
    for (auto _ : state) {
        ours.frame(oursStats);
        if (++frames % turnFrames == 0) {
            for (int i = 0; i < turnFrames; ++i) {
                reference.frame(referenceStats);
            }
        }
    }
    oursStats.report(state);
    const auto& referenceTimes = referenceStats.times();
    if (referenceTimes.empty()) {
        return;
    }
    const double p50 = FrameStats::percentile(referenceTimes, 0.50);
    const double p99 = FrameStats::percentile(referenceTimes, 0.99);
    state.counters["ref_p50_ms"] = p50;
    state.counters["ref_p99_ms"] = p99;
    state.counters["ratio_p50"] = FrameStats::percentile(oursStats.times(), 0.50) / p50;
    state.counters["ratio_p99"] = FrameStats::percentile(oursStats.times(), 0.99) / p99;
}

} // namespace bench
