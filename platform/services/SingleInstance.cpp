#include "platform/services/SingleInstance.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Scheduler.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>
#include <QtDebug>
#include <QtEndian>

namespace platform {

namespace {

constexpr int kLengthBytes = 4;
constexpr const char* kUrlKind = "url";
constexpr const char* kPushKind = "push";

Error instanceError(const QString& message) {
    return Error{QStringLiteral("SingleInstance"), 1, message};
}

// A link with a scheme of its own; local files are given as paths.
bool isLink(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() > 1 && url.scheme() != "file";
}

} // namespace

Json SingleInstance::Message::toJson() const {
    if (kind == Kind::Url) {
        return Json::object({{"kind", kUrlKind}, {"url", url}});
    }
    return Json::object({{"kind", kPushKind}, {"payload", payload}});
}

std::optional<SingleInstance::Message> SingleInstance::Message::fromJson(const Json& json) {
    const QString kind = json["kind"].isString() ? json["kind"].stringValue() : QString();
    if (kind == kUrlKind && json["url"].isString() && isLink(json["url"].stringValue())) {
        return Message{Kind::Url, json["url"].stringValue(), Json()};
    }
    if (kind == kPushKind && json["payload"].isObject()) {
        return Message{Kind::Push, QString(), json["payload"]};
    }
    return std::nullopt;
}

SingleInstance::SingleInstance(QString folder) : folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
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
    QLocalSocket probe;
    probe.connectToServer(socketPath());
    const bool answered = probe.waitForConnected(kHandOverMilliseconds);
    probe.abort();
    return answered;
}

Result<SingleInstance::Role> SingleInstance::start() {
    if (isListening()) {
        return Role::Primary;
    }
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
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath())) {
        const QString reason = server_->errorString();
        server_.reset();
        // Another start may have won the race since we looked.
        if (QFileInfo::exists(socketPath()) && otherInstanceAnswers()) {
            return Role::Secondary;
        }
        return instanceError(QStringLiteral("cannot listen on %1: %2").arg(socketPath(), reason));
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] { accept(); });
    return Role::Primary;
}

Subscription SingleInstance::observeMessages(std::function<void(const Message&)> observer) {
    return observers_.add(std::move(observer));
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (connections_.size() >= static_cast<size_t>(kMaxConnections)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Qt would otherwise buffer whatever a peer sends.
        socket->setReadBufferSize(kLengthBytes + kMaxMessageBytes);
        connections_[socket];
        QObject::connect(socket, &QLocalSocket::readyRead, server_.get(), [this, socket] { receive(socket); });
        QObject::connect(socket, &QLocalSocket::disconnected, server_.get(), [this, socket] { drop(socket); });
        touch(socket);
        receive(socket);
    }
}

void SingleInstance::receive(QLocalSocket* socket) {
    auto found = connections_.find(socket);
    if (found == connections_.end()) {
        return;
    }
    Connection& connection = found->second;
    touch(socket);
    // Reads only as much as the message under way needs, so the buffer
    // never holds more than one message.
    auto readUpTo = [&](qint64 size) {
        const QByteArray bytes = socket->read(size);
        connection.buffer += bytes;
        return !bytes.isEmpty();
    };
    for (;;) {
        if (connection.buffer.size() < kLengthBytes) {
            if (!readUpTo(kLengthBytes - connection.buffer.size())) {
                return;
            }
            continue;
        }
        const quint32 length = qFromBigEndian<quint32>(connection.buffer.constData());
        if (length > static_cast<quint32>(kMaxMessageBytes)) {
            drop(socket);
            return;
        }
        const qint64 missing = kLengthBytes + qint64(length) - connection.buffer.size();
        if (missing > 0) {
            if (!readUpTo(missing)) {
                return;
            }
            continue;
        }
        if (++connection.messages > kMaxMessagesPerConnection) {
            drop(socket);
            return;
        }
        const auto parsed = Json::parse(QByteArrayView(connection.buffer).sliced(kLengthBytes));
        connection.buffer.clear();
        const auto message = parsed.ok() ? Message::fromJson(parsed.value()) : std::nullopt;
        if (!message) {
            qWarning("single instance: skipped a malformed message");
            continue;
        }
        Scheduler::main().async(lifetime_.owner(), [this, message = *message] { observers_.notify(message); });
    }
}

void SingleInstance::drop(QLocalSocket* socket) {
    if (connections_.erase(socket) == 0) {
        return;
    }
    QObject::disconnect(socket, nullptr, server_.get(), nullptr);
    socket->abort();
    socket->deleteLater();
}

void SingleInstance::touch(QLocalSocket* socket) {
    auto found = connections_.find(socket);
    if (found != connections_.end()) {
        found->second.idle = Scheduler::main().scheduleAfter(kIdleSeconds, [this, socket] { drop(socket); });
    }
}

Result<void> SingleInstance::handOver(const QStringList& arguments) {
    QStringList problems;
    const std::vector<Message> messages = messagesFromArguments(arguments, &problems);
    for (const QString& problem : problems) {
        qWarning("single instance: %s", qPrintable(problem));
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kHandOverMilliseconds)) {
        return instanceError(QStringLiteral("the running app does not answer: %1").arg(socket.errorString()));
    }
    for (const Message& message : messages) {
        socket.write(frame(message));
    }
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kHandOverMilliseconds)) {
            return instanceError(QStringLiteral("the running app did not take the message: %1").arg(socket.errorString()));
        }
    }
    socket.disconnectFromServer();
    return {};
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
            messages.push_back(Message{Message::Kind::Url, argument, Json()});
            continue;
        }
        const QUrl asUrl(argument);
        const QString path = asUrl.isLocalFile() ? asUrl.toLocalFile() : argument;
        const QFileInfo info(path);
        if (!info.isFile()) {
            problem(QStringLiteral("%1 is neither a link nor a file").arg(argument));
            continue;
        }
        if (info.size() > kMaxMessageBytes) {
            problem(QStringLiteral("%1 is too big for a push payload").arg(path));
            continue;
        }
        auto bytes = files::read(path);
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
    const QByteArray body = message.toJson().dump();
    QByteArray bytes(kLengthBytes, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), bytes.data());
    return bytes + body;
}

} // namespace platform
