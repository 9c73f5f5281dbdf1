#pragma once

#include "platform/foundation/Lifetime.h"

#include <QElapsedTimer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

class QTimer;
class QThreadPool;

namespace platform {

// A timer in Default mode waits while the user drags a scroll view
// (tracking); one in Common mode keeps running.
enum class RunLoopMode { Default, Common };

// The one place where every delay, timer, main-queue hop and animation step
// of the app is scheduled. It runs on Qt's event loop, or, in tests, on a
// manual clock that only moves when the test says so.
class Scheduler {
public:
    static Scheduler& main();

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Seconds on the scheduler's monotonic clock.
    double now() const;

    // Switches to the manual clock, which also becomes the device's wall
    // clock (starting at wallClockStart seconds since 1970). Pending work is
    // kept, at the same distance from now.
    void useManualClock(double wallClockStart = kDefaultManualWallClock);
    void useRealClock();
    bool isManual() const { return manual_; }
    // Manual clock only: moves time forward, running everything that falls
    // due on the way, in order, each at its own time.
    void advance(double seconds);
    // Runs everything due now (main-queue hops included), on either clock.
    void runUntilIdle();

    // Main queue. Callable from any thread; runs on the main thread.
    // Every Owner here must be a real one or noOwner (see Lifetime.h): an
    // unset owner fails an assertion.
    void async(std::function<void()> fn);
    void async(Owner owner, std::function<void()> fn);
    // Runs after a delay unless the owner died first. Like a main-queue
    // hop, it runs in Common mode unless told otherwise.
    void after(double seconds, Owner owner, std::function<void()> fn, RunLoopMode mode = RunLoopMode::Common);
    // Runs after a delay unless the returned subscription ended first;
    // held as a member, it dies with its object, constructor or not.
    Subscription scheduleAfter(double seconds, std::function<void()> fn, RunLoopMode mode = RunLoopMode::Common);

    // While tracking, Default-mode work waits (it runs once tracking ends).
    void setTracking(bool tracking);
    bool isTracking() const { return tracking_; }

    // Background pool: work runs on another thread, then done runs on the
    // main queue unless the owner died meanwhile.
    void background(std::function<void()> work, Owner owner, std::function<void()> done);
    template <class R>
    void background(std::function<R()> work, Owner owner, std::function<void(R)> done) {
        auto result = std::make_shared<R>();
        background([work = std::move(work), result] { *result = work(); }, std::move(owner),
                   [done = std::move(done), result] { done(std::move(*result)); });
    }
    // Starts every thread of the background pool now, and keeps them for
    // good. Otherwise background() starts a thread whenever none is idle,
    // on the main thread, and starting a thread waits for as long as any
    // other thread is loading a library. For the app's start, before other
    // threads load any. Main thread only.
    void startBackgroundThreads();
    // Waits for all background work to finish and runs what it handed back
    // to the main queue. For tests on the manual clock.
    void waitForBackground();
    // At exit: drops the background work not yet begun, and never waits
    // for the work under way. That runs on to its end, or to the end of
    // the process, whichever comes first; what it would hand back is
    // dropped on its own thread, and so is any background work asked for
    // from now on. Nothing a background thread does (a decode stuck in a
    // library, say) can hold the exit, nor does destroying the scheduler
    // after this wait for it. Main thread only.
    void stopBackground();
    // Tests: drops every pending piece of work and sets the manual clock
    // back to zero, so one test's leftovers never run in the next.
    void resetForTesting(double wallClockStart = kDefaultManualWallClock);

    static constexpr double kDefaultManualWallClock = 1767196800.0; // 2026-01-01 00:00 +08:00

private:
    // Where background work hands its done back: to the scheduler while
    // it takes it, to nobody after stopBackground() or the scheduler's end.
    struct Handback {
        std::mutex mutex;
        Scheduler* scheduler = nullptr;
    };
    struct Item {
        RunLoopMode mode;
        std::function<void()> fn;
    };
    using Key = std::pair<double, std::uint64_t>;

    std::uint64_t enqueue(double due, RunLoopMode mode, std::function<void()> fn);
    void cancel(std::uint64_t id);
    void takeIncoming();
    bool runNextDue(double limit, std::uint64_t beforeSeq);
    void shiftQueue(double shift);
    // Runs the work due now. With a budget, a round that has run that long
    // leaves the rest for the next round, after the events Qt has waiting
    // (a tick, a touch, a paint): many small pieces of work that fall due
    // together never add up to one long freeze.
    void processDue(double budgetSeconds = std::numeric_limits<double>::infinity());
    void arm();
    bool onMainThread() const;

    bool manual_ = false;
    bool tracking_ = false;
    bool running_ = false;
    double manualNow_ = 0;
    double manualWallStart_ = 0;
    QElapsedTimer elapsed_;
    std::uint64_t nextSeq_ = 1;
    std::map<Key, Item> queue_;
    std::unordered_map<std::uint64_t, double> dueById_;
    std::unique_ptr<QTimer> driver_;
    std::unique_ptr<QThreadPool> pool_;
    std::shared_ptr<Handback> handback_;
    std::atomic<bool> backgroundStopped_ = false;
    std::thread::id mainThread_;
    std::mutex incomingMutex_;
    std::deque<std::function<void()>> incoming_;
    // Set while a wake-up for work handed over from other threads waits in
    // Qt's queue: one at a time, so that a burst of handovers does not
    // flood the queue. The wake-up only arms the driver timer.
    std::atomic<bool> wakePosted_ = false;

    friend class Timer;
};

} // namespace platform
