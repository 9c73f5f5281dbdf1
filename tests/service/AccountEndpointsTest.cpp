#include "service/AccountEndpoints.h"

#include "platform/foundation/Scheduler.h"
#include "platform/net/HttpClient.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace platform;
using namespace platform::net;
using testing_support::waitUntil;

namespace {

const QString kSecret = QStringLiteral("dummySecretForTests0000000000000000000000");

class AccountEndpointsTest : public ::testing::Test {
protected:
    void SetUp() override { accounts->setClientSecret(kSecret); }

    Json send(const HttpRequest& request) {
        std::optional<HttpResponse> response;
        auto subscription = client.send(request, [&](const HttpResponse& answer) { response = answer; });
        EXPECT_TRUE(waitUntil([&] { return response.has_value(); }));
        const Result<Json> json = response ? response->json() : Result<Json>(Error{});
        return json.ok() ? *json : Json();
    }
    Json post(const QString& path, FormParams fields, const QByteArray& authorization = {}) {
        HttpRequest request = HttpRequest::formPost(QUrl(service.baseUrl() + path), fields);
        if (!authorization.isEmpty()) {
            request.headers.emplace_back("Authorization", authorization);
        }
        return send(request);
    }
    Json userInfo(const QByteArray& authorization) {
        HttpRequest request = HttpRequest::get(QUrl(service.baseUrl() + "/api/account/user_info"));
        request.headers.emplace_back("Authorization", authorization);
        return send(request);
    }
    static FormParams signIn(const QString& phone, const QString& code = AccountEndpoints::kTestValidationCode) {
        return {{"grant_type", "validation_code"}, {"client_id", "1"}, {"client_secret", kSecret},
                {"username", phone}, {"validation_code", code}};
    }
    static QByteArray authorization(const Json& grant) {
        return (grant["token_type"].stringValue() + " " + grant["access_token"].stringValue()).toUtf8();
    }

    LocalService service;
    std::shared_ptr<AccountEndpoints> accounts = AccountEndpoints::install(service);
    HttpClient client;
};

} // namespace

TEST_F(AccountEndpointsTest, PhoneSignInGrantsATokenThatOpensTheAccount) {
    accounts->setTokenLifetime(60);
    const Json grant = post("/api/oauth/token", signIn(AccountEndpoints::kMotherPhone));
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

    EXPECT_EQ(userInfo("Bearer nonsense")["code"].intValue(), LocalService::kInvalidTokenCode);
    EXPECT_EQ(userInfo(grant["access_token"].stringValue().toUtf8())["code"].intValue(),
              LocalService::kInvalidTokenCode);
    Scheduler::main().advance(60);
    EXPECT_EQ(userInfo(authorization(grant))["code"].intValue(), LocalService::kInvalidTokenCode);
}

TEST_F(AccountEndpointsTest, RefusesWithABusinessCodeNeverTheInvalidTokenCode) {
    FormParams wrongSecret = signIn(AccountEndpoints::kMotherPhone);
    wrongSecret[2].second = "wrong";
    struct Case {
        const char* name;
        QString path;
        FormParams fields;
        int code;
    };
    const Case cases[] = {
        {"wrong secret", "/api/oauth/token", wrongSecret, AccountEndpoints::kInvalidClientCode},
        {"wrong code", "/api/oauth/token", signIn(AccountEndpoints::kMotherPhone, "000000"),
         AccountEndpoints::kWrongValidationCode},
        {"not a mobile", "/api/oauth/token", signIn("1234"), AccountEndpoints::kNotMobileCode},
        {"stale refresh token", "/api/oauth/token",
         {{"grant_type", "refresh_token"}, {"client_id", "1"}, {"client_secret", kSecret}, {"refresh_token", "old"}},
         AccountEndpoints::kStaleRefreshToken},
        {"unknown temp token", "/api/oauth/bind_account",
         [] { auto f = signIn(AccountEndpoints::kMotherPhone); f.emplace_back("temp_token", "x"); return f; }(),
         AccountEndpoints::kStaleTempToken},
        {"voice code to a bad number", "/api/common/send_validation_code",
         {{"type", "voice"}, {"mobile_phone", "2381234567"}}, AccountEndpoints::kNotMobileCode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json answer = post(c.path, c.fields);
        EXPECT_EQ(answer["code"].intValue(), c.code);
        EXPECT_FALSE(answer["msg"].stringValue().isEmpty());
    }
}

TEST_F(AccountEndpointsTest, SocialSignInBindsAPhoneThenSignsInDirectly) {
    const FormParams social = {{"client_id", "1"}, {"client_secret", kSecret}, {"oauth_type", "qq_app"},
                               {"access_token", "qq-token"}, {"account_id", "qq-openid-1"}};
    const Json first = post("/api/oauth/third_party_callback", social);
    ASSERT_EQ(first["code"].intValue(), AccountEndpoints::kNeedsPhoneCode);
    FormParams bind = signIn("13611112222");
    bind.emplace_back("temp_token", first["temp_token"].stringValue());
    const Json bound = post("/api/oauth/bind_account", bind);
    ASSERT_EQ(bound["code"].intValue(), 0);
    const Json user = userInfo(authorization(bound))["user_info"];
    EXPECT_EQ(user["mobile_phone"].stringValue(), "13611112222");
    EXPECT_FALSE(user["filled_up_profile"].boolValue());

    EXPECT_EQ(post("/api/oauth/bind_account", bind)["code"].intValue(), AccountEndpoints::kStaleTempToken);
    EXPECT_EQ(post("/api/oauth/third_party_callback", social)["code"].intValue(), 0);
}

TEST_F(AccountEndpointsTest, ARefreshTokenWorksOnceAndSignOutEndsItsGrant) {
    const Json grant = post("/api/oauth/token", signIn(AccountEndpoints::kFatherPhone));
    const FormParams refresh = {{"grant_type", "refresh_token"}, {"client_id", "1"}, {"client_secret", kSecret},
                                {"refresh_token", grant["refresh_token"].stringValue()}};
    const Json renewed = post("/api/oauth/token", refresh);
    ASSERT_EQ(renewed["code"].intValue(), 0);
    EXPECT_EQ(post("/api/oauth/token", refresh)["code"].intValue(), AccountEndpoints::kStaleRefreshToken);
    EXPECT_EQ(userInfo(authorization(grant))["code"].intValue(), LocalService::kInvalidTokenCode);

    // Sign-out names the grant by its refresh token.
    const QString refreshToken = renewed["refresh_token"].stringValue();
    EXPECT_EQ(post("/api/oauth/logout", {{"client_id", "1"}, {"client_secret", kSecret}, {"access_token", refreshToken}})
                  ["code"].intValue(), 0);
    EXPECT_FALSE(accounts->isRefreshTokenLive(refreshToken));
    EXPECT_EQ(userInfo(authorization(renewed))["code"].intValue(), LocalService::kInvalidTokenCode);
}

TEST_F(AccountEndpointsTest, ProfileUpdatesChangeTheRecord) {
    const QByteArray auth = authorization(post("/api/oauth/token", signIn(AccountEndpoints::kNewParentPhone)));
    EXPECT_EQ(post("/api/account/update_profile", {{"name", "周雨桐"}}, auth)["code"].intValue(), 0);
    EXPECT_EQ(post("/api/account/update_profile", {{"name", "一二三四五六七八九十一二三四五"}}, auth)["code"].intValue(),
              AccountEndpoints::kNameTooLongCode);
    EXPECT_EQ(post("/api/account/update_baby_profile",
                   {{"baby_status", "expectant"}, {"baby_gender", "female"}, {"baby_birthday", "2027-03-05"}}, auth)
                  ["code"].intValue(), 0);
    EXPECT_EQ(post("/api/account/update_profile", {{"name", "x"}})["code"].intValue(), LocalService::kInvalidTokenCode);

    const Json user = accounts->userRecord(AccountEndpoints::kNewParentId);
    EXPECT_EQ(user["name"].stringValue(), "周雨桐");
    EXPECT_EQ(user["baby_status"].stringValue(), "expectant");
    EXPECT_EQ(user["baby_birthday"].intValue(), 1804176000); // 2027-03-05 00:00 +08:00
    EXPECT_TRUE(user["couple_info"].isNull());
}
