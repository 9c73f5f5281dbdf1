#include "platform/foundation/Timer.h"

#include <algorithm>
#include <cmath>

namespace platform {

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Owner owner, Callback callback,
                                        RunLoopMode mode) {
    std::shared_ptr<Timer> timer(new Timer(interval, repeats, std::move(owner), std::move(callback), mode));
    timer->schedule(Scheduler::main().now() + timer->interval_);
    return timer;
}

Timer::Timer(double interval, bool repeats, Owner owner, Callback callback, RunLoopMode mode)
    : interval_(std::max(interval, kMinimumInterval)), repeats_(repeats), owner_(std::move(owner)),
      callback_(std::move(callback)), mode_(mode) {
    expectOwner(owner_);
}

Timer::~Timer() {
    if (pending_) {
        Scheduler::main().cancel(pending_);
    }
}

bool Timer::ownerAlive() const {
    return !owner_.expired();
}

void Timer::schedule(double due) {
    nextDue_ = due;
    // The queued work holds the timer: a valid timer lives as long as it is
    // scheduled, like one retained by its run loop. Work that the scheduler
    // drops without running it (a reset) leaves the timer invalid.
    struct Hold {
        std::shared_ptr<Timer> timer;
        bool ran = false;
        ~Hold() {
            if (!ran && timer) {
                timer->valid_ = false;
                timer->pending_ = 0;
            }
        }
    };
    auto hold = std::make_shared<Hold>();
    hold->timer = shared_from_this();
    pending_ = Scheduler::main().enqueue(due, mode_, [hold] {
        hold->ran = true;
        hold->timer->onDue();
    });
}

void Timer::onDue() {
    pending_ = 0;
    if (!valid_) {
        return;
    }
    if (!ownerAlive()) {
        invalidate();
        return;
    }
    auto self = shared_from_this();
    if (repeats_) {
        // Missed beats are skipped, not replayed: the next one is the first
        // on the original grid that lies in the future.
        const double now = Scheduler::main().now();
        double next = nextDue_ + interval_;
        if (next <= now) {
            next += std::ceil((now - next) / interval_) * interval_;
            if (next <= now) {
                next += interval_;
            }
        }
        schedule(next);
        // A copy: the callback may invalidate the timer, which drops it.
        auto callback = callback_;
        callback(*this);
    } else {
        valid_ = false;
        auto callback = std::move(callback_);
        callback(*this);
    }
}

void Timer::fire() {
    if (!valid_) {
        return;
    }
    auto self = shared_from_this();
    if (!ownerAlive()) {
        invalidate();
        return;
    }
    if (repeats_) {
        auto callback = callback_;
        callback(*this);
    } else {
        auto callback = std::move(callback_);
        invalidate();
        callback(*this);
    }
}

void Timer::invalidate() {
    valid_ = false;
    if (pending_) {
        const auto id = std::exchange(pending_, 0);
        Scheduler::main().cancel(id);
    }
    callback_ = nullptr;
}

} // namespace platform
