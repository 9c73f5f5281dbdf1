/*
 * Runs a real primary SingleInstance in a private socket folder and drives it from later starts
 * and from raw local sockets that write frames by hand. A frame is a four-byte big-endian length
 * and then a JSON body, and each frame gets a JSON answer. The fixture records every message the
 * primary reports. Later starts hand over from another thread, so this thread keeps serving the
 * primary. The tests cover handing over links and push files, replacing a stale socket, refusing
 * bad or oversized frames while the connection stays open, and the connection limit, deadline and
 * activations.
 */
#include "platform/services/SingleInstance.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/Scheduler.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace single_instance_test {

using namespace platform;
using testing_support::onAnotherThread;
using testing_support::waitUntil;
using Message = SingleInstance::Message;
using Role = SingleInstance::Role;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    // Each test gets a fresh socket folder; the primary is built here but starts only in listen(),
    // so a test can prepare the folder first.
    SingleInstanceTest() : folder(testing_support::makeSocketFolder("instance") + "/run"), primary(folder) {}

    void listen() {
        // The test fails unless this is the first start in the folder.
        auto role = primary.start();
        ASSERT_TRUE(role.ok()) << role.error().message.toStdString();
        ASSERT_EQ(role.value(), Role::Primary);
        // The subscription is kept in the fixture, so messages are recorded for the rest of the
        // test.
        subscription = primary.observeMessages([this](const Message& message) { received.push_back(message); });
    }

    // A client that says whatever a test wants, as a hostile one might.
    void connectRaw(QLocalSocket& socket) {
        socket.connectToServer(primary.socketPath());
        ASSERT_TRUE(socket.waitForConnected(testing_support::scaledMilliseconds(1000)));
    }

    // The stated length may differ from the body's real size, so tests can send frames whose
    // header disagrees with what follows.
    static QByteArray rawFrame(const QByteArray& body, quint32 length) {
        QByteArray bytes(4, '\0');
        qToBigEndian<quint32>(length, bytes.data());
        return bytes + body;
    }
    static QByteArray rawFrame(const QByteArray& body) { return rawFrame(body, body.size()); }

    // The running instance's answers to the first `count` messages of a raw
    // client, in order; fewer when they do not come.
    static std::vector<Json> answers(QLocalSocket& client, size_t count) {
        std::vector<Json> read;
        QByteArray bytes;
        waitUntil([&] {
            bytes += client.readAll();
            // Whole frames are taken off the front of the buffer; a partial one stays buffered
            // until the next poll brings the rest.
            while (read.size() < count && bytes.size() >= 4) {
                const quint32 length = qFromBigEndian<quint32>(bytes.constData());
                if (bytes.size() < 4 + qsizetype(length)) {
                    break;
                }
                // A body that is not JSON becomes a null Json, so it still counts as one answer.
                read.push_back(Json::parse(bytes.mid(4, length)).valueOr(Json()));
                bytes.remove(0, 4 + length);
            }
            // Polling stops once count answers are read; if they never come, waitUntil gives up
            // and the shorter list is returned.
            return read.size() == count;
        });
        return read;
    }

    // A later start, handing over from a thread of its own while this one
    // serves the running instance.
    SingleInstance::HandOver startAgain(const QStringList& arguments) {
        // later lives on this stack frame and the lambda captures it by reference, so the
        // hand-over has finished by the time this returns.
        SingleInstance later(folder);
        auto role = later.start();
        // EXPECT rather than ASSERT, since this function returns a value; the hand-over is still
        // tried after a wrong role.
        EXPECT_TRUE(role.ok() && role.value() == Role::Secondary);
        return onAnotherThread([&] { return later.handOver(arguments); });
    }

    static Message link(const QString& url) { return Message{Message::Kind::Url, url, Json()}; }

    // Connections that open and say nothing, the running instance taking
    // them as they come.
    std::vector<std::unique_ptr<QLocalSocket>> openSilently(int count) {
        std::vector<std::unique_ptr<QLocalSocket>> silent;
        for (int i = 0; i < count; ++i) {
            silent.push_back(std::make_unique<QLocalSocket>());
            connectRaw(*silent.back());
            // Processing events after each connect lets the primary take each connection before
            // the next, so the first opened is the oldest it holds.
            QCoreApplication::processEvents();
        }
        return silent;
    }

    QString folder;
    SingleInstance primary;
    std::vector<Message> received;
    Subscription subscription;
};

} // namespace

TEST_F(SingleInstanceTest, ASecondStartHandsOverItsArgumentsToTheFirst) {
    listen();
    struct stat info {};
    // The socket file must really be a socket, and its mode must grant nothing to group or others.
    ASSERT_EQ(::stat(primary.socketPath().toLocal8Bit().constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0077, 0u) << "only this user may connect";

    const QString payloadPath = folder + "/push.json";
    ASSERT_TRUE(files::writeAtomically(payloadPath, R"({"aps": {"alert": {"body": "新消息"}}, "vp": "home"})").ok());

    // A second instance in the same folder finds the primary, so it neither listens nor becomes
    // primary.
    SingleInstance second(folder);
    auto role = second.start();
    ASSERT_TRUE(role.ok());
    EXPECT_EQ(role.value(), Role::Secondary);
    EXPECT_FALSE(second.isListening());
    // The third argument is neither a link nor an existing file, so it is refused before sending,
    // while the other two are delivered in order.
    const auto handed = onAnotherThread([&] {
        return second.handOver({"kylum://course?id=3", payloadPath, "neither-link-nor-file"});
    });
    EXPECT_FALSE(handed.failure.has_value());
    EXPECT_EQ(handed.delivered, QStringList({"kylum://course?id=3", payloadPath}));
    ASSERT_EQ(handed.refused.size(), 1);
    EXPECT_TRUE(handed.refused.front().contains("neither-link-nor-file"));
    EXPECT_FALSE(handed.ok()) << "not everything arrived";

    // The payload file's JSON arrives as a push message, with its non-ASCII text intact.
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0].kind, Message::Kind::Url);
    EXPECT_EQ(received[0].url, "kylum://course?id=3");
    EXPECT_EQ(received[1].kind, Message::Kind::Push);
    EXPECT_EQ(received[1].payload["aps"]["alert"]["body"].stringValue(), "新消息");
    EXPECT_EQ(received[1].payload["vp"].stringValue(), "home");
}

TEST_F(SingleInstanceTest, MoreArgumentsThanOneConnectionCarriesAreAllHandedOver) {
    listen();
    QStringList links;
    // Twice the per-connection limit plus three needs at least three connections, and every link
    // must still arrive in order.
    for (int i = 0; i < 2 * SingleInstance::kMaxMessagesPerConnection + 3; ++i) {
        links << QStringLiteral("kylum://course?id=%1").arg(i);
    }
    const auto handed = startAgain(links);
    EXPECT_TRUE(handed.ok()) << handed.refused.join('\n').toStdString()
                             << (handed.failure ? handed.failure->message.toStdString() : "");
    EXPECT_EQ(handed.delivered, links);
    ASSERT_TRUE(waitUntil([&] { return received.size() == size_t(links.size()); }));
    EXPECT_EQ(received.back().url, links.back());
}

TEST_F(SingleInstanceTest, ArgumentsThatAreNeitherLinksNorPayloadFilesAreLeftOut) {
    // Both files sit beside the folder: one holds a JSON array rather than an object, the other an
    // object whose size passes kMaxMessageBytes by its JSON wrapping.
    const QString notObject = folder + "-array.json";
    const QString tooBig = folder + "-big.json";
    ASSERT_TRUE(files::writeAtomically(notObject, "[1, 2]").ok());
    ASSERT_TRUE(
        files::writeAtomically(tooBig, "{\"x\": \"" + QByteArray(SingleInstance::kMaxMessageBytes, 'x') + "\"}").ok());
    const QString longLink = "kylum://course?q=" + QString(SingleInstance::kMaxMessageBytes, 'q');
    QStringList problems;
    // Only the https link survives; the other four each leave one problem, in argument order, so
    // problems[3] is the long link's.
    auto messages = SingleInstance::messagesFromArguments(
        {"https://example.test/a", "relative/missing.json", notObject, tooBig, longLink}, &problems);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front().url, "https://example.test/a");
    ASSERT_EQ(problems.size(), 4);
    // The link is longer than kMaxMessageBytes, so its problem must name it without quoting it
    // whole.
    EXPECT_TRUE(problems[3].contains("too long")) << problems[3].toStdString();
    EXPECT_LT(problems[3].size(), 200) << "a person reads it";
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedRunIsReplaced) {
    ASSERT_TRUE(files::ensurePrivateFolder(folder).ok());
    // Bound but never listened on, then abandoned: what a crash leaves.
    const QByteArray path = (folder + "/" + SingleInstance::kSocketName).toLocal8Bit();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed, so copying at most one byte less than sun_path leaves the path
    // terminated.
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(primary.socketPath()));

    // Starting must notice that nobody answers, take the path and listen, and then a later start
    // must reach it.
    listen();
    EXPECT_TRUE(primary.isListening());
    ASSERT_TRUE(startAgain({"kylum://home"}).ok());
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
}

TEST_F(SingleInstanceTest, MalformedMessagesAreRefusedAndTheNextOneIsHeard) {
    listen();
    QLocalSocket client;
    connectRaw(client);
    // There are seven bodies, each wrong in its own way: not JSON, an unknown kind, a URL without
    // a scheme, a URL that is not a string, a push whose payload is not an object, an array, and
    // an empty body.
    const QByteArray malformed[] = {QByteArray("{not json"),
                                    QByteArray(R"({"kind": "shell", "command": "rm"})"),
                                    QByteArray(R"({"kind": "url", "url": "no scheme"})"),
                                    QByteArray(R"({"kind": "url", "url": 42})"),
                                    QByteArray(R"({"kind": "push", "payload": "text"})"),
                                    QByteArray("[]"),
                                    QByteArray()};
    for (const QByteArray& body : malformed) {
        client.write(rawFrame(body));
    }
    // A valid frame after them shows that the connection outlives every refusal.
    client.write(SingleInstance::frame(link("kylum://home")));
    client.flush();

    const std::vector<Json> said = answers(client, std::size(malformed) + 1);
    ASSERT_EQ(said.size(), std::size(malformed) + 1);
    for (size_t i = 0; i < std::size(malformed); ++i) {
        // Each refusal says accepted false and gives some reason, in the order the frames were
        // sent.
        EXPECT_EQ(said[i]["accepted"], Json(false)) << malformed[i].toStdString();
        EXPECT_FALSE(said[i]["reason"].stringValue().isEmpty());
    }
    EXPECT_EQ(said.back(), Json::object({{"accepted", true}}));
    ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
    // Only the valid link reaches the observers.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front().url, "kylum://home");
}

TEST_F(SingleInstanceTest, AnOversizedMessageIsRefusedAndTheValidOneAfterItArrives) {
    listen();
    // On the wire, from a client that does not check sizes itself.
    QLocalSocket client;
    connectRaw(client);
    // The header states one byte more than allowed, and the body really is that long, so the next
    // frame is heard only if the primary steps over the whole body.
    client.write(rawFrame(QByteArray(SingleInstance::kMaxMessageBytes + 1, 'x')));
    client.write(SingleInstance::frame(link("kylum://heard")));
    const std::vector<Json> said = answers(client, 2);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0]["accepted"], Json(false));
    EXPECT_TRUE(said[0]["reason"].stringValue().contains("too big"));
    EXPECT_EQ(said[1]["accepted"], Json(true));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received.front().url, "kylum://heard");

    // From a later start: the link too long to send is named, the push
    // after it still arrives.
    const QString payloadPath = folder + "/push.json";
    ASSERT_TRUE(files::writeAtomically(payloadPath, R"({"aps": {"alert": "hi"}})").ok());
    const QString longLink = "kylum://course?q=" + QString(SingleInstance::kMaxMessageBytes, 'q');
    // The long link is refused on the sending side, so no failure is reported, and the push file
    // after it is still delivered.
    const auto handed = startAgain({longLink, payloadPath});
    EXPECT_FALSE(handed.ok());
    EXPECT_FALSE(handed.failure.has_value());
    EXPECT_EQ(handed.delivered, QStringList{payloadPath});
    ASSERT_EQ(handed.refused.size(), 1);
    // The refusal begins with the link's own text.
    EXPECT_TRUE(handed.refused.front().startsWith("kylum://course?q=qqq")) << handed.refused.front().toStdString();
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[1].kind, Message::Kind::Push);
}

TEST_F(SingleInstanceTest, ClientsHoldingEverySlotAreCutAtTheirDeadlineWhateverTheySay) {
    listen();
    // Each has begun a message (the first byte of every frame is a zero),
    // so none is idle: one then drips its message a byte at a time, one
    // sends whole messages, slowly, and the others say nothing more.
    std::vector<std::unique_ptr<QLocalSocket>> hostile;
    // Any frame shorter than 16 MiB has a zero as the top byte of its length, so each socket is
    // left partway through a header.
    for (int i = 0; i < SingleInstance::kMaxConnections; ++i) {
        hostile.push_back(std::make_unique<QLocalSocket>());
        connectRaw(*hostile.back());
        hostile.back()->write(QByteArray(1, '\0'));
        hostile.back()->flush();
        QCoreApplication::processEvents();
    }
    QLocalSocket& dripping = *hostile[0];
    QLocalSocket& chatty = *hostile[1];
    // This is a 68-byte frame whose first byte is already sent; the loop below sends it on one
    // byte per second.
    const QByteArray dripped = rawFrame(QByteArray(64, ' '));
    const auto chat = [](int n) { return SingleInstance::frame(link(QStringLiteral("kylum://chat?n=%1").arg(n))); };

    // While they hold the slots a later start is turned away, and says so.
    const auto turnedAway = startAgain({"kylum://turned-away"});
    ASSERT_TRUE(turnedAway.failure.has_value());
    // The one argument is counted as undelivered, as 1 of 1.
    EXPECT_TRUE(turnedAway.failure->message.contains("1 of 1")) << turnedAway.failure->message.toStdString();
    EXPECT_TRUE(turnedAway.delivered.isEmpty());

    const int seconds = int(SingleInstance::kConnectionSeconds);
    // The clock moves one second at a time up to the deadline: chatty completes a message each
    // second and dripping adds a byte, and both stay connected until the deadline passes.
    for (int second = 0; second < seconds; ++second) {
        dripping.write(dripped.mid(second + 1, 1));
        // chat(0) is sent without its first byte, the zero already written; later messages go as
        // whole frames.
        chatty.write(second == 0 ? chat(0).mid(1) : chat(second));
        // The whole message is there once the byte sent with it is.
        ASSERT_TRUE(waitUntil([&] { return received.size() == size_t(second + 1); }));
        EXPECT_TRUE(std::all_of(hostile.begin(), hostile.end(),
                                [](const auto& socket) { return socket->state() == QLocalSocket::ConnectedState; }));
        // The deadline is measured on the main scheduler, which the test moves on by one second
        // here.
        Scheduler::main().advance(1);
    }
    // Once the deadline has passed, every connection is cut, however much it has sent.
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(hostile.begin(), hostile.end(),
                           [](const auto& socket) { return socket->state() == QLocalSocket::UnconnectedState; });
    }));

    received.clear();
    // With the slots freed, a later start is served again.
    const auto handed = startAgain({"kylum://heard"});
    EXPECT_TRUE(handed.ok()) << (handed.failure ? handed.failure->message.toStdString() : "");
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received.front().url, "kylum://heard");
}

TEST_F(SingleInstanceTest, ALaterStartHandsOverWhileIdleConnectionsHoldManySlots) {
    listen();
    // Thirty-two idle connections must not keep a later start from handing over.
    const auto silent = openSilently(32);
    const auto handed = startAgain({"kylum://heard"});
    EXPECT_TRUE(handed.ok()) << (handed.failure ? handed.failure->message.toStdString() : "");
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received.front().url, "kylum://heard");
}

TEST_F(SingleInstanceTest, WhenEverySlotIsTakenTheOldestIdleConnectionMakesRoom) {
    listen();
    // With every slot filled by idle connections, the later start still gets in because the
    // primary closes the first-opened connection and no other.
    const auto silent = openSilently(SingleInstance::kMaxConnections);
    const auto handed = startAgain({"kylum://heard"});
    EXPECT_TRUE(handed.ok()) << (handed.failure ? handed.failure->message.toStdString() : "");
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return silent.front()->state() == QLocalSocket::UnconnectedState; }));
    EXPECT_TRUE(std::all_of(silent.begin() + 1, silent.end(),
                            [](const auto& socket) { return socket->state() == QLocalSocket::ConnectedState; }));
}

TEST_F(SingleInstanceTest, ALaterStartThatCannotHandOverSaysSo) {
    ASSERT_TRUE(files::ensurePrivateFolder(folder).ok());
    // Something that answers on the socket but hangs up at once.
    QLocalServer hangingUp;
    // The server takes the primary's socket path, so the later start finds something that accepts
    // but never answers.
    ASSERT_TRUE(hangingUp.listen(primary.socketPath()));
    QObject::connect(&hangingUp, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* socket = hangingUp.nextPendingConnection()) {
            socket->abort();
            socket->deleteLater();
        }
    });
    const auto hungUp = startAgain({"kylum://a", "kylum://b"});
    ASSERT_TRUE(hungUp.failure.has_value());
    // Neither argument got through, which the failure reports as 2 of 2.
    EXPECT_TRUE(hungUp.failure->message.contains("2 of 2")) << hungUp.failure->message.toStdString();
    EXPECT_TRUE(hungUp.delivered.isEmpty());
    EXPECT_FALSE(hungUp.ok());
    hangingUp.close();

    // Nobody there any more.
    SingleInstance later(folder);
    const auto unanswered = later.handOver({"kylum://a"});
    ASSERT_TRUE(unanswered.failure.has_value());
    EXPECT_TRUE(unanswered.failure->message.contains("does not answer")) << unanswered.failure->message.toStdString();
}

TEST_F(SingleInstanceTest, EveryLaterStartAsksTheRunningOneToComeToTheFrontBeforeItsArguments) {
    listen();
    std::vector<QString> heard;
    // Both observers append to one list, so the order of activations and messages is kept.
    auto activations = primary.observeActivations([&] { heard.push_back("front"); });
    auto links = primary.observeMessages([&](const Message& message) { heard.push_back(message.url); });

    // A start with no arguments delivers nothing, yet it still brings the primary to the front.
    const auto bare = startAgain({});
    EXPECT_TRUE(bare.ok()) << (bare.failure ? bare.failure->message.toStdString() : std::string());
    EXPECT_TRUE(bare.delivered.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 1; }));
    EXPECT_EQ(heard, std::vector<QString>{"front"});

    const auto withLink = startAgain({"kylum://course?id=3"});
    EXPECT_TRUE(withLink.ok());
    EXPECT_EQ(withLink.delivered, QStringList{"kylum://course?id=3"});
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 3; }));
    // The second start again activates first and then delivers its link.
    EXPECT_EQ(heard, (std::vector<QString>{"front", "front", "kylum://course?id=3"}));
    // Only links and pushes are messages.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front().kind, Message::Kind::Url);

    // With nobody running, a bare later start says it reached nobody.
    SingleInstance nobody(testing_support::makeSocketFolder("nobody") + "/run");
    const auto unanswered = nobody.handOver({});
    ASSERT_TRUE(unanswered.failure.has_value());
    EXPECT_TRUE(unanswered.failure->message.contains("could not be reached"))
        << unanswered.failure->message.toStdString();
}

} // namespace single_instance_test
