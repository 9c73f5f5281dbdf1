/*
 * Builds the service requests that read or change the signed-in user's record and merge the
 * results into a KYUserInfo store. Each request records the store's generation when it starts.
 * refreshUserInfo compares that generation itself, while updates pass it to
 * updateUserInfoWithDict, whose false return turns a successful response into a failure with no
 * message. Every callback is guarded by the store's lifetime owner. Updates pass the sent
 * parameters and the locally kept form separately, so the record can store a value in a different
 * shape from what goes over the wire.
 */
#include "kit/KYUserInfoRequests.h"

#include "kit/KYUserInfo.h"
#include "kit/NSDateKYAdditions.h"
#include "platform/foundation/Numbers.h"

#include <utility>

namespace KYUserInfoRequests {

namespace {

const QString kBabyBirthdayKey = QStringLiteral("baby_birthday");

// Sends a change of the record and, once the service took it, merges
// `localCopy` (the change as the record keeps it) into the store.
KYHttpClient::DataTask postUpdate(KYUserInfo& store, const api::Endpoint& endpoint, const platform::Json& parameters,
                                  const platform::Json& localCopy, std::function<void()> success, Failure failure) {
    // This is the generation at send time; when the answer arrives, the store uses it to refuse a
    // merge for a user who has since signed out.
    const quint64 startedIn = store.generation();
    const auto owner = store.lifetime().owner();
    return KYRequest::send(endpoint, parameters,
                           platform::guarded(owner,
                                             [&store, startedIn, localCopy, success, failure](const platform::Json&) {
                                                 // The response body is ignored, and the record takes
                                                 // localCopy rather than anything the service
                                                 // returned.
                                                 if (!store.updateUserInfoWithDict(localCopy, startedIn)) {
                                                     failure(std::nullopt);
                                                     return;
                                                 }
                                                 success();
                                             }),
                           platform::guarded(owner, KYRequest::messageOnly(failure)));
}

} // namespace

KYHttpClient::DataTask refreshUserInfo(KYUserInfo& store, std::function<void(const platform::Json&)> success,
                                       Failure failure) {
    const quint64 startedIn = store.generation();
    const auto owner = store.lifetime().owner();
    return KYRequest::send(api::userInfo, platform::Json::object(),
                           platform::guarded(owner,
                                             [&store, startedIn, success, failure](const platform::Json& data) {
                                                 // This value is read before the generation check.
                                                 // When "user_info" is missing or not an object, the
                                                 // merge is skipped but success still receives that
                                                 // value.
                                                 const platform::Json userInfo = data[QStringLiteral("user_info")];
                                                 if (store.generation() != startedIn) {
                                                     // Asked for the user who has signed out since.
                                                     if (failure) {
                                                         failure(std::nullopt);
                                                     }
                                                     return;
                                                 }
                                                 if (userInfo.isObject()) {
                                                     store.updateUserInfoWithDict(userInfo, startedIn);
                                                 }
                                                 if (success) {
                                                     success(userInfo);
                                                 }
                                             }),
                           platform::guarded(owner, KYRequest::messageOnly(failure)));
}

void refreshUserInfo(KYUserInfo& store) {
    // Both callbacks are null, which the inner lambda tolerates because it checks each before
    // calling it. Detaching ties the task to the store's owner, so it runs for as long as the
    // store does.
    refreshUserInfo(store, nullptr, nullptr).detach(store.lifetime().owner());
}

KYHttpClient::DataTask updateUserName(KYUserInfo& store, const QString& name, std::function<void()> success,
                                      Failure failure) {
    const auto change = platform::Json::object({{QStringLiteral("name"), name}});
    // The same object serves as both the sent parameters and the local copy, because the record
    // keeps the field under the name the service uses.
    return postUpdate(store, api::updateProfile, change, change, std::move(success), std::move(failure));
}

KYHttpClient::DataTask updateUserAvatar(KYUserInfo& store, const QString& fileID, std::function<void()> success,
                                        Failure failure) {
    const auto change = platform::Json::object({{QStringLiteral("avatar"), fileID}});
    return postUpdate(store, api::updateProfile, change, change, std::move(success), std::move(failure));
}

KYHttpClient::DataTask updateBabyInfoWithStatus(KYUserInfo& store, KYBabyStatus status, KYGender gender,
                                                platform::Date birth, std::function<void()> success, Failure failure) {
    platform::Json parameters =
        platform::Json::object({{QStringLiteral("baby_status"), KYUserInfo::stringWithBabyStatus(status)},
                                {QStringLiteral("baby_gender"), KYUserInfo::stringWithGender(gender)}});
    platform::Json localCopy = parameters;
    // For Preparing, no birthday is sent and the record keeps the text "0". Otherwise, the service
    // gets "yyyy-MM-dd" text and the record keeps seconds since 1970, clamped to qint64; for
    // example, a birth one day after the epoch is kept as 86400.
    if (status == KYBabyStatusPreparing) {
        localCopy.set(kBabyBirthdayKey, QStringLiteral("0"));
    } else {
        parameters.set(kBabyBirthdayKey, NSDateKYAdditions::dateFormat(birth, QStringLiteral("yyyy-MM-dd")));
        localCopy.set(kBabyBirthdayKey, platform::clampedInteger<qint64>(birth.timeIntervalSince1970()));
    }
    return postUpdate(store, api::updateBabyProfile, parameters, localCopy, std::move(success), std::move(failure));
}

} // namespace KYUserInfoRequests
