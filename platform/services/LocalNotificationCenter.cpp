/*
 * Holds the app's scheduled local notifications, each paired with a main-queue timer that moves it
 * to the delivered list when due. schedule gives each one a fresh identifier from a counter.
 * cancel and cancelAll drop entries, and their timers with them. requestAuthorization records each
 * request and answers later on the main queue.
 */
#include "platform/services/LocalNotificationCenter.h"

#include "platform/foundation/Scheduler.h"

#include <algorithm>

namespace platform {

LocalNotificationCenter& LocalNotificationCenter::shared() {
    static LocalNotificationCenter center;
    return center;
}

QString LocalNotificationCenter::schedule(LocalNotification notification) {
    // The counter only grows, so an identifier is never reused after a cancel: the first is
    // local-1, the next local-2.
    notification.identifier = QStringLiteral("local-%1").arg(nextId_++);
    const QString identifier = notification.identifier;
    // A fire date 5 s in the past gives -5 here, clamped to 0, so the notification is due on the
    // next main-queue turn.
    const double delay = std::max(0.0, notification.fireDate.timeIntervalSince(Date::now()));
    // The entry holds the timer, so it ends with the entry or the center.
    Subscription due = Scheduler::main().scheduleAfter(delay, [this, identifier] { deliver(identifier); });
    scheduled_.push_back(Entry{std::move(notification), std::move(due)});
    return identifier;
}

std::vector<LocalNotification> LocalNotificationCenter::scheduled() const {
    std::vector<LocalNotification> list;
    for (const Entry& entry : scheduled_) {
        list.push_back(entry.notification);
    }
    return list;
}

void LocalNotificationCenter::cancel(const QString& identifier) {
    std::erase_if(scheduled_, [&](const Entry& entry) { return entry.notification.identifier == identifier; });
}

void LocalNotificationCenter::cancelAll() {
    scheduled_.clear();
}

void LocalNotificationCenter::requestAuthorization(int options, std::function<void(bool granted)> answer) {
    authorizationRequests_.push_back(options);
    if (answer) {
        // Granted only if every asked bit is allowed. allowedOptions is 0, so Alert|Sound (3)
        // gives 3 & 0 = 0, not 3, and the answer is false; only a request for 0 options is
        // granted.
        const bool granted = (options & allowedOptions()) == options;
        Scheduler::main().async(lifetime_.owner(), [answer = std::move(answer), granted] { answer(granted); });
    }
}

void LocalNotificationCenter::deliver(const QString& identifier) {
    auto found = std::find_if(scheduled_.begin(), scheduled_.end(),
                              [&](const Entry& entry) { return entry.notification.identifier == identifier; });
    // An identifier no longer in the list, such as a cancelled one, delivers nothing.
    if (found == scheduled_.end()) {
        return;
    }
    delivered_.push_back(found->notification);
    scheduled_.erase(found);
}

} // namespace platform
