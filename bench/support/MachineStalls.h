#pragma once
// When the machine itself stood still, seen by one sleeper per CPU.
//
// On a shared virtual machine the host at times holds back some or all of
// the virtual CPUs for tens of milliseconds, whatever runs on them: a 1 ms
// timer of a bare program sees those stalls as well as the app's. To tell
// them apart, a thread pinned to each CPU the process may use sleeps 1 ms
// at a time and keeps the stretches in which it woke late. A gap of a
// thread seen on CPU a before it and on CPU b after it is the machine's
// where the sleeper of a or b was late too (the timer that wakes the thread
// fires on the CPU it fell asleep on; a CPU held back while the thread runs
// on it holds the thread back too), and wherever at least half of the
// sleepers were late together. A program's own busy threads hold back no
// sleeper for long: the kernel runs a thread that wakes from a short sleep
// ahead of threads that have had their turn.
//
//     MachineStalls machine;                      // sleepers start
//     ... a gap of a timer from `from` to `to` (CLOCK_MONOTONIC), on CPUs a and b ...
//     machine.stalledNs(from, to, {a, b});        // how much of it was the machine's
//
// Times are CLOCK_MONOTONIC nanoseconds, the same in every process, so a
// child process's gaps can be laid over the sleepers of its parent.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace bench {

class MachineStalls {
public:
    struct Span {
        std::int64_t fromNs = 0;
        std::int64_t toNs = 0;
    };

    static std::int64_t monotonicNs() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    MachineStalls() {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                sleepers_.emplace_back([this, cpu] { sleep(cpu); });
            }
        }
    }
    ~MachineStalls() {
        stop_ = true;
        for (std::thread& sleeper : sleepers_) {
            sleeper.join();
        }
    }
    MachineStalls(const MachineStalls&) = delete;
    MachineStalls& operator=(const MachineStalls&) = delete;

    // How many nanoseconds of [fromNs, toNs] the machine held back a thread
    // seen on `cpus` (none: only the stalls of half of the CPUs count).
    std::int64_t stalledNs(std::int64_t fromNs, std::int64_t toNs, std::initializer_list<int> cpus = {}) const {
        std::vector<Span> held = stalls();
        {
            std::lock_guard lock(mutex_);
            for (const Late& late : late_) {
                if (std::find(cpus.begin(), cpus.end(), late.cpu) != cpus.end()) {
                    held.push_back(late.span);
                }
            }
        }
        std::sort(held.begin(), held.end(), [](const Span& a, const Span& b) { return a.fromNs < b.fromNs; });
        std::int64_t total = 0;
        std::int64_t covered = fromNs; // held time before this is counted
        for (const Span& span : held) {
            const std::int64_t from = std::max(covered, span.fromNs);
            const std::int64_t to = std::min(toNs, span.toNs);
            if (to > from) {
                total += to - from;
                covered = to;
            }
        }
        return total;
    }

    // The stalls of the machine since the sleepers started that lasted at
    // least `minNs`.
    std::vector<Span> stalls(std::int64_t minNs = 0) const {
        std::vector<std::pair<std::int64_t, int>> edges;
        {
            std::lock_guard lock(mutex_);
            for (const Late& late : late_) {
                edges.emplace_back(late.span.fromNs, +1);
                edges.emplace_back(late.span.toNs, -1);
            }
        }
        std::sort(edges.begin(), edges.end());
        const int half = std::max<int>(1, int(sleepers_.size() + 1) / 2);
        std::vector<Span> found;
        int late = 0;
        std::int64_t since = 0;
        for (const auto& [at, step] : edges) {
            const bool was = late >= half;
            late += step;
            if (!was && late >= half) {
                since = at;
            } else if (was && late < half && at - since >= minNs) {
                found.push_back({since, at});
            }
        }
        return found;
    }

private:
    // A sleep that ends this much later than asked is a stretch the
    // sleeper was held back.
    static constexpr std::int64_t kSleepNs = 1000000;
    static constexpr std::int64_t kLateNs = 2000000;

    void sleep(int cpu) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        const timespec step{0, kSleepNs};
        std::int64_t last = monotonicNs();
        while (!stop_) {
            nanosleep(&step, nullptr);
            const std::int64_t now = monotonicNs();
            if (now - last - kSleepNs > kLateNs) {
                std::lock_guard lock(mutex_);
                late_.push_back({cpu, {last + kSleepNs, now}});
            }
            last = now;
        }
    }

    struct Late {
        int cpu = 0;
        Span span;
    };

    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Late> late_;
    std::vector<std::thread> sleepers_;
};

// A child process's stretches as it lists them on a line of their own,
// "KEY:" and then "from-to@a,b[:cpuNs][!]" each: CLOCK_MONOTONIC
// nanoseconds, the CPUs its thread was seen on before and after, the
// thread's CPU time if given, and "!" for one it expected.
struct ListedSpan {
    std::int64_t fromNs = 0;
    std::int64_t toNs = 0;
    int cpuBefore = -1;
    int cpuAfter = -1;
    double cpuNs = 0;
    bool expected = false;

    double ms() const { return double(toNs - fromNs) / 1e6; }
    // With the machine's stalls taken out.
    double ownMs(const MachineStalls& machine) const {
        return double(toNs - fromNs - machine.stalledNs(fromNs, toNs, {cpuBefore, cpuAfter})) / 1e6;
    }
};

// None when `output` has no "KEY:" line.
inline std::optional<std::vector<ListedSpan>> listedSpans(const std::string& output, const std::string& key) {
    std::smatch line;
    if (!std::regex_search(output, line, std::regex(key + ":([^\n]*)"))) {
        return std::nullopt;
    }
    const std::string listed = line[1].str();
    const std::regex entry("([0-9]+)-([0-9]+)@(-?[0-9]+),(-?[0-9]+)(?::([0-9]+))?(!?)");
    std::vector<ListedSpan> spans;
    for (auto it = std::sregex_iterator(listed.begin(), listed.end(), entry); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        spans.push_back({std::stoll(m[1].str()), std::stoll(m[2].str()), std::stoi(m[3].str()), std::stoi(m[4].str()),
                         m[5].matched ? std::stod(m[5].str()) : 0, m[6].length() > 0});
    }
    return spans;
}

} // namespace bench
