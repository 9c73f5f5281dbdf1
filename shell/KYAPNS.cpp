/*
 * Keeps push state in the standard user defaults and passes alias and tag changes on to the shared
 * push client. The prompt answer sits under one fixed key, while the push switch sits under a key
 * built from the current user id, so switchKey, APNSTag, notificationOn and toggleNotification all
 * follow whoever is signed in when they are called. Registration stores the switch before asking
 * the push client, and unregistration clears tags and alias before unregistering and turns the
 * switch off last. Local notifications carry a marker under a caller-chosen key, which
 * cancelLocalNotificationWithKey later searches for.
 */
#include "shell/KYAPNS.h"

#include "kit/KYGender.h"
#include "kit/KYUserInfo.h"
#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/LocalNotificationCenter.h"
#include "platform/services/PushClient.h"

#include <optional>

using platform::Json;
using platform::PushClient;
using platform::UserDefaults;

namespace {

const QString kAccepted = QStringLiteral("1");
const QString kDeclined = QStringLiteral("0");
const QString kOn = QStringLiteral("on");
const QString kOff = QStringLiteral("off");
const QString kGenderTagFormat = QStringLiteral("GENDER_%1");
const QString kAliasFormat = QStringLiteral("U%1");
constexpr int kLocalNotificationBadge = 1;

// The alias type under which the app files its own user ids.
QString aliasType() {
    // removeAlias and addAlias both use this type, so an alias can only be removed under the same
    // app name it was added with.
    return platform::AppIdentity::current().name + QStringLiteral("_user");
}

void store(const Json& value, const QString& key) {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setObject(value, key);
}

} // namespace

void KYAPNS::inited(bool accepted) {
    store(accepted ? kAccepted : kDeclined, kInitedKey);
}

int KYAPNS::initStatus() {
    const Json value = UserDefaults::standard().objectForKey(kInitedKey);
    // A missing value, a non-string, or any other text falls through to NotAsked.
    if (value.isString() && value.stringValue() == kAccepted) {
        return Accepted;
    }
    if (value.isString() && value.stringValue() == kDeclined) {
        return Declined;
    }
    return NotAsked;
}

void KYAPNS::registerNotification() {
    // The switch is stored first; the registration's outcome is not awaited or read.
    toggleNotification(true);
    PushClient::shared().registerForRemoteNotifications();
}

void KYAPNS::unregisterNotification() {
    PushClient& client = PushClient::shared();
    // The null completions mean no result of these removals is checked.
    client.removeAllTags(nullptr);
    const quint64 userID = KYUserInfo::sharedUserInfo().userID();
    // An id of 0 is the signed-out user, who has no alias to remove.
    if (userID != 0) {
        client.removeAlias(aliasForUserID(static_cast<qint64>(userID)), aliasType(), nullptr);
    }
    client.unregisterForRemoteNotifications();
    // This turns the switch off for the user signed in now, under the same key
    // registerNotification used.
    toggleNotification(false);
}

bool KYAPNS::notificationEnable() {
    return PushClient::shared().isRegistered();
}

QString KYAPNS::switchKey() {
    // For example, user 42 gives "KYLUM_APNS_42", and a signed-out user shares "KYLUM_APNS_0".
    return QStringLiteral("KYLUM_APNS_%1").arg(KYUserInfo::sharedUserInfo().userID());
}

Json KYAPNS::APNSTag() {
    return UserDefaults::standard().objectForKey(switchKey());
}

bool KYAPNS::notificationOn() {
    const Json tag = APNSTag();
    // A missing or unknown value counts as on, so a user with no stored switch is treated as on.
    return !(tag.isString() && tag.stringValue() == kOff);
}

void KYAPNS::toggleNotification(bool on) {
    store(on ? kOn : kOff, switchKey());
}

void KYAPNS::setPushTagWithGender(qint64 gender) {
    // The tag is added inside the removal's completion, so it is never cleared by the same
    // removal; a failed removal adds nothing, and Unknown leaves the user with no gender tag.
    PushClient::shared().removeAllTags([gender](std::optional<platform::Error> error) {
        if (error || gender == KYGenderUnknown) {
            return;
        }
        // Every code other than male and unknown maps to "F"; male becomes "GENDER_M".
        const QString letter = gender == KYGenderMale ? QStringLiteral("M") : QStringLiteral("F");
        PushClient::shared().addTag(kGenderTagFormat.arg(letter), nullptr);
    });
}

void KYAPNS::setPushAlias(qint64 userID, qint64 oldUserID) {
    PushClient& client = PushClient::shared();
    // The removal is issued before the addition, but neither waits for the other.
    if (oldUserID >= 1) {
        client.removeAlias(aliasForUserID(oldUserID), aliasType(), nullptr);
    }
    if (userID >= 1) {
        client.addAlias(aliasForUserID(userID), aliasType(), nullptr);
    }
}

QString KYAPNS::aliasForUserID(qint64 userID) {
    // For example, 42 gives "U42".
    return kAliasFormat.arg(userID);
}

void KYAPNS::registerLocalNotification(platform::Date fireDate, const QString& content, const QString& nameKey,
                                       const Json& url) {
    platform::LocalNotification notification;
    notification.fireDate = fireDate;
    notification.body = content;
    notification.badge = kLocalNotificationBadge;
    notification.sound = QString::fromLatin1(platform::LocalNotificationCenter::kDefaultSound);
    Json userInfo = Json::object({{QStringLiteral("aps"), Json::object({{QStringLiteral("alert"), content}})}});
    userInfo.set(nameKey, kLocalNotificationName);
    userInfo.set(QStringLiteral("vp"), url);
    notification.userInfo = userInfo;

    auto& center = platform::LocalNotificationCenter::shared();
    // Authorization is requested on every call, and scheduling does not wait for the answer.
    center.requestAuthorization(platform::LocalNotificationCenter::Badge | platform::LocalNotificationCenter::Sound
                                    | platform::LocalNotificationCenter::Alert,
                                nullptr);
    center.schedule(std::move(notification));
}

void KYAPNS::cancelLocalNotificationWithKey(const QString& nameKey) {
    auto& center = platform::LocalNotificationCenter::shared();
    // Only the key's presence is checked, not its value, and the loop stops after the first match,
    // so duplicates under the same key stay scheduled.
    for (const platform::LocalNotification& notification : center.scheduled()) {
        if (notification.userInfo.contains(nameKey)) {
            center.cancel(notification.identifier);
            return;
        }
    }
}
