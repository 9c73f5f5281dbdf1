#include "platform/foundation/Scheduler.h"

#include "platform/foundation/Numbers.h"

#include "platform/foundation/DeviceClock.h"
#include "platform/foundation/ThreadPriority.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <limits>
#include <vector>

namespace platform {

namespace {

// A chain of work that keeps rescheduling itself at the same instant would
// hang the manual clock; fail loudly instead.
constexpr int kMaxStepsPerRun = 1'000'000;
// A quarter of a 60 Hz frame: what one round of due work may take before
// the rest waits for Qt's own events.
constexpr double kRoundBudgetSeconds = 0.004;

// Pools whose threads may still be at work when their scheduler stops its
// background work. Never destroyed: a pool's destructor waits for its
// threads.
std::vector<std::unique_ptr<QThreadPool>>& abandonedPools() {
    static auto* const pools = new std::vector<std::unique_ptr<QThreadPool>>();
    return *pools;
}

std::function<void()> guard(Owner owner, std::function<void()> fn) {
    expectOwner(owner);
    return [owner = std::move(owner), fn = std::move(fn)] {
        if (auto alive = owner.lock()) {
            fn();
        }
    };
}

} // namespace

Scheduler& Scheduler::main() {
    static Scheduler scheduler;
    return scheduler;
}

Scheduler::Scheduler() : handback_(std::make_shared<Handback>()), mainThread_(std::this_thread::get_id()) {
    handback_->scheduler = this;
    elapsed_.start();
    // Touch the device clock first so that its state is destroyed after the
    // scheduler, whose destructor hands the clock back.
    (void)DeviceClock::now();
}

Scheduler::~Scheduler() {
    // After stopBackground() there is no pool left to wait for.
    if (pool_) {
        pool_->waitForDone();
    }
    {
        std::lock_guard lock(handback_->mutex);
        handback_->scheduler = nullptr;
    }
    if (manual_) {
        DeviceClock::resetSource();
    }
    // Queued work may own timers whose destructors call back into cancel().
    dueById_.clear();
    auto items = std::move(queue_);
    items.clear();
}

double Scheduler::now() const {
    return manual_ ? manualNow_ : elapsed_.nsecsElapsed() / 1e9;
}

void Scheduler::shiftQueue(double shift) {
    if (shift == 0.0) {
        return;
    }
    std::map<Key, Item> moved;
    for (auto& [key, item] : queue_) {
        moved.emplace(Key{key.first + shift, key.second}, std::move(item));
    }
    queue_ = std::move(moved);
    for (auto& [id, due] : dueById_) {
        due += shift;
    }
}

void Scheduler::useManualClock(double wallClockStart) {
    // Pending work keeps its distance from now on the new clock, which
    // starts at zero.
    shiftQueue(-(manual_ ? manualNow_ : elapsed_.nsecsElapsed() / 1e9));
    manual_ = true;
    manualNow_ = 0;
    manualWallStart_ = wallClockStart;
    if (driver_) {
        driver_->stop();
    }
    DeviceClock::setSource([this] { return manualWallStart_ + manualNow_; });
}

void Scheduler::useRealClock() {
    if (!manual_) {
        return;
    }
    shiftQueue(elapsed_.nsecsElapsed() / 1e9 - manualNow_);
    manual_ = false;
    DeviceClock::resetSource();
    arm();
}

bool Scheduler::onMainThread() const {
    return std::this_thread::get_id() == mainThread_;
}

std::uint64_t Scheduler::enqueue(double due, RunLoopMode mode, std::function<void()> fn) {
    assert(onMainThread());
    const std::uint64_t id = nextSeq_++;
    queue_.emplace(Key{due, id}, Item{mode, std::move(fn)});
    dueById_.emplace(id, due);
    arm();
    return id;
}

void Scheduler::cancel(std::uint64_t id) {
    const auto it = dueById_.find(id);
    if (it == dueById_.end()) {
        return;
    }
    queue_.erase(Key{it->second, id});
    dueById_.erase(it);
}

void Scheduler::async(std::function<void()> fn) {
    if (!onMainThread()) {
        {
            std::lock_guard lock(incomingMutex_);
            incoming_.push_back(std::move(fn));
        }
        if (!manual_ && QCoreApplication::instance() && !wakePosted_.exchange(true)) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this] {
                    // Rounds run from the driver timer only: Qt orders it
                    // with the other timers by due time, while a posted
                    // event would run ahead of timers already overdue.
                    wakePosted_ = false;
                    arm();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    enqueue(now(), RunLoopMode::Common, std::move(fn));
}

void Scheduler::async(Owner owner, std::function<void()> fn) {
    async(guard(std::move(owner), std::move(fn)));
}

void Scheduler::after(double seconds, Owner owner, std::function<void()> fn, RunLoopMode mode) {
    enqueue(now() + std::max(0.0, seconds), mode, guard(std::move(owner), std::move(fn)));
}

Subscription Scheduler::scheduleAfter(double seconds, std::function<void()> fn, RunLoopMode mode) {
    auto alive = std::make_shared<bool>(true);
    const std::uint64_t id = enqueue(now() + std::max(0.0, seconds), mode, [alive, fn = std::move(fn)] {
        *alive = false;
        fn();
    });
    return Subscription([this, alive, id] {
        if (*alive) {
            cancel(id);
        }
    });
}

void Scheduler::setTracking(bool tracking) {
    tracking_ = tracking;
    if (!tracking) {
        arm();
    }
}

void Scheduler::background(std::function<void()> work, Owner owner, std::function<void()> done) {
    auto finish = guard(std::move(owner), std::move(done));
    if (backgroundStopped_) {
        return;
    }
    if (!pool_) {
        pool_ = std::make_unique<QThreadPool>();
    }
    pool_->start([handback = handback_, work = std::move(work), finish = std::move(finish)]() mutable {
        giveWayToInterface();
        work();
        std::lock_guard lock(handback->mutex);
        if (handback->scheduler) {
            handback->scheduler->async(std::move(finish));
        }
    });
}

void Scheduler::startBackgroundThreads() {
    assert(onMainThread());
    if (backgroundStopped_) {
        return;
    }
    if (!pool_) {
        pool_ = std::make_unique<QThreadPool>();
    }
    pool_->setExpiryTimeout(-1);
    // The pool starts a thread only when none is idle: each of these keeps
    // its thread busy until all of them have one.
    const int count = pool_->maxThreadCount();
    auto started = std::make_shared<std::latch>(count);
    for (int i = 0; i < count; ++i) {
        pool_->start([started] {
            giveWayToInterface();
            started->arrive_and_wait();
        });
    }
}

void Scheduler::stopBackground() {
    assert(onMainThread());
    backgroundStopped_ = true;
    {
        // Work that ends from now on finds nobody to hand its done to.
        std::lock_guard lock(handback_->mutex);
        handback_->scheduler = nullptr;
    }
    if (!pool_) {
        return;
    }
    pool_->clear();
    // Each thread ends as soon as its work does, instead of idling for
    // more.
    pool_->setExpiryTimeout(0);
    abandonedPools().push_back(std::move(pool_));
}

void Scheduler::waitForBackground() {
    if (pool_) {
        pool_->waitForDone();
    }
    runUntilIdle();
}

void Scheduler::resetForTesting(double wallClockStart) {
    if (pool_) {
        pool_->waitForDone();
    }
    {
        std::lock_guard lock(incomingMutex_);
        incoming_.clear();
    }
    dueById_.clear();
    auto items = std::move(queue_);
    queue_.clear();
    items.clear();
    tracking_ = false;
    useManualClock(wallClockStart);
}

void Scheduler::takeIncoming() {
    std::deque<std::function<void()>> incoming;
    {
        std::lock_guard lock(incomingMutex_);
        incoming.swap(incoming_);
    }
    for (auto& fn : incoming) {
        enqueue(now(), RunLoopMode::Common, std::move(fn));
    }
}

// Runs the first piece of work due at or before `limit`, queued before
// `beforeSeq`, that the current mode allows. Returns false when there is none.
bool Scheduler::runNextDue(double limit, std::uint64_t beforeSeq) {
    for (auto it = queue_.begin(); it != queue_.end() && it->first.first <= limit; ++it) {
        if (it->first.second >= beforeSeq || (tracking_ && it->second.mode == RunLoopMode::Default)) {
            continue;
        }
        const Key key = it->first;
        auto fn = std::move(it->second.fn);
        queue_.erase(it);
        dueById_.erase(key.second);
        if (manual_) {
            manualNow_ = std::max(manualNow_, key.first);
        }
        fn();
        return true;
    }
    return false;
}

void Scheduler::advance(double seconds) {
    assert(manual_ && "advance() needs the manual clock");
    assert(!running_ && "advance() called from scheduled work");
    assert(seconds >= 0);
    running_ = true;
    const double target = manualNow_ + seconds;
    int steps = 0;
    for (;;) {
        takeIncoming();
        if (!runNextDue(target, std::numeric_limits<std::uint64_t>::max())) {
            break;
        }
        if (++steps > kMaxStepsPerRun) {
            std::fprintf(stderr, "Scheduler: work keeps rescheduling itself without time passing\n");
            std::abort();
        }
    }
    manualNow_ = target;
    running_ = false;
}

void Scheduler::runUntilIdle() {
    if (manual_) {
        advance(0);
    } else {
        processDue();
    }
}

void Scheduler::processDue(double budgetSeconds) {
    if (running_) {
        return;
    }
    running_ = true;
    takeIncoming();
    // Work scheduled while this round runs waits for the next round, so a
    // chain of hops cannot starve Qt's own events.
    const std::uint64_t lastSeq = nextSeq_;
    const double limit = now();
    QElapsedTimer round;
    round.start();
    while (double(round.nsecsElapsed()) * 1e-9 < budgetSeconds && runNextDue(limit, lastSeq)) {
    }
    running_ = false;
    arm();
}

void Scheduler::arm() {
    if (manual_ || running_ || !QCoreApplication::instance() || !onMainThread()) {
        return;
    }
    if (!driver_) {
        driver_ = std::make_unique<QTimer>();
        driver_->setSingleShot(true);
        driver_->setTimerType(Qt::PreciseTimer);
        QObject::connect(driver_.get(), &QTimer::timeout, [this] { processDue(kRoundBudgetSeconds); });
    }
    double next = std::numeric_limits<double>::infinity();
    {
        // Handed over while a round ran (its wake-up found the round busy).
        std::lock_guard lock(incomingMutex_);
        if (!incoming_.empty()) {
            next = now();
        }
    }
    for (const auto& [key, item] : queue_) {
        if (key.first >= next) {
            break;
        }
        if (tracking_ && item.mode == RunLoopMode::Default) {
            continue;
        }
        next = key.first;
        break;
    }
    if (std::isinf(next)) {
        driver_->stop();
        return;
    }
    const double wait = std::max(0.0, next - now());
    driver_->start(clampedInteger<int>(std::ceil(wait * 1000.0)));
}

} // namespace platform
