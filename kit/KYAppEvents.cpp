/*
 * Builds the user info of an API error and defines one accessor per app event. Each accessor
 * returns a function-local static Event, made on its first call under a fixed name. Every caller
 * therefore shares one object and one name.
 */
#include "kit/KYAppEvents.h"

namespace KYAppEvents {

// Every other code, 100001 for one, stays a JSON number.
platform::Json APIError::userInfo() const {
    // A transport failure goes out with its code as the text "-1", as
    // observers by name have always read it.
    auto info = platform::Json::object(
        {{QStringLiteral("code"),
          code == kTransportFailure ? platform::Json(QStringLiteral("-1")) : platform::Json(code)},
         {QStringLiteral("msg"), msg}});
    // The error's domain, code and message are nested under "error" only when an error is
    // attached; otherwise that key is absent.
    if (error) {
        info.set(QStringLiteral("error"), platform::Json::object({{QStringLiteral("domain"), error->domain},
                                                                  {QStringLiteral("code"), error->code},
                                                                  {QStringLiteral("message"), error->message}}));
    }
    return info;
}

// Made on first use and kept for the run, like the notification centre.
#define KY_APP_EVENT(function, Payload, name)                                                                          \
    const platform::Event<Payload>& function() {                                                                       \
        static const platform::Event<Payload> event{QStringLiteral(name)};                                             \
        return event;                                                                                                  \
    }

// Each line expands to one accessor. For example, loginStatusChange() returns the event named
// "LoginStatusChangeNotification", which carries a LoginStatusChange payload.
KY_APP_EVENT(loginStatusChange, LoginStatusChange, "LoginStatusChangeNotification")
KY_APP_EVENT(pushReceived, PushReceived, "APNSNotification")
KY_APP_EVENT(pushEvent, PushEvent, "APNSEventNotification")
KY_APP_EVENT(openedURL, OpenedURL, "HandleOpenURLNotification")
KY_APP_EVENT(universalLink, UniversalLink, "UniversalLinkNotification")
KY_APP_EVENT(apiError, APIError, "APIErrorNotification")
KY_APP_EVENT(pushAccepted, PushAccepted, "RegAPNSNotification")
KY_APP_EVENT(networkStatusChange, NetworkStatusChange, "NetworkStatusDidChangeNotification")
KY_APP_EVENT(messagesRead, MessagesRead, "MessageReadedNotification")
KY_APP_EVENT(accountRelateRequestSent, AccountRelateRequestSent, "AccountRelateRequestSuccessNotification")

#undef KY_APP_EVENT

} // namespace KYAppEvents
