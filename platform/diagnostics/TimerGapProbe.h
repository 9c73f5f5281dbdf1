#pragma once

// How long this thread was kept from its event loop: a 1 ms timer runs on
// it, and the gaps between two of its ticks are the stalls a person would
// feel. Kept apart from the rest of the platform layer (it needs Qt Core
// only), so that a bare Qt program measured beside the app runs the very
// same probe without linking anything else of ours.
//
// On a busy machine a gap also holds the time other processes had the
// core: the probe keeps the most of this thread's own CPU time that went
// into one gap, and lists every gap over kListedGapNs in CLOCK_MONOTONIC
// nanoseconds with the CPUs the thread was seen on before and after it, so
// that whoever ran the process can lay them over what the machine did
// meanwhile.

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class TimerGapProbe {
public:
    static constexpr qint64 kListedGapNs = 4000000;

    struct Gap {
        qint64 fromNs = 0; // CLOCK_MONOTONIC
        qint64 toNs = 0;
        int cpuBefore = -1; // where the thread ran at the ticks around the gap
        int cpuAfter = -1;
        qint64 cpuNs = 0;      // the thread's own CPU time in it
        bool expected = false; // the expected pause's gap
    };

    TimerGapProbe();
    ~TimerGapProbe();
    TimerGapProbe(const TimerGapProbe&) = delete;
    TimerGapProbe& operator=(const TimerGapProbe&) = delete;

    // A stop the program makes on purpose (the web engine's start, say):
    // the gap at whose end `happened` first returns true is reported under
    // `name` as well, and counts with the others. Set before start().
    void setExpectedPause(std::string name, std::function<bool()> happened);
    // A tap `seconds` after start(), sent from a thread of its own as input
    // comes in: `press` and `release` posted to `target`. Its wait is the
    // time from the post until `target` gets the press. Set before start(),
    // once; `target` outlives the probe.
    void setTap(QObject* target, double seconds, std::unique_ptr<QEvent> press, std::unique_ptr<QEvent> release);

    // Starts over: forgets what an earlier run saw.
    void start();
    // Ends the run; the stretch since the last tick counts too.
    void stop();

    qint64 longestNs() const { return longest_; }
    // When the longest gap ended, since start().
    qint64 longestEndNs() const { return longestEnd_; }
    qint64 longestCpuNs() const { return longestCpu_; }
    long long ticks() const { return ticks_; }
    const std::vector<Gap>& listedGaps() const { return listed_; }
    // The expected pause's gap and its CPU time (0: it did not happen).
    qint64 expectedPauseNs() const { return pauseGap_; }
    qint64 expectedPauseCpuNs() const { return pauseCpu_; }
    // How long the tap waited (-1: it did not arrive).
    qint64 tapWaitNs() const { return tapWait_.load(); }

    // What the start-up benchmark reads: a "timer-gap-spans:" line with the
    // listed gaps ("from-to@cpu,cpu:cpuNs", the expected pause's ending in
    // "!"), and a "timer-gaps:" line with the figures (the tap's wait among
    // them, where one was set).
    std::string report() const;

    // From now on, for `seconds`, then prints report() to standard output
    // and ends the process at once, without tidying up. `probe` lives until
    // then.
    static void runThenReportAndExit(TimerGapProbe* probe, double seconds);

    static qint64 monotonicNs();

private:
    class TapWatch;

    void tick();
    void sendTap();

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 startNs_ = 0;      // CLOCK_MONOTONIC when clock_ started
    std::vector<Gap> listed_; // since clock_ started
    int lastCpuId_ = -1;
    qint64 last_ = 0;
    qint64 lastCpu_ = 0;
    qint64 longest_ = 0;
    qint64 longestEnd_ = 0;
    qint64 longestCpu_ = 0;
    long long ticks_ = 0;
    std::string pauseName_;
    std::function<bool()> pauseHappened_;
    bool pauseSeen_ = false;
    qint64 pauseGap_ = 0;
    qint64 pauseCpu_ = 0;
    QObject* tapTarget_ = nullptr;
    double tapSeconds_ = 0;
    std::unique_ptr<QEvent> tapPress_;
    std::unique_ptr<QEvent> tapRelease_;
    std::unique_ptr<TapWatch> tapWatch_;
    std::atomic<qint64> tapPosted_{-1}; // CLOCK_MONOTONIC
    std::atomic<qint64> tapWait_{-1};
};

} // namespace platform
