#include "service/FamilyEndpoints.h"

#include "platform/foundation/DeviceClock.h"
#include "platform/net/HttpClient.h"
#include "service/CourseEndpoints.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

using namespace platform;
using namespace platform::net;
using testing_support::waitUntil;

namespace {

const QString kSecret = QStringLiteral("dummySecretForTests0000000000000000000000");
constexpr double kNow = 1'797'442'200;
const QString kMother = AccountEndpoints::kMotherPhone;
const QString kFather = AccountEndpoints::kFatherPhone;
const QString kNewParent = AccountEndpoints::kNewParentPhone;

class FamilyEndpointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testing_support::makeTestFolder(QStringLiteral("family-endpoints"));
        service.setClockSkew(kNow - DeviceClock::now());
        accounts = AccountEndpoints::install(service);
        accounts->setClientSecret(kSecret);
        auto opened = ServiceStore::open(folder + QStringLiteral("/service.sqlite"), service.now());
        ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
        store = std::shared_ptr<ServiceStore>(std::move(opened).value());
        courses = CourseEndpoints::install(service, accounts, store);
        for (const QString& phone : {kMother, kFather, kNewParent}) {
            tokens[phone] = signIn(phone);
        }
    }

    Json send(const HttpRequest& request) {
        std::optional<HttpResponse> response;
        auto subscription = client.send(request, [&](const HttpResponse& answer) { response = answer; });
        EXPECT_TRUE(waitUntil([&] { return response.has_value(); }));
        last = response ? *response : HttpResponse{};
        const Result<Json> json = response ? response->json() : Result<Json>(Error{});
        return json.ok() ? *json : Json();
    }
    QByteArray signIn(const QString& phone) {
        send(HttpRequest::formPost(QUrl(service.baseUrl() + "/api/common/send_validation_code"),
                                   {{"type", "sms"}, {"mobile_phone", phone}}));
        const Json grant = send(HttpRequest::formPost(
            QUrl(service.baseUrl() + "/api/oauth/token"),
            {{"grant_type", "validation_code"}, {"client_id", "1"}, {"client_secret", kSecret}, {"username", phone},
             {"validation_code", accounts->validationCodeFor(phone)}}));
        EXPECT_EQ(grant["code"].intValue(), 0);
        return ("Bearer " + grant["access_token"].stringValue()).toUtf8();
    }
    Json post(const QString& who, const QString& path, const FormParams& fields) {
        HttpRequest request = HttpRequest::formPost(QUrl(service.baseUrl() + path), fields);
        request.headers.emplace_back("Authorization", tokens.at(who));
        return send(request);
    }
    Json get(const QString& who, const QString& path, const FormParams& query = {}) {
        HttpRequest request = HttpRequest::get(QUrl(service.baseUrl() + path), query);
        request.headers.emplace_back("Authorization", tokens.at(who));
        return send(request);
    }
    quint64 spouseOf(const QString& phone) const { return store->accounts().accountWithPhone(phone)->spouseId; }
    quint64 idOf(const QString& phone) const { return store->accounts().accountWithPhone(phone)->id; }
    // The id of the latest request the parent sent.
    QString latestRequestOf(const QString& who) {
        return QString::number(get(who, "/api/matching_request/my_invite")["my_request"]["matching_request_id"].uint64Value());
    }

    QString folder;
    LocalService service;
    std::shared_ptr<AccountEndpoints> accounts;
    std::shared_ptr<ServiceStore> store;
    std::shared_ptr<CourseEndpoints> courses;
    HttpClient client;
    HttpResponse last;
    std::map<QString, QByteArray> tokens;
};

} // namespace

TEST_F(FamilyEndpointsTest, RequestsAnswersAndUnlinkingWithTheirRefusals) {
    using F = FamilyEndpoints;
    const QString create = "/api/matching_request/create";
    const QString show = "/api/matching_request/show";
    const QString accept = "/api/matching_request/accept";
    const QString reject = "/api/matching_request/reject";
    const QString divorce = "/api/account/divorce";
    // Request ids by name, as the steps make them; "" for none.
    std::map<QString, QString> ids;
    struct Step {
        const char* what;
        QString who;
        QString path;
        QString field;
        std::function<QString()> value;
        int code;
        std::function<void()> after = {};
    };
    const auto text = [](QString value) { return [value] { return value; }; };
    const auto request = [&](const char* name) { return [&ids, name] { return ids[QString::fromLatin1(name)]; }; };
    const auto remember = [&](const char* name, const QString& sender) {
        return [this, &ids, name, sender] { ids[QString::fromLatin1(name)] = latestRequestOf(sender); };
    };
    const std::vector<Step> steps = {
        {"a linked parent cannot send", kMother, create, "mobile_phone", text(kNewParent), F::kAlreadyLinkedCode},
        {"a linked receiver is refused", kNewParent, create, "mobile_phone", text(kMother), F::kOtherLinkedCode},
        {"a couple id that is not the spouse's", kMother, divorce, "couple_id",
         [&] { return QString::number(idOf(kNewParent)); }, F::kNotSpouseCode},
        {"no couple id", kMother, divorce, "couple_id", text(""), F::kNotSpouseCode},
        {"unlinking the spouse", kMother, divorce, "couple_id", [&] { return QString::number(idOf(kFather)); }, 0},
        {"an unknown number", kMother, create, "mobile_phone", text("13600000000"), F::kUnknownNumberCode},
        {"one's own number", kMother, create, "mobile_phone", text(kMother), F::kOwnNumberCode},
        {"not a mobile number", kMother, create, "mobile_phone", text("23812345678"), F::kNotMobileCode},
        {"mother asks the new parent", kMother, create, "mobile_phone", text(kNewParent), 0,
         remember("mother-new", kMother)},
        {"a pending duplicate", kMother, create, "mobile_phone", text(kNewParent), F::kPendingRequestCode},
        {"father asks the mother", kFather, create, "mobile_phone", text(kMother), 0, remember("father-mother", kFather)},
        {"someone else's request, shown", kFather, show, "matching_request_id", request("mother-new"),
         F::kNoSuchRequestCode},
        {"someone else's request, accepted", kFather, accept, "matching_request_id", request("mother-new"),
         F::kNoSuchRequestCode},
        {"the sender cannot accept", kMother, accept, "matching_request_id", request("mother-new"),
         F::kNoSuchRequestCode},
        {"no such request", kMother, show, "matching_request_id", text("999999"), F::kNoSuchRequestCode},
        {"the receiver sees it", kMother, show, "matching_request_id", request("father-mother"), 0},
        {"the mother accepts the father", kMother, accept, "matching_request_id", request("father-mother"), 0},
        {"no longer pending", kMother, reject, "matching_request_id", request("father-mother"),
         F::kRequestAnsweredCode},
        {"the sender was linked elsewhere meanwhile", kNewParent, accept, "matching_request_id",
         request("mother-new"), F::kOtherLinkedCode},
        {"refusing it still works", kNewParent, reject, "matching_request_id", request("mother-new"), 0},
        {"refused is no longer pending", kNewParent, show, "matching_request_id", request("mother-new"),
         F::kRequestAnsweredCode},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const Json answer = step.path == show ? get(step.who, step.path, {{step.field, step.value()}})
                                              : post(step.who, step.path, {{step.field, step.value()}});
        EXPECT_EQ(answer["code"].intValue(), step.code) << answer["msg"].stringValue().toStdString();
        if (step.code != 0) {
            EXPECT_FALSE(answer["msg"].stringValue().isEmpty());
        }
        if (step.after) {
            step.after();
        }
    }
    // Linked both ways, in one family again, and the father told.
    EXPECT_EQ(spouseOf(kMother), idOf(kFather));
    EXPECT_EQ(spouseOf(kFather), idOf(kMother));
    EXPECT_EQ(spouseOf(kNewParent), 0u);
    EXPECT_EQ(store->plan().spouseOf(idOf(kMother)), idOf(kFather));
    EXPECT_EQ(get(kFather, "/api/matching_request/my_invite")["my_request"]["request_status"].stringValue(), "allowed");
    const Json told = get(kFather, "/api/account/system_message");
    ASSERT_FALSE(told["messages"].toArray().empty());
    EXPECT_EQ(told["messages"].at(0)["title"].stringValue(), "关联成功");
}

TEST_F(FamilyEndpointsTest, TheReceiverGetsAMessageThatOpensTheRequest) {
    ASSERT_EQ(post(kMother, "/api/account/divorce", {{"couple_id", QString::number(idOf(kFather))}})["code"].intValue(), 0);
    const int unread = store->messages().unreadCount(idOf(kFather));
    // Blanks around the number are the app's to trim; the service trims too.
    ASSERT_EQ(post(kMother, "/api/matching_request/create", {{"mobile_phone", " " + kFather + " "}})["code"].intValue(), 0);
    EXPECT_EQ(store->messages().unreadCount(idOf(kFather)), unread + 1);
    const QString id = latestRequestOf(kMother);
    const Json page = get(kFather, "/api/account/system_message", {{"page_size", "10"}, {"last_id", ""}});
    EXPECT_EQ(page["messages"].at(0)["link"].stringValue(), "kylum://account_invited?id=" + id);
    EXPECT_NEAR(double(page["messages"].at(0)["created_at"].intValue()), kNow, 60);
    const Json shown = get(kFather, "/api/matching_request/show", {{"matching_request_id", id}});
    EXPECT_EQ(shown["from_user_info"]["gender"].stringValue(), "female");
    EXPECT_EQ(shown["from_user_info"]["avatar"].stringValue(), AccountEndpoints::kMotherAvatar);
    EXPECT_EQ(get(kMother, "/api/matching_request/my_invite")["my_request"]["request_status"].stringValue(), "pending");
    const Json invite = get(kMother, "/api/matching_request/my_invite")["invite_info"];
    EXPECT_TRUE(invite["url"].stringValue().startsWith("https://"));
    EXPECT_FALSE(invite["title"].stringValue().isEmpty());
}

TEST_F(FamilyEndpointsTest, AcceptingAfterTheReceiverWasLinkedElsewhereIsRefused) {
    ASSERT_EQ(post(kMother, "/api/account/divorce", {{"couple_id", QString::number(idOf(kFather))}})["code"].intValue(), 0);
    ASSERT_EQ(post(kNewParent, "/api/matching_request/create", {{"mobile_phone", kMother}})["code"].intValue(), 0);
    const QString fromNewParent = latestRequestOf(kNewParent);
    ASSERT_EQ(post(kFather, "/api/matching_request/create", {{"mobile_phone", kMother}})["code"].intValue(), 0);
    ASSERT_EQ(post(kMother, "/api/matching_request/accept", {{"matching_request_id", latestRequestOf(kFather)}})["code"]
                  .intValue(),
              0);
    const Json late = post(kMother, "/api/matching_request/accept", {{"matching_request_id", fromNewParent}});
    EXPECT_EQ(late["code"].intValue(), FamilyEndpoints::kAlreadyLinkedCode);
    EXPECT_EQ(spouseOf(kNewParent), 0u);
    EXPECT_EQ(spouseOf(kMother), idOf(kFather));
}

TEST_F(FamilyEndpointsTest, MessagesPageByLastIdAndTheFirstPageReadsThemAll) {
    const quint64 father = idOf(kFather);
    const int before = int(store->messages().page(father, 0, 50).messages.size());
    for (int i = before; i < 23; ++i) {
        MessageStore::Message message;
        message.title = QStringLiteral("消息%1").arg(i);
        message.content = QStringLiteral("内容");
        message.createdAt = qint64(kNow) + i;
        ASSERT_TRUE(store->messages().add(father, message).has_value());
    }
    ASSERT_GT(store->messages().unreadCount(father), 0);
    EXPECT_EQ(get(kFather, "/api/account/my_home_page")["system_message_count"].intValue(),
              store->messages().unreadCount(father));

    std::vector<int> sizes;
    std::vector<bool> more;
    std::vector<quint64> seen;
    QString lastId;
    for (int page = 0; page < 3; ++page) {
        const Json answer = get(kFather, "/api/account/system_message", {{"page_size", "10"}, {"last_id", lastId}});
        ASSERT_EQ(answer["code"].intValue(), 0);
        const auto messages = answer["messages"].toArray();
        sizes.push_back(int(messages.size()));
        more.push_back(answer["has_more"].boolValue());
        for (const Json& message : messages) {
            seen.push_back(message["id"].uint64Value());
        }
        if (page == 0) {
            EXPECT_EQ(store->messages().unreadCount(father), 0);
            EXPECT_EQ(get(kFather, "/api/account/my_home_page")["system_message_count"].intValue(), 0);
            EXPECT_EQ(get(kFather, "/api/course/home")["system_message_count"].intValue(), 0);
        }
        if (!messages.empty()) {
            lastId = QString::number(messages.back()["id"].uint64Value());
        }
    }
    EXPECT_EQ(sizes, (std::vector<int>{10, 10, 3}));
    EXPECT_EQ(more, (std::vector<bool>{true, true, false}));
    // Newest first, each once.
    EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());

    // A page never holds more than 50.
    EXPECT_EQ(get(kFather, "/api/account/system_message", {{"page_size", "500"}})["messages"].toArray().size(), 23u);
    EXPECT_EQ(get(kFather, "/api/account/system_message", {{"last_id", "x"}})["code"].intValue(),
              FamilyEndpoints::kBadParameterCode);
}

TEST_F(FamilyEndpointsTest, TheHomePageNamesTheContactPageAndThePagesAreServed) {
    const Json home = get(kMother, "/api/account/my_home_page");
    EXPECT_EQ(home["code"].intValue(), 0);
    EXPECT_EQ(home["system_message_count"].intValue(), 2);
    const QString contact = home["custom_service_link"].stringValue();
    EXPECT_EQ(contact, service.baseUrl() + FamilyEndpoints::kContactPath);
    for (const QString& path : {FamilyEndpoints::kRegisterAgreementPath, FamilyEndpoints::kUseAgreementPath,
                                FamilyEndpoints::kPrivacyAgreementPath, FamilyEndpoints::kContactPath}) {
        SCOPED_TRACE(path.toStdString());
        send(HttpRequest::get(QUrl(service.baseUrl() + path)));
        EXPECT_EQ(last.status, 200);
        EXPECT_TRUE(QString::fromUtf8(last.body).contains(QStringLiteral("<p>")));
    }
}
