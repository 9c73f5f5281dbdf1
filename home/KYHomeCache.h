#pragma once

#include "platform/foundation/Json.h"

#include <QString>

// The home screen's last successful answer, kept so that the next start can
// show it at once. It belongs to the user it was written for: it lives in
// the app's private temporary folder (owner-only), it is handed back only
// while that same user is signed in (its "user_info" id is the signed-in
// user's), and it goes at every sign-out. Main thread only.
class KYHomeCache {
public:
    static inline const QString kFileName = QStringLiteral("KYLUM_HOME_CACHE");
    // Left out of the saved copy: a count from the cache would be stale.
    static inline const QString kMessageCountKey = QStringLiteral("system_message_count");

    // The saved answer when it is an object written for the signed-in user;
    // Missing otherwise. A file written for somebody else is removed.
    static platform::Json load();
    // Replaces the file with the answer less its message count. An answer
    // that is not the signed-in user's (by its "user_info" id) is not kept.
    static bool save(const platform::Json& answer);
    static void remove();

    // Removes the file whenever the signed-in user signs out, for the rest
    // of the process. Installing again changes nothing.
    static void removeOnSignOut();

    // Whether the answer's "user_info" names the signed-in user.
    static bool belongsToSignedInUser(const platform::Json& answer);
};
