/*
 * Measures how long the main thread stays away from its event loop. A 1 ms precise timer calls
 * tick(), which records each gap between ticks, the thread's CPU time in it and the CPUs before
 * and after, lists the gaps over 4 ms, and marks the one at which the expected-pause check first
 * holds. An optional tap posted from a detached thread times input delay through the TapWatch
 * filter. setExpectedPause and setTap come before start(); report() or the getters read the
 * results after stop().
 */
#include "platform/diagnostics/TimerGapProbe.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <thread>

#include <sched.h>
#include <unistd.h>

namespace platform {

namespace {

qint64 nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    // Whole nanoseconds: 2 s plus 5 ns gives 2000000005.
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

// Sees the tap's press arrive at its target.
class TimerGapProbe::TapWatch : public QObject {
public:
    explicit TapWatch(TimerGapProbe& probe) : probe_(probe) {}

    bool eventFilter(QObject*, QEvent* event) override {
        const qint64 posted = probe_.tapPosted_.load();
        // Only the first press after the post counts: tapWait_ stays fixed once set, and a press
        // before the post (tapPosted_ still -1) is ignored.
        if (event->type() == QEvent::MouseButtonPress && posted >= 0 && probe_.tapWait_.load() < 0) {
            probe_.tapWait_ = monotonicNs() - posted;
        }
        // Returning false lets the press go on to the target.
        return false;
    }

private:
    TimerGapProbe& probe_;
};

TimerGapProbe::~TimerGapProbe() = default;

TimerGapProbe::TimerGapProbe() {
    // A precise 1 ms interval keeps the ticks close together, so a listed gap reflects the stall
    // rather than timer coarseness.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

void TimerGapProbe::setExpectedPause(std::string name, std::function<bool()> happened) {
    pauseName_ = std::move(name);
    pauseHappened_ = std::move(happened);
}

void TimerGapProbe::setTap(QObject* target, double seconds, std::unique_ptr<QEvent> press,
                           std::unique_ptr<QEvent> release) {
    tapTarget_ = target;
    tapSeconds_ = seconds;
    tapPress_ = std::move(press);
    tapRelease_ = std::move(release);
    tapWatch_ = std::make_unique<TapWatch>(*this);
    target->installEventFilter(tapWatch_.get());
}

// On the tap's own thread, at its time: a person's finger does not wait
// for the main thread.
void TimerGapProbe::sendTap() {
    // The deadline is absolute: with tapSeconds_ 2.5 it is startNs_ plus 2500000000, however late
    // this thread began.
    const qint64 at = startNs_ + qint64(tapSeconds_ * 1e9);
    const timespec when{time_t(at / 1000000000), long(at % 1000000000)};
    // clock_nanosleep returns the error number instead of setting errno, so the sleep is started
    // again after each signal until the deadline passes.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }
    // Stored before the post, so the filter on the main thread never sees a press without a post
    // time.
    tapPosted_ = monotonicNs();
    // postEvent takes ownership of the events, hence release(); the tap fires once per setTap.
    QCoreApplication::postEvent(tapTarget_, tapPress_.release());
    QCoreApplication::postEvent(tapTarget_, tapRelease_.release());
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
    // clock_ and startNs_ are read one after the other, so startNs_ plus an elapsed time converts
    // to CLOCK_MONOTONIC for the listed gaps.
    clock_.start();
    startNs_ = monotonicNs();
    last_ = 0;
    lastCpu_ = nanoseconds(CLOCK_THREAD_CPUTIME_ID);
    lastCpuId_ = sched_getcpu();
    timer_.start();
    // Reset before the tap thread starts, so the filter cannot see a post time left from an
    // earlier run.
    tapPosted_ = -1;
    tapWait_ = -1;
    if (tapTarget_) {
        std::thread([this] { sendTap(); }).detach();
    }
}

void TimerGapProbe::stop() {
    tick();
    timer_.stop();
}

void TimerGapProbe::tick() {
    const qint64 now = clock_.nsecsElapsed();
    const qint64 cpu = nanoseconds(CLOCK_THREAD_CPUTIME_ID);
    const int cpuId = sched_getcpu();
    bool paused = false;
    // The check runs only until it first returns true; that one gap is the expected pause.
    if (!pauseSeen_ && pauseHappened_ && pauseHappened_()) {
        pauseSeen_ = true;
        paused = true;
        pauseGap_ = now - last_;
        pauseCpu_ = cpu - lastCpu_;
    }
    // Ticks at 10 ms and 15 ms make a 5 ms gap, over the 4 ms limit, listed from startNs_ plus
    // 10000000 to startNs_ plus 15000000.
    if (now - last_ > kListedGapNs) {
        listed_.push_back({startNs_ + last_, startNs_ + now, lastCpuId_, cpuId, cpu - lastCpu_, paused});
    }
    if (now - last_ > longest_) {
        longest_ = now - last_;
        longestEnd_ = now;
    }
    // The largest CPU time of any gap, not necessarily of the longest gap.
    longestCpu_ = std::max(longestCpu_, cpu - lastCpu_);
    lastCpuId_ = cpuId;
    last_ = now;
    lastCpu_ = cpu;
    ++ticks_;
}

std::string TimerGapProbe::report() const {
    std::string text = "timer-gap-spans:";
    // snprintf cuts any entry longer than 160 bytes rather than overrunning.
    char buffer[160];
    for (const Gap& gap : listed_) {
        std::snprintf(buffer, sizeof buffer, " %lld-%lld@%d,%d:%lld%s", static_cast<long long>(gap.fromNs),
                      static_cast<long long>(gap.toNs), gap.cpuBefore, gap.cpuAfter, static_cast<long long>(gap.cpuNs),
                      gap.expected ? "!" : "");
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
    if (tapTarget_) {
        std::snprintf(buffer, sizeof buffer, " tap_wait_ms=%.3f", double(tapWait_.load()) / 1e6);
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
