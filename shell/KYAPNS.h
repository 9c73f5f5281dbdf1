#pragma once

#include "kit/KYAppEvents.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Json.h"

#include <QString>
#include <QtGlobal>

// The app's push registration: whether the user accepted the notification
// prompt, each user's push switch (both in the standard user defaults),
// and what the push client knows of the user (alias "U<id>", tag
// "GENDER_M"/"GENDER_F"). Also two helpers for local notifications.
//
// Main thread only. Completions of the push client are not read, except
// the removal of tags before a gender tag is added.
class KYAPNS {
public:
    // "1" once the user accepted the prompt.
    static inline const QString kInitedKey = QStringLiteral("KYLUM_APNS_INITED");
    // Posted by the prompt once it has gone; the app then registers.
    static inline const QString kRegAPNSNotification = KYAppEvents::pushAccepted().name();
    // The value under a local notification's name key.
    static inline const QString kLocalNotificationName = QStringLiteral("localNotificationName");

    enum InitStatus { NotAsked = 0, Accepted = 1, Declined = 2 };

    // Stores "1" (yes) or "0" (no) under kInitedKey. The app stores only yes.
    static void inited(bool accepted);
    // Accepted for "1", Declined for "0", NotAsked for anything else.
    static int initStatus();

    // Turns the current user's switch on, then registers for remote pushes.
    static void registerNotification();
    // Removes all tags and the current user's alias, unregisters, then
    // turns the switch off.
    static void unregisterNotification();
    // Whether pushes can reach the user: this machine has no notification
    // settings of its own, so this is the push client's registration.
    static bool notificationEnable();

    // "KYLUM_APNS_<user id>", 0 when signed out.
    static QString switchKey();
    // The current user's stored switch ("on"/"off"), Missing when unset.
    static platform::Json APNSTag();
    // Off only when the switch is the text "off".
    static bool notificationOn();
    static void toggleNotification(bool on);

    // Replaces the gender tag: all tags go; once that succeeded, a known
    // gender adds "GENDER_M" (male) or "GENDER_F" (any other code).
    static void setPushTagWithGender(qint64 gender);
    // Moves the alias from the old user to the new one; an id below 1 on
    // either side is skipped.
    static void setPushAlias(qint64 userID, qint64 oldUserID);
    static QString aliasForUserID(qint64 userID);

    // Schedules a notification with badge 1 and the default sound; its
    // user info carries the text as "aps" -> "alert", the target under
    // "vp" and kLocalNotificationName under `nameKey`, which is what
    // cancelLocalNotificationWithKey looks for.
    static void registerLocalNotification(platform::Date fireDate, const QString& content, const QString& nameKey,
                                          const platform::Json& url);
    // Cancels the first scheduled notification with a value under `nameKey`.
    static void cancelLocalNotificationWithKey(const QString& nameKey);
};
