#pragma once
// How long the main thread stays away from Qt's event loop at a stretch,
// on the real loop and the real clock.
//
// A stretch begins with the first event the loop hands out after it was
// last ready to wait (or with the dispatcher waking up, whichever comes
// first), and ends when the loop is ready to wait again (the dispatcher's
// aboutToBlock). Timers, sockets, posted events and painting all reach the
// thread as events, so everything the loop runs is inside some stretch. A
// tap or a frame that arrives meanwhile waits at most the stretch it lands
// in: the longest stretch is the worst stall a person could feel.
//
// Work that runs between start() and the loop's next wait counts as a
// stretch of its own: the caller is on the main thread, doing what an event
// handler would (a push starts from a tap). Work the loop does between two
// aboutToBlock calls without actually sleeping (events were already
// waiting) counts as separate stretches, since input could be handled in
// between.
//
//     MainThreadWatch watch;
//     watch.start();
//     ...trigger the step, run the loop until it is over...
//     watch.stop();
//     watch.longestMs(); watch.percentileMs(0.99);

#include "support/FrameStats.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <sched.h>

#include <chrono>
#include <ctime>
#include <cstdint>
#include <vector>

namespace bench {

class MainThreadWatch : public QObject {
public:
    struct Stretch {
        double ms = 0;
        // The main thread's own CPU time in the stretch: on a crowded
        // machine the wall time also holds the time others had the core.
        double cpuMs = 0;
        // User-space instructions of the main thread in the stretch; 0
        // where the kernel does not let the process count them.
        double instructions = 0;
        // Its span on CLOCK_MONOTONIC, the same in every process, and the
        // CPUs the thread was on at either end: what a parent's sleepers
        // (support/MachineStalls.h) need to take the machine's stalls out.
        std::int64_t fromNs = 0;
        std::int64_t toNs = 0;
        int cpuBefore = -1;
        int cpuAfter = -1;
    };

    // On the main thread, with the application made.
    MainThreadWatch() {
        QCoreApplication::instance()->installEventFilter(this);
        auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { begin(); });
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { end(); });
    }
    ~MainThreadWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    MainThreadWatch(const MainThreadWatch&) = delete;
    MainThreadWatch& operator=(const MainThreadWatch&) = delete;

    // Forgets what was measured and starts measuring, with a stretch
    // beginning now.
    void start() {
        stretches_.clear();
        watching_ = true;
        inStretch_ = false;
        begin();
    }
    // Ends the stretch under way, if any, and stops measuring.
    void stop() {
        end();
        watching_ = false;
    }

    const std::vector<Stretch>& stretches() const { return stretches_; }
    std::vector<double> stretchesMs() const {
        std::vector<double> ms;
        ms.reserve(stretches_.size());
        for (const Stretch& s : stretches_) {
            ms.push_back(s.ms);
        }
        return ms;
    }
    std::vector<double> stretchesCpuMs() const {
        std::vector<double> ms;
        ms.reserve(stretches_.size());
        for (const Stretch& s : stretches_) {
            ms.push_back(s.cpuMs);
        }
        return ms;
    }
    double longestMs() const { return FrameStats::percentile(stretchesMs(), 1.0); }
    double percentileMs(double p) const { return FrameStats::percentile(stretchesMs(), p); }
    // All instructions counted in stretches: what the step cost the main
    // thread, its waits left out.
    double totalInstructions() const {
        double total = 0;
        for (const Stretch& s : stretches_) {
            total += s.instructions;
        }
        return total;
    }
    bool countsInstructions() const { return counter_.available(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An application's filters see the main thread's events only; the
        // check keeps it so whatever Qt does.
        if (!inStretch_ && watching_ && QThread::currentThread() == thread()) {
            begin();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void begin() {
        if (!watching_ || inStretch_) {
            return;
        }
        inStretch_ = true;
        instructionsAtBegin_ = counter_.read();
        cpuAtBegin_ = threadCpuMs();
        cpuBefore_ = sched_getcpu();
        begin_ = std::chrono::steady_clock::now();
    }
    void end() {
        if (!watching_ || !inStretch_) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        const double cpu = threadCpuMs();
        const uint64_t instructions = counter_.read();
        inStretch_ = false;
        // steady_clock is CLOCK_MONOTONIC on Linux.
        stretches_.push_back({std::chrono::duration<double, std::milli>(now - begin_).count(), cpu - cpuAtBegin_,
                              double(instructions - instructionsAtBegin_),
                              std::chrono::duration_cast<std::chrono::nanoseconds>(begin_.time_since_epoch()).count(),
                              std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count(),
                              cpuBefore_, sched_getcpu()});
    }

    static double threadCpuMs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }

    InstructionCounter counter_;
    double cpuAtBegin_ = 0;
    bool watching_ = false;
    bool inStretch_ = false;
    int cpuBefore_ = -1;
    std::chrono::steady_clock::time_point begin_;
    uint64_t instructionsAtBegin_ = 0;
    std::vector<Stretch> stretches_;
};

} // namespace bench
