#pragma once

#include "kit/KYUserActivity.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Event.h"
#include "platform/foundation/Json.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// The app-wide events, each with one payload type. They keep the names the
// rest of the app (and anyone observing by name) knows them by; their user
// info carries the same keys as before for name-only observers.
namespace KYAppEvents {

// Every sign-out, and a sign-in that changed the signed-in state.
struct LoginStatusChange {
    bool isLogin = false;
    platform::Json userInfo() const { return platform::Json::object({{QStringLiteral("isLogin"), isLogin}}); }
};

// A push payload reached the app; `launch` when the person opened the app
// from it.
struct PushReceived {
    platform::Json payload;
    bool launch = false;
    platform::Json userInfo() const {
        return platform::Json::object({{QStringLiteral("userInfo"), payload}, {QStringLiteral("launch"), launch}});
    }
};

// The event name ("lum_event") a push carried.
struct PushEvent {
    QString name;
};

// A URL that opened the app, and the application that sent it.
struct OpenedURL {
    QUrl url;
    QString sourceApplication;
    platform::Json userInfo() const {
        return platform::Json::object({{QStringLiteral("sourceApplication"), sourceApplication}});
    }
};

// An accepted universal link and its query parameters.
struct UniversalLink {
    std::shared_ptr<KYUserActivity> activity;
    platform::Json params;
    platform::Json userInfo() const { return params; }
};

// A failed API call that was not asked to stay quiet: code -1 for a
// transport failure (with the error), 100001 for an invalid token.
struct APIError {
    static constexpr int kTransportFailure = -1;
    int code = 0;
    QString msg;
    std::optional<platform::Error> error;
    platform::Json userInfo() const;
};

// The person accepted the push prompt.
struct PushAccepted {};

// Reachability changed (never reported for the first reading).
struct NetworkStatusChange {};

// The message centre's first page held messages: they are read now, and
// the badges counting them clear.
struct MessagesRead {};

// The service took a request to link the spouse's account; an open invite
// screen shows it as pending.
struct AccountRelateRequestSent {};

const platform::Event<LoginStatusChange>& loginStatusChange();
const platform::Event<PushReceived>& pushReceived();
const platform::Event<PushEvent>& pushEvent();
const platform::Event<OpenedURL>& openedURL();
const platform::Event<UniversalLink>& universalLink();
const platform::Event<APIError>& apiError();
const platform::Event<PushAccepted>& pushAccepted();
const platform::Event<NetworkStatusChange>& networkStatusChange();
const platform::Event<MessagesRead>& messagesRead();
const platform::Event<AccountRelateRequestSent>& accountRelateRequestSent();

// The name alone, for observers that know only the name.
inline const QString kLoginStatusChangeNotification = loginStatusChange().name();

} // namespace KYAppEvents
