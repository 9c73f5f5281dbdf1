/*
 * Routes app-wide notifications through one ObserverList: each observer is stored as a filter
 * around its handler, and post hands every notification to that list, which runs only the handlers
 * whose filters match.
 */
#include "platform/foundation/NotificationCenter.h"

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

Subscription NotificationCenter::addObserver(const QString& name, const void* sender, Handler handler) {
    return observers_.add([name, sender, handler = std::move(handler)](const Notification& notification) {
        // An empty name and a null sender each match anything, so both given means both must
        // match.
        if ((name.isEmpty() || name == notification.name) && (!sender || sender == notification.sender)) {
            handler(notification);
        }
    });
}

void NotificationCenter::post(const Notification& notification) {
    observers_.notify(notification);
}

} // namespace platform
