/*
 * Drives the shared KYHttpClient against LocalService, an in-process service whose base URL goes
 * into settings before each test. The fixture installs a token provider and an invalid-token
 * handler, forces WiFi reachability and observes the API error notification. Sign-outs, broadcasts
 * and callbacks all append to one events list, so each test can check their order. Callbacks also
 * fill result, and tests poll for it, because answers arrive asynchronously. The cases cover
 * common headers, where the token may go, how envelopes are read, how parameters are encoded,
 * failure broadcasts, the answer size bound, time-outs, and how ending, detaching or chaining a
 * task affects its callbacks.
 */
#include "kit/KYHttpClient.h"

#include "kit/KYDevice.h"
#include "kit/NSURLKYAdditions.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace ky_http_client_test {

using platform::Json;
using platform::net::Reachability;
using Fault = LocalService::Fault;

namespace {

// The client puts this message in place of a msg that is missing, empty, null or not a string, as
// the envelope cases show.
const QString kDefaultMessage = "系统繁忙，请稍后再试";

class KYHttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come first: every url() and the client's origin check depend on this base URL.
        platform::Settings::shared().set("service_base_url", service.baseUrl());
        // The success callback's data is the envelope flattened into one object (code, msg and
        // value together), as the header test compares.
        service.route("/api/echo", [](const LocalService::Request&) {
            return LocalService::envelope(0, "ok", Json::object({{"value", 7}}));
        });
        // Hands the client a (scheme, value) pair or nothing; the client alone decides whether the
        // pair is fit to send.
        client().setAuthorizationProvider([this]() -> std::optional<std::pair<QString, QString>> {
            if (!token) {
                return std::nullopt;
            }
            return token;
        });
        // Clearing the token is what leaves the next request unauthenticated after an
        // invalid-token answer.
        client().setInvalidTokenHandler([this] {
            events.push_back("sign-out");
            token.reset();
        });
        // With the network reachable, transport failures carry the fault message with its status;
        // unreachable or unknown networks get another message.
        Reachability::shared().setStatusForTesting(Reachability::Status::ReachableViaWiFi);
        // Broadcasts go into the same events list as callbacks, so one vector shows sign-out,
        // broadcast and callback order.
        observer = platform::NotificationCenter::defaultCenter().addObserver(
            KYHttpClient::kAPIErrorNotification, [this](const platform::Notification& note) {
                events.push_back("broadcast");
                broadcasts.push_back(note.userInfo);
            });
    }
    // The client is shared across tests and these handlers capture this fixture, so they are
    // removed before it is destroyed.
    void TearDown() override {
        client().setAuthorizationProvider(nullptr);
        client().setInvalidTokenHandler(nullptr);
    }

    static KYHttpClient& client() { return KYHttpClient::sharedClient(); }
    QString url(const QString& path) const { return service.baseUrl() + path; }

    // Filling result is the signal waitForResult polls for.
    KYHttpClient::Success onSuccess() {
        return [this](int code, const QString& msg, const Json& data) {
            events.push_back("success");
            result = Outcome{code, msg, data, std::nullopt};
        };
    }
    KYHttpClient::Failure onFailure() {
        return [this](const platform::Error& error) {
            events.push_back("failure");
            result = Outcome{0, {}, {}, error};
        };
    }
    void waitForResult() {
        ASSERT_TRUE(testing_support::waitUntil([this] { return result.has_value(); }));
    }
    const LocalService::Request& lastRequest() const { return service.requests().back(); }
    // Every arrival of a header, the name compared without case and kept
    // as it was spelled on the wire.
    static LocalService::Headers arrivals(const LocalService::Request& request, QByteArrayView name) {
        // An empty list means the header never arrived; comparing with a one-pair list checks its
        // count and its spelling together.
        LocalService::Headers found;
        for (const auto& [key, value] : request.rawHeaders) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                found.emplace_back(key, value);
            }
        }
        return found;
    }

    // A success fills code, msg and data; a failure fills only error.
    struct Outcome {
        int code = 0;
        QString msg;
        Json data;
        std::optional<platform::Error> error;
    };

    LocalService service;
    std::optional<std::pair<QString, QString>> token;
    std::vector<QString> events;
    std::vector<Json> broadcasts;
    std::optional<Outcome> result;
    platform::Subscription observer;
    // The request under way; it ends with the test.
    KYHttpClient::DataTask task;
};

TEST_F(KYHttpClientTest, EveryRequestCarriesTheCommonHeaderFields) {
    const KYDevice& device = KYDevice::currentDevice();
    ASSERT_EQ(device.appVersion(), testing_support::kAppVersion);
    ASSERT_FALSE(device.UUID().isEmpty());
    const LocalService::Headers expected = {{"Accept", "application/json"},
                                            {"App-Version", testing_support::kAppVersion.toUtf8()},
                                            {"Platform", "iOS"},
                                            {"DeviceId", device.UUID().toUtf8()},
                                            {"Authorization", "Bearer abc123"}};
    // Three ways of sending, each expected to carry the same five header fields.
    const std::pair<const char*, std::function<void()>> kinds[] = {
        {"GET", [&] { task = client().get(url("/api/echo"), Json(), onSuccess(), onFailure()); }},
        {"form POST", [&] { task = client().post(url("/api/echo"), Json(), onSuccess(), onFailure()); }},
        {"JSON POST",
         [&] { task = client().requestWithJSON(Json::object(), url("/api/echo"), onSuccess(), onFailure()); }},
    };
    token = std::pair<QString, QString>{"Bearer", "abc123"};
    for (const auto& [kind, send] : kinds) {
        SCOPED_TRACE(kind);
        result.reset();
        send();
        waitForResult();
        // Each name once, spelled as the service has always seen it.
        for (const auto& [name, value] : expected) {
            // A repeated header or one with other letter case would make this list differ.
            EXPECT_EQ(arrivals(lastRequest(), name), (LocalService::Headers{{name, value}})) << name.toStdString();
        }
        EXPECT_TRUE(lastRequest().query.isEmpty());
        EXPECT_EQ(result->code, 0);
        // The echo route's payload field sits beside code and msg in one object.
        EXPECT_EQ(result->data, Json::object({{"code", 0}, {"msg", "ok"}, {"value", 7}}));
    }
}

TEST_F(KYHttpClientTest, AuthorizationNeedsBothTokenPartsAndTheServiceOrigin) {
    struct Case {
        std::optional<std::pair<QString, QString>> token;
        QByteArray expected;
    };
    // The header is sent only when scheme and value are both non-empty and the value holds no CR
    // or LF; otherwise it is absent, which reads as empty.
    const Case cases[] = {
        {std::pair<QString, QString>{"Bearer", "abc123"}, "Bearer abc123"},
        {std::pair<QString, QString>{"", "abc123"}, ""},
        {std::pair<QString, QString>{"Bearer", ""}, ""},
        {std::pair<QString, QString>{"Bearer", "abc\r\nX-Evil: 1"}, ""},
        {std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        token = c.token;
        result.reset();
        task = client().post(url("/api/echo"), Json(), onSuccess(), onFailure());
        waitForResult();
        EXPECT_EQ(lastRequest().header("authorization"), c.expected);
        // The CR/LF case must not split into a second header line.
        EXPECT_TRUE(lastRequest().header("x-evil").isEmpty());
    }

    // Never to another origin: another port, or the same server by another host name.
    token = std::pair<QString, QString>{"Bearer", "abc123"};
    LocalService other;
    other.route("/api/echo", [](const LocalService::Request&) { return LocalService::envelope(0, "ok"); });
    // The first address is another service on another port; the second reaches this same service
    // through another host name, and still gets no token.
    for (const QString& address :
         {other.baseUrl() + "/api/echo", QString("http://localhost:%1/api/echo").arg(service.port())}) {
        SCOPED_TRACE(address.toStdString());
        result.reset();
        task = client().get(address, Json(), onSuccess(), onFailure());
        waitForResult();
    }
    // Only the first address reached the other service; the localhost request went to this
    // service, so it is lastRequest below.
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_TRUE(other.requests().back().header("authorization").isEmpty());
    EXPECT_TRUE(lastRequest().header("authorization").isEmpty());
}

TEST_F(KYHttpClientTest, InvalidTokenSignsOutThenBroadcastsThenCallsBackAndTheNextRequestHasNoToken) {
    token = std::pair<QString, QString>{"Bearer", "abc123"};
    // This fault makes the echo route answer code 100001, checked below.
    service.setFault(Fault::InvalidToken, "/api/echo");
    task = client().get(url("/api/echo"), Json(), onSuccess(), onFailure());
    waitForResult();
    EXPECT_EQ(lastRequest().header("authorization"), "Bearer abc123");
    // The invalid-token answer still ends in the success block, after the handler and then the
    // broadcast.
    EXPECT_EQ(events, (std::vector<QString>{"sign-out", "broadcast", "success"}));
    ASSERT_EQ(broadcasts.size(), 1u);
    EXPECT_EQ(broadcasts[0]["code"], Json(100001));
    // Here the broadcast code is an integer, unlike the string "-1" of transport failures.
    EXPECT_TRUE(broadcasts[0]["code"].isInteger());
    EXPECT_EQ(broadcasts[0]["msg"], Json(result->msg));
    EXPECT_EQ(result->code, 100001);

    // The handler cleared the token, so this request goes out with no header.
    service.setFault(Fault::None, "/api/echo");
    result.reset();
    task = client().get(url("/api/echo"), Json(), onSuccess(), onFailure());
    waitForResult();
    EXPECT_TRUE(lastRequest().header("authorization").isEmpty());
}

TEST_F(KYHttpClientTest, QuietInvalidTokenSignsOutWithoutBroadcast) {
    // Code 100001 with an empty msg: sign-out applies, and the msg falls back to the default.
    service.route("/api/quiet", [](const LocalService::Request&) { return LocalService::envelope(100001, ""); });
    // True as the third argument marks the call quiet: the handler still signs out, but nothing is
    // broadcast.
    task = client().requestWithMethod("GET", url("/api/quiet"), true, Json(), onSuccess(), onFailure());
    waitForResult();
    EXPECT_EQ(events, (std::vector<QString>{"sign-out", "success"}));
    EXPECT_EQ(result->code, 100001);
    EXPECT_EQ(result->msg, kDefaultMessage);
    EXPECT_EQ(result->data["msg"], Json(kDefaultMessage));
}

TEST_F(KYHttpClientTest, EnvelopeReading) {
    struct Case {
        const char* answer;
        int code;
        QString msg;
    };
    const Case cases[] = {
        {R"({"msg":"hi","x":1})", 0, "hi"},
        {R"({"code":200401,"msg":"too many"})", 200401, "too many"},
        {R"({"code":"100003"})", 100003, kDefaultMessage},
        {R"({"code":5,"msg":""})", 5, kDefaultMessage},
        {R"({"code":5,"msg":null})", 5, kDefaultMessage},
        {R"({"code":5,"msg":12})", 5, kDefaultMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // successHandler is called directly and calls back before it returns, so seen is set at
        // once.
        const Json answer = Json::parse(QByteArray(c.answer)).value();
        std::optional<Outcome> seen;
        // Cases: missing code reads as 0, a numeric string code becomes an integer, and an empty,
        // null or non-string msg becomes the default.
        client().successHandler(answer, false, [&](int code, const QString& msg, const Json& data) {
            seen = Outcome{code, msg, data, std::nullopt};
        });
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->code, c.code);
        EXPECT_EQ(seen->msg, c.msg);
        Json expected = answer;
        expected.set("msg", c.msg);
        EXPECT_EQ(seen->data, expected);
        // msg is replaced in place, so the keys and their order are unchanged.
        EXPECT_EQ(seen->data.keys(), expected.keys());
    }
    // None of these codes signs out, and successHandler broadcasts nothing here.
    EXPECT_TRUE(broadcasts.empty());
    EXPECT_TRUE(events.empty());
}

TEST_F(KYHttpClientTest, ParametersGoInTheQueryOrAFormBody) {
    // The URL already carries page=1; GET parameters are appended after it.
    task = client().get(NSURLKYAdditions::apiURLWithPath("/api/echo", Json::object({{"page", 1}})),
                        Json::object({{"q", "a b&c=d"}, {"id", 12}}), onSuccess(), onFailure());
    waitForResult();
    EXPECT_EQ(lastRequest().method, "GET");
    EXPECT_EQ(lastRequest().path, "/api/echo");
    // The service reads the query as items; the empty piece after "?" is gone.
    EXPECT_EQ(lastRequest().query.query(QUrl::FullyEncoded), "page=1&q=a%20b%26c%3Dd&id=12");
    EXPECT_TRUE(lastRequest().body.isEmpty());

    // Form parameters go in the body for both methods, and both arrive as POST.
    for (const QString method : {"POST", "PUT"}) {
        SCOPED_TRACE(method.toStdString());
        result.reset();
        task = client().requestWithMethod(method, url("/api/echo"), false, Json::object({{"name", "中 &"}, {"n", 1}}),
                                          onSuccess(), onFailure());
        waitForResult();
        const auto& request = lastRequest();
        EXPECT_EQ(request.method, "POST");
        EXPECT_TRUE(request.query.isEmpty());
        // UTF-8 bytes are percent-encoded and a space becomes %20, not "+".
        EXPECT_EQ(request.body, "name=%E4%B8%AD%20%26&n=1");
        EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded");
    }
}

TEST_F(KYHttpClientTest, JsonPostSendsCompactJsonWithLowerCaseFieldsAndOneLength) {
    token = std::pair<QString, QString>{"Bearer", "abc123"};
    const Json tasks =
        Json::object({{"tasks", Json::array({Json::object({{"course_id", 3}, {"day", "2026-01-02"}})})}});
    task = client().requestWithJSON(tasks, url("/api/echo"), onSuccess(), onFailure());
    waitForResult();
    const auto& request = lastRequest();
    EXPECT_EQ(request.method, "POST");
    // Compact output with keys in the order given.
    EXPECT_EQ(request.body, R"({"tasks":[{"course_id":3,"day":"2026-01-02"}]})");
    // Exactly these spellings, once each; the length counts bytes, not
    // characters.
    EXPECT_EQ(arrivals(request, "content-type"), (LocalService::Headers{{"content-type", "application/json"}}));
    EXPECT_EQ(arrivals(request, "content-length"),
              (LocalService::Headers{{"content-length", QByteArray::number(request.body.size())}}));
    EXPECT_EQ(arrivals(request, "authorization"), (LocalService::Headers{{"Authorization", "Bearer abc123"}}));
    EXPECT_EQ(result->code, 0);

    result.reset();
    task = client().requestWithJSON(Json::object({{"note", "中文"}}), url("/api/echo"), onSuccess(), onFailure());
    waitForResult();
    EXPECT_EQ(lastRequest().body, R"({"note":"中文"})");
    // 13 characters, but each of the two CJK characters takes 3 UTF-8 bytes: 13 - 2 + 6 = 17.
    EXPECT_EQ(arrivals(lastRequest(), "content-length"), (LocalService::Headers{{"content-length", "17"}}));
}

TEST_F(KYHttpClientTest, TransportFailuresAreBroadcastBeforeTheFailureBlock) {
    using Status = Reachability::Status;
    struct Case {
        Fault fault;
        Status network;
        QString msg;
    };
    // HTTP errors and non-object bodies get the fault message with the status in brackets; with no
    // network, the other message replaces it whatever the fault.
    const Case cases[] = {
        {Fault::Http404, Status::ReachableViaWiFi, "(>_<)网络君不给力，请稍后再试 [404]"},
        {Fault::Http500, Status::ReachableViaWWAN, "(>_<)网络君不给力，请稍后再试 [500]"},
        {Fault::NotJson, Status::ReachableViaWiFi, "(>_<)网络君不给力，请稍后再试 [200]"},
        {Fault::JsonArray, Status::ReachableViaWiFi, "(>_<)网络君不给力，请稍后再试 [200]"},
        {Fault::Http500, Status::NotReachable, "网络连接异常，请检查您的网络设置"},
        {Fault::Http500, Status::Unknown, "网络连接异常，请检查您的网络设置"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg.toStdString());
        Reachability::shared().setStatusForTesting(c.network);
        service.setFault(c.fault);
        events.clear();
        broadcasts.clear();
        result.reset();
        task = client().get(url("/api/echo"), Json(), onSuccess(), onFailure());
        waitForResult();
        EXPECT_EQ(events, (std::vector<QString>{"broadcast", "failure"}));
        ASSERT_EQ(broadcasts.size(), 1u);
        // The broadcast code is the string "-1", and the error's code and domain match the error
        // passed to the failure block.
        EXPECT_EQ(broadcasts[0]["code"], Json("-1"));
        EXPECT_EQ(broadcasts[0]["msg"], Json(c.msg));
        EXPECT_EQ(broadcasts[0]["error"]["code"], Json(result->error->code));
        EXPECT_EQ(broadcasts[0]["error"]["domain"], Json(result->error->domain));
    }
}

TEST_F(KYHttpClientTest, AnAnswerOverTheBoundIsABroadcastTransportFailure) {
    using platform::net::HttpClient;
    // 2000 strings of 100 characters make an answer above 200,000 bytes: over the 64 KiB bound set
    // below, far under the default 16 MiB.
    Json items = Json::array();
    for (int i = 0; i < 2000; ++i) {
        items.append(QString(100, 'x'));
    }
    service.route("/api/big", [items](const LocalService::Request&) {
        return LocalService::envelope(0, "ok", Json::object({{"items", items}}));
    });
    const qint64 bound = client().maxAnswerBytes();
    EXPECT_EQ(bound, 16 * 1024 * 1024);
    client().setMaxAnswerBytes(64 * 1024);
    task = client().get(url("/api/big"), Json(), onSuccess(), onFailure());
    waitForResult();
    // The client is shared, so the default bound comes back before the second request.
    client().setMaxAnswerBytes(bound);
    EXPECT_EQ(events, (std::vector<QString>{"broadcast", "failure"}));
    EXPECT_EQ(result->error->domain, HttpClient::kErrorDomain);
    // Going over the bound is reported in HttpClient's domain as kTooLarge and broadcast like
    // other transport failures.
    EXPECT_EQ(result->error->code, HttpClient::kTooLarge);

    // Within the bound, the same answer is read whole.
    events.clear();
    result.reset();
    task = client().get(url("/api/big"), Json(), onSuccess(), onFailure());
    waitForResult();
    EXPECT_EQ(events, (std::vector<QString>{"success"}));
    EXPECT_EQ(result->data["items"], items);
}

TEST_F(KYHttpClientTest, TimeOutEndsInTheEmptyTag) {
    service.setFault(Fault::Timeout);
    task = client().get(url("/api/echo"), Json(), onSuccess(), onFailure());
    // The request must be held before the clock moves, or the advance would happen before it is in
    // flight.
    ASSERT_TRUE(testing_support::waitUntil([this] { return service.heldRequestCount() == 1; }));
    EXPECT_FALSE(result);
    // The time-out runs on the main scheduler's clock, so advancing by timeoutSeconds fires it
    // with no real wait.
    platform::Scheduler::main().advance(client().timeoutSeconds());
    waitForResult();
    EXPECT_EQ(events, (std::vector<QString>{"broadcast", "failure"}));
    ASSERT_EQ(broadcasts.size(), 1u);
    // A time-out has no status, so the message ends in an empty tag after its trailing space.
    EXPECT_EQ(broadcasts[0]["msg"], Json("(>_<)网络君不给力，请稍后再试 "));
}

// A quiet call fails with no broadcast; requestWithJSON takes no quiet flag and broadcasts.
TEST_F(KYHttpClientTest, QuietCallsDoNotBroadcastButTheJsonPostAlwaysDoes) {
    service.setFault(Fault::Http500);
    task = client().requestWithMethod("POST", url("/api/echo"), true, Json(), onSuccess(), onFailure());
    waitForResult();
    EXPECT_EQ(events, (std::vector<QString>{"failure"}));

    events.clear();
    result.reset();
    task =
        client().requestWithJSON(Json::object({{"tasks", Json::array()}}), url("/api/echo"), onSuccess(), onFailure());
    waitForResult();
    EXPECT_EQ(events, (std::vector<QString>{"broadcast", "failure"}));
}

} // namespace

namespace {

TEST_F(KYHttpClientTest, ARequestEndedBeforeItsAnswerNeverCallsBack) {
    // The service holds these; left alone, each would end in a time-out,
    // broadcast and all.
    service.setFault(Fault::Timeout, "/api/slow");
    using Send = std::function<KYHttpClient::DataTask()>;
    // Each kind goes through all six endings below.
    const std::pair<const char*, Send> kinds[] = {
        {"GET", [&] { return client().get(url("/api/slow"), Json(), onSuccess(), onFailure()); }},
        {"form POST", [&] { return client().post(url("/api/slow"), Json(), onSuccess(), onFailure()); }},
        {"quiet",
         [&] { return client().requestWithMethod("GET", url("/api/slow"), true, Json(), onSuccess(), onFailure()); }},
        {"JSON POST",
         [&] { return client().requestWithJSON(Json::object(), url("/api/slow"), onSuccess(), onFailure()); }},
    };
    // Ways a task ends: destroying it, cancel(), assigning an empty task over it, or destroying a
    // Lifetime it was moved into.
    enum class By { Dropping, Cancelling, Replacing, EndingTheLifetimeItIsIn };
    struct Ending {
        const char* name;
        bool afterTheServiceHasIt;
        By by;
    };
    const Ending endings[] = {
        {"dropped at once", false, By::Dropping},
        {"cancelled at once", false, By::Cancelling},
        {"dropped while held", true, By::Dropping},
        {"cancelled while held", true, By::Cancelling},
        {"replaced while held", true, By::Replacing},
        {"its lifetime ended while held", true, By::EndingTheLifetimeItIsIn},
    };
    for (const auto& [kind, send] : kinds) {
        for (const Ending& ending : endings) {
            SCOPED_TRACE(testing::Message() << kind << ", " << ending.name);
            // The previous round's held request must be gone, so a count of one below means this
            // round's request.
            ASSERT_TRUE(testing_support::waitUntil([this] { return service.heldRequestCount() == 0; }));
            events.clear();
            broadcasts.clear();
            result.reset();
            // Held on the heap so Dropping can destroy the task itself.
            auto held = std::make_unique<KYHttpClient::DataTask>(send());
            EXPECT_TRUE(held->isRunning());
            if (ending.afterTheServiceHasIt) {
                ASSERT_TRUE(testing_support::waitUntil([this] { return service.heldRequestCount() == 1; }));
            }
            switch (ending.by) {
            case By::Dropping:
                held.reset();
                break;
            case By::Cancelling:
                held->cancel();
                EXPECT_FALSE(held->isRunning());
                break;
            // Assigning an empty task over a running one ends the running one.
            case By::Replacing:
                *held = KYHttpClient::DataTask();
                EXPECT_FALSE(held->isRunning());
                break;
            case By::EndingTheLifetimeItIsIn: {
                auto screen = std::make_unique<platform::Lifetime>();
                // Once moved in, the Lifetime owns the task, and destroying the Lifetime ends it.
                screen->add(std::move(*held));
                screen.reset();
                break;
            }
            }
            // The request itself ends, not only its blocks: the service
            // sees its connection go.
            if (ending.afterTheServiceHasIt) {
                EXPECT_TRUE(testing_support::waitUntil([this] { return service.heldRequestCount() == 0; }));
            }
            // Past its time-out, and a later request has come and gone:
            // anything the ended one had left would have run by now.
            platform::Scheduler::main().advance(client().timeoutSeconds() + 1);
            task = client().get(url("/api/echo"), Json(), onSuccess(), onFailure());
            waitForResult();
            // Only the new request's success: the ended one neither called back nor broadcast.
            EXPECT_EQ(events, (std::vector<QString>{"success"}));
            EXPECT_TRUE(broadcasts.empty());
        }
    }
}

TEST_F(KYHttpClientTest, AKeptRequestEndsOnceItCalledBackAndADetachedOneCallsBackOnlyWhileItsOwnerLives) {
    // A kept task runs until its block has been called, then reports not running.
    const KYHttpClient::DataTask kept = client().post(url("/api/echo"), Json(), onSuccess(), onFailure());
    EXPECT_TRUE(kept.isRunning());
    waitForResult();
    EXPECT_FALSE(kept.isRunning());
    EXPECT_EQ(events, (std::vector<QString>{"success"}));
    // An empty task never runs.
    EXPECT_FALSE(KYHttpClient::DataTask().isRunning());

    struct Case {
        const char* name;
        bool nobodys;
        bool ownerGoesFirst;
        std::vector<QString> events;
    };
    const Case cases[] = {
        {"nobody's", true, false, {"success"}},
        {"its owner alive", false, false, {"success"}},
        {"its owner gone", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        service.clearRequests();
        // The owner a detached request may hang on; resetting it before the answer drops the
        // blocks.
        auto owner = std::make_shared<int>(0);
        // Held by the request's block: it goes once the request has ended
        // and let its blocks go, whether they ran or not.
        auto held = std::make_shared<int>(0);
        // Watches the captured pointer, which expires only once the request has released its
        // blocks.
        const std::weak_ptr<int> blocks = held;
        client()
            .get(
                url("/api/echo"), Json(),
                [held = std::move(held), success = onSuccess()](int code, const QString& msg, const Json& data) {
                    success(code, msg, data);
                },
                onFailure())
            .detach(c.nobodys ? platform::Owner(platform::noOwner) : platform::Owner(owner));
        if (c.ownerGoesFirst) {
            owner.reset();
        }
        // The request goes out whatever became of its owner, and ends.
        ASSERT_TRUE(testing_support::waitUntil([this] { return service.requests().size() == 1; }));
        // Waiting for the blocks to go makes events final before they are compared.
        ASSERT_TRUE(testing_support::waitUntil([&] { return blocks.expired(); }));
        EXPECT_EQ(events, c.events);
    }
}

TEST_F(KYHttpClientTest, ASequenceIsOneTaskOverItsStepsAndEndingItEndsTheStepUnderWay) {
    service.setFault(Fault::Timeout, "/api/slow");
    const auto start = [this](bool thenHeld) {
        // The function gets Next and returns the first step's task; next() hands over the
        // following step, so cancelling the sequence reaches whichever step is running.
        return KYHttpClient::DataTask::sequence([&, thenHeld](const KYHttpClient::DataTask::Next& next) {
            return client().get(
                url("/api/echo"), Json(),
                [this, next, thenHeld](int, const QString&, const Json&) {
                    events.push_back("first");
                    // With thenHeld the second step goes to the held route, so the sequence is
                    // still under way when it is cancelled.
                    next(client().get(url(thenHeld ? "/api/slow" : "/api/echo"), Json(), onSuccess(), onFailure()));
                },
                onFailure());
        });
    };

    // Ended while its second step is held: the service sees that step's
    // connection go, and nothing of the step runs.
    KYHttpClient::DataTask sequence = start(true);
    ASSERT_TRUE(testing_support::waitUntil([this] { return service.heldRequestCount() == 1; }));
    EXPECT_TRUE(sequence.isRunning());
    EXPECT_EQ(events, (std::vector<QString>{"first"}));
    sequence.cancel();
    EXPECT_FALSE(sequence.isRunning());
    EXPECT_TRUE(testing_support::waitUntil([this] { return service.heldRequestCount() == 0; }));
    platform::Scheduler::main().advance(client().timeoutSeconds() + 1);
    // Blocks may be null; the test then waits for the task to end instead of for a result.
    task = client().get(url("/api/echo"), Json(), nullptr, nullptr);
    ASSERT_TRUE(testing_support::waitUntil([this] { return !task.isRunning(); }));
    // The cancelled second step added nothing, not even after its time-out had passed.
    EXPECT_EQ(events, (std::vector<QString>{"first"}));
    EXPECT_TRUE(broadcasts.empty());

    // Kept, it runs until its last step has called back.
    events.clear();
    sequence = start(false);
    waitForResult();
    EXPECT_FALSE(sequence.isRunning());
    EXPECT_EQ(events, (std::vector<QString>{"first", "success"}));

    // Detached, every step still runs.
    events.clear();
    result.reset();
    // A detached sequence with no owner still runs both steps.
    start(false).detach(platform::noOwner);
    waitForResult();
    EXPECT_EQ(events, (std::vector<QString>{"first", "success"}));
}

TEST_F(KYHttpClientTest, ARequestEndedByWhoeverHearsItsAnswerSkipsOnlyTheCallersBlock) {
    // The screen that made the request goes with the signed-in user, or
    // when the failure is shown: its block must not run on a dead screen,
    // but the app-wide steps of the answer still happen.
    KYHttpClient::DataTask screenRequest;
    // Replaces the fixture's handler: it cancels the screen's request during answer handling and
    // leaves the token as it is.
    client().setInvalidTokenHandler([&] {
        events.push_back("sign-out");
        screenRequest.cancel();
    });
    bool endOnBroadcast = false;
    // Registered after the fixture's observer, which still records each broadcast before this one
    // cancels.
    const platform::Subscription endingObserver = platform::NotificationCenter::defaultCenter().addObserver(
        KYHttpClient::kAPIErrorNotification, [&](const platform::Notification&) {
            if (endOnBroadcast) {
                screenRequest.cancel();
            }
        });
    struct Case {
        const char* name;
        Fault fault;
        bool ignoreError;
        bool endOnBroadcast;
        std::vector<QString> events;
    };
    // Each case's callback never runs and result stays empty, yet sign-out and any broadcast still
    // happen; the quiet case has no broadcast.
    const Case cases[] = {
        {"invalid token, ended by the sign-out", Fault::InvalidToken, false, false, {"sign-out", "broadcast"}},
        {"quiet invalid token, ended by the sign-out", Fault::InvalidToken, true, false, {"sign-out"}},
        {"invalid token, ended by the broadcast", Fault::InvalidToken, false, true, {"sign-out", "broadcast"}},
        {"transport failure, ended by the broadcast", Fault::Http500, false, true, {"broadcast"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.setFault(c.fault, "/api/echo");
        endOnBroadcast = c.endOnBroadcast;
        events.clear();
        result.reset();
        screenRequest =
            client().requestWithMethod("GET", url("/api/echo"), c.ignoreError, Json(), onSuccess(), onFailure());
        // Waits for the task to end, since no callback will fill result.
        ASSERT_TRUE(testing_support::waitUntil([&] { return !screenRequest.isRunning(); }));
        EXPECT_EQ(events, c.events);
        EXPECT_FALSE(result);
    }

    // Nothing ends it: the block runs last, as ever.
    service.setFault(Fault::InvalidToken, "/api/echo");
    endOnBroadcast = false;
    events.clear();
    task = client().requestWithMethod("GET", url("/api/echo"), false, Json(), onSuccess(), onFailure());
    waitForResult();
    // Sign-out, then broadcast, then the block.
    EXPECT_EQ(events, (std::vector<QString>{"sign-out", "broadcast", "success"}));
}

} // namespace

} // namespace ky_http_client_test
