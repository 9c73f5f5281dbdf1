#pragma once
// Two frame sources measured in turns within one benchmark: a turn of the
// app's frames, then a turn of the reference's, and so on. A shared
// machine's slow spells last longer than a turn, so they fall on both
// alike, and each turn starts after the other's work, as a program's frames
// start after whatever else ran since: the ratios of the percentiles hold
// where two benchmarks run one after the other would each meet their own
// spells.
//
//     bench::InTurns turns(45);
//     for (auto _ : state) {
//         turns.frame([&](bench::FrameStats& stats) { ...one frame of ours... },
//                     [&](bench::FrameStats& stats) { ...one of the reference... });
//     }
//     turns.report(state);

#include "support/FrameStats.h"

#include <benchmark/benchmark.h>

namespace bench {

class InTurns {
public:
    explicit InTurns(int turnFrames) : turnFrames_(turnFrames) {}

    // One frame of ours (an iteration); after each turn of ours, a turn of
    // the reference. Each timed into its own statistics.
    template <class Ours, class Reference>
    void frame(const Ours& ours, const Reference& reference) {
        ours(ours_);
        if (++frames_ % turnFrames_ == 0) {
            for (int i = 0; i < turnFrames_; ++i) {
                reference(reference_);
            }
        }
    }

    // Ours as p50_ms, p99_ms and max_ms; the reference's as ref_p50_ms and
    // ref_p99_ms; and the two ratios.
    void report(benchmark::State& state) const {
        ours_.report(state);
        const auto& reference = reference_.times();
        if (reference.empty()) {
            return;
        }
        const double p50 = FrameStats::percentile(reference, 0.50);
        const double p99 = FrameStats::percentile(reference, 0.99);
        state.counters["ref_p50_ms"] = p50;
        state.counters["ref_p99_ms"] = p99;
        state.counters["ratio_p50"] = FrameStats::percentile(ours_.times(), 0.50) / p50;
        state.counters["ratio_p99"] = FrameStats::percentile(ours_.times(), 0.99) / p99;
    }

private:
    int turnFrames_;
    int frames_ = 0;
    FrameStats ours_;
    FrameStats reference_;
};

} // namespace bench
