/*
 * Keeps the home screen's last answer in one local file and hands it back only to the user it was
 * written for. load and save both compare the answer's user_info id with the signed-in user: load
 * deletes a file that fails the check, and save refuses such an answer. removeOnSignOut installs
 * its observer once per process, through a function-local static.
 */
#include "home/KYHomeCache.h"

#include "kit/KYLocalDataManager.h"
#include "kit/KYUserInfo.h"
#include "platform/foundation/Lifetime.h"

using platform::Json;

bool KYHomeCache::belongsToSignedInUser(const Json& answer) {
    const KYUserInfo& user = KYUserInfo::sharedUserInfo();
    // With nobody signed in, or a zero id, nothing matches, so nothing is saved or loaded.
    if (!user.isLogin() || user.userID() == 0) {
        return false;
    }
    const Json record = answer[QStringLiteral("user_info")];
    return record.isObject() && record[QStringLiteral("id")].uint64Value() == user.userID();
}

Json KYHomeCache::load() {
    const Json cached = KYLocalDataManager::jsonDictionaryWithFileName(kFileName);
    if (!cached.isObject()) {
        return Json();
    }
    if (!belongsToSignedInUser(cached)) {
        remove();
        return Json();
    }
    return cached;
}

bool KYHomeCache::save(const Json& answer) {
    if (!answer.isObject() || !belongsToSignedInUser(answer)) {
        return false;
    }
    Json copy = answer;
    copy.remove(kMessageCountKey);
    return KYLocalDataManager::saveJsonDictionary(copy, kFileName);
}

void KYHomeCache::remove() {
    KYLocalDataManager::removeFileWithName(kFileName);
}

void KYHomeCache::removeOnSignOut() {
    // Every sign-out, announced or not, ends with the store signed out.
    static const platform::Subscription subscription =
        KYUserInfo::sharedUserInfo().isLoginProperty().observe([](const bool& was, const bool& now) {
            // Only a change from true to false removes the file; signing in, or a repeated false,
            // does nothing.
            if (was && !now) {
                remove();
            }
        });
}
