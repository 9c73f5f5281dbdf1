#pragma once

#include <QString>

namespace platform {

// The app's private folders under the user's XDG folders, each created on
// first use with mode 0700. Nothing goes to the shared /tmp.
class AppDirs {
public:
    // Persistent documents: the signed-in record, preferences, the install id.
    static QString dataDir();
    // Caches that may be cleared (downloaded images).
    static QString cacheDir();
    // The app's "temporary" folder: kept across launches, but the app never
    // relies on it surviving (cached answers, exported videos).
    static QString tempDir();
    // Where the settings file is looked for by default.
    static QString configDir();
    // Sockets and other per-session files (XDG_RUNTIME_DIR).
    static QString runtimeDir();

    // The app's own folder name in each of them (its AppIdentity name).
    static QString appFolder();
};

} // namespace platform
