#include "service/LocalService.h"

#include "platform/foundation/Scheduler.h"
#include "platform/net/HttpClient.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace platform;
using namespace platform::net;
using testing_support::waitUntil;

namespace {

const QString kInitInfo = QStringLiteral("api/common/init_info");

class LocalServiceTest : public ::testing::Test {
protected:
    HttpResponse get(const QString& path, HttpHeaders headers = {}) {
        HttpRequest request = HttpRequest::get(QUrl(service.baseUrl() + path));
        request.headers = std::move(headers);
        std::optional<HttpResponse> response;
        auto subscription = client.send(request, [&](const HttpResponse& answer) { response = answer; });
        EXPECT_TRUE(waitUntil([&] { return response.has_value(); })) << path.toStdString();
        return response.value_or(HttpResponse{});
    }
    // The envelope's code, or -1 when the answer is not an envelope.
    qint64 codeOf(const QString& path, HttpHeaders headers = {}) {
        const Result<Json> json = get(path, std::move(headers)).json();
        return json.ok() && (*json)["code"].isInteger() ? (*json)["code"].intValue() : -1;
    }

    LocalService service;
    HttpClient client;
};

LocalService::Handler answering(int code) {
    return [code](const LocalService::Request&) { return LocalService::envelope(code, "from handler"); };
}

} // namespace

TEST_F(LocalServiceTest, InitInfoTellsTheDeviceClockPlusTheSkewInWholeSeconds) {
    Scheduler::main().advance(10.7);
    HttpResponse response = get("/" + kInitInfo);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "{\"code\":0,\"msg\":\"success\",\"server_time\":" +
                                 QByteArray::number(qint64(Scheduler::kDefaultManualWallClock) + 10) + "}");

    service.setClockSkew(-3600.9);
    response = get("/" + kInitInfo);
    EXPECT_EQ((*response.json())["server_time"].intValue(), qint64(Scheduler::kDefaultManualWallClock) + 9 - 3600);
}

TEST_F(LocalServiceTest, RoutesMatchTheExactPathWithOrWithoutALeadingSlash) {
    service.route("/a/b", answering(1));
    service.route("c", answering(2));
    struct Case {
        QString path;
        int status;
        qint64 code;
    };
    const Case cases[] = {
        {"/a/b", 200, 1}, {"/c", 200, 2}, {"/a/b/", 404, 404}, {"/a", 404, 404}, {"/A/b", 404, 404}, {"/c/d", 404, 404},
    };
    for (const Case& c : cases) {
        const HttpResponse response = get(c.path);
        EXPECT_EQ(response.status, c.status) << c.path.toStdString();
        ASSERT_TRUE(response.json().ok()) << c.path.toStdString();
        EXPECT_EQ((*response.json())["code"].intValue(), c.code) << c.path.toStdString();
    }
    EXPECT_EQ(service.requests().size(), std::size(cases));
}

TEST_F(LocalServiceTest, FaultsLastUntilClearedAndAPathFaultWinsOverTheGlobalOne) {
    service.route("other", answering(0));
    service.setFault(LocalService::Fault::Http500);
    service.setFault(LocalService::Fault::InvalidToken, kInitInfo);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(get("/other").status, 500);
        EXPECT_EQ(codeOf("/" + kInitInfo), LocalService::kInvalidTokenCode);
    }

    service.setFault(LocalService::Fault::None, "/" + kInitInfo);
    EXPECT_EQ(get("/" + kInitInfo).status, 500);
    service.clearFaults();
    EXPECT_EQ(codeOf("/" + kInitInfo), 0);
    EXPECT_EQ(codeOf("/other"), 0);
}

TEST_F(LocalServiceTest, SignedInEndpointsAskTheTokenCheckAndOpenOnesDoNot) {
    service.route("api/user/info", answering(0), LocalService::Access::SignedIn);
    service.route("api/open", answering(0));
    const HttpHeaders good = {{"Authorization", "Bearer good"}};

    // No accounts yet: without a check every request passes.
    EXPECT_EQ(codeOf("/api/user/info"), 0);

    service.setTokenCheck(
        [](const LocalService::Request& request) { return request.header("authorization") == "Bearer good"; });
    EXPECT_EQ(codeOf("/api/user/info"), LocalService::kInvalidTokenCode);
    EXPECT_EQ(codeOf("/api/user/info", {{"Authorization", "Bearer bad"}}), LocalService::kInvalidTokenCode);
    EXPECT_EQ(codeOf("/api/user/info", good), 0);
    EXPECT_EQ(codeOf("/api/open"), 0);
}

TEST_F(LocalServiceTest, EnvelopePutsThePayloadKeysBesideCodeAndMsg) {
    const LocalService::Answer answer =
        LocalService::envelope(7, "好", Json::object({{"list", Json::array({1, 2})}, {"id", 3}}));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.contentType, "application/json");
    EXPECT_EQ(answer.body, QStringLiteral("{\"code\":7,\"msg\":\"好\",\"list\":[1,2],\"id\":3}").toUtf8());
}
