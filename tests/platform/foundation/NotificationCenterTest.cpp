/*
 * Tests `NotificationCenter`. Observers are registered by name, and an empty name hears every
 * post. They are called in registration order with the post's `userInfo`, and may be filtered by
 * sender pointer. The posted object can be read back typed with `objectAs`. Observers may be
 * removed or destroyed in the middle of a delivery. A `Subscription` may be ended after its center
 * is gone. Each observer is held by the `Subscription` that `addObserver` returns.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

namespace notification_center_test {

using namespace platform;

TEST(NotificationCenter, DeliversInRegistrationOrderWithUserInfo) {
    NotificationCenter center;
    QStringList log;
    Subscription a = center.addObserver("LoginStatusChangeNotification", [&](const Notification& n) {
        // A JSON `true` reads as "1" through `stringValue`, which is what the expected log shows.
        log << "a:" + n.userInfo["isLogin"].stringValue();
    });
    Subscription other = center.addObserver("OtherNotification", [&](const Notification&) { log << "other"; });
    Subscription b = center.addObserver("LoginStatusChangeNotification", [&](const Notification&) { log << "b"; });
    // The empty name observes every post, and this observer is called last because it registered
    // last.
    Subscription all = center.addObserver("", [&](const Notification& n) { log << "all:" + n.name; });
    center.post("LoginStatusChangeNotification", Json::object({{"isLogin", true}}));
    // "other" is absent: an observer registered under a different name is never called.
    EXPECT_EQ(log, (QStringList{"a:1", "b", "all:LoginStatusChangeNotification"}));
}

TEST(NotificationCenter, SenderFilterAndTypedObject) {
    NotificationCenter center;
    auto player = std::make_shared<QString>("player one");
    auto otherPlayer = std::make_shared<QString>("player two");
    int fromPlayer = 0;
    int fromAny = 0;
    std::shared_ptr<QString> received;
    Subscription filtered =
        center.addObserver("KYPlayerPlayingNotification", player.get(), [&](const Notification&) { ++fromPlayer; });
    Subscription any = center.addObserver("KYPlayerPlayingNotification", [&](const Notification& n) {
        ++fromAny;
        received = n.objectAs<QString>();
        // A type that doesn't match the posted object gives `nullptr`.
        EXPECT_EQ(n.objectAs<int>(), nullptr);
    });
    center.post("KYPlayerPlayingNotification", player);
    center.post("KYPlayerPlayingNotification", otherPlayer);
    EXPECT_EQ(fromPlayer, 1);
    EXPECT_EQ(fromAny, 2);
    // `received` holds the object of the last post.
    EXPECT_EQ(received, otherPlayer);
}

TEST(NotificationCenter, ObserversRemovedOrDestroyedDuringDeliveryAreSafe) {
    NotificationCenter center;
    struct Screen {
        Subscription subscription;
        int calls = 0;
    };
    auto screen = std::make_unique<Screen>();
    int later = 0;
    Subscription first = center.addObserver("Pop", [&](const Notification&) {
        // Destroying `screen` ends its `Subscription` before that observer's turn in the same
        // post; it must then not be called, or it would dereference the null `screen`.
        screen.reset(); // the handler destroys another observer
    });
    screen->subscription = center.addObserver("Pop", [&](const Notification&) { ++screen->calls; });
    Subscription self;
    self = center.addObserver("Pop", [&](const Notification&) {
        ++later;
        // Removed during the first post, this observer misses the second, so `later` stays at 1.
        self.reset(); // and one removes itself while being called
    });
    center.post("Pop");
    center.post("Pop");
    EXPECT_EQ(screen, nullptr);
    EXPECT_EQ(later, 1);
}

TEST(NotificationCenter, SubscriptionMayOutliveTheCenter) {
    auto heard = std::make_shared<int>(0);
    // The weak pointer shows when the center releases the handler that owns the counter.
    const std::weak_ptr<int> handlerState = heard;
    Subscription survivor;
    {
        NotificationCenter center;
        // `heard` is moved in, so the handler is the counter's only owner.
        survivor = center.addObserver("X", [heard = std::move(heard)](const Notification&) { ++*heard; });
        center.post("X");
        ASSERT_FALSE(handlerState.expired());
        EXPECT_EQ(*handlerState.lock(), 1);
    }
    // The centre took its observer with it; the handle still holds its
    // registration until it ends, and ending it then is safe.
    EXPECT_TRUE(handlerState.expired());
    // The handle still reports a registration after the center died, and resetting it must not
    // touch the destroyed center.
    EXPECT_TRUE(survivor.active());
    survivor.reset();
    EXPECT_FALSE(survivor.active());
}

} // namespace notification_center_test
