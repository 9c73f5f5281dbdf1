/*
 * Implements both sides of the one-app-per-user handshake over a local socket. start() settles the
 * role: if something answers on the socket this run is Secondary; otherwise it clears a stale
 * socket and listens. As Primary, accept() admits connections into connections_, each with its own
 * Reader, message count and deadline. receive() feeds bytes through the Reader, writes one answer
 * frame per message in order, and posts accepted messages to the observers. As Secondary,
 * handOver() turns arguments into messages with messagesFromArguments() and sends them behind an
 * Activate message, in batches per connection. It then reads one answer per message before a
 * single shared deadline runs out.
 */
#include "platform/services/SingleInstance.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Scheduler.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>
#include <QtDebug>
#include <QtEndian>

#include <algorithm>
#include <cassert>

namespace platform {

namespace {

// Size of the big-endian length prefix in front of every frame, in both directions.
constexpr int kLengthBytes = 4;
constexpr const char* kUrlKind = "url";
constexpr const char* kPushKind = "push";
constexpr const char* kActivateKind = "activate";
// The running app's answers are a few words; anything longer is not one.
constexpr quint32 kMaxAnswerBytes = 1024;
// Arguments quoted back to a person: a refused link can be very long.
constexpr qsizetype kMaxShownCharacters = 80;

// Every error of this service shares one domain and code; only the message tells them apart.
Error instanceError(const QString& message) {
    return Error{QStringLiteral("SingleInstance"), 1, message};
}

// A link with a scheme of its own; local files are given as paths.
bool isLink(const QString& text) {
    // StrictMode makes malformed text invalid rather than patched. Requiring a scheme longer than
    // one letter leaves text such as C:/data.json to be treated as a path.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() > 1 && url.scheme() != "file";
}

// An argument of 200 characters shows as its first 80, then "... (200 characters)"; shorter ones
// are shown whole.
QString shown(const QString& argument) {
    if (argument.size() <= kMaxShownCharacters) {
        return argument;
    }
    return QStringLiteral("%1... (%2 characters)").arg(argument.left(kMaxShownCharacters)).arg(argument.size());
}

// A 10-byte body becomes four header bytes holding 10, most significant first, followed by the 10
// bytes.
QByteArray framed(const QByteArray& body) {
    QByteArray bytes(kLengthBytes, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), bytes.data());
    return bytes + body;
}

// An empty refusal means accepted; any other text goes back as the reason.
QByteArray answerFrame(const QString& refusal) {
    if (refusal.isEmpty()) {
        return framed(Json::object({{"accepted", true}}).dump());
    }
    return framed(Json::object({{"accepted", false}, {"reason", refusal}}).dump());
}

// One answer of the running app, read within the deadline: an empty reason
// when the message was accepted, the reason when it was refused.
Result<QString> readAnswer(QLocalSocket& socket, const QDeadlineTimer& deadline) {
    // Blocks until at least `size` bytes are buffered. Each wait gets only the time left on the
    // one deadline, so all reads of a hand-over together stay within it.
    auto waitFor = [&](qint64 size) {
        while (socket.bytesAvailable() < size) {
            if (!socket.waitForReadyRead(int(deadline.remainingTime()))) {
                return false;
            }
        }
        return true;
    };
    if (!waitFor(kLengthBytes)) {
        return instanceError(
            QStringLiteral("the running app hung up or did not answer in time (%1)").arg(socket.errorString()));
    }
    QByteArray header = socket.read(kLengthBytes);
    const quint32 length = qFromBigEndian<quint32>(header.constData());
    // A length over kMaxAnswerBytes counts as unreadable before any of its bytes are awaited, so
    // this side never waits for or buffers a long answer.
    if (length > kMaxAnswerBytes || !waitFor(length)) {
        return instanceError(QStringLiteral("the running app gave an answer that could not be read"));
    }
    const auto parsed = Json::parse(socket.read(length));
    // An answer without a boolean "accepted" is an error, not a refusal.
    if (!parsed.ok() || !parsed.value()["accepted"].isBool()) {
        return instanceError(QStringLiteral("the running app gave an answer that could not be read"));
    }
    if (parsed.value()["accepted"].boolValue()) {
        return QString();
    }
    const Json reason = parsed.value()["reason"];
    // A refusal with a missing or empty reason still yields non-empty text, because an empty
    // string from this function means accepted.
    return reason.isString() && !reason.stringValue().isEmpty() ? reason.stringValue() : QStringLiteral("refused");
}

} // namespace

// Any kind other than Url and Activate is written as a push with its payload.
Json SingleInstance::Message::toJson() const {
    if (kind == Kind::Url) {
        return Json::object({{"kind", kUrlKind}, {"url", url}});
    }
    if (kind == Kind::Activate) {
        return Json::object({{"kind", kActivateKind}});
    }
    return Json::object({{"kind", kPushKind}, {"payload", payload}});
}

// A url message counts only if its url passes isLink, so a file: URL or a plain path sent as url
// is refused. A push needs an object payload; activate ignores any other fields.
std::optional<SingleInstance::Message> SingleInstance::Message::fromJson(const Json& json) {
    const QString kind = json["kind"].isString() ? json["kind"].stringValue() : QString();
    if (kind == kUrlKind && json["url"].isString() && isLink(json["url"].stringValue())) {
        return Message{Kind::Url, json["url"].stringValue(), Json()};
    }
    if (kind == kPushKind && json["payload"].isObject()) {
        return Message{Kind::Push, QString(), json["payload"]};
    }
    if (kind == kActivateKind) {
        return Message{Kind::Activate, QString(), Json()};
    }
    return std::nullopt;
}

SingleInstance::SingleInstance(QString folder) : folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    // Clearing connections_ first means any drop() or receive() that still runs finds no entry and
    // returns.
    connections_.clear();
    if (server_) {
        // Its sockets are its children and go with it, without calling back.
        QObject::disconnect(server_.get(), nullptr, nullptr, nullptr);
        server_->close();
    }
}

QString SingleInstance::defaultFolder() {
    return AppDirs::runtimeDir();
}

QString SingleInstance::socketPath() const {
    return folder_ + "/" + kSocketName;
}

bool SingleInstance::isListening() const {
    return server_ && server_->isListening();
}

bool SingleInstance::otherInstanceAnswers() const {
    // Only checks that something accepts a connection within kHandOverMilliseconds; nothing is
    // sent, and the probe is aborted at once.
    QLocalSocket probe;
    probe.connectToServer(socketPath());
    const bool answered = probe.waitForConnected(kHandOverMilliseconds);
    probe.abort();
    return answered;
}

Result<SingleInstance::Role> SingleInstance::start() {
    // A second start() while listening keeps the Primary role without touching the socket.
    if (isListening()) {
        return Role::Primary;
    }
    // The folder is made private before the socket is placed in it, which the later narrowing of
    // the socket's permissions relies on.
    if (auto folder = files::ensurePrivateFolder(folder_); !folder.ok()) {
        return folder.error();
    }
    if (QFileInfo::exists(socketPath())) {
        if (otherInstanceAnswers()) {
            return Role::Secondary;
        }
        // Nobody listens: a crashed run left its socket behind.
        QLocalServer::removeServer(socketPath());
    }
    server_ = std::make_unique<QLocalServer>();
    // The system's queue of connections not yet taken holds as many as the
    // slots do.
    server_->setMaxPendingConnections(kMaxConnections);
    // Made in place and then narrowed to this user: Qt's own option for
    // that binds elsewhere and renames the socket into place, a rename on
    // the main thread at every start. The folder is this user's alone, so
    // nobody else reaches the socket in between.
    const bool listening = server_->listen(socketPath())
                           && QFile::setPermissions(socketPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!listening) {
        // The error text is taken before reset() destroys the server, and the reset keeps
        // isListening() false.
        const QString reason = server_->errorString();
        server_.reset();
        // Another start may have won the race since we looked.
        if (QFileInfo::exists(socketPath()) && otherInstanceAnswers()) {
            return Role::Secondary;
        }
        return instanceError(QStringLiteral("cannot listen on %1: %2").arg(socketPath(), reason));
    }
    // The context object is server_, so this connection ends when server_ is destroyed.
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] { accept(); });
    return Role::Primary;
}

Subscription SingleInstance::observeMessages(std::function<void(const Message&)> observer) {
    return observers_.add(std::move(observer));
}

Subscription SingleInstance::observeActivations(std::function<void()> observer) {
    return activationObservers_.add(std::move(observer));
}

void SingleInstance::accept() {
    // Takes every pending connection in one pass. When makeRoom() finds no idle slot to free, the
    // newcomer is closed at once.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!makeRoom()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Qt would otherwise buffer whatever a peer sends.
        socket->setReadBufferSize(kLengthBytes + kMaxMessageBytes);
        Connection& connection = connections_[socket];
        // order grows with each accepted connection, so makeRoom() can pick the one accepted
        // first.
        connection.order = nextOrder_++;
        // From the moment it opened, whatever trickles in: a client that
        // keeps talking must not keep its slot.
        connection.deadline = Scheduler::main().scheduleAfter(kConnectionSeconds, [this, socket] { drop(socket); });
        // Both signals use server_ as context, which is what drop() disconnects by.
        QObject::connect(socket, &QLocalSocket::readyRead, server_.get(), [this, socket] { receive(socket); });
        QObject::connect(socket, &QLocalSocket::disconnected, server_.get(), [this, socket] { drop(socket); });
        // Bytes may have arrived before readyRead was connected, so they are read now.
        receive(socket);
    }
}

void SingleInstance::receive(QLocalSocket* socket) {
    auto found = connections_.find(socket);
    // Returns for a socket already dropped, since a signal can still arrive after drop().
    if (found == connections_.end()) {
        return;
    }
    Connection& connection = found->second;
    // Every message is answered, in order; false once the connection has
    // said too much and is gone.
    auto answer = [&](const QString& refusal) {
        // With kMaxMessagesPerConnection at 16, the 17th message, refused or not, drops the
        // connection instead of getting an answer.
        if (++connection.messages > kMaxMessagesPerConnection) {
            drop(socket);
            return false;
        }
        socket->write(answerFrame(refusal));
        return true;
    };
    for (;;) {
        // Reads only what the Reader wants, so bytes of the next message stay in the socket and
        // are taken one frame at a time. An empty read ends the loop until readyRead fires again.
        const QByteArray bytes = socket->read(connection.reader.wanted());
        if (bytes.isEmpty()) {
            return;
        }
        auto outcome = connection.reader.take(bytes);
        // No outcome yet: the frame or its header is still incomplete.
        if (!outcome) {
            continue;
        }
        if (!answer(outcome->refusal)) {
            return;
        }
        // Refused messages are answered but passed to no observer. Accepted ones are posted to the
        // main scheduler in the order read, with activations going to their own list.
        if (outcome->message) {
            Scheduler::main().async(lifetime_.owner(), [this, message = std::move(*outcome->message)] {
                if (message.kind == Message::Kind::Activate) {
                    activationObservers_.notify();
                } else {
                    observers_.notify(message);
                }
            });
        }
    }
}

qint64 SingleInstance::Reader::wanted() const {
    // While skipping, it reads in steps of at most kMaxMessageBytes (65536): 200000 bytes to skip
    // are asked for as 65536 at most each time.
    if (skipping_ > 0) {
        return std::min<qint64>(skipping_, kMaxMessageBytes);
    }
    if (buffer_.size() < kLengthBytes) {
        return kLengthBytes - buffer_.size();
    }
    // With a full header saying 100 and only the 4 header bytes buffered, this asks for exactly
    // 100 more.
    return kLengthBytes + qint64(qFromBigEndian<quint32>(buffer_.constData())) - buffer_.size();
}

std::optional<SingleInstance::Reader::Outcome> SingleInstance::Reader::take(const QByteArray& bytes) {
    assert(!bytes.isEmpty() && bytes.size() <= wanted());
    if (skipping_ > 0) {
        // Cannot go below zero, because the precondition keeps bytes within wanted().
        skipping_ -= bytes.size();
        return std::nullopt;
    }
    buffer_ += bytes;
    if (buffer_.size() < kLengthBytes) {
        return std::nullopt;
    }
    const quint32 length = qFromBigEndian<quint32>(buffer_.constData());
    // An oversized header is answered with a refusal at once, before any of its body is read.
    if (length > static_cast<quint32>(kMaxMessageBytes)) {
        // Read past rather than cut off, so that what follows is heard;
        // the connection's deadline bounds how long that may take.
        buffer_.clear();
        skipping_ = length;
        return Outcome{std::nullopt, QStringLiteral("too big (over %1 bytes)").arg(kMaxMessageBytes)};
    }
    if (buffer_.size() < kLengthBytes + qint64(length)) {
        return std::nullopt;
    }
    const auto parsed = Json::parse(QByteArrayView(buffer_).sliced(kLengthBytes));
    // Cleared whether or not the body parses, so a malformed message never holds up the next one.
    buffer_.clear();
    auto message = parsed.ok() ? Message::fromJson(parsed.value()) : std::nullopt;
    if (!message) {
        qWarning("single instance: refused a malformed message");
        return Outcome{std::nullopt, QStringLiteral("not a link or push this app understands")};
    }
    return Outcome{std::move(message), QString()};
}

bool SingleInstance::makeRoom() {
    if (connections_.size() < static_cast<size_t>(kMaxConnections)) {
        return true;
    }
    // What each has sent by now counts, not only what the loop got to:
    // taking it may also close a connection that said too much.
    std::vector<QLocalSocket*> sockets;
    // Copied out first because polling can drop entries from connections_ while iterating.
    for (const auto& entry : connections_) {
        sockets.push_back(entry.first);
    }
    for (QLocalSocket* socket : sockets) {
        // A poll can emit readyRead, and receive() may then drop sockets, so each one is checked
        // for membership again before it is polled.
        if (connections_.count(socket) > 0) {
            socket->waitForReadyRead(0);
        }
    }
    if (connections_.size() < static_cast<size_t>(kMaxConnections)) {
        return true;
    }
    // Idle: between messages, with every answer sent (a later start that
    // said everything and reads its answers is not idle yet).
    QLocalSocket* oldest = nullptr;
    quint64 oldestOrder = 0;
    // An order is never reused, so the smallest order picks exactly one connection: the first
    // accepted among the idle ones.
    for (const auto& [socket, connection] : connections_) {
        const bool idle =
            connection.reader.isBetweenMessages() && socket->bytesAvailable() == 0 && socket->bytesToWrite() == 0;
        if (idle && (!oldest || connection.order < oldestOrder)) {
            oldest = socket;
            oldestOrder = connection.order;
        }
    }
    // With nothing idle the caller closes the newcomer rather than cutting a connection
    // mid-message.
    if (!oldest) {
        return false;
    }
    drop(oldest);
    return true;
}

void SingleInstance::drop(QLocalSocket* socket) {
    // Erase returns 0 for a socket already gone, so repeat calls from the deadline, disconnected
    // and receive() do nothing.
    if (connections_.erase(socket) == 0) {
        return;
    }
    // Disconnecting from server_ first keeps abort() from feeding disconnected or readyRead back
    // into drop() or receive(). deleteLater is used because this may run inside one of the
    // socket's own signals.
    QObject::disconnect(socket, nullptr, server_.get(), nullptr);
    socket->abort();
    socket->deleteLater();
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList& arguments) {
    HandOver result;
    struct Outgoing {
        Message message;
        QString argument; // empty for the request to come to the front
    };
    // The window comes to the front first, whatever becomes of the rest.
    std::vector<Outgoing> outgoing{{Message{Message::Kind::Activate, QString(), Json()}, QString()}};
    for (const QString& argument : arguments) {
        QStringList problems;
        // Each argument is converted alone, so every message keeps the argument it came from for
        // the report.
        for (Message& message : messagesFromArguments({argument}, &problems)) {
            outgoing.push_back({std::move(message), argument});
        }
        result.refused << problems;
    }
    const QDeadlineTimer deadline(kHandOverMilliseconds);
    // Counts only messages that carry an argument from index `from` on, so the Activate message
    // never counts as an undelivered argument.
    auto fail = [&](size_t from, const QString& why) {
        const auto undelivered = std::count_if(outgoing.begin() + qsizetype(from), outgoing.end(),
                                               [](const Outgoing& o) { return !o.argument.isEmpty(); });
        result.failure =
            instanceError(arguments.isEmpty() ? QStringLiteral("the running app could not be reached: %1").arg(why)
                                              : QStringLiteral("%1 of %2 arguments did not reach the running app: %3")
                                                    .arg(undelivered)
                                                    .arg(arguments.size())
                                                    .arg(why));
        return result;
    };
    // The running app answers so many messages per connection.
    for (size_t first = 0; first < outgoing.size(); first += kMaxMessagesPerConnection) {
        const size_t end = std::min(outgoing.size(), first + size_t(kMaxMessagesPerConnection));
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        // Every connect, write and read shares one deadline; once it has run out, later waits get
        // no time.
        if (!socket.waitForConnected(int(deadline.remainingTime()))) {
            return fail(first, QStringLiteral("it does not answer (%1)").arg(socket.errorString()));
        }
        for (size_t i = first; i < end; ++i) {
            socket.write(frame(outgoing[i].message));
        }
        // Everything in the batch is written before any answer is read. The running app answers in
        // order, so answer i belongs to message i.
        while (socket.bytesToWrite() > 0) {
            if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) {
                return fail(first, QStringLiteral("it did not take them (%1)").arg(socket.errorString()));
            }
        }
        for (size_t i = first; i < end; ++i) {
            const Result<QString> refusal = readAnswer(socket, deadline);
            if (!refusal.ok()) {
                // Message i and every later one count as undelivered; what was already delivered
                // or refused stays in result.
                return fail(i, refusal.error().message);
            }
            if (outgoing[i].argument.isEmpty()) {
                // A window that stays behind is no argument lost.
                continue;
            }
            if (refusal.value().isEmpty()) {
                result.delivered << outgoing[i].argument;
            } else {
                result.refused << QStringLiteral("%1 was refused by the running app: %2")
                                      .arg(shown(outgoing[i].argument), refusal.value());
            }
        }
        socket.disconnectFromServer();
    }
    return result;
}

std::vector<SingleInstance::Message> SingleInstance::messagesFromArguments(const QStringList& arguments,
                                                                           QStringList* problems) {
    std::vector<Message> messages;
    auto problem = [&](const QString& text) {
        if (problems) {
            *problems << text;
        }
    };
    for (const QString& argument : arguments) {
        if (isLink(argument)) {
            Message message{Message::Kind::Url, argument, Json()};
            // Measured on the framed JSON, so escaping counts against kMaxMessageBytes, not just
            // the link's length.
            if (frame(message).size() > kLengthBytes + kMaxMessageBytes) {
                problem(QStringLiteral("%1 is too long for a link").arg(shown(argument)));
                continue;
            }
            messages.push_back(std::move(message));
            continue;
        }
        const QUrl asUrl(argument);
        // A file: URL is turned into a local path; any other text is tried as a path as it stands.
        const QString path = asUrl.isLocalFile() ? asUrl.toLocalFile() : argument;
        const QFileInfo info(path);
        if (!info.isFile()) {
            problem(QStringLiteral("%1 is neither a link nor a file").arg(shown(argument)));
            continue;
        }
        // Rejects large files before reading them. The framed size is checked again below, since
        // the JSON is written out anew.
        if (info.size() > kMaxMessageBytes) {
            problem(QStringLiteral("%1 is too big for a push payload").arg(path));
            continue;
        }
        auto bytes = files::read(path);
        // A read error goes into the same check as a parse error and is reported the same way.
        auto payload = bytes.ok() ? Json::parse(bytes.value()) : Result<Json>(bytes.error());
        if (!payload.ok() || !payload.value().isObject()) {
            problem(QStringLiteral("%1 does not hold a JSON object").arg(path));
            continue;
        }
        Message message{Message::Kind::Push, QString(), payload.value()};
        if (frame(message).size() > kLengthBytes + kMaxMessageBytes) {
            problem(QStringLiteral("%1 is too big for a push payload").arg(path));
            continue;
        }
        messages.push_back(std::move(message));
    }
    return messages;
}

QByteArray SingleInstance::frame(const Message& message) {
    return framed(message.toJson().dump());
}

} // namespace platform
