#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/ObserverList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace platform {

// Keeps one running app per user. The first start listens on a local socket
// in the app's private runtime folder, open to this user only; a later
// start finds it, hands over what it was started with (links to open, push
// payloads) and leaves. This is also how a person sends the running app a
// push: start it again with the path of a payload file.
//
// On the socket, each message is a 4-byte big-endian length followed by
// that many bytes of UTF-8 JSON: {"kind":"url","url":"..."} or
// {"kind":"push","payload":{...}}. What arrives is not trusted: a message
// over kMaxMessageBytes or a connection that says too much is cut off,
// malformed JSON, unknown kinds and wrong fields are skipped.
class SingleInstance {
public:
    struct Message {
        enum class Kind { Url, Push };
        Kind kind = Kind::Url;
        QString url;  // Url
        Json payload; // Push: an object

        Json toJson() const;
        // Nothing for anything but a well-formed message of a known kind.
        static std::optional<Message> fromJson(const Json& json);
    };
    enum class Role { Primary, Secondary };

    static constexpr qsizetype kMaxMessageBytes = 64 * 1024;
    static constexpr int kMaxMessagesPerConnection = 16;
    static constexpr int kMaxConnections = 8;
    // A connection that stays silent this long is closed.
    static constexpr double kIdleSeconds = 10;
    // How long a second start waits for the running one (connect, write).
    static constexpr int kHandOverMilliseconds = 2000;
    static constexpr const char* kSocketName = "instance.socket";

    // `folder`: where the socket lives (made private if it is not).
    explicit SingleInstance(QString folder);
    // In the app's runtime folder.
    static QString defaultFolder();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    QString socketPath() const;

    // Secondary when another instance answers on the socket; otherwise
    // listens (replacing a socket left by a crashed run) and is Primary.
    Result<Role> start();
    bool isListening() const;

    // Primary: every message, on the main queue, in the order received.
    Subscription observeMessages(std::function<void(const Message&)> observer);

    // Secondary: sends the messages made from the arguments to the running
    // instance. Blocks for at most about kHandOverMilliseconds.
    Result<void> handOver(const QStringList& arguments);
    // A link becomes a url message; the path of a file (or a file: URL)
    // becomes a push message with the file's JSON object. Arguments that
    // are neither, or files that are too big or not a JSON object, are
    // left out and described in `problems`.
    static std::vector<Message> messagesFromArguments(const QStringList& arguments, QStringList* problems = nullptr);
    // The bytes of one message on the socket.
    static QByteArray frame(const Message& message);

private:
    struct Connection {
        QByteArray buffer;
        int messages = 0;
        Subscription idle;
    };
    bool otherInstanceAnswers() const;
    void accept();
    void receive(QLocalSocket* socket);
    void drop(QLocalSocket* socket);
    void touch(QLocalSocket* socket);

    QString folder_;
    std::unique_ptr<QLocalServer> server_;
    std::map<QLocalSocket*, Connection> connections_;
    ObserverList<Message> observers_;
    Lifetime lifetime_;
};

} // namespace platform
