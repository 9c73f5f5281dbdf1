#include "platform/foundation/DeviceClock.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/ThreadPriority.h"
#include "platform/foundation/Timer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace scheduler_test {

using namespace platform;

namespace {
Scheduler& scheduler() {
    return Scheduler::main();
}

// Longer than a round may take, measured by the work's own clock.
void workLongerThanARound() {
    QElapsedTimer spent;
    spent.start();
    while (spent.nsecsElapsed() < 20'000'000) {
    }
}

void postQtEvent(std::vector<std::string>& order) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&order] { order.push_back("qt event"); }, Qt::QueuedConnection);
}

// Qt's own loop drives the rounds here (waiting through the scheduler would
// run them itself), bounded so that a hang fails.
void runQtsLoopUntil(const std::vector<std::string>& order, size_t count) {
    QTimer wake;
    wake.start(10);
    QElapsedTimer bound;
    bound.start();
    while (order.size() < count && bound.elapsed() < 30'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}
} // namespace

TEST(Scheduler, DelayRunsOnlyOnceItsTimeHasCome) {
    auto owner = std::make_shared<int>(0);
    bool ran = false;
    scheduler().after(2.0, owner, [&] { ran = true; });
    scheduler().advance(1.999);
    EXPECT_FALSE(ran);
    scheduler().advance(0.001);
    EXPECT_TRUE(ran);
}

TEST(Scheduler, DelayWhoseOwnerDiedNeverRuns) {
    auto owner = std::make_shared<int>(0);
    bool ran = false;
    scheduler().after(1.0, owner, [&] { ran = true; });
    owner.reset();
    scheduler().advance(5);
    EXPECT_FALSE(ran);
}

TEST(Scheduler, RunsDueWorkInTimeOrderEachAtItsOwnTime) {
    std::vector<std::pair<std::string, double>> log;
    auto note = [&](std::string what) { log.emplace_back(what, scheduler().now()); };
    scheduler().after(0.5, noOwner, [&] { note("b"); });
    scheduler().after(0.2, noOwner, [&] {
        note("a");
        // Work scheduled by work lands at its own time within the same advance.
        scheduler().after(0.1, noOwner, [&] { note("a+0.1"); });
        scheduler().async([&] { note("a-hop"); });
    });
    scheduler().after(0.5, noOwner, [&] { note("b2"); });
    scheduler().advance(1.0);
    const std::vector<std::pair<std::string, double>> expected = {
        {"a", 0.2}, {"a-hop", 0.2}, {"a+0.1", 0.30000000000000004}, {"b", 0.5}, {"b2", 0.5}};
    ASSERT_EQ(log.size(), expected.size());
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].first, expected[i].first);
        EXPECT_NEAR(log[i].second, expected[i].second, 1e-9);
    }
    EXPECT_DOUBLE_EQ(scheduler().now(), 1.0);
}

TEST(Scheduler, CancelledDelayDoesNotRun) {
    bool ran = false;
    Subscription delay = scheduler().scheduleAfter(1.0, [&] { ran = true; });
    delay.reset();
    scheduler().advance(2);
    EXPECT_FALSE(ran);

    {
        Subscription kept = scheduler().scheduleAfter(1.0, [&] { ran = true; });
        scheduler().advance(1);
        EXPECT_TRUE(ran);
    } // ending a subscription after it ran is harmless
}

TEST(Scheduler, DefaultModeWorkWaitsWhileTracking) {
    bool defaultRan = false;
    bool commonRan = false;
    scheduler().after(
        0.5, noOwner, [&] { defaultRan = true; }, RunLoopMode::Default);
    scheduler().after(
        0.5, noOwner, [&] { commonRan = true; }, RunLoopMode::Common);
    scheduler().setTracking(true);
    scheduler().advance(1);
    EXPECT_TRUE(commonRan);
    EXPECT_FALSE(defaultRan);
    scheduler().setTracking(false);
    scheduler().advance(0);
    EXPECT_TRUE(defaultRan);
}

TEST(Scheduler, ManualClockIsAlsoTheDeviceClock) {
    const double start = DeviceClock::now();
    scheduler().advance(90);
    EXPECT_DOUBLE_EQ(DeviceClock::now() - start, 90);
}

TEST(Scheduler, BackgroundResultHopsToTheMainThread) {
    auto owner = std::make_shared<int>(0);
    const auto mainThread = std::this_thread::get_id();
    std::thread::id workThread;
    std::thread::id doneThread;
    int result = 0;
    scheduler().background<int>(
        [&] {
            workThread = std::this_thread::get_id();
            return 42;
        },
        owner,
        [&](int value) {
            doneThread = std::this_thread::get_id();
            result = value;
        });
    scheduler().waitForBackground();
    EXPECT_EQ(result, 42);
    EXPECT_NE(workThread, mainThread);
    EXPECT_EQ(doneThread, mainThread);
}

#if defined(__linux__)
int niceOfThisThread() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// The main thread keeps its priority; background work runs below it, and so
// do the threads it starts (a library's decoders, say). A process started
// lower still is never raised.
TEST(Scheduler, BackgroundWorkGivesWayToTheMainThread) {
    const int mainNice = niceOfThisThread();
    int workNice = -100;
    int startedNice = -100;
    scheduler().background(
        [&] {
            workNice = niceOfThisThread();
            std::thread([&] { startedNice = niceOfThisThread(); }).join();
        },
        noOwner, [] {});
    scheduler().waitForBackground();
    const int expected = std::max(mainNice, kBackgroundNice);
    EXPECT_EQ(workNice, expected);
    EXPECT_EQ(startedNice, expected);
    EXPECT_EQ(niceOfThisThread(), mainNice);
    giveWayToInterface();
    EXPECT_EQ(niceOfThisThread(), mainNice);
}
#endif

TEST(Scheduler, BackgroundResultIsDroppedWhenOwnerDied) {
    auto owner = std::make_shared<int>(0);
    std::atomic<bool> worked = false;
    bool done = false;
    scheduler().background([&] { worked = true; }, owner, [&] { done = true; });
    owner.reset();
    scheduler().waitForBackground();
    EXPECT_TRUE(worked);
    EXPECT_FALSE(done);
}

// At exit, work stuck on a background thread (a picture being encoded when
// the library under it is going away) must not hold the exit: stopping
// returns, and so does the scheduler's end, while that work is still
// stuck. Every pool thread is kept busy so that one more piece of work
// waits its turn. Each piece's done holds a token, whose end says where
// that done went: dropped, or handed on to run.
TEST(Scheduler, StoppedBackgroundHoldsNothingAndHandsNothingBack) {
    const int threads = QThread::idealThreadCount();
    std::latch started(threads);
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> finished = 0;
    std::vector<std::weak_ptr<int>> underWay;
    std::weak_ptr<int> queued;
    std::weak_ptr<int> late;
    bool queuedDroppedAtStop = false;
    bool lateDroppedAtOnce = false;
    std::atomic<bool> queuedRan = false;
    std::atomic<bool> lateRan = false;

    // The scheduler's whole life, from its first background work to its
    // end, on a thread of its own (its main thread): this one only waits
    // for that to end, and a scheduler that waited for its work would
    // never end.
    std::future<void> ended = std::async(std::launch::async, [&] {
        Scheduler stopping;
        for (int i = 0; i < threads; ++i) {
            auto token = std::make_shared<int>(i);
            underWay.push_back(token);
            stopping.background(
                [&started, &finished, released] {
                    started.count_down();
                    released.wait();
                    ++finished;
                },
                noOwner, [token] {});
        }
        started.wait();
        auto queuedToken = std::make_shared<int>(0);
        queued = queuedToken;
        stopping.background([&queuedRan] { queuedRan = true; }, noOwner, [token = std::move(queuedToken)] {});

        stopping.stopBackground();
        queuedDroppedAtStop = queued.expired();
        auto lateToken = std::make_shared<int>(0);
        late = lateToken;
        stopping.background([&lateRan] { lateRan = true; }, noOwner, [token = std::move(lateToken)] {});
        lateDroppedAtOnce = late.expired();
    });
    // Declared after `ended`, so gone before it: whatever happens, the
    // stuck work ends and the thread above can end.
    auto letGo = qScopeGuard([&] { release.set_value(); });

    ASSERT_TRUE(testing_support::waitUntil([&] {
        return ended.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    })) << "the scheduler waited for its stuck background work";
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(queuedDroppedAtStop) << "work not yet begun was kept";
    EXPECT_TRUE(lateDroppedAtOnce) << "work asked for after the stop was taken";

    letGo.dismiss();
    release.set_value();
    // Their dones go with the work, on its threads: nothing is handed to
    // the scheduler that is gone.
    EXPECT_TRUE(testing_support::waitUntil([&] {
        return std::all_of(underWay.begin(), underWay.end(), [](const auto& token) { return token.expired(); });
    }));
    EXPECT_EQ(finished, threads);
    EXPECT_FALSE(queuedRan);
    EXPECT_FALSE(lateRan);
}

TEST(Scheduler, RealClockRunsDelaysFromQtsEventLoop) {
    scheduler().useRealClock();
    bool ran = false;
    const auto delay = scheduler().scheduleAfter(0.01, [&] { ran = true; });
    std::thread([] { Scheduler::main().async([] {}); }).join();
    // Bounded: a scheduler that never fires fails here instead of hanging.
    EXPECT_TRUE(testing_support::waitUntil([&] { return ran; }));
}

TEST(Scheduler, LongRoundLeavesTheRestOfTheDueWorkUntilQtsWaitingEventsHaveRun) {
    scheduler().useRealClock();
    std::vector<std::string> order;
    scheduler().async([&] {
        order.push_back("long");
        workLongerThanARound();
        postQtEvent(order);
    });
    scheduler().async([&] { order.push_back("next"); });
    runQtsLoopUntil(order, 3);
    EXPECT_EQ(order, (std::vector<std::string>{"long", "qt event", "next"}));
}

// Work handed over from other threads in a burst (answers arriving
// together) is still one round per turn of Qt's loop, however many
// handovers wait: Qt's events run between two long pieces.
TEST(Scheduler, BurstOfHandedOverWorkLeavesQtsEventsRoomBetweenLongPieces) {
    scheduler().useRealClock();
    std::vector<std::string> order;
    const auto longPiece = [&order](const char* name, bool postsQtEvent) {
        return [&order, name, postsQtEvent] {
            order.push_back(name);
            workLongerThanARound();
            if (postsQtEvent) {
                postQtEvent(order);
            }
        };
    };
    std::thread([&] {
        Scheduler::main().async(longPiece("first", true));
        Scheduler::main().async(longPiece("second", false));
        Scheduler::main().async(longPiece("third", false));
    }).join();
    runQtsLoopUntil(order, 4);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "qt event", "second", "third"}));
}

TEST(Timer, RepeatingTimerFiresOnItsGridAndFireDoesNotShiftIt) {
    std::vector<double> fired;
    auto timer = Timer::scheduled(1.0, true, noOwner, [&](Timer&) { fired.push_back(Scheduler::main().now()); });
    scheduler().advance(0.5);
    timer->fire();
    scheduler().advance(2.0);
    EXPECT_EQ(fired, (std::vector<double>{0.5, 1.0, 2.0}));
    EXPECT_TRUE(timer->isValid());
    timer->invalidate();
    scheduler().advance(5);
    EXPECT_EQ(fired.size(), 3u);
    EXPECT_FALSE(timer->isValid());
}

TEST(Timer, OneShotTimerFiresOnceThenIsInvalid) {
    int fired = 0;
    auto timer = Timer::scheduled(1.0, false, noOwner, [&](Timer&) { ++fired; });
    timer->fire();
    EXPECT_FALSE(timer->isValid());
    scheduler().advance(3);
    EXPECT_EQ(fired, 1);

    auto second = Timer::scheduled(1.0, false, noOwner, [&](Timer&) { ++fired; });
    scheduler().advance(3);
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(second->isValid());
}

TEST(Timer, MissedBeatsAreSkippedNotReplayed) {
    std::vector<double> fired;
    auto timer = Timer::scheduled(1.0, true, noOwner, [&](Timer&) { fired.push_back(Scheduler::main().now()); });
    scheduler().setTracking(true);
    scheduler().advance(3.5);
    scheduler().setTracking(false);
    scheduler().advance(1.0);
    EXPECT_EQ(fired, (std::vector<double>{3.5, 4.0}));
    timer->invalidate();
}

TEST(Timer, TimerDiesWithItsOwnerAndCanInvalidateItself) {
    auto owner = std::make_shared<int>(0);
    int fired = 0;
    std::weak_ptr<Timer> weak = Timer::scheduled(1.0, true, owner, [&](Timer&) { ++fired; });
    scheduler().advance(1);
    EXPECT_EQ(fired, 1);
    owner.reset();
    scheduler().advance(1);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(weak.expired()) << "an invalid timer is released by the scheduler";

    std::weak_ptr<Timer> selfStopping = Timer::scheduled(0.1, true, noOwner, [&](Timer& timer) {
        if (++fired == 3) {
            timer.invalidate();
        }
    });
    scheduler().advance(1);
    EXPECT_EQ(fired, 3);
    EXPECT_TRUE(selfStopping.expired());
}

TEST(Timer, CommonModeTimerKeepsRunningWhileTracking) {
    int fired = 0;
    auto timer = Timer::scheduled(
        1.0, true, noOwner, [&](Timer&) { ++fired; }, RunLoopMode::Common);
    scheduler().setTracking(true);
    scheduler().advance(3);
    scheduler().setTracking(false);
    EXPECT_EQ(fired, 3);
    timer->invalidate();
}

// Work set up in a constructor

namespace {

// Sets up one kind of delayed work in its constructor, the way a screen
// wires itself, held by its Lifetime member or a Subscription member. The
// work touches the object, so work that ran after it died would be a use
// after free (which the sanitizer reports) as well as a wrong count.
class WiredInConstructor {
public:
    using Wiring = std::function<void(WiredInConstructor&)>;

    WiredInConstructor(const Wiring& wire, int& ran) : ran_(ran) { wire(*this); }
    void note() { ++ran_; }

    std::shared_ptr<Timer> timer;
    Subscription delay;
    Lifetime lifetime;

private:
    int& ran_;
};

const struct {
    const char* name;
    WiredInConstructor::Wiring wire;
} kConstructorWirings[] = {
    {"after",
     [](WiredInConstructor& self) { Scheduler::main().after(1.0, self.lifetime.owner(), [&self] { self.note(); }); }},
    {"async",
     [](WiredInConstructor& self) { Scheduler::main().async(self.lifetime.owner(), [&self] { self.note(); }); }},
    {"background",
     [](WiredInConstructor& self) {
         Scheduler::main().background([] {}, self.lifetime.owner(), [&self] { self.note(); });
     }},
    {"repeating timer",
     [](WiredInConstructor& self) {
         self.timer = Timer::scheduled(1.0, true, self.lifetime.owner(), [&self](Timer&) { self.note(); });
     }},
    {"scheduleAfter",
     [](WiredInConstructor& self) { self.delay = Scheduler::main().scheduleAfter(1.0, [&self] { self.note(); }); }},
};

// Lets everything set up above come due once.
void runWiredWork() {
    scheduler().waitForBackground();
    scheduler().advance(1.0);
}

} // namespace

TEST(Scheduler, WorkSetUpInAConstructorRunsWhileItsObjectLivesAndNeverAfter) {
    for (const auto& wiring : kConstructorWirings) {
        int ran = 0;
        auto alive = std::make_shared<WiredInConstructor>(wiring.wire, ran);
        runWiredWork();
        EXPECT_EQ(ran, 1) << wiring.name;
        alive.reset();
        runWiredWork();
        EXPECT_EQ(ran, 1) << wiring.name << ": ran after its object died";

        int ranAfterDeath = 0;
        auto dead = std::make_shared<WiredInConstructor>(wiring.wire, ranAfterDeath);
        dead.reset();
        runWiredWork();
        EXPECT_EQ(ranAfterDeath, 0) << wiring.name << ": ran after its object died before it came due";
    }
}

} // namespace scheduler_test
