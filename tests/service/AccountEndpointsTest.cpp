/*
 * Tests the account endpoints on a local service by posting forms through ServiceRequests and
 * reading each JSON answer's "code" field. The AccountEndpointsTest fixture installs the endpoints
 * on a new LocalService for every test and sets the client secret in SetUp. Its helpers request a
 * validation code, build a phone sign-in form and turn a grant into an Authorization header, and
 * the tests chain token, user-info, bind, refresh and logout calls. Token and code expiry are
 * driven by Scheduler::main().advance. ValidationLimitsTest backs the endpoints with a store file
 * and moves the service clock, so start() acts as a restart and the rate limits can be checked
 * across hours, days and restarts.
 */
#include "service/accounts/AccountEndpoints.h"

#include "api/KYEndpoints.h"
#include "platform/foundation/DeviceClock.h"
#include "platform/foundation/Scheduler.h"
#include "platform/net/HttpClient.h"
#include "tests/support/TestSupport.h"
#include "tests/support/service/ServiceRequests.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
#include <optional>

namespace account_endpoints_test {

using namespace platform;
using namespace platform::net;
using testing_support::waitUntil;

namespace {

// SetUp installs this secret on the endpoints and every sign-in, refresh and logout form sends it,
// so a form that changes only this field exercises the wrong-client path.
const QString kSecret = QStringLiteral("dummySecretForTests0000000000000000000000");

// Captures everything logged while alive.
class LogCapture {
public:
    // The shared text is cleared before the handler goes in, so a capture holds only what was
    // logged during its own lifetime; the old handler is kept for the destructor to put back.
    LogCapture() {
        text().clear();
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    // Puts back the handler that was active before, so later tests log normally; captures that
    // overlap have to end in reverse order for this to unwind.
    ~LogCapture() { qInstallMessageHandler(previous_); }
    // A function-local static rather than a member, because the Qt handler is a plain function
    // with no object to reach; every capture shares this one string.
    static QString& text() {
        static QString captured;
        return captured;
    }

private:
    // Type and context are dropped and the message is not passed on to the previous handler, so
    // captured lines do not reach the normal log.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        text() += message + QLatin1Char('\n');
    }
    QtMessageHandler previous_ = nullptr;
};

class AccountEndpointsTest : public ::testing::Test, protected testing_support::ServiceRequests {
protected:
    // ServiceRequests gets a lambda rather than a URL because service is a member built after the
    // base classes; the URL is read only when a request is sent.
    AccountEndpointsTest() : ServiceRequests([this] { return service.baseUrl(); }) {}

    void SetUp() override { accounts->setClientSecret(kSecret); }

    using ServiceRequests::send;
    // Sends any request through a chosen client, for tests where the caller itself matters; the
    // using-declaration keeps the base class's send overloads visible next to it.
    static Json send(const HttpRequest& request, HttpClient& through) {
        return testing_support::jsonOf(testing_support::answerTo(through, request));
    }
    Json userInfo(const QByteArray& authorization) { return get(api::userInfo.path, {}, authorization); }
    // Asks for a code for the phone and returns it as the log shows it.
    QString requestCode(const QString& phone) {
        const Json answer = post(api::sendValidationCode.path, {{"type", "sms"}, {"mobile_phone", phone}});
        EXPECT_EQ(answer["code"].intValue(), 0);
        // The answer never carries the code, so it is read back from the endpoints' own record.
        return accounts->validationCodeFor(phone);
    }
    // A phone sign-in with the code given, or else with a fresh one.
    FormParams signIn(const QString& phone, std::optional<QString> code = std::nullopt) {
        // With no code given, requestCode runs while the form is built, so each default sign-in
        // asks for and spends a fresh code; passing a code skips that request.
        return {{"grant_type", "validation_code"},
                {"client_id", "1"},
                {"client_secret", kSecret},
                {"username", phone},
                {"validation_code", code ? *code : requestCode(phone)}};
    }
    static QByteArray authorization(const Json& grant) {
        // For example, a token type "Bearer" and access token t give "Bearer t", the header form
        // the user-info endpoint accepts.
        return (grant["token_type"].stringValue() + " " + grant["access_token"].stringValue()).toUtf8();
    }

    LocalService service;
    // Members are initialized in declaration order, so service exists before install runs on it.
    std::shared_ptr<AccountEndpoints> accounts = AccountEndpoints::install(service);
};

} // namespace

TEST_F(AccountEndpointsTest, PhoneSignInGrantsATokenThatOpensTheAccount) {
    // A 60-second lifetime must come back as expires_in and lets advance(60) expire the token
    // below.
    accounts->setTokenLifetime(60);
    const Json grant = post(api::token.path, signIn(AccountEndpoints::kMotherPhone));
    ASSERT_EQ(grant["code"].intValue(), 0);
    EXPECT_EQ(grant["token_type"].stringValue(), "Bearer");
    EXPECT_EQ(grant["expires_in"].intValue(), 60);

    const Json user = userInfo(authorization(grant))["user_info"];
    EXPECT_EQ(user["id"].uint64Value(), AccountEndpoints::kMotherId);
    EXPECT_EQ(user["name"].stringValue(), "林晓雯");
    EXPECT_TRUE(user["filled_up_profile"].boolValue());
    EXPECT_EQ(user["couple_info"]["id"].uint64Value(), AccountEndpoints::kFatherId);
    EXPECT_EQ(user["couple_info"]["name"].stringValue(), "陈志远");
    EXPECT_EQ(user["baby_status"].stringValue(), "has_children");

    // A made-up token and a bare access token without its type prefix are both refused with the
    // invalid-token code.
    EXPECT_EQ(userInfo("Bearer nonsense")["code"].intValue(), LocalService::kInvalidTokenCode);
    EXPECT_EQ(userInfo(grant["access_token"].stringValue().toUtf8())["code"].intValue(),
              LocalService::kInvalidTokenCode);
    // Advancing by exactly the lifetime is enough to void the token.
    Scheduler::main().advance(60);
    EXPECT_EQ(userInfo(authorization(grant))["code"].intValue(), LocalService::kInvalidTokenCode);
}

TEST_F(AccountEndpointsTest, RefusesWithABusinessCodeNeverTheInvalidTokenCode) {
    FormParams wrongSecret = signIn(AccountEndpoints::kMotherPhone);
    // Index 2 is client_secret; only that field changes, and the form still holds a valid fresh
    // code, so the refusal comes from the secret check alone.
    wrongSecret[2].second = "wrong";
    struct Case {
        const char* name;
        QString path;
        FormParams fields;
        int code;
    };
    // Every case expects a business code from the endpoint, not the invalid-token code. The
    // "0000000" code has seven digits, so it cannot match a six-digit code, and the "old" refresh
    // token was never issued.
    const Case cases[] = {
        {"wrong secret", api::token.path, wrongSecret, AccountEndpoints::kInvalidClientCode},
        {"wrong code", api::token.path, signIn(AccountEndpoints::kMotherPhone, "0000000"),
         AccountEndpoints::kWrongValidationCode},
        {"not a mobile", api::token.path, signIn("1234", "123456"), AccountEndpoints::kNotMobileCode},
        {"stale refresh token",
         api::token.path,
         {{"grant_type", "refresh_token"}, {"client_id", "1"}, {"client_secret", kSecret}, {"refresh_token", "old"}},
         AccountEndpoints::kStaleRefreshToken},
        {"unknown temp token", api::bindAccount.path,
         [this] {
             auto f = signIn(AccountEndpoints::kMotherPhone);
             f.emplace_back("temp_token", "x");
             return f;
         }(),
         AccountEndpoints::kStaleTempToken},
        {"voice code to a bad number",
         api::sendValidationCode.path,
         {{"type", "voice"}, {"mobile_phone", "2381234567"}},
         AccountEndpoints::kNotMobileCode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SCOPED_TRACE puts the case name on any failure; every refusal must also carry a
        // non-empty message.
        const Json answer = post(c.path, c.fields);
        EXPECT_EQ(answer["code"].intValue(), c.code);
        EXPECT_FALSE(answer["msg"].stringValue().isEmpty());
    }
}

TEST_F(AccountEndpointsTest, SocialSignInBindsAPhoneThenSignsInDirectly) {
    const FormParams social = {{"client_id", "1"},
                               {"client_secret", kSecret},
                               {"oauth_type", "qq_app"},
                               {"access_token", "qq-token"},
                               {"account_id", "qq-openid-1"}};
    const Json first = post(api::thirdPartyCallback.path, social);
    // An unseen social account cannot sign in yet; the answer instead carries a temp_token for the
    // bind step.
    ASSERT_EQ(first["code"].intValue(), AccountEndpoints::kNeedsPhoneCode);
    // The form is rebuilt on each call so each bind gets a fresh code; the second bind below then
    // fails only because the temp token has already been used.
    auto bind = [&] {
        FormParams fields = signIn("13611112222");
        fields.emplace_back("temp_token", first["temp_token"].stringValue());
        return fields;
    };
    const Json bound = post(api::bindAccount.path, bind());
    ASSERT_EQ(bound["code"].intValue(), 0);
    const Json user = userInfo(authorization(bound))["user_info"];
    EXPECT_EQ(user["mobile_phone"].stringValue(), "13611112222");
    EXPECT_FALSE(user["filled_up_profile"].boolValue());

    EXPECT_EQ(post(api::bindAccount.path, bind())["code"].intValue(), AccountEndpoints::kStaleTempToken);
    // Once bound, the same social credentials sign in directly with code 0.
    EXPECT_EQ(post(api::thirdPartyCallback.path, social)["code"].intValue(), 0);
}

TEST_F(AccountEndpointsTest, ARefreshTokenWorksOnceAndSignOutEndsItsGrant) {
    const Json grant = post(api::token.path, signIn(AccountEndpoints::kFatherPhone));
    const FormParams refresh = {{"grant_type", "refresh_token"},
                                {"client_id", "1"},
                                {"client_secret", kSecret},
                                {"refresh_token", grant["refresh_token"].stringValue()}};
    const Json renewed = post(api::token.path, refresh);
    ASSERT_EQ(renewed["code"].intValue(), 0);
    // A refresh token is spent by its first use, and the refresh also voids the old grant's access
    // token.
    EXPECT_EQ(post(api::token.path, refresh)["code"].intValue(), AccountEndpoints::kStaleRefreshToken);
    EXPECT_EQ(userInfo(authorization(grant))["code"].intValue(), LocalService::kInvalidTokenCode);

    // Sign-out names the grant by its refresh token.
    const QString refreshToken = renewed["refresh_token"].stringValue();
    // The logout form carries the refresh token in its access_token field.
    EXPECT_EQ(
        post(api::logout.path, {{"client_id", "1"}, {"client_secret", kSecret}, {"access_token", refreshToken}})["code"]
            .intValue(),
        0);
    EXPECT_FALSE(accounts->isRefreshTokenLive(refreshToken));
    EXPECT_EQ(userInfo(authorization(renewed))["code"].intValue(), LocalService::kInvalidTokenCode);
}

TEST_F(AccountEndpointsTest, ProfileUpdatesChangeTheRecord) {
    const QByteArray auth = authorization(post(api::token.path, signIn(AccountEndpoints::kNewParentPhone)));
    EXPECT_EQ(post(api::updateProfile.path, {{"name", "周雨桐"}}, auth)["code"].intValue(), 0);
    // A fifteen-character name is refused while a short one is accepted.
    EXPECT_EQ(post(api::updateProfile.path, {{"name", "一二三四五六七八九十一二三四五"}}, auth)["code"].intValue(),
              AccountEndpoints::kNameTooLongCode);
    EXPECT_EQ(post(api::updateBabyProfile.path,
                   {{"baby_status", "expectant"}, {"baby_gender", "female"}, {"baby_birthday", "2027-03-05"}},
                   auth)["code"]
                  .intValue(),
              0);
    // Without an Authorization header the update is refused with the invalid-token code.
    EXPECT_EQ(post(api::updateProfile.path, {{"name", "x"}})["code"].intValue(), LocalService::kInvalidTokenCode);

    const Json user = accounts->userRecord(AccountEndpoints::kNewParentId);
    EXPECT_EQ(user["name"].stringValue(), "周雨桐");
    EXPECT_EQ(user["baby_status"].stringValue(), "expectant");
    EXPECT_EQ(user["baby_birthday"].intValue(), 1804176000); // 2027-03-05 00:00 +08:00
    // An account with no linked partner keeps couple_info as null.
    EXPECT_TRUE(user["couple_info"].isNull());
}

TEST_F(AccountEndpointsTest, ACodeIsLoggedForThePersonAndNeverAnswered) {
    // The capture starts before the request so the logged code is seen.
    LogCapture log;
    const Json answer =
        post(api::sendValidationCode.path, {{"type", "sms"}, {"mobile_phone", AccountEndpoints::kMotherPhone}});
    ASSERT_EQ(answer["code"].intValue(), 0);
    const QString code = accounts->validationCodeFor(AccountEndpoints::kMotherPhone);
    EXPECT_TRUE(QRegularExpression("^[0-9]{6}$").match(code).hasMatch()) << code.toStdString();
    // The code must be absent from the whole serialized answer, yet present in the log as "code
    // <code> for <phone>".
    EXPECT_FALSE(QString::fromUtf8(answer.dump()).contains(code)) << answer.dump().toStdString();
    EXPECT_TRUE(log.text().contains("code " + code + " for " + AccountEndpoints::kMotherPhone))
        << log.text().toStdString();
    // Codes are kept per phone: asking for one phone makes none for another.
    EXPECT_TRUE(accounts->validationCodeFor(AccountEndpoints::kFatherPhone).isEmpty());
}

TEST_F(AccountEndpointsTest, ACodeSignsInOnceWithinItsLifetimeAndTooManyWrongTriesVoidIt) {
    const QString phone = AccountEndpoints::kFatherPhone;
    // The seven-digit guess can never match, so each call spends a try; an ASSERT failing inside
    // the lambda leaves only the lambda.
    auto tryWrong = [this, phone](int times) {
        for (int i = 0; i < times; ++i) {
            ASSERT_EQ(post(api::token.path, signIn(phone, "0000000"))["code"].intValue(),
                      AccountEndpoints::kWrongValidationCode);
        }
    };
    struct Case {
        const char* name;
        std::function<void(const QString& code)> before;
        int code;
    };
    // Every case asks for a fresh code, runs its step, then signs in with that code. "for another
    // phone" shows a code is tied to its phone and a wrong-phone try does not spend it; "after too
    // many wrong tries" shows the limit voids even the right code, while one fewer leaves it
    // usable.
    const Case cases[] = {
        {"at once", [](const QString&) {}, 0},
        {"a second time", [&](const QString& code) { post(api::token.path, signIn(phone, code)); },
         AccountEndpoints::kWrongValidationCode},
        {"for another phone",
         [&](const QString& code) {
             EXPECT_EQ(post(api::token.path, signIn(AccountEndpoints::kMotherPhone, code))["code"].intValue(),
                       AccountEndpoints::kWrongValidationCode);
         },
         0},
        {"just before it expires",
         [](const QString&) { Scheduler::main().advance(AccountEndpoints::kValidationCodeLifetime - 1); }, 0},
        {"once expired", [](const QString&) { Scheduler::main().advance(AccountEndpoints::kValidationCodeLifetime); },
         AccountEndpoints::kWrongValidationCode},
        {"after fewer wrong tries than allowed",
         [&](const QString&) { tryWrong(AccountEndpoints::kMaxValidationCodeTries - 1); }, 0},
        {"after too many wrong tries", [&](const QString&) { tryWrong(AccountEndpoints::kMaxValidationCodeTries); },
         AccountEndpoints::kWrongValidationCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString code = requestCode(phone);
        // Each case needs a live code, so a refused request ends the test here rather than giving
        // misleading results.
        ASSERT_FALSE(code.isEmpty());
        c.before(code);
        EXPECT_EQ(post(api::token.path, signIn(phone, code))["code"].intValue(), c.code);
    }
}

TEST_F(AccountEndpointsTest, AServiceForKeyHoldersGivesNothingToOtherCallers) {
    // This service answers only clients passed to admit(); any other client is refused with 403.
    LocalService guarded(LocalService::Callers::KeyHolders);
    const auto guardedAccounts = AccountEndpoints::install(guarded);
    guardedAccounts->setClientSecret(kSecret);
    HttpClient app;
    guarded.admit(app);
    HttpClient stranger;
    const QString phone = AccountEndpoints::kMotherPhone;
    auto codeRequest = [&] {
        return HttpRequest::formPost(QUrl(guarded.baseUrl() + api::sendValidationCode.path),
                                     {{"type", "sms"}, {"mobile_phone", phone}});
    };

    // A stranger is refused before any endpoint runs: no code is made.
    const Json refused = send(codeRequest(), stranger);
    EXPECT_EQ(refused["code"].intValue(), 403);
    EXPECT_TRUE(guardedAccounts->validationCodeFor(phone).isEmpty());

    ASSERT_EQ(send(codeRequest(), app)["code"].intValue(), 0);
    const QString code = guardedAccounts->validationCodeFor(phone);
    ASSERT_FALSE(code.isEmpty());
    const FormParams signInFields = {{"grant_type", "validation_code"},
                                     {"client_id", "1"},
                                     {"client_secret", kSecret},
                                     {"username", phone},
                                     {"validation_code", code}};
    const QUrl token(guarded.baseUrl() + api::token.path);
    // The stranger's sign-in with a valid code and secret is still refused, and so is its
    // user-info request with a valid grant below.
    EXPECT_EQ(send(HttpRequest::formPost(token, signInFields), stranger)["code"].intValue(), 403);
    const Json grant = send(HttpRequest::formPost(token, signInFields), app);
    ASSERT_EQ(grant["code"].intValue(), 0);
    HttpRequest userInfo = HttpRequest::get(QUrl(guarded.baseUrl() + api::userInfo.path));
    userInfo.headers.emplace_back("Authorization", authorization(grant));
    EXPECT_EQ(send(userInfo, stranger)["code"].intValue(), 403);
    EXPECT_EQ(send(userInfo, app)["user_info"]["id"].uint64Value(), AccountEndpoints::kMotherId);
}

namespace {

// A service whose accounts are kept in a store file of the test's own, on
// a clock the test sets: start() again is a restart over the same file.
class ValidationLimitsTest : public ::testing::Test, protected testing_support::ServiceRequests {
protected:
    // service is a unique_ptr so start() can replace it; the lambda always reads the current one.
    ValidationLimitsTest() : ServiceRequests([this] { return service->baseUrl(); }) {}

    // The store is opened with kStart and the service clock is set relative to it, so test times
    // are offsets from this origin.
    static constexpr double kStart = 1'797'442'200;

    void SetUp() override {
        path_ = testing_support::makeTestFolder(QStringLiteral("validation-limits")) + "/service.sqlite";
        start();
    }
    void start() {
        // accounts is dropped before the service is replaced, so the endpoints never outlive the
        // service they were installed on. time_ is reapplied to the new service, and the store
        // reopens the same path, so its records carry over.
        accounts.reset();
        service = std::make_unique<LocalService>();
        setTime(time_);
        accounts = AccountEndpoints::install(
            *service, std::make_shared<ServiceStoreHandle>([this] { return ServiceStore::open(path_, kStart); }));
        accounts->setClientSecret(kSecret);
    }
    // The service's clock, in seconds after kStart.
    void setTime(double elapsed) {
        time_ = elapsed;
        // The skew is the wanted time minus the device's: with elapsed 3600 the service reads
        // kStart + 3600 whatever the device clock says.
        service->setClockSkew(kStart + elapsed - DeviceClock::now());
    }

    Json askCode(const QString& phone) {
        return post(api::sendValidationCode.path, {{"type", "sms"}, {"mobile_phone", phone}});
    }
    Json signIn(const QString& phone, const QString& code) {
        return post(api::token.path, {{"grant_type", "validation_code"},
                                      {"client_id", "1"},
                                      {"client_secret", kSecret},
                                      {"username", phone},
                                      {"validation_code", code}});
    }
    // A six-digit code other than the one the phone has now.
    QString wrongCode(const QString& phone) const {
        // Uses "000000" unless that is the live code, then "000001"; both have six digits, the
        // same length as a real code.
        return accounts->validationCodeFor(phone) == "000000" ? QStringLiteral("000001") : QStringLiteral("000000");
    }

    QString path_;
    double time_ = 0;
    std::unique_ptr<LocalService> service;
    std::shared_ptr<AccountEndpoints> accounts;
};

} // namespace

TEST_F(ValidationLimitsTest, AtTheAllowedRateACodeIsNotGuessedWithinADay) {
    // A caller who, every quarter of an hour for two days, takes every
    // code it may have and spends every guess the service lets it check.
    const QString phone = AccountEndpoints::kMotherPhone;
    // Two days in 15-minute steps gives 192 rounds.
    constexpr int kMinutes = 2 * 24 * 60;
    constexpr int kStep = 15;
    std::map<int, int> checkedByDay; // guesses checked against a live code
    std::map<int, int> codesByHour;
    for (int minute = 0; minute < kMinutes; minute += kStep) {
        setTime(minute * 60.0);
        // Codes are asked for until one is refused, for either too many codes or too many guesses.
        for (;;) {
            const Json asked = askCode(phone);
            if (asked["code"].intValue() != 0) {
                EXPECT_TRUE(asked["code"].intValue() == AccountEndpoints::kTooManyCodesCode
                            || asked["code"].intValue() == AccountEndpoints::kTooManyGuessesCode);
                EXPECT_FALSE(asked["msg"].stringValue().isEmpty());
                break;
            }
            ++codesByHour[minute / 60];
            // Guessing goes on until the code is voided by its tries or the daily guess limit
            // answers.
            while (!accounts->validationCodeFor(phone).isEmpty()) {
                const Json guessed = signIn(phone, wrongCode(phone));
                if (guessed["code"].intValue() == AccountEndpoints::kTooManyGuessesCode) {
                    EXPECT_EQ(guessed["msg"].stringValue(), "验证码错误次数过多，请明天再试");
                    break;
                }
                ASSERT_EQ(guessed["code"].intValue(), AccountEndpoints::kWrongValidationCode);
                // Only guesses checked against a live code are counted, by day index minute /
                // 1440.
                ++checkedByDay[minute / (24 * 60)];
            }
        }
    }
    for (const auto& [hour, codes] : codesByHour) {
        EXPECT_LE(codes, AccountEndpoints::kMaxCodesPerHour) << "hour " << hour;
    }
    int mostInADay = 0;
    for (const auto& [day, checked] : checkedByDay) {
        EXPECT_LE(checked, AccountEndpoints::kMaxWrongGuessesPerDay) << "day " << day;
        mostInADay = std::max(mostInADay, checked);
    }
    // Guesses were checked on both days, so the allowance returned after the first.
    EXPECT_EQ(checkedByDay.size(), 2u) << "the allowance comes back each day";

    // A code is one of 10^6. A guess checked against a code that has taken
    // k wrong guesses before hits with probability 1 / (10^6 - k), k < 5,
    // so the day's guesses together hit with probability at most
    // guesses / (10^6 - 4): here 20 / 999996, about 0.002%. Even odds would
    // take 0.5 / that many days, about 25,000.
    constexpr double kCodes = 1e6;
    const double hitInADay = mostInADay / (kCodes - (AccountEndpoints::kMaxValidationCodeTries - 1));
    EXPECT_LT(hitInADay, 0.5);
    // More than 10,000 days to even odds is required, a margin below the figure the comment above
    // derives.
    EXPECT_GT(0.5 / hitInADay, 10'000.0) << "days to even odds";
}

TEST_F(ValidationLimitsTest, TheLimitsOutliveARestartAndLapseWithTime) {
    // Codes: ten an hour.
    const QString phone = AccountEndpoints::kFatherPhone;
    // Exactly kMaxCodesPerHour requests succeed and the next is refused.
    for (int i = 0; i < AccountEndpoints::kMaxCodesPerHour; ++i) {
        ASSERT_EQ(askCode(phone)["code"].intValue(), 0) << i;
    }
    const Json refused = askCode(phone);
    EXPECT_EQ(refused["code"].intValue(), AccountEndpoints::kTooManyCodesCode);
    EXPECT_EQ(refused["msg"].stringValue(), "验证码发送过于频繁，请一小时后再试");
    // A restart over the same file keeps the hourly count.
    start();
    EXPECT_EQ(askCode(phone)["code"].intValue(), AccountEndpoints::kTooManyCodesCode) << "after a restart";
    // 3600 seconds after the first requests the hourly window has lapsed.
    setTime(3600);
    ASSERT_EQ(askCode(phone)["code"].intValue(), 0) << "an hour on";

    // Guesses: twenty a day, across codes; past them even the right code
    // is refused, and so is a new one.
    for (int i = 0; i < AccountEndpoints::kMaxWrongGuessesPerDay; ++i) {
        // A code voided by its wrong tries is replaced, so all the daily guesses are spent across
        // several codes.
        if (accounts->validationCodeFor(phone).isEmpty()) {
            ASSERT_EQ(askCode(phone)["code"].intValue(), 0) << i;
        }
        ASSERT_EQ(signIn(phone, wrongCode(phone))["code"].intValue(), AccountEndpoints::kWrongValidationCode) << i;
    }
    start();
    // 4000 seconds is still within the same day, so even a new code is refused after the restart.
    setTime(4000);
    EXPECT_EQ(askCode(phone)["code"].intValue(), AccountEndpoints::kTooManyGuessesCode) << "after a restart";
    // One day after the hour mark the guess limit lapses and the right code signs in.
    setTime(3600 + 24 * 3600);
    ASSERT_EQ(askCode(phone)["code"].intValue(), 0) << "a day on";
    EXPECT_EQ(signIn(phone, accounts->validationCodeFor(phone))["code"].intValue(), 0);
}

} // namespace account_endpoints_test
