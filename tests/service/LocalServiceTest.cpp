/*
 * Drives LocalService over real local connections to pin down its routing, faults, sign-in gate,
 * host and access-key checks, media capabilities, HTTP/1.1 parsing, and its limits on time,
 * connections and held bytes. Most tests use the fixture's service and HttpClient; others build a
 * KeyHolders service of their own, and RawClient writes exact bytes so a test can send part of a
 * request, stay silent, or fill the connection slots. Time limits are driven by
 * Scheduler::main().advance instead of real waiting. SharedServiceTest adds a gate that knows two
 * tokens, so per-client shares can be checked.
 */
#include "service/server/LocalService.h"

#include "api/KYEndpoints.h"
#include "platform/foundation/DeviceClock.h"
#include "platform/foundation/Scheduler.h"
#include "platform/net/HttpClient.h"
#include "tests/support/TestSupport.h"
#include "tests/support/service/ServiceRequests.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include <QFile>
#include <QTcpSocket>

#include <utility>
#include <variant>

namespace local_service_test {

using namespace platform;
using namespace platform::net;
using testing_support::waitUntil;

namespace {

// Routes accept the path with or without a leading slash, so the tests keep it bare and add "/"
// only when building a request URL.
const QString kInitInfo = QString::fromLatin1(api::initInfo.path).mid(1); // without its leading slash

class LocalServiceTest : public ::testing::Test {
protected:
    // Forwards to the static overload with the fixture's service and client; the static one lets a
    // test address a service and client of its own.
    HttpResponse get(const QString& path, HttpHeaders headers = {}) { return get(service, client, path, headers); }
    static HttpResponse get(const LocalService& on, HttpClient& through, const QString& path,
                            HttpHeaders headers = {}) {
        HttpRequest request = HttpRequest::get(QUrl(on.baseUrl() + path));
        request.headers = std::move(headers);
        return testing_support::answerTo(through, request);
    }
    // The envelope's code, or -1 when the answer is not an envelope.
    qint64 codeOf(const QString& path, HttpHeaders headers = {}) {
        const Result<Json> json = get(path, std::move(headers)).json();
        return json.ok() && (*json)["code"].isInteger() ? (*json)["code"].intValue() : -1;
    }

    LocalService service;
    HttpClient client;
};

// Each route answers with its own code, so a test can tell which handler a request reached.
LocalService::Handler answering(int code) {
    return [code](const LocalService::Request&) { return LocalService::envelope(code, "from handler"); };
}

} // namespace

TEST_F(LocalServiceTest, InitInfoTellsTheDeviceClockPlusTheSkewInWholeSeconds) {
    // The manual clock moves 10.7 s; the answer reports only whole seconds, so it reads the
    // default wall clock plus 10.
    Scheduler::main().advance(10.7);
    HttpResponse response = get("/" + kInitInfo);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "{\"code\":0,\"msg\":\"success\",\"server_time\":"
                                 + QByteArray::number(qint64(Scheduler::kDefaultManualWallClock) + 10) + "}");

    // With the skew the sum is the default minus 3590.2, which reads as the default minus 3591,
    // that is +9−3600: whole seconds are taken from the summed time, not from the clock and the
    // skew apart (10 − 3600 would give −3590).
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
    // Only an exact path matches: no trailing slash, no prefix, no change of case; a miss is a 404
    // whose envelope code is also 404.
    const Case cases[] = {
        {"/a/b", 200, 1}, {"/c", 200, 2}, {"/a/b/", 404, 404}, {"/a", 404, 404}, {"/A/b", 404, 404}, {"/c/d", 404, 404},
    };
    for (const Case& c : cases) {
        const HttpResponse response = get(c.path);
        EXPECT_EQ(response.status, c.status) << c.path.toStdString();
        ASSERT_TRUE(response.json().ok()) << c.path.toStdString();
        EXPECT_EQ((*response.json())["code"].intValue(), c.code) << c.path.toStdString();
    }
    // Every request is recorded, those that found no route included.
    EXPECT_EQ(service.requests().size(), std::size(cases));
}

TEST_F(LocalServiceTest, FaultsLastUntilClearedAndAPathFaultWinsOverTheGlobalOne) {
    service.route("other", answering(0));
    // A fault for all paths and one for initInfo alone; two rounds show neither wears off after
    // firing once.
    service.setFault(LocalService::Fault::Http500);
    service.setFault(LocalService::Fault::InvalidToken, kInitInfo);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(get("/other").status, 500);
        EXPECT_EQ(codeOf("/" + kInitInfo), LocalService::kInvalidTokenCode);
    }

    // Setting None on the path, here written with its slash, drops only the path's fault, so the
    // global 500 reaches initInfo again until both are cleared.
    service.setFault(LocalService::Fault::None, "/" + kInitInfo);
    EXPECT_EQ(get("/" + kInitInfo).status, 500);
    service.clearFaults();
    EXPECT_EQ(codeOf("/" + kInitInfo), 0);
    EXPECT_EQ(codeOf("/other"), 0);
}

TEST_F(LocalServiceTest, SignedInEndpointsPassTheGateOnceAndOpenOnesDoNot) {
    // The handler answers with the user the gate handed it as its code.
    service.route(
        "api/user/info",
        [](const LocalService::Request& request) { return LocalService::envelope(int(request.userId), "ok"); },
        LocalService::Access::SignedIn);
    service.route("api/open", answering(0));
    const HttpHeaders good = {{"Authorization", "Bearer good"}};

    // No accounts yet: without a gate every request passes, as nobody.
    EXPECT_EQ(codeOf("/api/user/info"), 0);

    int asked = 0;
    // The gate counts its calls and lets in only the good bearer token, as user 42.
    service.setSignInGate([&asked](const LocalService::Request& request) -> std::optional<quint64> {
        ++asked;
        if (request.header("authorization") != "Bearer good") {
            return std::nullopt;
        }
        return 42;
    });
    const struct {
        const char* path;
        HttpHeaders headers;
        qint64 code;
        int asked; // times the gate was asked for this request
    } cases[] = {
        {"/api/user/info", {}, LocalService::kInvalidTokenCode, 1},
        {"/api/user/info", {{"Authorization", "Bearer bad"}}, LocalService::kInvalidTokenCode, 1},
        {"/api/user/info", good, 42, 1},
        {"/api/open", good, 0, 0},
    };
    // asked is reset per case, so each count shows the gate is asked once per signed-in request
    // and never for an open route.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        asked = 0;
        EXPECT_EQ(codeOf(c.path, c.headers), c.code);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST_F(LocalServiceTest, EnvelopePutsThePayloadKeysBesideCodeAndMsg) {
    // The payload's keys follow code and msg in their own order, and the message is sent as UTF-8.
    const LocalService::Answer answer =
        LocalService::envelope(7, "好", Json::object({{"list", Json::array({1, 2})}, {"id", 3}}));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.contentType, "application/json");
    EXPECT_EQ(answer.body, QStringLiteral("{\"code\":7,\"msg\":\"好\",\"list\":[1,2],\"id\":3}").toUtf8());
}

TEST_F(LocalServiceTest, OnlyRequestsNamingThisServiceAsTheirHostAreAnswered) {
    service.route("api/open", answering(0));
    service.setFault(LocalService::Fault::Timeout, "api/held");
    const QByteArray port = QByteArray::number(service.port());
    struct Case {
        QByteArray host;
        bool answered;
    };
    // The port must be the service's own and the host a loopback name in any case; a missing port,
    // another port, or a name that merely starts with localhost is refused.
    const Case cases[] = {
        {"127.0.0.1:" + port, true},
        {"localhost:" + port, true},
        {"LocalHost:" + port, true},
        {"evil.example", false},
        {"evil.example:" + port, false},
        {"127.0.0.1", false},
        {"127.0.0.1:" + QByteArray::number(service.port() + 1), false},
        {"localhost.evil.example:" + port, false},
    };
    struct Path {
        QString path;
        int status; // when answered
    };
    const Path paths[] = {{"/" + kInitInfo, 200}, {"/api/open", 200}, {"/api/missing", 404}};
    for (const Path& p : paths) {
        for (const Case& c : cases) {
            SCOPED_TRACE(p.path.toStdString() + " as " + c.host.toStdString());
            const HttpResponse response = get(p.path, {{"Host", c.host}});
            // The host check comes before routing, so even a path with no route is 403 rather than
            // 404 under a foreign host.
            EXPECT_EQ(response.status, c.answered ? p.status : 403);
        }
    }
    // Refused before a fault could hold it.
    EXPECT_EQ(get("/api/held", {{"Host", "evil.example"}}).status, 403);
}

TEST_F(LocalServiceTest, AServiceForKeyHoldersAnswersOnlyTheClientsItLetIn) {
    LocalService guarded(LocalService::Callers::KeyHolders);
    guarded.route("api/open", answering(0));
    guarded.route("api/user", answering(0), LocalService::Access::SignedIn);
    guarded.setFault(LocalService::Fault::Timeout, "api/held");
    HttpClient admitted;
    // Only this client is let in; another HttpClient, with no key or a guessed one, is refused on
    // every path, including initInfo and the missing one.
    guarded.admit(admitted);
    HttpClient stranger;

    struct Path {
        QString path;
        int status; // for a client let in
    };
    const Path paths[] = {{"/" + kInitInfo, 200}, {"/api/open", 200}, {"/api/user", 200}, {"/api/missing", 404}};
    for (const Path& p : paths) {
        SCOPED_TRACE(p.path.toStdString());
        EXPECT_EQ(get(guarded, stranger, p.path).status, 403);
        EXPECT_EQ(get(guarded, stranger, p.path, {{LocalService::kAccessKeyHeader, "guessed"}}).status, 403);
        EXPECT_EQ(get(guarded, admitted, p.path).status, p.status);
        EXPECT_EQ(get(guarded, admitted, p.path, {{"Host", "evil.example"}}).status, 403);
    }
    EXPECT_EQ(get(guarded, stranger, "/api/held").status, 403);
    // Refused requests to the held path never reach the fault, so none is held.
    EXPECT_EQ(guarded.heldRequestCount(), 0);

    // It keeps no request, answered or refused.
    EXPECT_TRUE(guarded.requests().empty());

    // Each service makes a key of its own: one that opens this service
    // (as it arrived there) opens no other.
    guarded.setRecordsRequests(true);
    get(guarded, admitted, "/" + kInitInfo);
    // The key is read back from the recorded request under the header name in lower case, which is
    // how the request stores it.
    const QByteArray key = guarded.requests().back().header(LocalService::kAccessKeyHeader.toLower());
    ASSERT_GE(key.size(), 32);
    LocalService other(LocalService::Callers::KeyHolders);
    EXPECT_EQ(get(other, stranger, "/" + kInitInfo, {{LocalService::kAccessKeyHeader, key}}).status, 403);
    // Neither the key nor the admitted client opens a second service, since each service makes its
    // own key.
    EXPECT_EQ(get(other, admitted, "/" + kInitInfo).status, 403);
}

TEST_F(LocalServiceTest, AMediaCapabilityOpensItsOwnFileForAnHourAndNothingElse) {
    double now = 1'700'000'000;
    // The device clock reads `now`, so a case can move past the capability's expiry by changing
    // one variable.
    DeviceClock::setSource([&now] { return now; });
    LocalService guarded(LocalService::Callers::KeyHolders);
    guarded.route("api/open", answering(0));
    guarded.routeFolder("media", [](const LocalService::Request&) {
        return LocalService::Answer{200, "a clip", "video/mp4", {}};
    });
    guarded.allowWithCapability("/media");
    HttpClient stranger;
    // Returns only the query part, from its '?', so it can be put after another path in the cases.
    const auto capabilityOf = [&](const QString& path) {
        const QString address = guarded.capabilityAddress(path);
        EXPECT_TRUE(address.startsWith(guarded.baseUrl() + path + "?")) << address.toStdString();
        return address.mid(address.indexOf('?'));
    };
    const QString clip = capabilityOf("/media/clip.mp4");
    const QString forApi = capabilityOf("/api/open");
    // The same signature with another expiry.
    const qsizetype dot = clip.indexOf('.');
    // The query reads "?capability=<expiry>.<rest>"; the 12 characters of "?capability=" are
    // skipped, the expiry is lowered by 10 and the rest kept, so a forged earlier expiry must fail
    // if the signature covers it.
    const QString earlier = "?capability=" + QString::number(clip.mid(12, dot - 12).toLongLong() - 10) + clip.mid(dot);
    LocalService another(LocalService::Callers::KeyHolders);
    another.allowWithCapability("/media");
    const QString fromAnother = another.capabilityAddress("/media/clip.mp4").section('?', 1);

    struct Case {
        const char* name;
        QString path;
        HttpHeaders headers;
        double later;
        int status;
    };
    // Valid until just before kCapabilitySeconds have passed; refused after, for another file,
    // without it, from another service, with another host, for the folder itself, and for an API
    // path even with its own capability.
    const Case cases[] = {
        {"its own file", "/media/clip.mp4" + clip, {}, 0, 200},
        {"just before it ends", "/media/clip.mp4" + clip, {}, LocalService::kCapabilitySeconds - 1, 200},
        {"once it ended", "/media/clip.mp4" + clip, {}, LocalService::kCapabilitySeconds + 2, 403},
        {"another file", "/media/other.mp4" + clip, {}, 0, 403},
        {"no capability", "/media/clip.mp4", {}, 0, 403},
        {"another service's", "/media/clip.mp4?" + fromAnother, {}, 0, 403},
        {"an earlier expiry", "/media/clip.mp4" + earlier, {}, 0, 403},
        {"another host", "/media/clip.mp4" + clip, {{"Host", "evil.example"}}, 0, 403},
        {"the folder itself", "/media" + clip, {}, 0, 403},
        {"the API", "/api/open" + forApi, {}, 0, 403},
    };
    const double start = now;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        now = start + c.later;
        const HttpResponse response = get(guarded, stranger, c.path, c.headers);
        EXPECT_EQ(response.status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(response.body, "a clip");
        }
    }
    // The real clock comes back for later tests; nothing in this test returns before this line.
    DeviceClock::resetSource();
}

TEST_F(LocalServiceTest, ServesPlainHttpWithoutSettingUpTls) {
    // Setting up TLS loads libssl: a service that serves plain HTTP never does.
    const auto sslMapped = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libssl");
    };
    // If an earlier test already loaded libssl, this test cannot tell anything and is skipped.
    if (sslMapped()) {
        GTEST_SKIP() << "an earlier test of this program set up TLS";
    }
    LocalService plain;
    EXPECT_EQ(codeOf("/" + kInitInfo), 0);
    EXPECT_FALSE(sslMapped());
}

TEST_F(LocalServiceTest, ReadsRequestsAsTheyArriveOnOneConnection) {
    // Answers "<method> <q> <body>", so for the first case "GET " plus 好 (3 UTF-8 bytes) plus " "
    // makes the length 8, and "POST " with no q, a space and "hello" makes 11.
    service.route("api/echo", [](const LocalService::Request& request) {
        LocalService::Answer answer;
        answer.contentType = "text/plain";
        answer.body = request.method + " " + request.formField("q").toUtf8() + " " + request.body;
        return answer;
    });
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(service.port()) + "\r\n";
    struct Case {
        const char* name;
        std::vector<QByteArray> pieces; // written one after another
        QByteArray expected;            // the start of what comes back
        bool closed;                    // the service ends the connection
    };
    const Case cases[] = {
        {"two requests in one write, the second with a body",
         {"GET /api/echo?q=%E5%A5%BD HTTP/1.1\r\n" + host + "\r\nPOST /api/echo HTTP/1.1\r\n" + host
          + "Content-Length: 5\r\n\r\nhello"},
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 8\r\n\r\nGET 好 "
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n\r\nPOST  hello",
         false},
        {"a request split inside its header and its body",
         {"POST /api/echo HTTP/1.1\r\nHo",
          "st: 127.0.0.1:" + QByteArray::number(service.port()) + "\r\nContent-Length: 3\r\n\r\nab", "c"},
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n\r\nPOST  abc",
         false},
        {"a client that asks to close",
         {"GET /api/echo HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n"},
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nConnection: close\r\n\r\nGET  ",
         true},
        {"HTTP/1.0, which closes",
         {"GET /api/echo HTTP/1.0\r\n" + host + "\r\n"},
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nConnection: close\r\n\r\nGET  ",
         true},
        {"HTTP/1.0 asking to stay open",
         {"GET /api/echo HTTP/1.0\r\n" + host + "Connection: Keep-Alive\r\n\r\n"},
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nGET  ",
         false},
        {"a field name in any case, with space around it and its value",
         {"POST /api/echo HTTP/1.1\r\n" + host + "content-LENGTH :  3 \r\n\r\nabc"},
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n\r\nPOST  abc",
         false},
        {"no request line", {"hello\r\n\r\n"}, "HTTP/1.1 400 Bad Request\r\n", true},
        {"a request line of four parts",
         {"GET  /api/echo HTTP/1.1\r\n" + host + "\r\n"},
         "HTTP/1.1 400 Bad Request\r\n",
         true},
        {"a field without a name",
         {"GET /api/echo HTTP/1.1\r\n" + host + ": nameless\r\n\r\n"},
         "HTTP/1.1 400 Bad Request\r\n",
         true},
        {"a line of nothing inside the header block",
         {"GET /api/echo HTTP/1.1\n\n" + host + "\r\n"},
         "HTTP/1.1 400 Bad Request\r\n",
         true},
        {"a body of unsaid length",
         {"POST /api/echo HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n"},
         "HTTP/1.1 400 Bad Request\r\n",
         true},
        {"a header block over the limit, whole in one write",
         {"GET /api/echo HTTP/1.1\r\n" + host + "X-Filler: " + QByteArray(LocalService::kMaxHeaderBytes, 'f')
          + "\r\n\r\n"},
         "HTTP/1.1 413 Payload Too Large\r\n",
         true},
        {"a body over the limit",
         {"POST /api/echo HTTP/1.1\r\n" + host + "Content-Length: 16777217\r\n\r\n"},
         "HTTP/1.1 413 Payload Too Large\r\n",
         true},
    };
    // Each case gets its own connection, and each piece is flushed before the next is written, so
    // the service may see the request in parts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, service.port());
        ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        QByteArray received;
        for (const QByteArray& piece : c.pieces) {
            socket.write(piece);
            ASSERT_TRUE(waitUntil([&] { return socket.bytesToWrite() == 0; }));
        }
        // Compares only the start of what came and drops it, so the follow-up request on an open
        // connection is checked against its own bytes.
        const auto receive = [&](const QByteArray& expected) {
            EXPECT_TRUE(waitUntil([&] {
                received += socket.readAll();
                return received.size() >= expected.size();
            }));
            EXPECT_EQ(received.left(expected.size()), expected);
            received.remove(0, expected.size());
        };
        receive(c.expected);
        // Refused or closing cases must see the service end the connection; the others send one
        // more request to show the connection still serves.
        if (c.closed) {
            EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
        } else {
            // Still open for the next request.
            socket.write("GET /api/echo HTTP/1.1\r\n" + host + "\r\n");
            receive("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nGET  ");
        }
    }
}

namespace {

// A raw client of a service, saying whatever a test wants. Its waits are
// bounded generously: some of it says 16 MiB.
class RawClient {
public:
    // EXPECT is used instead of ASSERT, as a fatal gtest assertion cannot be used in a
    // constructor.
    explicit RawClient(const LocalService& service) {
        socket_.connectToHost(QHostAddress::LocalHost, service.port());
        EXPECT_TRUE(waitUntil([&] { return socket_.state() == QAbstractSocket::ConnectedState; }, kBound));
    }
    void say(const QByteArray& bytes) {
        socket_.write(bytes);
        EXPECT_TRUE(waitUntil([&] { return socket_.bytesToWrite() == 0; }, kBound));
    }
    // Waits until what came answers `done`; all of it, then forgotten.
    QByteArray until(const std::function<bool(const QByteArray&)>& done) {
        EXPECT_TRUE(waitUntil(
            [&] {
                received_ += socket_.readAll();
                return done(received_);
            },
            kBound));
        return std::exchange(received_, {});
    }
    // Writes without waiting for the service to take it.
    void start(const QByteArray& bytes) { socket_.write(bytes); }
    bool isOpen() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    // What came until the service closed the connection.
    QByteArray untilClosed() {
        EXPECT_TRUE(waitUntil(
            [&] {
                if (socket_.isReadable()) {
                    received_ += socket_.readAll();
                }
                return socket_.state() == QAbstractSocket::UnconnectedState;
            },
            kBound));
        return socket_.isReadable() ? received_ + socket_.readAll() : received_;
    }
    // Waits for the start of an answer.
    QByteArray answer(qsizetype bytes) {
        EXPECT_TRUE(waitUntil(
            [&] {
                received_ += socket_.readAll();
                return received_.size() >= bytes;
            },
            kBound));
        return std::exchange(received_, {});
    }

private:
    // Sixty seconds, enough for writing a body of the largest allowed size.
    static constexpr int kBound = 60000;
    QTcpSocket socket_;
    QByteArray received_;
};

QByteArray hostOf(const LocalService& service) {
    return "Host: 127.0.0.1:" + QByteArray::number(service.port()) + "\r\n";
}

} // namespace

// The stranger announces 15 MiB and sends none of it, yet gets 403 and a close, so the key is
// checked on the header block alone.
TEST_F(LocalServiceTest, ACallerWithoutTheKeyIsRefusedOnItsHeaderBlockBeforeItsBodyComes) {
    LocalService guarded(LocalService::Callers::KeyHolders);
    RawClient stranger(guarded);
    // Announces a body it never sends: the answer comes all the same.
    stranger.say("POST " + QByteArray(api::token.path) + " HTTP/1.1\r\n" + hostOf(guarded)
                 + "Content-Length: 15728640\r\n\r\n");
    EXPECT_TRUE(stranger.untilClosed().startsWith("HTTP/1.1 403 Forbidden\r\n"));
    EXPECT_TRUE(guarded.requests().empty());

    // A service for anyone keeps what it was asked, refusals without a
    // body.
    RawClient elsewhere(service);
    elsewhere.say("POST /api/open HTTP/1.1\r\nHost: evil.example\r\nContent-Length: 5\r\n\r\nhello");
    EXPECT_TRUE(elsewhere.untilClosed().startsWith("HTTP/1.1 403 Forbidden\r\n"));
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests().front().path, "/api/open");
    EXPECT_TRUE(service.requests().front().body.isEmpty());
}

// Six connections: silent, half a header, half a body, one dripping a byte a second, one held by
// the fault, and one that gets answered.
TEST_F(LocalServiceTest, IdleAndHalfSentConnectionsAreCutOnceTheirTimeIsUp) {
    service.route("api/echo", answering(0));
    service.setFault(LocalService::Fault::Timeout, "api/held");
    const QByteArray host = hostOf(service);
    RawClient silent(service);
    RawClient halfHead(service);
    halfHead.say("GET /api/echo HTTP/1.1\r\n" + host);
    RawClient halfBody(service);
    halfBody.say("POST /api/echo HTTP/1.1\r\n" + host + "Content-Length: 10\r\n\r\nhalf");
    RawClient dripping(service);
    RawClient held(service);
    held.say("GET /api/held HTTP/1.1\r\n" + host + "\r\n");
    ASSERT_TRUE(waitUntil([&] { return service.heldRequestCount() == 1; }));
    RawClient answered(service);
    const QByteArray echo = "GET /api/echo HTTP/1.1\r\n" + host + "\r\n";
    const QByteArray dripped = "GET /api/echo HTTP/1.1\r\n" + host;

    ASSERT_TRUE(waitUntil([&] { return service.connectionCount() == 6; }));

    // A byte a second buys no time.
    const int seconds = int(LocalService::kRequestSeconds);
    // After seconds−1 one-second steps, each adding a byte to the drip, nobody is cut: the limit
    // counts from the start of the request, not from the last byte.
    for (int second = 0; second < seconds - 1; ++second) {
        dripping.say(dripped.mid(second, 1));
        Scheduler::main().advance(1);
        EXPECT_EQ(service.connectionCount(), 6) << second;
    }
    // Answered now, it has a whole new time for its next request.
    answered.say(echo);
    EXPECT_TRUE(answered.answer(15).startsWith("HTTP/1.1 200 OK"));
    // Still 0.001 s before the limit; the next 0.002 s passes it and cuts the four that never
    // finished, while the answered one began a new time with its answer.
    Scheduler::main().advance(0.999);
    EXPECT_EQ(service.connectionCount(), 6);

    Scheduler::main().advance(0.002);
    EXPECT_EQ(service.connectionCount(), 2) << "the answered one and the held one";
    for (RawClient* cut : {&silent, &halfHead, &halfBody, &dripping}) {
        cut->untilClosed();
    }
    EXPECT_EQ(service.heldRequestCount(), 1) << "a held request waits for its client";
    // A whole limit later the answered client, idle since its answer, is cut too, while the held
    // request stays.
    Scheduler::main().advance(LocalService::kRequestSeconds);
    answered.untilClosed();
    EXPECT_EQ(service.heldRequestCount(), 1);
}

TEST_F(LocalServiceTest, BodiesUnderWayTogetherStayWithinTheBytesHeldForAllConnections) {
    service.route("api/size", [](const LocalService::Request& request) {
        return LocalService::envelope(int(request.body.size()), "size");
    });
    const QByteArray announce = "POST /api/size HTTP/1.1\r\n" + hostOf(service)
                                + "Content-Length: " + QByteArray::number(LocalService::kMaxBodyBytes) + "\r\n\r\n";
    const QByteArray body(LocalService::kMaxBodyBytes, 'b');
    // Integer division: this many bodies of the largest size fit into the bytes held for all
    // connections, any remainder being too small for another.
    constexpr int kFitting = int(LocalService::kMaxHeldBytes / LocalService::kMaxBodyBytes);
    std::vector<std::unique_ptr<RawClient>> underWay;
    for (int i = 0; i < kFitting; ++i) {
        underWay.push_back(std::make_unique<RawClient>(service));
        underWay.back()->say(announce);
    }
    RawClient oneTooMany(service);
    oneTooMany.say(announce);
    // Each earlier connection announced a body of the largest size without sending it; the test
    // expects the one after them to be refused with 503.
    EXPECT_TRUE(oneTooMany.untilClosed().startsWith("HTTP/1.1 503 Service Unavailable\r\n"));

    // One that finishes makes room for the next.
    underWay.front()->say(body);
    EXPECT_TRUE(underWay.front()->answer(10).startsWith("HTTP/1.1 200 OK"));
    RawClient next(service);
    next.say(announce + body);
    EXPECT_TRUE(next.answer(10).startsWith("HTTP/1.1 200 OK"));
}

namespace {

// The status line and the header fields of a raw answer.
QByteArray headOf(QByteArray raw) {
    // Keeps up to and including the blank line; with no blank line indexOf gives −1 and only the
    // first 3 bytes are kept.
    return raw.left(raw.indexOf("\r\n\r\n") + 4);
}

// Extra header lines go before the blank line that ends the request.
QByteArray getRequest(const LocalService& service, const QByteArray& target, const QByteArray& extra = {}) {
    return "GET " + target + " HTTP/1.1\r\n" + hostOf(service) + extra + "\r\n";
}

} // namespace

TEST_F(LocalServiceTest, EveryStatusIsSentWithItsStandardReasonPhrase) {
    service.route("api/status", [](const LocalService::Request& request) {
        LocalService::Answer answer;
        // The status comes from the query and the body stays empty, so only the status line
        // differs from case to case.
        answer.status = request.formField("s").toInt();
        return answer;
    });
    const std::pair<int, const char*> cases[] = {
        {200, "OK"},
        {206, "Partial Content"},
        {304, "Not Modified"},
        {400, "Bad Request"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {413, "Payload Too Large"},
        {422, "Unprocessable Content"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    for (const auto& [status, phrase] : cases) {
        SCOPED_TRACE(status);
        RawClient client(service);
        // Connection: close lets untilClosed return the whole answer.
        client.say(getRequest(service, "/api/status?s=" + QByteArray::number(status), "Connection: close\r\n"));
        EXPECT_TRUE(client.untilClosed().startsWith("HTTP/1.1 " + QByteArray::number(status) + ' ' + phrase + "\r\n"));
    }
}

TEST_F(LocalServiceTest, ARequestWithTwoDifferentLengthsIsRefusedBeforeItsBodyIsRead) {
    int answered = 0;
    service.route("api/size", [&answered](const LocalService::Request& request) {
        ++answered;
        return LocalService::envelope(int(request.body.size()), "size");
    });
    const QByteArray head = "POST /api/size HTTP/1.1\r\n" + hostOf(service);
    struct Case {
        const char* name;
        QByteArray lengths;
        bool refused;
    };
    // Field names compare in any case; two Content-Length values that differ are refused with 400
    // before the handler runs, while the same value twice is accepted.
    const Case cases[] = {
        {"two that differ", "Content-Length: 3\r\nContent-Length: 5\r\n", true},
        {"the larger first", "Content-Length: 5\r\ncontent-length: 3\r\n", true},
        {"the same twice", "Content-Length: 3\r\nContent-Length: 3\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answered = 0;
        RawClient client(service);
        client.say(head + c.lengths + "\r\nabc");
        if (c.refused) {
            EXPECT_TRUE(client.untilClosed().startsWith("HTTP/1.1 400 Bad Request\r\n"));
            EXPECT_EQ(answered, 0);
        } else {
            EXPECT_TRUE(client.answer(20).startsWith("HTTP/1.1 200 OK\r\n"));
            EXPECT_EQ(answered, 1);
        }
    }
}

TEST_F(LocalServiceTest, AHeadRequestIsAnsweredAsItsGetWithoutTheBody) {
    const QString folder = testing_support::makeTestFolder(QStringLiteral("local-service-head"));
    const QString path = folder + "/picture.jpg";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(300 * 1024, 'j'));
    }
    // A fresh file is opened for each answer; its whole 300 KiB (307200 bytes) is the body.
    const auto fileAnswer = [path] {
        auto file = std::make_shared<QFile>(path);
        EXPECT_TRUE(file->open(QIODevice::ReadOnly));
        LocalService::Answer answer;
        answer.contentType = "image/jpeg";
        answer.file = LocalService::Answer::FilePart{file, 0, file->size()};
        return answer;
    };
    QByteArray seenMethod;
    service.route("api/echo", [&seenMethod](const LocalService::Request& request) {
        seenMethod = request.method;
        LocalService::Answer answer;
        answer.contentType = "text/plain";
        answer.body = "echo " + request.formField("q").toUtf8();
        return answer;
    });
    // The three routes answer with bytes, with a file, and with a file made later, so HEAD is
    // checked for each kind of answer.
    service.routeFolder("pictures", [&](const LocalService::Request&) { return fileAnswer(); });
    service.routeFolder("made", [&](const LocalService::Request&) {
        LocalService::Answer answer;
        answer.later = fileAnswer;
        return answer;
    });
    struct Case {
        QByteArray target;
        QByteArray head; // the whole answer to HEAD
    };
    const Case cases[] = {
        {"/api/echo?q=hi", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 7\r\n\r\n"},
        {"/pictures/a.jpg", "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 307200\r\n\r\n"},
        {"/made/a.jpg", "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 307200\r\n\r\n"},
    };
    RawClient client(service);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        // HEAD, then GET on the same connection: the GET's answer follows
        // the HEAD's header fields at once.
        client.say("HEAD " + c.target + " HTTP/1.1\r\n" + hostOf(service) + "\r\n" + getRequest(service, c.target));
        // The HEAD's answer has no body, so the GET's header fields follow at once: the wait ends
        // when the first blank line plus a whole copy of the expected head have come.
        const QByteArray both = client.until([&](const QByteArray& came) {
            const qsizetype second = came.indexOf("\r\n\r\n") + 4;
            return second >= 4 && came.size() >= second + c.head.size();
        });
        EXPECT_EQ(both.left(c.head.size()), c.head);
        // The GET's answer: the same header fields, then its body whole.
        const QByteArray getAnswer = both.mid(c.head.size());
        EXPECT_EQ(headOf(getAnswer), c.head);
        const qsizetype length = c.head.mid(c.head.indexOf("Content-Length: ") + 16).trimmed().toLongLong();
        // The GET's body is read to its end, so the next case on this connection starts with its
        // own answer.
        if (getAnswer.size() < c.head.size() + length) {
            client.answer(c.head.size() + length - getAnswer.size());
        }
    }
    EXPECT_EQ(seenMethod, "GET");

    // A route taking only POST refuses it, and says so with the header
    // fields alone.
    service.routeStream("upload",
                        [](const LocalService::Request& request)
                            -> std::variant<LocalService::Answer, std::unique_ptr<LocalService::BodySink>> {
                            LocalService::Answer refused = LocalService::envelope(405, "POST only");
                            refused.status = 405;
                            refused.headers.emplace_back("Allow", "POST");
                            EXPECT_EQ(request.method, "HEAD");
                            return refused;
                        });
    RawClient uploader(service);
    uploader.say("HEAD /upload HTTP/1.1\r\n" + hostOf(service) + "\r\n");
    const QByteArray refused = uploader.untilClosed();
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 405 Method Not Allowed\r\n")) << refused.toStdString();
    // The refusal ends with its header fields: no body follows the blank line.
    EXPECT_TRUE(refused.endsWith("\r\nAllow: POST\r\n\r\n")) << refused.toStdString();
}

TEST_F(LocalServiceTest, WhenFullAHalfSentRequestMakesRoomOldestFirstAndAnAnsweredClientKeepsItsConnection) {
    const QByteArray clock = getRequest(service, "/" + kInitInfo.toLatin1());
    RawClient keeper(service);
    keeper.say(clock);
    EXPECT_TRUE(keeper.answer(15).startsWith("HTTP/1.1 200 OK"));
    // The rest of the connections each sent part of a request line.
    std::vector<std::unique_ptr<RawClient>> halfSent;
    // With the answered keeper, these fill every connection slot, each having sent only part of
    // its request line.
    for (int i = 1; i < LocalService::kMaxConnections; ++i) {
        halfSent.push_back(std::make_unique<RawClient>(service));
        halfSent.back()->say("GET " + QByteArray(api::initInfo.path) + " HTTP/1.1\r\nHo");
    }
    ASSERT_TRUE(waitUntil([&] { return service.connectionCount() == LocalService::kMaxConnections; }));

    // Once at once and once after kHeadGraceSeconds, a newcomer's request is answered by closing
    // the oldest half-sent connection, never the answered keeper.
    for (const double waited : {0.0, LocalService::kHeadGraceSeconds}) {
        SCOPED_TRACE(waited);
        Scheduler::main().advance(waited);
        const qsizetype before = qsizetype(halfSent.size());
        RawClient newcomer(service);
        newcomer.say(clock);
        EXPECT_TRUE(newcomer.answer(15).startsWith("HTTP/1.1 200 OK"));
        // The oldest half-sent one went; the next is still there.
        halfSent.front()->untilClosed();
        halfSent.erase(halfSent.begin());
        // Only the oldest went: after removing it the next half-sent one is still open.
        EXPECT_TRUE(halfSent.front()->isOpen());
        EXPECT_EQ(qsizetype(halfSent.size()), before - 1);
        keeper.say(clock);
        EXPECT_TRUE(keeper.answer(15).startsWith("HTTP/1.1 200 OK"));
    }
}

TEST_F(LocalServiceTest, ACallerThatDoesNotShowTheKeyEarlyIsCutSoon) {
    LocalService guarded(LocalService::Callers::KeyHolders);
    guarded.setRecordsRequests(true);
    HttpClient admitted;
    guarded.admit(admitted);
    ASSERT_EQ(get(guarded, admitted, "/" + kInitInfo).status, 200);
    // The key is read back from the admitted client's recorded request, so a raw client can show
    // it.
    const QByteArray key = guarded.requests().back().header(LocalService::kAccessKeyHeader.toLower());
    const QByteArray keyLine = LocalService::kAccessKeyHeader + ": " + key + "\r\n";

    RawClient silent(guarded);
    RawClient halfHead(guarded);
    halfHead.say("GET " + QByteArray(api::initInfo.path) + " HTTP/1.1\r\n" + hostOf(guarded));
    RawClient shown(guarded);
    // This connection shows the key on its first request; its next request, sent without a key so
    // far, is left unfinished.
    shown.say(getRequest(guarded, "/" + kInitInfo.toLatin1(), keyLine));
    EXPECT_TRUE(shown.answer(15).startsWith("HTTP/1.1 200 OK"));
    // Its next request, under way: the key was shown already.
    shown.say("GET " + QByteArray(api::initInfo.path) + " HTTP/1.1\r\n" + hostOf(guarded));
    // At least the three raw clients and the admitted client's connection.
    ASSERT_TRUE(waitUntil([&] { return guarded.connectionCount() >= 4; }));
    const int before = guarded.connectionCount();

    // Just past kKeySeconds, the two that never showed the key are cut, while the one that showed
    // it earlier keeps its connection.
    Scheduler::main().advance(LocalService::kKeySeconds + 0.001);
    silent.untilClosed();
    halfHead.untilClosed();
    EXPECT_EQ(guarded.connectionCount(), before - 2);
    EXPECT_TRUE(shown.isOpen());
    // Finishing the header block with the key line gets the half-sent request answered.
    shown.say(keyLine + "\r\n");
    EXPECT_TRUE(shown.answer(15).startsWith("HTTP/1.1 200 OK"));
}

namespace {

// A service whose gate knows two parents by their tokens, each of whom has
// been let in once.
class SharedServiceTest : public LocalServiceTest {
protected:
    void SetUp() override {
        // Mother and father are users 1 and 2; any other token is refused.
        service.setSignInGate([](const LocalService::Request& request) -> std::optional<quint64> {
            const QByteArray token = request.header("authorization");
            if (token == kMother) {
                return 1;
            }
            if (token == kFather) {
                return 2;
            }
            return std::nullopt;
        });
        service.route("api/user", answering(0), LocalService::Access::SignedIn);
        service.route("api/size", [](const LocalService::Request& request) {
            return LocalService::envelope(int(request.body.size()), "size");
        });
        service.setFault(LocalService::Fault::Timeout, "api/held");
        // Each parent's signed-in request goes through the fixture's HttpClient before the raw
        // clients start.
        for (const QByteArray& token : {kMother, kFather}) {
            ASSERT_EQ(codeOf("/api/user", {{"Authorization", token}}), 0);
        }
    }
    QByteArray as(const QByteArray& token) { return "Authorization: " + token + "\r\n"; }
    // Announces a body of `length` without sending any of it.
    QByteArray post(const QByteArray& token, qsizetype length) {
        return "POST /api/size HTTP/1.1\r\n" + hostOf(service) + as(token)
               + "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
    }

    static inline const QByteArray kMother = "Bearer mother";
    static inline const QByteArray kFather = "Bearer father";
};

} // namespace

TEST_F(SharedServiceTest, OneClientHasOnlyItsShareOfRequestsUnderWay) {
    std::vector<std::unique_ptr<RawClient>> held;
    // The mother fills her share with requests held by the timeout fault.
    for (int i = 0; i < LocalService::kClientConnections; ++i) {
        held.push_back(std::make_unique<RawClient>(service));
        held.back()->say(getRequest(service, "/api/held", as(kMother)));
    }
    ASSERT_TRUE(waitUntil([&] { return service.heldRequestCount() == LocalService::kClientConnections; }));

    RawClient oneMore(service);
    // One more of hers is refused with 503 and told to retry after a second.
    oneMore.say(getRequest(service, "/api/held", as(kMother)));
    const QByteArray refused = oneMore.untilClosed();
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 503 Service Unavailable\r\n"));
    EXPECT_TRUE(refused.contains("\r\nRetry-After: 1\r\n"));

    // The father, and a client nobody signed in, still have theirs.
    RawClient father(service);
    father.say(getRequest(service, "/api/held", as(kFather)));
    EXPECT_TRUE(waitUntil([&] { return service.heldRequestCount() == LocalService::kClientConnections + 1; }));
    RawClient nobody(service);
    // A request with no token and one with a token the gate refuses both count as nobody's, whose
    // share is untouched by the mother's.
    nobody.say(getRequest(service, "/" + kInitInfo.toLatin1()));
    EXPECT_TRUE(nobody.answer(15).startsWith("HTTP/1.1 200 OK"));
    // A token the gate never let in counts for nobody too.
    RawClient stranger(service);
    stranger.say(getRequest(service, "/" + kInitInfo.toLatin1(), as("Bearer forged")));
    EXPECT_TRUE(stranger.answer(15).startsWith("HTTP/1.1 200 OK"));
}

TEST_F(SharedServiceTest, BodiesHoldBytesAsTheyArriveAndOneClientHoldsOnlyItsShare) {
    // Announced and never sent: nothing is held for them.
    const qsizetype announced[] = {LocalService::kMaxBodyBytes, LocalService::kMaxBodyBytes,
                                   LocalService::kMaxHeldBytes - 2 * LocalService::kMaxBodyBytes - 64};
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (const qsizetype length : announced) {
        waiting.push_back(std::make_unique<RawClient>(service));
        waiting.back()->say(post(kMother, length));
    }
    for (const QByteArray& token : {kFather, QByteArray("Bearer nobody")}) {
        SCOPED_TRACE(token.toStdString());
        RawClient other(service);
        other.say(post(token, 5) + "hello");
        EXPECT_TRUE(other.answer(15).startsWith("HTTP/1.1 200 OK"));
    }

    // The mother's bodies as they come: past her share, the next is refused.
    constexpr qsizetype kPiece = 10 * 1024 * 1024;
    waiting[0]->say(QByteArray(kPiece, 'm'));
    // Written without waiting for the service to take it, since the service may close this
    // connection partway through.
    waiting[1]->start(QByteArray(kPiece, 'm'));
    const QByteArray cut = waiting[1]->untilClosed();
    // The cut may come before any answer is read, so either nothing or a 503 is accepted.
    EXPECT_TRUE(cut.isEmpty() || cut.startsWith("HTTP/1.1 503 Service Unavailable\r\n")) << cut.left(40).toStdString();
    // The father's body of the same size fits beside hers.
    RawClient father(service);
    father.say(post(kFather, kPiece) + QByteArray(kPiece, 'f'));
    EXPECT_TRUE(father.answer(15).startsWith("HTTP/1.1 200 OK"));
    // The rest of the first body arrives and is answered, so its share was kept for it throughout.
    waiting[0]->say(QByteArray(LocalService::kMaxBodyBytes - kPiece, 'm'));
    EXPECT_TRUE(waiting[0]->answer(15).startsWith("HTTP/1.1 200 OK"));
}

} // namespace local_service_test
