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
// that many bytes of UTF-8 JSON: {"kind":"url","url":"..."},
// {"kind":"push","payload":{...}} or {"kind":"activate"}, which every later
// start sends first, arguments or none, to have the running app's window
// brought to the front. The running app answers every message,
// in order, in the same framing: {"accepted":true} or
// {"accepted":false,"reason":"..."}, so that a later start knows what got
// through and can say what did not.
//
// What arrives is not trusted. A message over kMaxMessageBytes is refused
// and its bytes read past, malformed JSON, unknown kinds and wrong fields
// are refused; the next message is still heard. A connection is closed
// kConnectionSeconds after it opened, whatever it is still sending, and
// when it says more than kMaxMessagesPerConnection messages, so that idle or
// dripping clients cannot hold the kMaxConnections slots for long. While
// every slot is taken, a new connection makes room by closing the oldest
// idle one (nothing under way), so idle clients never keep a later start
// out.
class SingleInstance {
public:
    struct Message {
        enum class Kind { Url, Push, Activate };
        Kind kind = Kind::Url;
        QString url;  // Url
        Json payload; // Push: an object

        Json toJson() const;
        // Nothing for anything but a well-formed message of a known kind.
        static std::optional<Message> fromJson(const Json& json);
    };
    enum class Role { Primary, Secondary };

    // The running app's side of one connection: reads the framed messages
    // from its bytes as they arrive, holding at most one message. Read at
    // most wanted() bytes, give them to take(), repeat.
    class Reader {
    public:
        struct Outcome {
            std::optional<Message> message; // set when accepted
            QString refusal;                // otherwise, why not
        };
        // How many bytes to read next: only what the message under way
        // needs (or the rest of an oversized one, in steps).
        qint64 wanted() const;
        // `bytes` (at most wanted(), at least one) completed a message or
        // an oversized message's header: what to answer for it.
        std::optional<Outcome> take(const QByteArray& bytes);
        // Nothing of a message has come since the last one ended.
        bool isBetweenMessages() const { return buffer_.isEmpty() && skipping_ == 0; }

    private:
        QByteArray buffer_;
        // Bytes of a refused oversized message still to be read past.
        qint64 skipping_ = 0;
    };

    static constexpr qsizetype kMaxMessageBytes = 64 * 1024;
    static constexpr int kMaxMessagesPerConnection = 16;
    static constexpr int kMaxConnections = 64;
    // How long a connection may stay open, on the scheduler: a later start
    // says everything at once and needs a fraction of this.
    static constexpr double kConnectionSeconds = 5;
    // How long a later start waits for the running one, all told.
    static constexpr int kHandOverMilliseconds = 4000;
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

    // Primary: every link and push, on the main queue, in the order received.
    Subscription observeMessages(std::function<void(const Message&)> observer);
    // Primary: a later start asks for the app's window to come to the front,
    // on the main queue, before what it hands over.
    Subscription observeActivations(std::function<void()> observer);

    // What became of a later start's arguments.
    struct HandOver {
        // The arguments the running app took.
        QStringList delivered;
        // One line per argument left out here or refused by the running app,
        // naming it and saying why.
        QStringList refused;
        // Set when the running app could not be reached, hung up or did not
        // answer in time: the arguments neither delivered nor refused may
        // be lost.
        std::optional<Error> failure;

        // Every argument reached the running app.
        bool ok() const { return !failure && refused.isEmpty(); }
    };

    // Secondary: asks the running instance to come to the front, sends the
    // messages made from the arguments and waits for its answers. Blocks for at most about
    // kHandOverMilliseconds, so the running instance must not be served by
    // the calling thread.
    HandOver handOver(const QStringList& arguments);
    // A link becomes a url message; the path of a file (or a file: URL)
    // becomes a push message with the file's JSON object. Arguments that
    // are neither, links or files that are too big, and files that are not
    // a JSON object are left out and described in `problems`.
    static std::vector<Message> messagesFromArguments(const QStringList& arguments, QStringList* problems = nullptr);
    // The bytes of one message on the socket.
    static QByteArray frame(const Message& message);

private:
    struct Connection {
        Reader reader;
        int messages = 0;
        // When it opened, to find the oldest.
        quint64 order = 0;
        Subscription deadline;
    };
    bool otherInstanceAnswers() const;
    void accept();
    void receive(QLocalSocket* socket);
    void drop(QLocalSocket* socket);
    // Closes the oldest idle connection while every slot is taken; false
    // when there is none to close.
    bool makeRoom();

    QString folder_;
    std::unique_ptr<QLocalServer> server_;
    std::map<QLocalSocket*, Connection> connections_;
    quint64 nextOrder_ = 0;
    ObserverList<Message> observers_;
    ObserverList<> activationObservers_;
    Lifetime lifetime_;
};

} // namespace platform
