#include "platform/foundation/Lifetime.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Lifetime, GuardedCallbackRunsOnlyWhileOwnerLives) {
    int calls = 0;
    std::function<void()> callback;
    {
        Lifetime lifetime;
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
        lifetime.add(Subscription([&] { ++cancelled; }));
        lifetime.add(Subscription([&] { ++cancelled; }));
    }
    EXPECT_EQ(cancelled, 2);
}

TEST(Lifetime, MovedSubscriptionCancelsOnce) {
    int cancelled = 0;
    Subscription a([&] { ++cancelled; });
    Subscription b = std::move(a);
    a.reset();
    EXPECT_EQ(cancelled, 0);
    b.reset();
    b.reset();
    EXPECT_EQ(cancelled, 1);
}
