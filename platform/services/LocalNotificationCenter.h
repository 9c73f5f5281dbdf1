#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"

#include <QString>

#include <functional>
#include <vector>

namespace platform {

struct LocalNotification {
    Date fireDate;
    QString body;
    int badge = 0;
    QString sound; // empty: silent
    Json userInfo;
    QString identifier; // given by schedule()
};

// Notifications the app schedules for itself. This machine has nowhere to
// show them: they are kept here, and when their time comes they move from
// the scheduled list to the delivered list without anything being shown,
// so alerts are never allowed. Main thread only.
class LocalNotificationCenter {
public:
    enum Option { Alert = 1, Sound = 2, Badge = 4 };
    static constexpr const char* kDefaultSound = "default";

    static LocalNotificationCenter& shared();

    LocalNotificationCenter() = default;
    LocalNotificationCenter(const LocalNotificationCenter&) = delete;
    LocalNotificationCenter& operator=(const LocalNotificationCenter&) = delete;

    // Returns the notification's identifier. A date in the past is due at
    // once (on the main queue).
    QString schedule(LocalNotification notification);
    // In the order they were scheduled.
    std::vector<LocalNotification> scheduled() const;
    // Unknown identifiers are ignored.
    void cancel(const QString& identifier);
    void cancelAll();
    const std::vector<LocalNotification>& delivered() const { return delivered_; }

    // The options (a combination of Option) that the user allows. The
    // answer, on the main queue, is whether all that was asked for is
    // allowed; the requests are remembered.
    void requestAuthorization(int options, std::function<void(bool granted)> answer);
    int allowedOptions() const { return 0; }
    const std::vector<int>& authorizationRequests() const { return authorizationRequests_; }

private:
    struct Entry {
        LocalNotification notification;
        Subscription due;
    };
    void deliver(const QString& identifier);

    std::vector<Entry> scheduled_;
    std::vector<LocalNotification> delivered_;
    std::vector<int> authorizationRequests_;
    quint64 nextId_ = 1;
    Lifetime lifetime_;
};

} // namespace platform
