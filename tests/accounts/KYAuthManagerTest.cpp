/*
 * Drives KYAuthManager's sign-in, refresh and sign-out against a local service with the account
 * endpoints installed. The tests check what goes over the wire, what reaches the shared user store
 * and its copy on disk, and which login-status announcements are posted. Each test starts from the
 * same setup: settings and endpoints sharing a client secret, reachability forced to Wi-Fi, no
 * server time offset, no last-login time, the intro marked seen and an empty user store. Time
 * comes from the main scheduler, which tests reset to a chosen instant so expiries can be checked
 * to the second. Each test ends by resetting the signed-in app.
 */
#include "accounts/KYAuthManager.h"

#include "accounts/KYLoginController.h"
#include "accounts/KYParentIdentityController.h"
#include "api/KYEndpoints.h"
#include "kit/KYCommonData.h"
#include "kit/KYHttpClient.h"
#include "kit/KYRequest.h"
#include "shell/KYStartController.h"
#include "shell/KYTabBarController.h"
#include "kit/KYUserInfo.h"
#include "kit/KYUserInfoRequests.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/security/SecretStore.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "service/accounts/AccountEndpoints.h"
#include "tests/support/TestSupport.h"
#include "tests/support/app/SignedInUser.h"

#include <gtest/gtest.h>

#include <limits>

#include <optional>

namespace ky_auth_manager_test {

using platform::Json;
using platform::Scheduler;
using testing_support::PhoneSignIn;
using testing_support::requestPhoneSignIn;
using testing_support::resetSignedInApp;
using testing_support::signInByPhone;
using testing_support::userStore;
using testing_support::waitUntil;

namespace {

// The same secret is put both in the app's settings and on the account endpoints, so token
// requests pass the service's client check.
const QString kDummySecret = QStringLiteral("0123456789abcdefghijABCDEFGHIJ0123456789");

// Each test gets its own local service and account endpoints. The fixture also keeps a record of
// every login-status announcement in the order it was posted.
class KYAuthManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the app at this test's service.
        platform::Settings::shared().set("service_base_url", service.baseUrl());
        platform::Settings::shared().set(KYAuthManager::kClientSecretSetting, kDummySecret);
        accounts->setClientSecret(kDummySecret);
        platform::net::Reachability::shared().setStatusForTesting(
            platform::net::Reachability::Status::ReachableViaWiFi);
        KYCommonData::shareInstance().setServerTimestampOffset(0);
        platform::UserDefaults::standard().removeObjectForKey(KYAuthManager::kLastLoginTimeKey);
        platform::UserDefaults::standard().setBool(true, KYAuthManager::kStartInitedKey);
        // Called after the defaults above are set, so the manager starts from the intro-seen,
        // never-signed-in state.
        KYAuthManager::install();
        userStore().reset();
        // Each announcement's userInfo is appended, so tests can compare the exact sequence of
        // signed-in and signed-out announcements. The subscription is held in a member for the
        // fixture's whole life.
        loginChanges = platform::NotificationCenter::defaultCenter().addObserver(
            KYAuthManager::kLoginStatusChangeNotification,
            [this](const platform::Notification& note) { posted.push_back(note.userInfo); });
    }
    void TearDown() override { resetSignedInApp(); }

    // What the next start would read.
    static std::unique_ptr<KYUserInfo> storeFromDisk() {
        // A fresh KYUserInfo over the same cache file and the system secret store shows what was
        // written to disk, apart from the shared in-memory store.
        return std::make_unique<KYUserInfo>(userStore().cacheFilePath(),
                                            platform::SecretStore::system(platform::AppDirs::appFolder()));
    }

    // Runs one refresh-token round and returns how many times its completion ran. Tests use this
    // to assert it fires exactly once, even when the record fetch fails or a sign-out cuts in.
    int refresh() {
        int calls = 0;
        KYAuthManager::authWithRefreshToken(platform::noOwner, [&calls] { ++calls; });
        EXPECT_TRUE(waitUntil([&] { return calls > 0; }));
        return calls;
    }

    // Declared before accounts, because accounts is initialised from it and members are built in
    // declaration order.
    LocalService service;
    std::shared_ptr<AccountEndpoints> accounts = AccountEndpoints::install(service);
    std::vector<Json> posted;
    platform::Subscription loginChanges;
};

// The exact userInfo payloads the login-status announcement carries for signing in and signing
// out.
const Json kSignedIn = Json::object({{"isLogin", true}});
const Json kSignedOut = Json::object({{"isLogin", false}});

} // namespace

// The clock starts at 1000.4 and the lifetime is 7200, so the stored expires_in is the absolute
// time 1000 + 7200 = 8200, with the fraction dropped. After a 3600-second advance the refresh
// stores expiry 4600 + 7200 = 11800 and last-login time 4600, and announces nothing new because
// the user stays signed in.
TEST_F(KYAuthManagerTest, PhoneSignInStoresTheAbsoluteExpiryAndAnnouncesOnlyTheFirstSignIn) {
    Scheduler::main().resetForTesting(1000.4);
    accounts->setTokenLifetime(7200);

    // Gets the tokens and the record only; authSuccess, called below, is what saves the record and
    // announces.
    const PhoneSignIn result = requestPhoneSignIn(service, *accounts, AccountEndpoints::kMotherPhone);
    ASSERT_TRUE(result.success.value_or(false));
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.record["expires_in"].intValue(), 8200);
    EXPECT_EQ(result.record["id"].uint64Value(), AccountEndpoints::kMotherId);
    EXPECT_EQ(result.record["couple_info"]["name"].stringValue(), "陈志远");
    const auto token = service.requestsTo(KYRequest::path(api::token));
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0]->formField("client_id"), "1");
    EXPECT_EQ(token[0]->formField("client_secret"), kDummySecret);
    EXPECT_EQ(token[0]->formField("grant_type"), "validation_code");
    const auto fetch = service.requestsTo(KYRequest::path(api::userInfo));
    ASSERT_EQ(fetch.size(), 1u);
    // The record fetch already carries the newly issued access token.
    EXPECT_EQ(fetch[0]->header("authorization"), ("Bearer " + result.record["access_token"].stringValue()).toUtf8());
    // The tokens are in hand, but nobody is signed in until the record is saved.
    EXPECT_EQ(userStore().accessTokenExpiration(), 8200u);
    EXPECT_FALSE(userStore().isLogin());
    EXPECT_TRUE(posted.empty());

    // Only this save signs the user in and posts the single signed-in announcement.
    KYAuthManager::authSuccess(result.record);
    EXPECT_EQ(posted, std::vector<Json>{kSignedIn});
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(KYAuthManager::kLastLoginTimeKey), 1000);
    EXPECT_EQ(userStore().userID(), AccountEndpoints::kMotherId);

    Scheduler::main().advance(3600);
    EXPECT_EQ(refresh(), 1);
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_NE(userStore().accessToken(), result.record["access_token"].stringValue());
    EXPECT_EQ(userStore().accessTokenExpiration(), 4600u + 7200u);
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(KYAuthManager::kLastLoginTimeKey), 4600);
    // The refreshed token is on disk, not only in memory.
    EXPECT_EQ(storeFromDisk()->accessToken(), userStore().accessToken());
}

// A refresh becomes due once half the token's span since the last login has passed, counted in
// whole seconds. With last login 1000 and expiry 8200, half is (8200 - 1000) / 2 = 3600. So a
// clock of 4599.9 is not yet due and 4600.9 is. With no last-login time nothing is due.
TEST_F(KYAuthManagerTest, HalfLifeAndLaunchExpiryCountWholeSeconds) {
    struct HalfLife {
        std::optional<qint64> last;
        double now;
        bool refresh;
    };
    const HalfLife halfLives[] = {{1000, 4599, false}, {1000, 4600, true}, {std::nullopt, 9000, false}};
    for (const auto& c : halfLives) {
        SCOPED_TRACE(c.now);
        // The extra 0.9 shows that fractions are dropped, not rounded up.
        Scheduler::main().resetForTesting(c.now + 0.9);
        userStore().saveUserInfo(Json::object(
            {{"token_type", "Bearer"}, {"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 8200}}));
        if (c.last) {
            platform::UserDefaults::standard().setInteger(*c.last, KYAuthManager::kLastLoginTimeKey);
        } else {
            platform::UserDefaults::standard().removeObjectForKey(KYAuthManager::kLastLoginTimeKey);
        }
        EXPECT_EQ(KYAuthManager::shouldRefreshToken(), c.refresh);
    }

    struct Launch {
        const char* refreshToken;
        qint64 expiryFromNow;
        bool cleared;
    };
    // At launch the user is cleared when the expiry is at or before now. Expiry 5000 against a
    // clock of 5000.7 clears; expiry 5001 keeps. A user with an empty refresh token is kept even
    // 100 seconds past expiry.
    const Launch launches[] = {{"r", 0, true}, {"r", 1, false}, {"", -100, false}};
    for (const auto& c : launches) {
        SCOPED_TRACE(c.expiryFromNow);
        Scheduler::main().resetForTesting(5000.7);
        userStore().saveUserInfo(Json::object({{"token_type", "Bearer"},
                                               {"access_token", "a"},
                                               {"refresh_token", c.refreshToken},
                                               {"expires_in", 5000 + c.expiryFromNow},
                                               {"id", 7}}));
        KYAuthManager::checkTokenExpiration();
        EXPECT_EQ(userStore().userID(), c.cleared ? 0u : 7u);
    }
    // None of these checks may announce anything or send any request.
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(service.requests().empty());
}

// A token lifetime or a stored expiry that no clock could reach is unknown:
// the token is renewed at the next chance and nobody is signed out for it.
TEST_F(KYAuthManagerTest, AnExpiryThatMakesNoSenseIsUnknownNeverASignOut) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values no whole-second clock can use: magnitudes past what a 64-bit count holds, infinities
    // and NaN, numeric strings that overflow a double, 2^63, the qint64 maximum, 2^53 + 1 (which a
    // double cannot hold exactly) and null.
    const Json hostile[] = {Json(1e19),
                            Json(-1e19),
                            Json(1e300),
                            Json("1e999"),
                            Json(nan),
                            Json(inf),
                            Json(-inf),
                            Json(quint64(1) << 63),
                            Json(9223372036854775807),
                            Json(-9.3e18),
                            Json(quint64(9007199254740993)),
                            Json("-1e999"),
                            Json()};
    for (const Json& number : hostile) {
        SCOPED_TRACE(number.dump().toStdString());
        Scheduler::main().resetForTesting(5000.7);
        const Json grant = KYAuthManager::tokenDictWithJSON(Json::object(
            {{"token_type", "Bearer"}, {"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", number}}));
        // Each parses to expires_in 0, which stands for an unknown expiry.
        EXPECT_EQ(grant["expires_in"].intValue(), 0);

        userStore().saveUserInfo(Json::object({{"token_type", "Bearer"},
                                               {"access_token", "a"},
                                               {"refresh_token", "r"},
                                               {"expires_in", number},
                                               {"id", 7}}));
        // With the expiry unknown, launch keeps user 7, and a refresh is due whenever a last-login
        // time exists. A last-login time at the qint64 maximum must still give no refresh, so that
        // comparison must not wrap around.
        platform::UserDefaults::standard().setInteger(4000, KYAuthManager::kLastLoginTimeKey);
        KYAuthManager::checkTokenExpiration();
        EXPECT_EQ(userStore().userID(), 7u);
        EXPECT_TRUE(KYAuthManager::shouldRefreshToken());
        platform::UserDefaults::standard().setInteger(std::numeric_limits<qint64>::max(),
                                                      KYAuthManager::kLastLoginTimeKey);
        EXPECT_FALSE(KYAuthManager::shouldRefreshToken());
    }
    // A sane lifetime still counts from the server's now.
    EXPECT_EQ(KYAuthManager::tokenDictWithJSON(Json::object({{"expires_in", 7200}}))["expires_in"].intValue(), 12200);
    EXPECT_EQ(KYAuthManager::tokenDictWithJSON(Json::object({{"expires_in", "7200.9"}}))["expires_in"].intValue(),
              12201);
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(service.requests().empty());
}

// A WeChat sign-in for an account the service does not know returns a temporary token in place of
// tokens, and only the binding block runs. The callback request names the app's oauth type and the
// account id.
TEST_F(KYAuthManagerTest, SocialSignInThatNeedsAPhoneRunsOnlyTheBindingBlock) {
    std::optional<QString> tempToken;
    int completions = 0;
    const auto signIn = KYAuthManager::authWithOAuthType(
        KYOAuthType::WeChat, "wx-access", "oWx-new-account", [&tempToken](const QString& token) { tempToken = token; },
        [&completions](bool, const Json&) { ++completions; });
    ASSERT_TRUE(waitUntil([&] { return tempToken.has_value(); }));
    EXPECT_FALSE(tempToken->isEmpty());
    const auto callback = service.requestsTo(KYRequest::path(api::thirdPartyCallback));
    ASSERT_EQ(callback.size(), 1u);
    EXPECT_EQ(callback[0]->formField("oauth_type"), "wechat_app");
    EXPECT_EQ(callback[0]->formField("account_id"), "oWx-new-account");

    // Finishing with a phone number binds through bindAccount using the temporary token, never
    // calls the token endpoint and never runs the first completion.
    const PhoneSignIn bound = requestPhoneSignIn(service, *accounts, "13611112222", *tempToken);
    EXPECT_TRUE(bound.success.value_or(false));
    EXPECT_EQ(completions, 0);
    const auto bind = service.requestsTo(KYRequest::path(api::bindAccount));
    ASSERT_EQ(bind.size(), 1u);
    EXPECT_EQ(bind[0]->formField("temp_token"), *tempToken);
    EXPECT_EQ(bind[0]->formField("username"), "13611112222");
    EXPECT_TRUE(service.requestsTo(KYRequest::path(api::token)).empty());
}

// Sign-out sends the refresh token in the access_token field, and the service then treats that
// refresh token as dead. A second sign-out with nobody signed in sends nothing but still announces
// signed out.
TEST_F(KYAuthManagerTest, SignOutSendsTheRefreshTokenOnceAndAlwaysAnnouncesSignedOut) {
    ASSERT_TRUE(signInByPhone(service, *accounts, AccountEndpoints::kFatherPhone).isObject());
    const QString refreshToken = userStore().refreshToken();
    posted.clear();
    service.clearRequests();

    // The announcement and the store change happen at once, before the logout request is even
    // sent.
    KYAuthManager::logout();
    EXPECT_EQ(posted, std::vector<Json>{kSignedOut});
    EXPECT_FALSE(userStore().isLogin());
    ASSERT_TRUE(waitUntil([&] { return !service.requestsTo(KYRequest::path(api::logout)).empty(); }));
    // Lets any further queued requests finish, so the count of one logout request is final.
    testing_support::flushAppRequests(AccountEndpoints::kMotherPhone);
    const auto sent = service.requestsTo(KYRequest::path(api::logout));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->formField("access_token"), refreshToken);
    EXPECT_FALSE(accounts->isRefreshTokenLive(refreshToken));

    service.clearRequests();
    KYAuthManager::logout();
    testing_support::flushAppRequests(AccountEndpoints::kMotherPhone);
    EXPECT_TRUE(service.requestsTo(KYRequest::path(api::logout)).empty());
    EXPECT_EQ(posted, (std::vector<Json>{kSignedOut, kSignedOut}));
    EXPECT_FALSE(storeFromDisk()->isLogin());
}

// Both a profile rename and a refresh must leave the old user out of memory and off the disk when
// their answers land after the sign-out.
TEST_F(KYAuthManagerTest, AnswersThatArriveAfterSignOutChangeNothing) {
    // The service signs the user out while it works on the answer, so the
    // answer is certain to arrive after the sign-out.
    const auto signOutFirst = [this](const QString& path, LocalService::Answer answer) {
        // Replaces the route so that the handler signs out and only then returns its answer.
        service.route(
            path,
            [answer](const LocalService::Request&) {
                KYAuthManager::logout();
                return answer;
            },
            LocalService::Access::SignedIn);
    };
    const Json motherRecord = Json::object({{"user_info", accounts->userRecord(AccountEndpoints::kMotherId)}});

    ASSERT_TRUE(signInByPhone(service, *accounts, AccountEndpoints::kMotherPhone).isObject());
    signOutFirst(KYRequest::path(api::updateProfile), LocalService::envelope(0, "修改成功"));
    std::optional<bool> renamed;
    const auto rename = KYUserInfoRequests::updateUserName(
        userStore(), "新名字", [&renamed] { renamed = true; },
        [&renamed](const std::optional<QString>&) { renamed = false; });
    ASSERT_TRUE(waitUntil([&] { return renamed.has_value(); }));
    // The rename reports failure even though the service's envelope says success, because the user
    // it was for is gone.
    EXPECT_EQ(renamed, false);

    ASSERT_TRUE(signInByPhone(service, *accounts, AccountEndpoints::kMotherPhone).isObject());
    signOutFirst(KYRequest::path(api::userInfo), LocalService::envelope(0, "success", motherRecord));
    // The refresh's completion still runs once, but the record it fetched must not be saved.
    EXPECT_EQ(refresh(), 1);

    const auto fromDisk = storeFromDisk();
    // Checks the store in memory and a fresh read from disk, so a late write that reached only the
    // file would also show.
    for (const KYUserInfo* user : {&userStore(), fromDisk.get()}) {
        EXPECT_FALSE(user->isLogin());
        EXPECT_EQ(user->userID(), 0u);
        EXPECT_TRUE(user->userName().isEmpty());
    }
    EXPECT_EQ(posted.back(), kSignedOut);
}

// Reproduces an answer that signs out nobody while a sign-in is in flight, and checks that this
// sign-out does not disturb the sign-in.
TEST_F(KYAuthManagerTest, ASignInUnderWaySurvivesTheSignOutOfNobody) {
    // The app comes to the front while the sign-in screen waits: the
    // foreground refresh carries no token, its invalid-token answer "signs
    // out" a store where nobody is signed in, and the sign-in that the user
    // started meanwhile must still land.
    std::optional<bool> sent;
    const auto codeRequest = KYAuthManager::sendSMSValidationCodeWithMobile(
        AccountEndpoints::kMotherPhone, [&sent](bool success, const QString&) { sent = success; });
    ASSERT_TRUE(waitUntil([&] { return sent.has_value(); }));
    const QString code = accounts->validationCodeFor(AccountEndpoints::kMotherPhone);
    PhoneSignIn result;
    std::optional<size_t> postedBeforeCompletion;
    bool signInStarted = false;
    KYHttpClient::DataTask signIn;
    const LocalService::SignInGate accountsGate = service.signInGate();
    // Wraps the service's own sign-in gate. The first request it refuses, the token-less refresh,
    // starts the phone sign-in from inside the gate, so the sign-in is under way while the refusal
    // travels back. signInStarted keeps this to one sign-in.
    service.setSignInGate([&, accountsGate](const LocalService::Request& request) {
        const std::optional<quint64> user = accountsGate(request);
        if (!user && !signInStarted) {
            // The user taps "sign in" while the refusal is on its way back.
            signInStarted = true;
            signIn = KYAuthManager::authWithGrantType(KYGrantType::ValidationCode, AccountEndpoints::kMotherPhone, code,
                                                      {}, [&](bool success, const Json& record) {
                                                          // A value of 1 here means the refusal's signed-out
                                                          // announcement came before the sign-in finished.
                                                          postedBeforeCompletion = posted.size();
                                                          ++result.calls;
                                                          result.success = success;
                                                          result.record = record;
                                                      });
        }
        return user;
    });

    // With nobody signed in this fetch carries no authorization header, which the gate refuses.
    KYUserInfoRequests::refreshUserInfo(userStore());
    ASSERT_TRUE(waitUntil([&] { return result.success.has_value(); }));
    ASSERT_EQ(postedBeforeCompletion, 1u) << "the refusal's sign-out came first";
    EXPECT_EQ(posted, std::vector<Json>{kSignedOut});
    const auto fetches = service.requestsTo(KYRequest::path(api::userInfo));
    // Two fetches are expected: the refused refresh and the sign-in's own record fetch.
    ASSERT_EQ(fetches.size(), 2u);
    EXPECT_TRUE(fetches[0]->header("authorization").isEmpty());

    EXPECT_TRUE(result.success.value_or(false));
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.record["id"].uint64Value(), AccountEndpoints::kMotherId);
    // Saving the record must still sign the mother in, which shows the earlier sign-out of nobody
    // did not cancel the pending sign-in.
    KYAuthManager::authSuccess(result.record);
    EXPECT_TRUE(userStore().isLogin());
    EXPECT_EQ(userStore().userID(), AccountEndpoints::kMotherId);
    EXPECT_EQ(posted, (std::vector<Json>{kSignedOut, kSignedIn}));
    EXPECT_TRUE(storeFromDisk()->isLogin());
}

// When the record fetch after a refresh fails, the new access token must still be in memory, in
// userInfoDict and on disk, and the user stays signed in.
TEST_F(KYAuthManagerTest, ARefreshWhoseRecordFetchFailsStillKeepsTheNewTokensOnDisk) {
    ASSERT_TRUE(signInByPhone(service, *accounts, AccountEndpoints::kMotherPhone).isObject());
    const QString oldToken = userStore().accessToken();
    service.setFault(LocalService::Fault::Http500, KYRequest::path(api::userInfo));

    EXPECT_EQ(refresh(), 1);
    EXPECT_NE(userStore().accessToken(), oldToken);
    EXPECT_EQ(userStore().userInfoDict()["access_token"].stringValue(), userStore().accessToken());
    EXPECT_EQ(storeFromDisk()->accessToken(), userStore().accessToken());
    EXPECT_TRUE(userStore().isLogin());
    EXPECT_EQ(userStore().userID(), AccountEndpoints::kMotherId);
}

// An invalid-token answer to a record refresh signs the user out and announces it.
TEST_F(KYAuthManagerTest, AnInvalidTokenAnswerSignsOut) {
    ASSERT_TRUE(signInByPhone(service, *accounts, AccountEndpoints::kMotherPhone).isObject());
    service.setFault(LocalService::Fault::InvalidToken, KYRequest::path(api::userInfo));
    std::optional<bool> refreshed;
    const auto refresh = KYUserInfoRequests::refreshUserInfo(
        userStore(), [&refreshed](const Json&) { refreshed = true; },
        [&refreshed](const std::optional<QString>&) { refreshed = false; });
    ASSERT_TRUE(waitUntil([&] { return refreshed.has_value(); }));
    EXPECT_FALSE(userStore().isLogin());
    EXPECT_EQ(posted.back(), kSignedOut);
}

// The root is chosen from two inputs. An unseen intro wins even when signed in. Otherwise a record
// with filled_up_profile gets the tab bar. Tokens without a profile get a stack holding only the
// parent-role screen, and an empty record gets a stack holding only the login screen.
TEST_F(KYAuthManagerTest, RootScreenFollowsTheIntroFlagAndTheSignedInState) {
    struct Case {
        const char* name;
        bool introSeen;
        Json record;
        bool (*isExpected)(const std::shared_ptr<platform::ViewController>&);
    };
    const Json withProfile = Json::object({{"access_token", "a"}, {"refresh_token", "r"}, {"filled_up_profile", 1}});
    const Json withoutProfile = Json::object({{"access_token", "a"}, {"refresh_token", "r"}});
    const Case cases[] = {
        {"intro first, even when signed in", false, withProfile,
         [](const auto& s) { return std::dynamic_pointer_cast<KYStartController>(s) != nullptr; }},
        {"signed in with a profile", true, withProfile,
         [](const auto& s) { return std::dynamic_pointer_cast<KYTabBarController>(s) != nullptr; }},
        {"signed in without a profile", true, withoutProfile,
         [](const auto& s) {
             auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(s);
             return navigation && navigation->viewControllers().size() == 1
                    && std::dynamic_pointer_cast<KYParentIdentityController>(navigation->viewControllers()[0])
                           != nullptr;
         }},
        {"signed out", true, Json::object(),
         [](const auto& s) {
             auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(s);
             return navigation && navigation->viewControllers().size() == 1
                    && std::dynamic_pointer_cast<KYLoginController>(navigation->viewControllers()[0]) != nullptr;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both inputs are written before asking for the root, so each case stands apart from the
        // one before.
        platform::UserDefaults::standard().setBool(c.introSeen, KYAuthManager::kStartInitedKey);
        userStore().saveUserInfo(c.record);
        const auto root = KYAuthManager::rootViewController();
        EXPECT_TRUE(c.isExpected(root));
        // A new root is built on every call, never cached.
        EXPECT_NE(root, KYAuthManager::rootViewController()); // a new screen every time
    }
}

} // namespace ky_auth_manager_test
