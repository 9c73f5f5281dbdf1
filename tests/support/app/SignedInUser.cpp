/*
 * Signs a person in and out of the app for tests. One way saves a record straight into the shared
 * user store; the other runs the phone sign-in against the local service as the sign-in screen
 * does. Both sign-ins mark the home guide as seen first. resetSignedInApp sets the user store, the
 * auth marks, the HTTP client's hooks and the shared service clients back to empty, so the next
 * test starts from there.
 */
#include "tests/support/app/SignedInUser.h"

#include "accounts/KYAuthManager.h"
#include "kit/KYHttpClient.h"
#include "kit/KYUserInfo.h"
#include "kit/KYViewController.h"
#include "home/KYHomeController.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/services/PushClient.h"
#include "platform/services/ShareClient.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using platform::Json;

namespace testing_support {

KYUserInfo& userStore() {
    return KYUserInfo::sharedUserInfo();
}

Json localSignInRecord(const LocalSignIn& options) {
    Json record = Json::object({{"token_type", "Bearer"}, {"access_token", "acc"}, {"refresh_token", "ref"}});
    if (options.expiresIn) {
        // expires_in is absolute. With now at 1000.7 and expiresIn at -60, the record holds 940:
        // 940.7 truncated by the cast, a token that has already expired.
        const double now = platform::Date::now().timeIntervalSince1970();
        record.set("expires_in", static_cast<qint64>(now + *options.expiresIn));
    }
    record.set("id", options.userID);
    if (options.gender) {
        record.set("gender", *options.gender);
    }
    if (options.filledUpProfile) {
        record.set("filled_up_profile", *options.filledUpProfile);
    }
    return record;
}

void markHomeGuideSeen() {
    platform::UserDefaults::standard().setObject(Json(QStringLiteral("1")), KYHomeController::kGuideKey);
}

void signInLocally(const LocalSignIn& options) {
    markHomeGuideSeen();
    KYUserInfo& store = KYUserInfo::sharedUserInfo();
    store.saveUserInfo(localSignInRecord(options));
    // ASSERT_* return from this function on failure, so the notification below is posted only when
    // the store accepted the record.
    ASSERT_TRUE(store.isLogin());
    ASSERT_EQ(store.userID(), options.userID);
    if (options.notify) {
        KYAuthManager::postNotification();
    }
}

void signOutLocally(bool notify) {
    KYUserInfo::sharedUserInfo().reset();
    if (notify) {
        KYAuthManager::postNotification();
    }
}

PhoneSignIn requestPhoneSignIn(LocalService& service, AccountEndpoints& accounts, const QString& phone,
                               const QString& tempToken) {
    // The app must be talking to this service.
    EXPECT_EQ(platform::Settings::shared().string("service_base_url"), service.baseUrl());
    std::optional<bool> sent;
    const auto code = KYAuthManager::sendSMSValidationCodeWithMobile(
        phone, [&sent](bool success, const QString&) { sent = success; });
    // The SMS answer is awaited before the code is read from the accounts, so the service has
    // handled the request that creates that code. The handles code and signIn stay in scope past
    // both waits.
    EXPECT_TRUE(waitUntil([&] { return sent.has_value(); }));
    PhoneSignIn result;
    const auto signIn =
        KYAuthManager::authWithGrantType(KYGrantType::ValidationCode, phone, accounts.validationCodeFor(phone),
                                         tempToken, [&result](bool success, const Json& record) {
                                             // calls counts every run of the completion, so a test
                                             // can see a completion that ran twice. success stays
                                             // unset when it never ran.
                                             ++result.calls;
                                             result.success = success;
                                             result.record = record;
                                         });
    EXPECT_TRUE(waitUntil([&] { return result.success.has_value(); }));
    return result;
}

Json signInByPhone(LocalService& service, AccountEndpoints& accounts, const QString& phone) {
    markHomeGuideSeen();
    const PhoneSignIn result = requestPhoneSignIn(service, accounts, phone);
    // value_or(false) treats a sign-in that got no answer as failed. A success whose record is not
    // an object also fails and returns null Json.
    if (!result.success.value_or(false) || !result.record.isObject()) {
        ADD_FAILURE() << "the phone sign-in of " << phone.toStdString() << " did not succeed";
        return Json();
    }
    // Saves the record as the sign-in screen saves it, then checks it through the store.
    KYAuthManager::authSuccess(result.record);
    if (!KYUserInfo::sharedUserInfo().isLogin()) {
        ADD_FAILURE() << "the store is not signed in after the phone sign-in of " << phone.toStdString();
        return Json();
    }
    return result.record;
}

void flushAppRequests(const QString& phone) {
    bool done = false;
    // Any request through the app's client would serve, so this one is only waited for and its
    // success flag is ignored.
    const auto flush =
        KYAuthManager::sendSMSValidationCodeWithMobile(phone, [&done](bool, const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

void resetSignedInApp() {
    // Each shared handler and client is set back to null, so nothing one test installed reaches
    // the next.
    KYUserInfo::sharedUserInfo().reset();
    KYViewController::resetPendingLoginCallbackForTesting();
    KYAuthManager::resetFromAuthForTesting();
    KYHttpClient::sharedClient().setAuthorizationProvider(nullptr);
    KYHttpClient::sharedClient().setInvalidTokenHandler(nullptr);
    platform::Analytics::setShared(nullptr);
    platform::PushClient::setShared(nullptr);
    platform::ShareClient::setShared(nullptr);
}

} // namespace testing_support
