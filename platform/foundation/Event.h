#pragma once

#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/NotificationCenter.h"

#include <QString>

#include <any>
#include <cassert>
#include <functional>
#include <utility>

namespace platform {

// A named app-wide event with one payload type. It travels through the
// notification centre under its name (so the name stays what others know it
// by), carrying the payload itself; typed observers receive the payload and
// never have to guess its shape. A payload that can describe itself as JSON
// (`Json userInfo() const`) also fills the notification's user info, for
// observers that only know the name.
template <class Payload>
class Event {
public:
    using PayloadType = Payload;
    using Handler = std::function<void(const Payload&)>;

    explicit Event(QString name) : name_(std::move(name)) {}

    const QString& name() const { return name_; }

    void post(const Payload& payload, NotificationCenter& center = NotificationCenter::defaultCenter()) const {
        postFrom(nullptr, payload, center);
    }
    // Posted by `sender`, for observers that listen to one sender only.
    void postFrom(const void* sender, const Payload& payload,
                  NotificationCenter& center = NotificationCenter::defaultCenter()) const {
        Json userInfo;
        if constexpr (requires {
                          { payload.userInfo() } -> std::convertible_to<Json>;
                      }) {
            userInfo = payload.userInfo();
        }
        center.post(Notification{name_, std::any(payload), sender, std::move(userInfo)});
    }

    // The observer ends with the subscription (hold it as a member).
    Subscription observe(Handler handler, NotificationCenter& center = NotificationCenter::defaultCenter()) const {
        assert(handler);
        return center.addObserver(name_, [handler = std::move(handler)](const Notification& notification) {
            const auto* payload = std::any_cast<Payload>(&notification.object);
            // Everything posted under this name goes through this event.
            assert(payload && "posted under an event's name with another payload");
            if (payload) {
                handler(*payload);
            }
        });
    }

    // The payload of a notification of this event, or null.
    const Payload* payloadOf(const Notification& notification) const {
        return notification.name == name_ ? std::any_cast<Payload>(&notification.object) : nullptr;
    }

private:
    QString name_;
};

} // namespace platform
