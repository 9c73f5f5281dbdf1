#pragma once
// Per-iteration figures for benchmarks of frames and other user-visible
// steps: wall-time percentiles (p50, p99, max) and, where the kernel lets a
// process count its own user-space instructions, instructions per
// iteration. Shared machines make single times noisy; the instruction count
// and the ratio to a reference measured in the same run are the figures to
// compare. Under callgrind started with --collect-atstart=no, only the
// sampled steps are counted (`valgrind --tool=callgrind
// --collect-atstart=no kylum_bench --benchmark_filter=...`): the
// instructions of one frame are the total over the iterations.
//
//     FrameStats stats;
//     for (auto _ : state) {
//         auto sample = stats.sample();
//         ...one frame...
//     }
//     stats.report(state);

#include <benchmark/benchmark.h>

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KYLUM_BENCH_TOGGLE_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
#define KYLUM_BENCH_TOGGLE_COLLECT() ((void)0)
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {

// Counts the calling thread's user-space instructions; reads 0 where the
// kernel refuses (perf_event_paranoid above 2, or no PMU in a VM).
class InstructionCounter {
public:
    InstructionCounter() {
        perf_event_attr attr;
        std::memset(&attr, 0, sizeof attr);
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd_ = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~InstructionCounter() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    InstructionCounter(const InstructionCounter&) = delete;
    InstructionCounter& operator=(const InstructionCounter&) = delete;

    bool available() const { return fd_ >= 0; }
    uint64_t read() const {
        uint64_t value = 0;
        if (fd_ >= 0 && ::read(fd_, &value, sizeof value) != sizeof value) {
            value = 0;
        }
        return value;
    }

private:
    int fd_ = -1;
};

class FrameStats {
public:
    class Sample {
    public:
        explicit Sample(FrameStats& stats)
            : stats_(stats), instructions_(stats.counter_.read()), start_(std::chrono::steady_clock::now()) {
            KYLUM_BENCH_TOGGLE_COLLECT();
        }
        ~Sample() {
            KYLUM_BENCH_TOGGLE_COLLECT();
            const auto end = std::chrono::steady_clock::now();
            stats_.times_.push_back(std::chrono::duration<double, std::milli>(end - start_).count());
            stats_.instructions_.push_back(double(stats_.counter_.read() - instructions_));
        }
        Sample(const Sample&) = delete;
        Sample& operator=(const Sample&) = delete;

    private:
        FrameStats& stats_;
        uint64_t instructions_;
        std::chrono::steady_clock::time_point start_;
    };

    Sample sample() { return Sample(*this); }

    // Adds p50_ms, p99_ms, max_ms and, when counted, instr_p50 (millions)
    // to the benchmark's counters.
    void report(benchmark::State& state) const {
        if (times_.empty()) {
            return;
        }
        state.counters["p50_ms"] = percentile(times_, 0.50);
        state.counters["p99_ms"] = percentile(times_, 0.99);
        state.counters["max_ms"] = percentile(times_, 1.0);
        if (counter_.available()) {
            state.counters["Minstr_p50"] = percentile(instructions_, 0.50) / 1e6;
        }
    }

    const std::vector<double>& times() const { return times_; }

    static double percentile(std::vector<double> values, double p) {
        if (values.empty()) {
            return 0;
        }
        std::sort(values.begin(), values.end());
        const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
        return values[index];
    }

private:
    InstructionCounter counter_;
    std::vector<double> times_;
    std::vector<double> instructions_;
};

} // namespace bench
