#include "platform/diagnostics/TimerGapProbe.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <sched.h>
#include <unistd.h>

namespace platform {

namespace {

qint64 nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

TimerGapProbe::TimerGapProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

void TimerGapProbe::setExpectedPause(std::string name, std::function<bool()> happened) {
    pauseName_ = std::move(name);
    pauseHappened_ = std::move(happened);
}

qint64 TimerGapProbe::monotonicNs() {
    return nanoseconds(CLOCK_MONOTONIC);
}

void TimerGapProbe::start() {
    listed_.clear();
    longest_ = 0;
    longestEnd_ = 0;
    longestCpu_ = 0;
    ticks_ = 0;
    pauseSeen_ = false;
    pauseGap_ = 0;
    pauseCpu_ = 0;
    clock_.start();
    startNs_ = monotonicNs();
    last_ = 0;
    lastCpu_ = nanoseconds(CLOCK_THREAD_CPUTIME_ID);
    lastCpuId_ = sched_getcpu();
    timer_.start();
}

void TimerGapProbe::stop() {
    tick();
    timer_.stop();
}

void TimerGapProbe::tick() {
    const qint64 now = clock_.nsecsElapsed();
    const qint64 cpu = nanoseconds(CLOCK_THREAD_CPUTIME_ID);
    const int cpuId = sched_getcpu();
    const bool expected = !pauseSeen_ && pauseHappened_ && pauseHappened_();
    if (expected) {
        pauseSeen_ = true;
        pauseGap_ = now - last_;
        pauseCpu_ = cpu - lastCpu_;
    } else {
        if (now - last_ > kListedGapNs) {
            listed_.push_back({startNs_ + last_, startNs_ + now, lastCpuId_, cpuId});
        }
        if (now - last_ > longest_) {
            longest_ = now - last_;
            longestEnd_ = now;
        }
        longestCpu_ = std::max(longestCpu_, cpu - lastCpu_);
    }
    lastCpuId_ = cpuId;
    last_ = now;
    lastCpu_ = cpu;
    ++ticks_;
}

std::string TimerGapProbe::report() const {
    std::string text = "timer-gap-spans:";
    char buffer[160];
    for (const Gap& gap : listed_) {
        std::snprintf(buffer, sizeof buffer, " %lld-%lld@%d,%d", static_cast<long long>(gap.fromNs),
                      static_cast<long long>(gap.toNs), gap.cpuBefore, gap.cpuAfter);
        text += buffer;
    }
    std::snprintf(buffer, sizeof buffer, "\ntimer-gaps: max_ms=%.3f at_ms=%.1f max_cpu_ms=%.3f ticks=%lld",
                  double(longest_) / 1e6, double(longestEnd_) / 1e6, double(longestCpu_) / 1e6, ticks_);
    text += buffer;
    if (pauseHappened_) {
        std::snprintf(buffer, sizeof buffer, " %s_ms=%.3f %s_cpu_ms=%.3f", pauseName_.c_str(), double(pauseGap_) / 1e6,
                      pauseName_.c_str(), double(pauseCpu_) / 1e6);
        text += buffer;
    }
    return text + "\n";
}

void TimerGapProbe::runThenReportAndExit(TimerGapProbe* probe, double seconds) {
    probe->start();
    QTimer::singleShot(int(seconds * 1000), [probe] {
        std::fputs(probe->report().c_str(), stdout);
        std::fflush(stdout);
        ::_exit(0);
    });
}

} // namespace platform
