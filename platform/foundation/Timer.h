#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/foundation/Scheduler.h"

#include <functional>
#include <memory>

namespace platform {

// A one-shot or repeating timer on the main scheduler. While valid, the
// scheduler keeps it alive; it stops for good when invalidated, and quietly
// invalidates itself when its owner has died. The owner must be a real one
// (a Lifetime member's owner() when the timer starts in a constructor) or
// noOwner for a timer that only invalidate() stops.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Owner owner, Callback callback,
                                            RunLoopMode mode = RunLoopMode::Default);

    ~Timer();

    // Runs the callback now. A repeating timer keeps its schedule; a
    // one-shot timer is invalidated, as if it had fired on time.
    void fire();
    void invalidate();
    bool isValid() const { return valid_; }
    double interval() const { return interval_; }
    bool repeats() const { return repeats_; }

    // Fastest repeat we allow, so a zero interval cannot spin the loop.
    static constexpr double kMinimumInterval = 0.0001;

private:
    Timer(double interval, bool repeats, Owner owner, Callback callback, RunLoopMode mode);
    void schedule(double due);
    void onDue();
    bool ownerAlive() const;

    double interval_;
    bool repeats_;
    Owner owner_;
    Callback callback_;
    RunLoopMode mode_;
    bool valid_ = true;
    double nextDue_ = 0;
    std::uint64_t pending_ = 0;
};

} // namespace platform
