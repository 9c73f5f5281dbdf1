/*
 * Keeps the app's identity in one function-local static: set() checks and stores it, and current()
 * stops the process if it is read before a name is set.
 */
#include "platform/foundation/AppIdentity.h"

#include <QtGlobal>

namespace platform {

namespace {

AppIdentity& stored() {
    static AppIdentity identity;
    return identity;
}

} // namespace

void AppIdentity::set(AppIdentity identity) {
    // A leading dot also rules out "." and "..".
    if (identity.name.isEmpty() || identity.name.contains('/') || identity.name.startsWith('.')) {
        qFatal("AppIdentity: the app's name must be a plain folder name");
    }
    stored() = std::move(identity);
}

const AppIdentity& AppIdentity::current() {
    if (stored().name.isEmpty()) {
        qFatal("AppIdentity: read before the app set it");
    }
    return stored();
}

QString AppIdentity::environmentName(const QString& key) {
    // The prefix plus the uppercased key: "keyring" with prefix "MYAPP_" gives "MYAPP_KEYRING".
    return current().environmentPrefix + key.toUpper();
}

} // namespace platform
