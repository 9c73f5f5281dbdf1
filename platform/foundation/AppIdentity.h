#pragma once

#include <QString>

namespace platform {

// Who the app is, as far as the platform needs to know: the name of its
// private folders and keyring entries, and the prefix of the environment
// variables that configure it. The app sets it once at start, before it
// touches any folder, setting or service; reading it unset is a fatal error
// (everything would land in the user's shared folders).
struct AppIdentity {
    QString name;              // "myapp": folders, keyring service, script global
    QString environmentPrefix; // "MYAPP_": environment overrides of settings

    static void set(AppIdentity identity);
    static const AppIdentity& current();
    // The environment variable that holds `key` ("keyring" -> "MYAPP_KEYRING").
    static QString environmentName(const QString& key);
};

} // namespace platform
