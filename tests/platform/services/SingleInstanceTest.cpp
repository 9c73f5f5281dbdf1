#include "platform/services/SingleInstance.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/Scheduler.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLocalSocket>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

using namespace platform;
using testing_support::waitUntil;
using Message = SingleInstance::Message;
using Role = SingleInstance::Role;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest() : folder(testing_support::makeSocketFolder("instance") + "/run"), primary(folder) {}

    void listen() {
        auto role = primary.start();
        ASSERT_TRUE(role.ok()) << role.error().message.toStdString();
        ASSERT_EQ(role.value(), Role::Primary);
        subscription = primary.observeMessages([this](const Message& message) { received.push_back(message); });
    }

    // A client that says whatever a test wants, as a hostile one might.
    void connectRaw(QLocalSocket& socket) {
        socket.connectToServer(primary.socketPath());
        ASSERT_TRUE(socket.waitForConnected(1000));
    }

    static QByteArray rawFrame(const QByteArray& body, quint32 length) {
        QByteArray bytes(4, '\0');
        qToBigEndian<quint32>(length, bytes.data());
        return bytes + body;
    }
    static QByteArray rawFrame(const QByteArray& body) { return rawFrame(body, body.size()); }

    QString folder;
    SingleInstance primary;
    std::vector<Message> received;
    Subscription subscription;
};

} // namespace

TEST_F(SingleInstanceTest, ASecondStartHandsOverItsArgumentsToTheFirst) {
    listen();
    struct stat info {};
    ASSERT_EQ(::stat(primary.socketPath().toLocal8Bit().constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0077, 0u) << "only this user may connect";

    const QString payloadPath = folder + "/push.json";
    ASSERT_TRUE(files::writeAtomically(payloadPath, R"({"aps": {"alert": {"body": "新消息"}}, "vp": "home"})").ok());

    SingleInstance second(folder);
    auto role = second.start();
    ASSERT_TRUE(role.ok());
    EXPECT_EQ(role.value(), Role::Secondary);
    EXPECT_FALSE(second.isListening());
    ASSERT_TRUE(second.handOver({"kylum://course?id=3", payloadPath, "neither-link-nor-file"}).ok());

    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0].kind, Message::Kind::Url);
    EXPECT_EQ(received[0].url, "kylum://course?id=3");
    EXPECT_EQ(received[1].kind, Message::Kind::Push);
    EXPECT_EQ(received[1].payload["aps"]["alert"]["body"].stringValue(), "新消息");
    EXPECT_EQ(received[1].payload["vp"].stringValue(), "home");
}

TEST_F(SingleInstanceTest, ArgumentsThatAreNeitherLinksNorPayloadFilesAreLeftOut) {
    const QString notObject = folder + "-array.json";
    const QString tooBig = folder + "-big.json";
    ASSERT_TRUE(files::writeAtomically(notObject, "[1, 2]").ok());
    ASSERT_TRUE(files::writeAtomically(tooBig, "{\"x\": \"" + QByteArray(SingleInstance::kMaxMessageBytes, 'x') + "\"}").ok());
    QStringList problems;
    auto messages = SingleInstance::messagesFromArguments(
        {"https://example.test/a", "relative/missing.json", notObject, tooBig}, &problems);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front().url, "https://example.test/a");
    EXPECT_EQ(problems.size(), 3);
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedRunIsReplaced) {
    ASSERT_TRUE(files::ensurePrivateFolder(folder).ok());
    // Bound but never listened on, then abandoned: what a crash leaves.
    const QByteArray path = (folder + "/" + SingleInstance::kSocketName).toLocal8Bit();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(primary.socketPath()));

    listen();
    EXPECT_TRUE(primary.isListening());
    SingleInstance second(folder);
    EXPECT_EQ(second.start().value(), Role::Secondary);
    ASSERT_TRUE(second.handOver({"kylum://home"}).ok());
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
}

TEST_F(SingleInstanceTest, MalformedMessagesAreSkipped) {
    listen();
    QLocalSocket client;
    connectRaw(client);
    for (const QByteArray& body : {QByteArray("{not json"), QByteArray(R"({"kind": "shell", "command": "rm"})"),
                                   QByteArray(R"({"kind": "url", "url": "no scheme"})"),
                                   QByteArray(R"({"kind": "url", "url": 42})"),
                                   QByteArray(R"({"kind": "push", "payload": "text"})"), QByteArray("[]"),
                                   QByteArray()}) {
        client.write(rawFrame(body));
    }
    client.write(SingleInstance::frame(Message{Message::Kind::Url, "kylum://home", Json()}));
    client.flush();
    // Messages on one connection are handled in order, so once the last
    // one has arrived every earlier one has been judged.
    ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front().url, "kylum://home");
}

TEST_F(SingleInstanceTest, AnOversizedMessageCutsTheConnectionAndTheNextClientIsHeard) {
    listen();
    QLocalSocket client;
    connectRaw(client);
    client.write(rawFrame(QByteArray(), SingleInstance::kMaxMessageBytes + 1));
    client.write(SingleInstance::frame(Message{Message::Kind::Url, "kylum://lost", Json()}));
    client.flush();
    ASSERT_TRUE(waitUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }));
    Scheduler::main().runUntilIdle();
    EXPECT_TRUE(received.empty());

    QLocalSocket next;
    connectRaw(next);
    next.write(SingleInstance::frame(Message{Message::Kind::Url, "kylum://heard", Json()}));
    next.flush();
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received.front().url, "kylum://heard");
}
