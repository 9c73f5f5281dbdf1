/*
 * Tests `Lifetime`, `Subscription`, `Owner` and `guarded`. A `Lifetime` hands out an `Owner`: when
 * the `Lifetime` is destroyed, callbacks guarded by that `Owner` stop running and every
 * `Subscription` added to it is cancelled. A moved `Subscription` cancels exactly once. An `Owner`
 * that never referred to any object counts as unset, and with assertions on, foundation calls
 * abort when given one. `noOwner` never expires.
 */
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace lifetime_test {

using namespace platform;

TEST(Lifetime, GuardedCallbackRunsOnlyWhileOwnerLives) {
    int calls = 0;
    std::function<void()> callback;
    {
        Lifetime lifetime;
        // `guarded` checks the owner on each call, not when it is made, so `callback` can outlive
        // the scope and its later call does nothing.
        callback = guarded(lifetime.owner(), [&] { ++calls; });
        callback();
        EXPECT_EQ(calls, 1);
    }
    callback();
    EXPECT_EQ(calls, 1);
}

TEST(Lifetime, EndsItsSubscriptionsWhenDestroyed) {
    int cancelled = 0;
    {
        Lifetime lifetime;
        // Each added `Subscription` is cancelled when the `Lifetime` is destroyed: two adds give a
        // count of 2.
        lifetime.add(Subscription([&] { ++cancelled; }));
        lifetime.add(Subscription([&] { ++cancelled; }));
    }
    EXPECT_EQ(cancelled, 2);
}

TEST(Lifetime, MovedSubscriptionCancelsOnce) {
    int cancelled = 0;
    Subscription a([&] { ++cancelled; });
    Subscription b = std::move(a);
    // The moved-from `a` holds nothing to cancel; only `b`'s first reset runs the cancel, and its
    // second does nothing, leaving the count at 1.
    a.reset();
    EXPECT_EQ(cancelled, 0);
    b.reset();
    b.reset();
    EXPECT_EQ(cancelled, 1);
}

// Owners

namespace {

// Takes the only owner a constructor can find for itself the obvious way.
struct OwnerSeenInConstructor : std::enable_shared_from_this<OwnerSeenInConstructor> {
    Owner seen;
    // No `shared_ptr` owns the object while its constructor runs, so `weak_from_this()` is empty
    // here and `seen` is unset.
    OwnerSeenInConstructor() : seen(weak_from_this()) {}
};

} // namespace

// Unset is not the same as expired: an `Owner` taken from an object that has since died is expired
// but not unset, and `noOwner` is neither.
TEST(Owner, OnlyAnOwnerNeverGivenAnObjectIsUnset) {
    const auto live = std::make_shared<int>(0);
    const Owner expired = std::make_shared<int>(0);
    ASSERT_TRUE(expired.expired());
    const Lifetime lifetime;
    const struct {
        const char* name;
        Owner owner;
        bool unset;
    } cases[] = {
        {"default-made", Owner(), true},
        {"from an empty shared_ptr", std::shared_ptr<int>(), true},
        {"weak_from_this() in a constructor", std::make_shared<OwnerSeenInConstructor>()->seen, true},
        {"a live object", live, false},
        {"an object that died", expired, false},
        {"a Lifetime's", lifetime.owner(), false},
        {"noOwner", noOwner, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isUnset(c.owner), c.unset) << c.name;
    }
}

TEST(Owner, NoOwnerNeverDies) {
    const Owner none = noOwner;
    EXPECT_FALSE(none.expired());
    int calls = 0;
    auto callback = guarded(noOwner, [&] { ++calls; });
    callback();
    callback();
    EXPECT_EQ(calls, 2);
}

// Death tests run first, before other tests start threads.
TEST(OwnerDeathTest, EveryFoundationCallThatTakesAnOwnerRejectsAnUnsetOne) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are off: an unset Owner is checked where they are on, and here its work never runs";
#endif
    const struct {
        const char* name;
        std::function<void()> call;
    } calls[] = {
        {"guarded", [] { (void)guarded(Owner(), [] {}); }},
        {"Scheduler::async", [] { Scheduler::main().async(Owner(), [] {}); }},
        {"Scheduler::after", [] { Scheduler::main().after(1, Owner(), [] {}); }},
        {"Scheduler::background", [] { Scheduler::main().background([] {}, Owner(), [] {}); }},
        {"Timer::scheduled", [] { (void)Timer::scheduled(1, true, Owner(), [](Timer&) {}); }},
    };
    for (const auto& c : calls) {
        // Each call must abort with a message containing "unset Owner"; `c.name` tells which one
        // failed.
        EXPECT_DEATH(c.call(), "unset Owner") << c.name;
    }
}

} // namespace lifetime_test
