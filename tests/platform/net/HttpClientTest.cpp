#include "platform/net/HttpClient.h"

#include "api/KYEndpoints.h"
#include "platform/foundation/DeviceClock.h"
#include "platform/foundation/Scheduler.h"
#include "platform/testing/StreamingHttpServer.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QSslConfiguration>

#include <deque>
#include <functional>
#include <optional>
#include <thread>

namespace http_client_test {

using namespace platform;
using namespace platform::net;
using testing_support::waitUntil;

namespace {

const QString kInitInfo = QString::fromLatin1(api::initInfo.path).mid(1); // without its leading slash
const QString kEcho = QStringLiteral("test/echo");
const QString kSlow = QStringLiteral("test/slow");

// A throwaway self-signed certificate for 127.0.0.1 (valid 2000-2100, so
// that no machine clock makes it expire), made for these tests only;
// nothing trusts it unless a test says so.
const QByteArray kTestCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBWzCCAQKgAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w
LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjEwMDAxMDEwMDAwMDBaMBQxEjAQBgNVBAMM
CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABDMK2A9QcvrkBpn5
CcXCiqZVEaroEbKnjzDcy1e+Vutn3vMiX95mfsI6vWhFvjRM0YvI91IPctlJaSX4
JTtto/+jQzBBMA8GA1UdEwEB/wQFMAMBAf8wDwYDVR0RBAgwBocEfwAAATAdBgNV
HQ4EFgQU/mRUvJJWqrCoBaklrqwrdAhjJc4wCgYIKoZIzj0EAwIDRwAwRAIgNTCJ
X99xkO39hou2OHkuLS1SFDFQCcUKLaO/IU5N0WgCIBDDNh9nKcl0VsUqgHyiXbPX
2cYVIC0XtSLByWOHRW6i
-----END CERTIFICATE-----
)";
const QByteArray kTestPrivateKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgDLHrZ6/dAGBEcfKV
KYFOU0UE8atKONBXUBbs8ACCBcqhRANCAAQzCtgPUHL65AaZ+QnFwoqmVRGq6BGy
p48w3MtXvlbrZ97zIl/eZn7COr1oRb40TNGLyPdSD3LZSWkl+CU7baP/
-----END PRIVATE KEY-----
)";

// How many times a header arrived, the name compared without case.
int countOf(const LocalService::Request& request, QByteArrayView name) {
    int count = 0;
    for (const auto& [key, value] : request.headers) {
        count += key.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    }
    return count;
}

// The names a header arrived under, spelled as on the wire.
std::vector<QByteArray> spellingsOf(const LocalService::Request& request, QByteArrayView name) {
    std::vector<QByteArray> spellings;
    for (const auto& [key, value] : request.rawHeaders) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            spellings.push_back(key);
        }
    }
    return spellings;
}

class HttpClientTest : public ::testing::Test {
protected:
    HttpClientTest() {
        EXPECT_TRUE(service.isListening());
        service.route(kEcho, [](const LocalService::Request& request) {
            LocalService::Answer answer;
            answer.body = request.body;
            return answer;
        });
    }

    QUrl url(const QString& path, LocalService& on) const { return QUrl(on.baseUrl() + "/" + path); }
    QUrl url(const QString& path) { return url(path, service); }

    HttpResponse fetch(const HttpRequest& request) {
        std::optional<HttpResponse> response;
        int calls = 0;
        auto subscription = client.send(request, [&](const HttpResponse& answer) {
            response = answer;
            ++calls;
        });
        EXPECT_TRUE(waitUntil([&] { return response.has_value(); }));
        EXPECT_EQ(calls, 1);
        return response.value_or(HttpResponse{});
    }

    LocalService service;
    HttpClient client;
};

} // namespace

TEST_F(HttpClientTest, GetArrivesWithExactlyTheGivenHeadersAndTheQueryIntact) {
    const FormParams query = {{"q", "a&b=c+d #e%f 中文 😀"}, {"k&=", "v"}, {"page", "2"}};
    HttpRequest request = HttpRequest::get(url(kInitInfo), query);
    request.headers = {{"Authorization", "Bearer t0k=n+/"},
                       {"X-Client", "iOS 1.0"},
                       {"Accept", "application/json"},
                       {"app-version", "1.0.3"},
                       {"DeviceId", "d-1"}};
    const HttpResponse response = fetch(request);

    ASSERT_EQ(service.requests().size(), 1u);
    const LocalService::Request& received = service.requests()[0];
    EXPECT_EQ(received.method, "GET");
    EXPECT_EQ(received.path, "/" + kInitInfo);
    const auto items = received.query.queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), static_cast<qsizetype>(query.size()));
    for (size_t i = 0; i < query.size(); ++i) {
        EXPECT_EQ(items[i].first, query[i].first);
        EXPECT_EQ(items[i].second, query[i].second);
    }
    for (const auto& [name, value] : request.headers) {
        EXPECT_EQ(countOf(received, name), 1) << name.toStdString();
        EXPECT_EQ(received.header(name.toLower()), value) << name.toStdString();
        EXPECT_EQ(spellingsOf(received, name), std::vector<QByteArray>{name});
    }
    EXPECT_EQ(countOf(received, "Cookie"), 0);
    EXPECT_TRUE(received.body.isEmpty());

    EXPECT_FALSE(response.error);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("content-type"), "application/json");
    const Result<Json> json = response.json();
    ASSERT_TRUE(json.ok());
    EXPECT_EQ((*json)["code"].intValue(), 0);
    EXPECT_EQ((*json)["server_time"].intValue(), static_cast<qint64>(DeviceClock::now()));
}

TEST_F(HttpClientTest, FormPostArrivesIntactWithOneContentTypeAndOneContentLength) {
    const FormParams fields = {{"nick name", "小 明&id=1"}, {"sign", "a+b#c%"}};
    const QByteArray body = formEncode(fields);
    // However the caller spells the content type and the length, and even
    // if it gives a wrong length, one of each arrives, spelled as given,
    // and the length is the body's.
    struct Case {
        QByteArray contentTypeName;
        std::optional<std::pair<QByteArray, QByteArray>> givenLength; // name, value
        QByteArray lengthName;                                        // as it arrives
    };
    const Case cases[] = {
        {"Content-Type", std::nullopt, "Content-Length"},
        {"content-type", std::pair<QByteArray, QByteArray>{"Content-Length", "3"}, "Content-Length"},
        {"content-type", std::pair<QByteArray, QByteArray>{"content-length", "3"}, "content-length"},
        {"CONTENT-TYPE", std::pair<QByteArray, QByteArray>{"content-length", "100000"}, "content-length"},
        {"content-type", std::pair<QByteArray, QByteArray>{"content-length", QByteArray::number(body.size())},
         "content-length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.contentTypeName.toStdString() << ", "
                                        << (c.givenLength ? c.givenLength->first + ": " + c.givenLength->second
                                                          : QByteArray("no length"))
                                               .toStdString());
        service.clearRequests();
        HttpRequest request;
        request.method = "POST";
        request.url = url(kEcho);
        request.headers = {{c.contentTypeName, "application/x-www-form-urlencoded"}};
        if (c.givenLength) {
            request.headers.push_back(*c.givenLength);
        }
        request.body = body;
        const HttpResponse response = fetch(request);

        ASSERT_EQ(service.requests().size(), 1u);
        const LocalService::Request& received = service.requests()[0];
        EXPECT_EQ(received.method, "POST");
        EXPECT_EQ(received.body, request.body);
        EXPECT_EQ(formDecode(received.body), fields);
        EXPECT_EQ(countOf(received, "Content-Type"), 1);
        EXPECT_EQ(received.header("content-type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(spellingsOf(received, "Content-Type"), std::vector<QByteArray>{c.contentTypeName});
        EXPECT_EQ(countOf(received, "Content-Length"), 1);
        EXPECT_EQ(received.header("content-length"), QByteArray::number(request.body.size()));
        EXPECT_EQ(spellingsOf(received, "Content-Length"), std::vector<QByteArray>{c.lengthName});
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, request.body);
    }
}

TEST_F(HttpClientTest, JsonPostSendsItsBodyAndDecodesTheAnswer) {
    const Json body = Json::object({{"text", "引号\" & 换行\n"}, {"id", Json(quint64(18446744073709551615ull))}});
    const HttpResponse response = fetch(HttpRequest::jsonPost(url(kEcho), body));

    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].header("content-type"), "application/json");
    EXPECT_EQ(service.requests()[0].body, body.dump());
    const Result<Json> json = response.json();
    ASSERT_TRUE(json.ok());
    EXPECT_EQ(*json, body);
}

TEST_F(HttpClientTest, AnswersThatAreNotSuccessArriveAsTheyCameWithoutError) {
    struct Case {
        LocalService::Fault fault;
        int status;
        bool json;
    };
    const Case cases[] = {
        {LocalService::Fault::Http404, 404, false},
        {LocalService::Fault::Http500, 500, false},
        {LocalService::Fault::NotJson, 200, false},
        {LocalService::Fault::JsonArray, 200, true},
    };
    for (const Case& c : cases) {
        service.setFault(c.fault, kInitInfo);
        const HttpResponse response = fetch(HttpRequest::get(url(kInitInfo)));
        EXPECT_FALSE(response.error) << response.error->message.toStdString();
        EXPECT_FALSE(response.timedOut);
        EXPECT_EQ(response.status, c.status);
        EXPECT_FALSE(response.body.isEmpty());
        const Result<Json> json = response.json();
        EXPECT_EQ(json.ok(), c.json) << response.body.toStdString();
        if (c.json) {
            EXPECT_TRUE(json->isArray());
        } else {
            EXPECT_TRUE(response.body.startsWith("<html>"));
        }
    }
}

TEST_F(HttpClientTest, ErrorStatusesKeepTheirBody) {
    // Qt treats these as reply errors of its own; each is still an answer.
    service.route("test/status", [](const LocalService::Request& request) {
        LocalService::Answer answer = LocalService::envelope(7, "status");
        answer.status = request.query.queryItemValue("s").toInt();
        return answer;
    });
    for (const int status : {400, 401, 403, 405, 409, 410, 418, 429, 500, 502, 503}) {
        const HttpResponse response = fetch(HttpRequest::get(url("test/status"), {{"s", QString::number(status)}}));
        EXPECT_FALSE(response.error) << status;
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body, LocalService::envelope(7, "status").body) << status;
    }
}

TEST_F(HttpClientTest, TimeOutOnTheMainClockAbortsAndTheServiceLetsGo) {
    service.setFault(LocalService::Fault::Timeout, kSlow);
    HttpRequest request = HttpRequest::get(url(kSlow));
    request.timeoutSeconds = 10;
    std::optional<HttpResponse> response;
    auto subscription = client.send(request, [&](const HttpResponse& answer) { response = answer; });
    ASSERT_TRUE(waitUntil([&] { return service.heldRequestCount() == 1; }));

    Scheduler::main().advance(9.9);
    EXPECT_FALSE(response);
    Scheduler::main().advance(0.1);
    ASSERT_TRUE(waitUntil([&] { return response.has_value(); }));
    EXPECT_TRUE(response->timedOut);
    ASSERT_TRUE(response->error);
    EXPECT_EQ(response->error->domain, HttpClient::kErrorDomain);
    EXPECT_EQ(response->error->code, HttpClient::kTimedOut);
    EXPECT_EQ(response->status, 0);
    EXPECT_TRUE(waitUntil([&] { return service.heldRequestCount() == 0; }));
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWithinTheOrigin) {
    LocalService elsewhere;
    service.route("test/hop-home", [&](const LocalService::Request&) {
        LocalService::Answer answer;
        answer.status = 302;
        answer.headers = {{"Location", "/" + kInitInfo.toLatin1()}};
        return answer;
    });
    service.route("test/hop-away", [&](const LocalService::Request&) {
        LocalService::Answer answer;
        answer.status = 302;
        answer.headers = {{"Location", url(kInitInfo, elsewhere).toEncoded()}};
        return answer;
    });

    const HttpResponse home = fetch(HttpRequest::get(url("test/hop-home")));
    EXPECT_FALSE(home.error);
    EXPECT_EQ(home.status, 200);
    EXPECT_EQ(service.requests().back().path, "/" + kInitInfo);

    const HttpResponse away = fetch(HttpRequest::get(url("test/hop-away")));
    ASSERT_TRUE(away.error);
    EXPECT_EQ(away.error->code, HttpClient::kRedirectRefused);
    EXPECT_EQ(away.status, 0);
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(HttpClientTest, OriginHeadersGoToTheirOriginOnlyAndWinOverTheRequestsOwn) {
    LocalService elsewhere;
    client.setOriginHeaders(QUrl(service.baseUrl() + "/any/path"), {{"X-Origin-Key", "k1"}, {"X-Second", "2"}});
    HttpRequest forged = HttpRequest::get(url(kInitInfo));
    forged.headers = {{"x-origin-key", "forged"}, {"X-Client", "iOS 1.0"}};
    EXPECT_EQ(fetch(forged).status, 200);
    const LocalService::Request& received = service.requests().back();
    EXPECT_EQ(countOf(received, "X-Origin-Key"), 1);
    EXPECT_EQ(received.header("x-origin-key"), "k1");
    EXPECT_EQ(received.header("x-second"), "2");
    EXPECT_EQ(received.header("x-client"), "iOS 1.0");

    EXPECT_EQ(fetch(HttpRequest::get(url(kInitInfo, elsewhere))).status, 200);
    EXPECT_EQ(countOf(elsewhere.requests().back(), "X-Origin-Key"), 0);

    client.setOriginHeaders(QUrl(service.baseUrl()), {});
    EXPECT_EQ(fetch(HttpRequest::get(url(kInitInfo))).status, 200);
    EXPECT_EQ(countOf(service.requests().back(), "X-Origin-Key"), 0);
}

TEST_F(HttpClientTest, AnUntrustedCertificateIsRefused) {
    LocalService secure;
    ASSERT_TRUE(secure.useTls(kTestCertificate, kTestPrivateKey));
    const HttpResponse refused = fetch(HttpRequest::get(url(kInitInfo, secure)));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, HttpClient::kTlsFailed) << refused.error->message.toStdString();
    EXPECT_EQ(refused.status, 0);
    EXPECT_TRUE(secure.requests().empty());

    // The same server, once its certificate is trusted, answers: what was
    // refused was the certificate, not a broken server. A fresh client, so
    // that no connection made under the old settings is reused.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificates(QSslCertificate::fromData(kTestCertificate));
    QSslConfiguration::setDefaultConfiguration(trusting);
    HttpClient trustingClient;
    std::optional<HttpResponse> trusted;
    auto subscription = trustingClient.send(HttpRequest::get(url(kInitInfo, secure)),
                                            [&](const HttpResponse& answer) { trusted = answer; });
    EXPECT_TRUE(waitUntil([&] { return trusted.has_value(); }));
    QSslConfiguration::setDefaultConfiguration(saved);
    ASSERT_TRUE(trusted);
    EXPECT_FALSE(trusted->error);
    EXPECT_EQ(trusted->status, 200);
}

TEST_F(HttpClientTest, HeldRequestsGoOutInTheirOrderAtTheReleaseAndACancelledOneNever) {
    client.holdRequests();
    std::vector<QString> answered;
    const auto request = [&](const QString& tag, double timeoutSeconds = 0) {
        HttpRequest held = HttpRequest::get(url(kInitInfo), {{"tag", tag}});
        held.timeoutSeconds = timeoutSeconds;
        return held;
    };
    const auto record = [&](const QString& tag) {
        return [&answered, tag](const HttpResponse& response) {
            answered.push_back(response.status == 200 ? tag : tag + " failed");
        };
    };
    // Its time-out counts from the release, not from the hold.
    auto first = client.send(request("first", 1), record("first"));
    auto cancelled = client.send(request("cancelled"), record("cancelled"));
    const auto owner = std::make_shared<int>(0);
    client.send(request("owned"), owner, record("owned"));
    cancelled.reset();
    Scheduler::main().advance(60);

    // Another client's request gets through meanwhile: held ones would
    // have arrived before its answer.
    HttpClient other;
    std::optional<HttpResponse> through;
    auto sentinel = other.send(request("other"), [&](const HttpResponse& response) { through = response; });
    ASSERT_TRUE(waitUntil([&] { return through.has_value(); }));
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_TRUE(answered.empty());

    client.releaseRequests();
    ASSERT_TRUE(waitUntil([&] { return answered.size() == 2; }));
    EXPECT_EQ(answered, (std::vector<QString>{"first", "owned"}));
    std::vector<QString> arrived;
    for (const auto& received : service.requests()) {
        arrived.push_back(received.query.queryItemValue("tag"));
    }
    EXPECT_EQ(arrived, (std::vector<QString>{"other", "first", "owned"}));

    // Released, the client sends at once again.
    EXPECT_EQ(fetch(request("later")).status, 200);
}

TEST_F(HttpClientTest, ACompletionNeverRunsOnceTheCallerGaveUp) {
    service.setFault(LocalService::Fault::Timeout, kSlow);
    int calls = 0;

    // Cancelled while the service holds the request: the request is aborted.
    auto held = client.send(HttpRequest::get(url(kSlow)), [&](const HttpResponse&) { ++calls; });
    ASSERT_TRUE(waitUntil([&] { return service.heldRequestCount() == 1; }));
    held.reset();
    EXPECT_TRUE(waitUntil([&] { return service.heldRequestCount() == 0; }));

    // Cancelled at once, and an owner that died before the answer came.
    auto immediate = client.send(HttpRequest::get(url(kInitInfo)), [&](const HttpResponse&) { ++calls; });
    immediate.reset();
    auto owner = std::make_shared<int>(0);
    client.send(HttpRequest::get(url(kInitInfo)), owner, [&](const HttpResponse&) { ++calls; });
    owner.reset();

    // A request sent after all of them has its answer: theirs would have come.
    EXPECT_EQ(fetch(HttpRequest::get(url(kInitInfo))).status, 200);
    Scheduler::main().advance(60);
    EXPECT_EQ(calls, 0);
}

namespace {

// Runs `step` on the main thread the moment a reply has reported its error
// and not yet its end: Qt hands the two over as separate events.
class BetweenErrorAndEnd : public QObject {
public:
    explicit BetweenErrorAndEnd(std::function<void()> step) : step_(std::move(step)) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~BetweenErrorAndEnd() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool ran() const { return !step_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto* reply = qobject_cast<QNetworkReply*>(watched);
        if (step_ && event->type() == QEvent::MetaCall && reply && reply->error() != QNetworkReply::NoError
            && !reply->isFinished()) {
            std::exchange(step_, nullptr)();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> step_;
};

// Every message Qt logs while it lives.
class LoggedMessages {
public:
    LoggedMessages() { previous_ = qInstallMessageHandler(&LoggedMessages::handle); }
    ~LoggedMessages() { qInstallMessageHandler(previous_); }
    static QStringList& all() {
        static QStringList messages;
        return messages;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { all() << message; }
    QtMessageHandler previous_ = nullptr;
};

} // namespace

TEST_F(HttpClientTest, ACancelAfterTheErrorOfAnAnswerFailsNothingTwice) {
    // An error status, which Qt reports as the reply's error before its end,
    // and the caller giving up in between (a view going away while its
    // picture's 404 comes in).
    service.setFault(LocalService::Fault::Http404, kSlow);
    LoggedMessages::all().clear();
    LoggedMessages logged;
    int calls = 0;
    Subscription request = client.send(HttpRequest::get(url(kSlow)), [&](const HttpResponse&) { ++calls; });
    BetweenErrorAndEnd cancel([&] { request.reset(); });
    ASSERT_TRUE(waitUntil([&] { return cancel.ran(); }));
    // Its end still comes, and the next request's answer after it.
    EXPECT_EQ(fetch(HttpRequest::get(url(kInitInfo))).status, 200);
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(calls, 0);
    for (const QString& message : LoggedMessages::all()) {
        EXPECT_FALSE(message.contains(QStringLiteral("must only be called once"))) << message.toStdString();
    }
}

TEST_F(HttpClientTest, ARequestThatCannotBeSentStillCompletesOnTheMainQueue) {
    int calls = 0;
    HttpResponse response;
    auto subscription = client.send(HttpRequest::get(QUrl("file:///etc/passwd")), [&](const HttpResponse& answer) {
        response = answer;
        ++calls;
    });
    EXPECT_EQ(calls, 0);
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->code, HttpClient::kInvalidRequest);
}

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// A JSON array of about `bytes` bytes, beyond what is parsed inline.
QByteArray jsonOfSize(qsizetype bytes, int tag) {
    Json list = Json::array({tag});
    const QString filler(100, QChar('x'));
    for (qsizetype size = 0; size < bytes; size += filler.size() + 3) {
        list.append(filler);
    }
    return list.dump();
}

LocalService::Answer answerWith(QByteArray body, QByteArray contentType = "application/json") {
    LocalService::Answer answer;
    answer.body = std::move(body);
    answer.contentType = std::move(contentType);
    return answer;
}

// Runs the client's off-main-thread work only when the test says, each
// piece on a thread of its own that is joined before going on.
struct HeldWork {
    std::deque<std::function<void()>> pieces;

    HttpClient::Executor executor() {
        return [this](std::function<void()> work) { pieces.push_back(std::move(work)); };
    }
    void run(size_t index) {
        std::thread(std::move(pieces.at(index))).join();
        Scheduler::main().runUntilIdle();
    }
};

} // namespace

TEST_F(HttpClientTest, AnAnswerOverItsBoundFailsAndTheConnectionIsCutEarly) {
    EXPECT_EQ(HttpRequest().maxBodyBytes, 16 * kMiB);
    // A body of many zeros inflates from a few KB.
    const QByteArray zeros(32 * kMiB, '\0');
    const QByteArray bomb = qCompress(zeros, 9).mid(4); // the zlib stream, without Qt's length prefix
    ASSERT_LT(bomb.size(), 64 * 1024);
    struct Case {
        const char* name;
        StreamingHttpServer::Answer answer;
        qint64 maxBodyBytes;
        bool cutEarly; // the server could not send it all
    };
    const QByteArray piece(64 * 1024, 'a');
    const Case cases[] = {
        {"announced length", {"", 256 * kMiB, piece, 4096}, kMiB, true},
        {"no length, ends with the connection", {"", -1, piece, 4096}, kMiB, true},
        {"small when sent, huge when inflated",
         {"Content-Encoding: deflate\r\n", bomb.size(), bomb, 1},
         2 * kMiB,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamingHttpServer server(c.answer);
        ASSERT_NE(server.port(), 0);
        HttpRequest request = HttpRequest::get(QUrl(server.baseUrl() + "/big"));
        request.maxBodyBytes = c.maxBodyBytes;
        const HttpResponse response = fetch(request);
        ASSERT_TRUE(response.error);
        EXPECT_EQ(response.error->domain, HttpClient::kErrorDomain);
        EXPECT_EQ(response.error->code, HttpClient::kTooLarge);
        EXPECT_EQ(response.status, 0);
        EXPECT_TRUE(response.body.isEmpty());
        ASSERT_TRUE(waitUntil([&] { return server.connectionsEnded() == 1; }));
        EXPECT_EQ(server.connectionsCutByClient(), c.cutEarly ? 1 : 0);
        // The bound, plus what the sockets and Qt's read-ahead hold.
        EXPECT_LT(server.bytesSent(), c.maxBodyBytes + 16 * kMiB);
    }
}

TEST_F(HttpClientTest, AnAnswerWithinItsBoundArrivesWholeAsSentOrInflated) {
    // Larger than what Qt may read ahead of us.
    const QByteArray text = jsonOfSize(kMiB + kMiB / 2, 1);
    const QByteArray deflated = qCompress(text).mid(4);
    struct Case {
        const char* name;
        StreamingHttpServer::Answer answer;
    };
    const Case cases[] = {
        {"plain", {"", text.size(), text, 1}},
        {"deflated", {"Content-Encoding: deflate\r\n", deflated.size(), deflated, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamingHttpServer server(c.answer);
        HttpRequest request = HttpRequest::get(QUrl(server.baseUrl() + "/list"));
        request.maxBodyBytes = 2 * kMiB;
        request.parsesJson = true;
        const HttpResponse response = fetch(request);
        ASSERT_FALSE(response.error) << response.error->message.toStdString();
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, text);
        ASSERT_TRUE(response.json().ok());
        EXPECT_EQ(response.json().value().at(0).intValue(), 1);
    }
}

TEST_F(HttpClientTest, CompletionsRunInTheOrderTheAnswersArrivedWhateverTheirParsingTook) {
    HeldWork work;
    HttpClient ordered(work.executor());
    service.route("test/first", [](const LocalService::Request&) { return answerWith(jsonOfSize(256 * 1024, 1)); });
    service.route("test/second", [](const LocalService::Request&) { return answerWith(jsonOfSize(8 * 1024, 2)); });
    std::vector<qint64> delivered;
    const auto record = [&delivered](const HttpResponse& response) {
        delivered.push_back(response.json().ok() ? response.json().value().at(0).intValue() : -1);
    };
    HttpRequest first = HttpRequest::get(url("test/first"));
    first.parsesJson = true;
    HttpRequest second = HttpRequest::get(url("test/second"));
    second.parsesJson = true;

    auto big = ordered.send(first, record);
    ASSERT_TRUE(waitUntil([&] { return work.pieces.size() == 1; }));
    auto small = ordered.send(second, record);
    ASSERT_TRUE(waitUntil([&] { return work.pieces.size() == 2; }));

    // The later answer is parsed first, and waits for the earlier one.
    work.run(1);
    EXPECT_TRUE(delivered.empty());
    work.run(0);
    EXPECT_EQ(delivered, (std::vector<qint64>{1, 2}));
}

TEST_F(HttpClientTest, AnAnswerParsedAfterItsRequestWasCancelledIsNeverDelivered) {
    HeldWork work;
    HttpClient ordered(work.executor());
    service.route("test/first", [](const LocalService::Request&) { return answerWith(jsonOfSize(64 * 1024, 1)); });
    service.route("test/second", [](const LocalService::Request&) { return answerWith(jsonOfSize(8 * 1024, 2)); });
    std::vector<qint64> delivered;
    const auto record = [&delivered](const HttpResponse& response) {
        delivered.push_back(response.json().ok() ? response.json().value().at(0).intValue() : -1);
    };
    HttpRequest first = HttpRequest::get(url("test/first"));
    first.parsesJson = true;
    HttpRequest second = HttpRequest::get(url("test/second"));
    second.parsesJson = true;

    auto cancelled = ordered.send(first, record);
    ASSERT_TRUE(waitUntil([&] { return work.pieces.size() == 1; }));
    auto kept = ordered.send(second, record);
    ASSERT_TRUE(waitUntil([&] { return work.pieces.size() == 2; }));
    cancelled.reset();

    // The cancelled answer no longer holds up the one behind it.
    work.run(1);
    EXPECT_EQ(delivered, (std::vector<qint64>{2}));
    work.run(0);
    Scheduler::main().advance(60);
    EXPECT_EQ(delivered, (std::vector<qint64>{2}));
}

TEST_F(HttpClientTest, ADownloadStreamsToItsFileOrLeavesNoFileAtAll) {
    const QString folder = testing_support::makeTestFolder("downloads");
    const QByteArray body = QByteArray(256 * 1024, 'p');
    service.route("test/file", [body](const LocalService::Request&) { return answerWith(body, "image/png"); });
    service.setFault(LocalService::Fault::Http404, "test/missing");
    struct Case {
        const char* name;
        QString path;
        qint64 maxBodyBytes;
        int errorCode; // 0: none
        int status;
    };
    const Case cases[] = {
        {"within its bound", "test/file", kMiB, 0, 200},
        {"over its bound", "test/file", 64 * 1024, HttpClient::kTooLarge, 0},
        {"an error page", "test/missing", kMiB, 0, 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = folder + "/" + c.name;
        HttpRequest request = HttpRequest::get(url(c.path));
        request.maxBodyBytes = c.maxBodyBytes;
        std::optional<HttpResponse> response;
        auto subscription = client.download(request, target, [&](const HttpResponse& answer) { response = answer; });
        ASSERT_TRUE(waitUntil([&] { return response.has_value(); }));
        EXPECT_EQ(response->error ? response->error->code : 0, c.errorCode);
        EXPECT_EQ(response->status, c.status);
        EXPECT_TRUE(response->body.isEmpty());
        QFile file(target);
        if (c.status == 200) {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), body);
        } else {
            EXPECT_FALSE(file.exists());
        }
    }
    // Nothing half-written was left beside the files either.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"within its bound"}));
}

TEST_F(HttpClientTest, ADownloadReportsItsProgressAndFailsWhenTheAnswerIsCutShort) {
    const QString folder = testing_support::makeTestFolder("downloads-progress");
    const QByteArray body = QByteArray(512 * 1024, 'd');
    service.route("test/whole", [body](const LocalService::Request&) { return answerWith(body, "video/mp4"); });
    {
        const QString target = folder + "/whole.mp4";
        HttpRequest request = HttpRequest::get(url("test/whole"));
        std::vector<HttpProgress> reports;
        request.progress = [&](const HttpProgress& progress) { reports.push_back(progress); };
        std::optional<HttpResponse> response;
        auto subscription = client.download(request, target, [&](const HttpResponse& answer) { response = answer; });
        EXPECT_TRUE(QFile::exists(target + HttpClient::kPartSuffix)) << "the bytes go to a part file first";
        ASSERT_TRUE(waitUntil([&] { return response.has_value(); }));
        EXPECT_EQ(response->status, 200);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().expected, body.size());
        EXPECT_DOUBLE_EQ(reports.back().fraction(), 1.0);
        for (size_t i = 1; i < reports.size(); ++i) {
            EXPECT_GE(reports[i].received, reports[i - 1].received);
        }
        EXPECT_FALSE(QFile::exists(target + HttpClient::kPartSuffix));
        EXPECT_EQ(QFileInfo(target).size(), body.size());
        EXPECT_EQ(QFileInfo(target).permissions() & 0x0077, 0) << "owner-only";
    }
    {
        // A quarter of the announced length, then the server closes.
        StreamingHttpServer cut({{}, 400 * 1024, QByteArray(100 * 1024, 'c'), 1, "200 OK"});
        const QString target = folder + "/cut.mp4";
        QFile earlier(target);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        std::optional<HttpResponse> response;
        auto subscription = client.download(HttpRequest::get(QUrl(cut.baseUrl() + "/cut.mp4")), target,
                                            [&](const HttpResponse& answer) { response = answer; });
        ASSERT_TRUE(waitUntil([&] { return response.has_value(); }));
        EXPECT_TRUE(response->error.has_value());
        QFile kept(target);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "earlier") << "the file there is left as it was";
        EXPECT_FALSE(QFile::exists(target + HttpClient::kPartSuffix));
    }
}

} // namespace http_client_test
