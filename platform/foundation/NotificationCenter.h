#pragma once

#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/ObserverList.h"

#include <QString>

#include <any>
#include <memory>

namespace platform {

struct Notification {
    QString name;
    // The posting object, usually a shared_ptr<T>; `sender` is its identity.
    std::any object;
    const void* sender = nullptr;
    Json userInfo;

    // The object as the type it was posted as, or null.
    template <class T>
    std::shared_ptr<T> objectAs() const {
        if (auto* ptr = std::any_cast<std::shared_ptr<T>>(&object)) {
            return *ptr;
        }
        return nullptr;
    }
};

// Named app-wide events. Delivery is synchronous, in the order observers
// registered; an observer can ask for one sender only. An observer ends
// with its Subscription, also in the middle of a delivery.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // An empty name observes every notification; a null sender any sender.
    Subscription addObserver(const QString& name, const void* sender, Handler handler);
    Subscription addObserver(const QString& name, Handler handler) {
        return addObserver(name, nullptr, std::move(handler));
    }

    void post(const Notification& notification);
    void post(const QString& name, Json userInfo = Json()) {
        post(Notification{name, {}, nullptr, std::move(userInfo)});
    }
    template <class T>
    void post(const QString& name, const std::shared_ptr<T>& object, Json userInfo = Json()) {
        post(Notification{name, object, object.get(), std::move(userInfo)});
    }

private:
    ObserverList<Notification> observers_;
};

} // namespace platform
