#pragma once

#include <QString>

// Names of the app-wide events that more than one layer posts or observes.
namespace KYAppEvents {

// Posted on every sign-out and on a sign-in that changed the signed-in
// state; user info "isLogin".
inline const QString kLoginStatusChangeNotification = QStringLiteral("LoginStatusChangeNotification");

} // namespace KYAppEvents
