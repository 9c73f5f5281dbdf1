/*
 * Checks the local notification center. Notifications scheduled for a future date stay in the
 * scheduled list until the main scheduler's clock passes them. They then move to the delivered
 * list, unless they were cancelled first. Authorization requests are recorded and alerts are
 * refused. at() builds a notification timed relative to the current date.
 */
#include "platform/services/LocalNotificationCenter.h"

#include "platform/foundation/Scheduler.h"

#include <gtest/gtest.h>

#include <optional>

namespace local_notification_center_test {

using namespace platform;

namespace {

LocalNotification at(double secondsFromNow, const QString& body) {
    LocalNotification notification;
    // With the clock then moved by advance(90), a notification 60 s ahead is due and one 120 s
    // ahead is not.
    notification.fireDate = Date::now().addingTimeInterval(secondsFromNow);
    notification.body = body;
    notification.badge = 1;
    notification.sound = LocalNotificationCenter::kDefaultSound;
    notification.userInfo = Json::object({{"reminder", "localNotificationName"}});
    return notification;
}

QStringList bodies(const std::vector<LocalNotification>& list) {
    QStringList result;
    for (const auto& notification : list) {
        result << notification.body;
    }
    return result;
}

} // namespace

TEST(LocalNotificationCenter, ScheduledNotificationsAreDeliveredWhenDueUnlessCancelled) {
    LocalNotificationCenter center;
    center.schedule(at(60, "one minute"));
    const QString cancelled = center.schedule(at(30, "cancelled"));
    center.schedule(at(120, "two minutes"));
    // scheduled() keeps the order of scheduling, not of fire date.
    EXPECT_EQ(bodies(center.scheduled()), (QStringList{"one minute", "cancelled", "two minutes"}));
    EXPECT_EQ(center.scheduled().front().userInfo["reminder"].stringValue(), "localNotificationName");

    center.cancel(cancelled);
    // Cancelling an unknown identifier is accepted without effect on the others.
    center.cancel("no-such-notification");
    Scheduler::main().advance(90);
    EXPECT_EQ(bodies(center.scheduled()), QStringList{"two minutes"});
    EXPECT_EQ(bodies(center.delivered()), QStringList{"one minute"});

    center.cancelAll();
    Scheduler::main().advance(60);
    EXPECT_TRUE(center.scheduled().empty());
    // cancelAll() clears only pending notifications. The one already delivered stays, and nothing
    // more arrives after another 60 s.
    EXPECT_EQ(center.delivered().size(), 1u);
}

TEST(LocalNotificationCenter, AlertsAreNeverAllowedOnThisMachine) {
    LocalNotificationCenter center;
    std::optional<bool> granted;
    const int options =
        LocalNotificationCenter::Alert | LocalNotificationCenter::Sound | LocalNotificationCenter::Badge;
    center.requestAuthorization(options, [&](bool answer) { granted = answer; });
    // The answer comes later through the main queue, never inside the call.
    EXPECT_FALSE(granted.has_value());
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(granted, false);
    EXPECT_EQ(center.allowedOptions() & LocalNotificationCenter::Alert, 0);
    EXPECT_EQ(center.authorizationRequests(), std::vector<int>{options});
}

} // namespace local_notification_center_test
