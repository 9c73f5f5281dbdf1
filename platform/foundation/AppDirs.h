#pragma once

#include "platform/foundation/Error.h"

#include <QString>

namespace platform {

// The app's private folders under the user's XDG folders, each created on
// first use with mode 0700 (and checked once per process, see
// AppDirs.cpp), and each a real folder of this user, never
// reached through a link planted in its place (see
// files::ensurePrivateFolder). Nothing goes to the shared /tmp.
class AppDirs {
public:
    // Persistent documents: the signed-in record, preferences, the install id.
    static QString dataDir();
    // Caches that may be cleared (downloaded images).
    static QString cacheDir();
    // A folder of its own inside cacheDir(), made as the app's folders are;
    // an error when it or a folder above it in the app's folders is a link
    // or another user's.
    static Result<QString> cacheSubfolder(const QString& name);
    // The app's "temporary" folder: kept across launches, but the app never
    // relies on it surviving (cached answers, exported videos).
    static QString tempDir();
    // Where the settings file is looked for by default.
    static QString configDir();
    // Sockets and other per-session files (XDG_RUNTIME_DIR).
    static QString runtimeDir();

    // The app's own folder name in each of them (its AppIdentity name).
    static QString appFolder();

    // A module the app loads on first use, by its file name: next to the
    // executable when installed, else `built` (where the build put it).
    static QString moduleFile(const QString& name, const QString& built);

    // Removes the temporary files that writes cut short by a crash or a
    // kill left anywhere in the data, cache, temporary and config folders
    // (see files::removeStaleTemporaries), and returns how many. Run when
    // no other copy of the app is writing there: at start, at sign-out.
    static Result<int> removeStaleTemporaries();
};

} // namespace platform
