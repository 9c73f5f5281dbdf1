#include "service/server/LocalServiceServer.h"

#include "platform/foundation/Scheduler.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cassert>
#include <chrono>

namespace {

// Qt reads at most this much from a socket ahead of us.
constexpr qint64 kSocketReadBuffer = 64 * 1024;
constexpr QByteArrayView kHeadEnd = "\r\n\r\n";
// A file answer is read from disk this much at a time.
constexpr qint64 kFilePieceBytes = 64 * 1024;

// The standard reason phrase of every status a server may send.
const char* reasonPhrase(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 203:
        return "Non-Authoritative Information";
    case 204:
        return "No Content";
    case 205:
        return "Reset Content";
    case 206:
        return "Partial Content";
    case 300:
        return "Multiple Choices";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 417:
        return "Expectation Failed";
    case 421:
        return "Misdirected Request";
    case 422:
        return "Unprocessable Content";
    case 425:
        return "Too Early";
    case 426:
        return "Upgrade Required";
    case 428:
        return "Precondition Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 451:
        return "Unavailable For Legal Reasons";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    case 507:
        return "Insufficient Storage";
    default:
        break;
    }
    // A status of no standard: the phrase of its class.
    switch (status / 100) {
    case 1:
        return "Informational";
    case 2:
        return "Success";
    case 3:
        return "Redirection";
    case 4:
        return "Client Error";
    default:
        return "Server Error";
    }
}

LocalService::Answer plainPage(int status) {
    const QByteArray title = QByteArray::number(status) + ' ' + reasonPhrase(status);
    LocalService::Answer answer;
    answer.status = status;
    answer.contentType = "text/html; charset=utf-8";
    answer.body = "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>";
    return answer;
}

// The status line and header fields, then the body unless it comes from a
// file (the caller sends that as the client takes it) or the request was a
// HEAD, whose answer says the length of the body it leaves out.
void write(QTcpSocket* socket, const LocalService::Answer& answer, bool keepAlive, bool headOnly = false) {
    // Room for the usual header fields and the body, so that the answer is
    // put together in one block.
    constexpr qsizetype kHeadRoom = 256;
    QByteArray out;
    out.reserve(kHeadRoom + (answer.file ? 0 : answer.body.size()));
    out.append("HTTP/1.1 ").append(QByteArray::number(answer.status)).append(' ').append(reasonPhrase(answer.status));
    out.append("\r\n");
    const auto field = [&out](QByteArrayView name, QByteArrayView value) {
        out.append(name).append(": ").append(value).append("\r\n");
    };
    field("Content-Type", answer.contentType);
    field("Content-Length", QByteArray::number(answer.file ? answer.file->length : answer.body.size()));
    if (!keepAlive) {
        field("Connection", "close");
    }
    for (const auto& [name, value] : answer.headers) {
        field(name, value);
    }
    out += "\r\n";
    if (!answer.file && !headOnly) {
        out += answer.body;
    }
    socket->write(out);
}

struct Head {
    LocalService::Request request;
    qsizetype contentLength = 0;
    bool keepAlive = true;
};

// The request line and header fields, without the blank line after them.
// Read in place, line by line (each line trimmed, which takes the '\r'
// before its '\n'): only what the request keeps is copied.
std::optional<Head> parseHead(QByteArrayView block) {
    qsizetype lineEnd = block.indexOf('\n');
    const QByteArrayView requestLine = (lineEnd < 0 ? block : block.first(lineEnd)).trimmed();
    // Exactly three parts between single spaces.
    const qsizetype firstSpace = requestLine.indexOf(' ');
    const qsizetype secondSpace = firstSpace < 0 ? -1 : requestLine.indexOf(' ', firstSpace + 1);
    if (secondSpace < 0 || requestLine.indexOf(' ', secondSpace + 1) >= 0) {
        return std::nullopt;
    }
    const QByteArrayView version = requestLine.sliced(secondSpace + 1);
    if (!version.startsWith("HTTP/1.")) {
        return std::nullopt;
    }
    Head head;
    LocalService::Request& request = head.request;
    bool lengthSaid = false;
    request.method = requestLine.first(firstSpace).toByteArray().toUpper();
    const QByteArrayView target = requestLine.sliced(firstSpace + 1, secondSpace - firstSpace - 1);
    const QUrl url = QUrl::fromEncoded(target.toByteArray());
    if (!url.isValid()) {
        return std::nullopt;
    }
    request.path = url.path();
    request.query = QUrlQuery(url);
    bool closeAsked = version == "HTTP/1.0";
    const qsizetype fieldCount = block.count('\n');
    request.headers.reserve(size_t(fieldCount));
    request.rawHeaders.reserve(size_t(fieldCount));
    while (lineEnd >= 0) {
        const qsizetype lineStart = lineEnd + 1;
        lineEnd = block.indexOf('\n', lineStart);
        const qsizetype lineSize = (lineEnd < 0 ? block.size() : lineEnd) - lineStart;
        const QByteArrayView line = block.sliced(lineStart, lineSize).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            return std::nullopt;
        }
        const QByteArray name = line.first(colon).trimmed().toByteArray();
        const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
        const QByteArray lowerName = name.toLower();
        if (lowerName == "content-length") {
            bool ok = false;
            const qsizetype length = value.toLongLong(&ok);
            // Two lengths that differ leave the body's end unknown.
            if (!ok || length < 0 || (lengthSaid && length != head.contentLength)) {
                return std::nullopt;
            }
            head.contentLength = length;
            lengthSaid = true;
        } else if (lowerName == "transfer-encoding") {
            // Our clients always say how long a body is.
            return std::nullopt;
        } else if (lowerName == "connection") {
            const QByteArray option = value.toLower();
            closeAsked = option == "close" || (closeAsked && option != "keep-alive");
        }
        request.headers.emplace_back(lowerName, value);
        request.rawHeaders.emplace_back(name, value);
    }
    head.keepAlive = !closeAsked;
    return head;
}

} // namespace

namespace {

// Stops a timer at once; it goes once the loop is back, never inside its
// own timeout (or with the server, whose child it is).
struct LaterDeleter {
    void operator()(QTimer* timer) const {
        timer->stop();
        timer->deleteLater();
    }
};

} // namespace

struct LocalService::Server::Connection {
    // The header block so far; once it is read, the body so far (and
    // whatever the client sent after it).
    QByteArray buffer;
    // Set while the body of this request is under way.
    std::optional<Head> head;
    // Bytes of this connection counted in heldBytes_.
    qsizetype held = 0;
    // A Timeout fault holds its request: nothing more is read.
    bool heldByFault = false;
    // When it opened, to find the oldest.
    quint64 order = 0;
    // Whom its latest header block let in counts for (see LocalService);
    // none before the first.
    std::optional<quint64> client;
    // When it began to wait for its next header block: its opening or its
    // last answer.
    double since = 0;
    // The request being answered is a HEAD.
    bool headOnly = false;
    // A large body as it arrives, and how much of it came.
    std::unique_ptr<QTemporaryFile> spill;
    qsizetype spilled = 0;
    // A streamed body's taker, and how much of the body it was given; once
    // it answered early, the rest of the body is read and dropped
    // (`discarding`), so that the client reads the answer rather than a
    // reset, and the connection closes.
    std::unique_ptr<LocalService::BodySink> sink;
    qsizetype streamed = 0;
    bool discarding = false;
    // The deadline on the main scheduler; on a thread of its own, one timer
    // for all of the connection's deadlines, started again for each.
    platform::Subscription deadline;
    std::unique_ptr<QTimer, LaterDeleter> timer;
    // A file answer under way: the rest of it, and whether the connection
    // stays open once it is out. Nothing more is read meanwhile.
    struct Sending {
        std::shared_ptr<QFile> file;
        qint64 left = 0;
        bool keepAlive = true;
    };
    std::optional<Sending> sending;
    // The answer is being made on a worker; nothing more is read meanwhile.
    bool waiting = false;

    // A request under way: its body, its answer being made or sent.
    bool isBusy() const { return head || heldByFault || discarding || sending || waiting; }
};

LocalService::Server::Server(LocalService& service, std::unique_ptr<QTcpServer> listener)
    : service_(service), listener_(std::move(listener)) {
    // Plain listeners report a connection as soon as it is made; TLS ones
    // once the handshake is over.
    QObject::connect(listener_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] { accept(); });
    workers_.setMaxThreadCount(kLaterWorkers);
    workers_.setThreadPriority(QThread::LowPriority);
}

LocalService::Server::~Server() {
    // Work not begun is dropped; work under way only touches files, and its
    // answer, posted to this object, goes with it.
    workers_.clear();
    workers_.waitForDone();
    finishing_.clear();
    // The sockets are this object's children and go with it; their
    // deadlines go first.
    connections_.clear();
}

bool LocalService::Server::listen(const QHostAddress& address, quint16 port) {
    return listener_->listen(address, port);
}

bool LocalService::Server::adopt(qintptr descriptor) {
    return listener_->setSocketDescriptor(descriptor);
}

quint16 LocalService::Server::port() const {
    return listener_->isListening() ? listener_->serverPort() : 0;
}

QString LocalService::Server::errorString() const {
    return listener_->errorString();
}

int LocalService::Server::heldCount() const {
    return int(std::count_if(connections_.begin(), connections_.end(), [](const auto& entry) {
        return entry.second.heldByFault && entry.first->state() == QAbstractSocket::ConnectedState;
    }));
}

namespace {

// A connection's bytes past what it may hold whatever the others hold.
qsizetype sharedPart(qsizetype bytes) {
    return std::max<qsizetype>(0, bytes - LocalService::kConnectionFreeBytes);
}

// What the connections may hold past their free bytes, all of them at once.
constexpr qsizetype kSharedBytes =
    LocalService::kMaxHeldBytes - LocalService::kMaxConnections * LocalService::kConnectionFreeBytes;
static_assert(kSharedBytes >= LocalService::kMaxBodyBytes, "a body of the largest size must fit");
static_assert(LocalService::kClientHeldBytes <= kSharedBytes);

} // namespace

bool LocalService::Server::onMainThread() const {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

double LocalService::Server::now() const {
    if (onMainThread()) {
        return platform::Scheduler::main().now();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool LocalService::Server::makeRoom() {
    if (connections_.size() < size_t(kMaxConnections)) {
        return true;
    }
    const double now = this->now();
    std::map<quint64, int> held;
    for (const auto& [socket, connection] : connections_) {
        if (connection.client) {
            ++held[*connection.client];
        }
    }
    // Lower ranks go first; among equals, the oldest. Requests under way
    // never go.
    const auto rank = [&](const Connection& connection) -> std::optional<std::pair<int, quint64>> {
        if (connection.isBusy()) {
            return std::nullopt;
        }
        // A header block begun, or none ever whole: a request that
        // should have come by now.
        const bool begun = !connection.client || !connection.buffer.isEmpty();
        if (begun && now - connection.since >= kHeadGraceSeconds) {
            return std::pair{-kMaxConnections - 1, connection.order};
        }
        if (!connection.client) {
            return std::pair{-kMaxConnections, connection.order};
        }
        return std::pair{-held[*connection.client], connection.order};
    };
    auto chosen = connections_.end();
    std::optional<std::pair<int, quint64>> chosenRank;
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        const auto itsRank = rank(it->second);
        if (itsRank && (!chosenRank || *itsRank < *chosenRank)) {
            chosen = it;
            chosenRank = itsRank;
        }
    }
    if (chosen == connections_.end()) {
        return false;
    }
    drop(chosen->first);
    return true;
}

void LocalService::Server::accept() {
    while (QTcpSocket* socket = listener_->nextPendingConnection()) {
        socket->setParent(this);
        if (!makeRoom()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setReadBufferSize(kSocketReadBuffer);
        Connection& connection = connections_[socket];
        connection.order = nextOrder_++;
        connection.since = now();
        startDeadline(socket, connection, service_.callers_ == Callers::KeyHolders ? kKeySeconds : kRequestSeconds);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { sendMore(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            forget(socket);
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0) {
            serve(socket);
        }
    }
}

void LocalService::Server::startDeadline(QTcpSocket* socket, Connection& connection, double seconds) {
    if (onMainThread()) {
        connection.deadline = platform::Scheduler::main().scheduleAfter(seconds, [this, socket] { drop(socket); });
        return;
    }
    // A thread of its own has no main scheduler: a timer on that thread's
    // loop, made once for the connection.
    if (!connection.timer) {
        connection.timer.reset(new QTimer(this));
        connection.timer->setSingleShot(true);
        QObject::connect(connection.timer.get(), &QTimer::timeout, this, [this, socket] { drop(socket); });
    }
    connection.timer->start(std::chrono::milliseconds(qint64(seconds * 1000)));
}

void LocalService::Server::stopDeadline(Connection& connection) {
    connection.deadline.reset();
    if (connection.timer) {
        connection.timer->stop();
    }
}

void LocalService::Server::serve(QTcpSocket* socket) {
    for (;;) {
        const auto found = connections_.find(socket);
        if (found == connections_.end() || found->second.heldByFault || found->second.sending
            || found->second.waiting) {
            return;
        }
        Connection& connection = found->second;
        const Step step = connection.head ? readBody(socket, connection) : readHead(socket, connection);
        if (step != Step::Again) {
            return;
        }
    }
}

std::optional<LocalService::Answer> LocalService::Server::refuseOverShare(const Connection& connection, quint64 client,
                                                                          qsizetype announced) const {
    int busy = 0;
    for (const auto& [socket, other] : connections_) {
        if (&other == &connection || other.client != client) {
            continue;
        }
        busy += other.isBusy() ? 1 : 0;
        if (other.head && !other.sink && !other.discarding) {
            announced += other.head->contentLength;
        }
    }
    if (busy >= kClientConnections || announced > kMaxHeldBytes) {
        Answer refused = plainPage(503);
        refused.headers.emplace_back("Retry-After", "1");
        return refused;
    }
    return std::nullopt;
}

LocalService::Server::Step LocalService::Server::readHead(QTcpSocket* socket, Connection& connection) {
    // Never more than the largest header block and its end: however the
    // bytes arrive, a longer block is refused.
    const qsizetype room = kMaxHeaderBytes + kHeadEnd.size() - connection.buffer.size();
    const qint64 available = std::min<qint64>(room, socket->bytesAvailable());
    if (available > 0) {
        if (!hold(connection, connection.buffer.size() + available)) {
            refuse(socket, plainPage(503));
            return Step::Gone;
        }
        connection.buffer += socket->read(available);
    }
    const qsizetype headEnd = connection.buffer.indexOf(kHeadEnd);
    if (headEnd < 0 || headEnd > kMaxHeaderBytes) {
        if (headEnd > kMaxHeaderBytes || connection.buffer.size() >= kMaxHeaderBytes + kHeadEnd.size()) {
            refuse(socket, plainPage(413));
            return Step::Gone;
        }
        return Step::Wait;
    }
    std::optional<Head> head = parseHead(QByteArrayView(connection.buffer).first(headEnd));
    if (!head) {
        refuse(socket, plainPage(400));
        return Step::Gone;
    }
    const bool headOnly = head->request.method == "HEAD";
    if (!service_.isCallerAllowed(head->request)) {
        service_.record(head->request);
        refuse(socket, refusal(), headOnly);
        return Step::Gone;
    }
    const bool firstLetIn = !connection.client;
    const quint64 client = service_.clientOf(head->request);
    const StreamHandler* handler = service_.streamHandlerFor(head->request.path);
    if (std::optional<Answer> refused = refuseOverShare(connection, client, handler ? 0 : head->contentLength)) {
        refuse(socket, *refused, headOnly);
        return Step::Gone;
    }
    // The client's shares count this connection from now on.
    connection.client = client;
    if (firstLetIn && service_.callers_ == Callers::KeyHolders) {
        // The key is shown: the request has its whole time.
        startDeadline(socket, connection);
    }
    if (handler) {
        service_.record(head->request);
        auto opened = (*handler)(head->request);
        if (auto* refused = std::get_if<Answer>(&opened)) {
            refuse(socket, *refused, headOnly);
            return Step::Gone;
        }
        connection.buffer.remove(0, headEnd + kHeadEnd.size());
        if (!hold(connection, std::min(kStreamPieceBytes, connection.buffer.size()))) {
            refuse(socket, plainPage(503));
            return Step::Gone;
        }
        connection.sink = std::move(std::get<std::unique_ptr<BodySink>>(opened));
        connection.streamed = 0;
        connection.head = std::move(head);
        return Step::Again;
    }
    if (head->contentLength > kMaxBodyBytes) {
        refuse(socket, plainPage(413), headOnly);
        return Step::Gone;
    }
    connection.buffer.remove(0, headEnd + kHeadEnd.size());
    // What came with the header block; the body counts as it arrives.
    if (!hold(connection, std::min(head->contentLength, connection.buffer.size()))) {
        refuse(socket, plainPage(503), headOnly);
        return Step::Gone;
    }
    connection.head = std::move(head);
    return Step::Again;
}

LocalService::Server::Step LocalService::Server::readStream(QTcpSocket* socket, Connection& connection) {
    const qsizetype length = connection.head->contentLength;
    const qsizetype missing = length - connection.streamed;
    QByteArray piece;
    if (!connection.buffer.isEmpty()) {
        piece = connection.buffer.left(std::min(missing, connection.buffer.size()));
        connection.buffer.remove(0, piece.size());
    } else if (missing > 0) {
        piece = socket->read(std::min<qint64>(missing, kStreamPieceBytes));
    }
    connection.streamed += piece.size();
    if (!piece.isEmpty() && !connection.discarding) {
        if (std::optional<Answer> early = connection.sink->take(piece)) {
            connection.sink.reset();
            write(socket, *early, false);
            connection.discarding = true;
        }
    }
    if (connection.streamed < length) {
        return socket->bytesAvailable() > 0 || !connection.buffer.isEmpty() ? Step::Again : Step::Wait;
    }
    if (connection.discarding) {
        forget(socket);
        socket->disconnectFromHost();
        return Step::Gone;
    }
    std::unique_ptr<BodySink> sink = std::move(connection.sink);
    Answer answer = sink->finish();
    const bool keepAlive = connection.head->keepAlive;
    connection.headOnly = false;
    connection.head.reset();
    (void)hold(connection, connection.buffer.size());
    if (answer.later) {
        return answerLater(socket, connection, std::move(answer), keepAlive, std::move(sink));
    }
    sink.reset();
    return respond(socket, connection, answer, keepAlive);
}

LocalService::Server::Step LocalService::Server::readBody(QTcpSocket* socket, Connection& connection) {
    if (connection.sink || connection.discarding) {
        return readStream(socket, connection);
    }
    const qsizetype length = connection.head->contentLength;
    // A body past what a connection may hold goes to disk as it arrives; its
    // bytes still count for its client.
    if (length > kConnectionFreeBytes && !connection.spill) {
        auto spill = std::make_unique<QTemporaryFile>();
        const qsizetype early = std::min(length, connection.buffer.size());
        if (!spill->open() || spill->write(connection.buffer.constData(), early) != early) {
            refuse(socket, plainPage(503));
            return Step::Gone;
        }
        connection.buffer.remove(0, early);
        connection.spill = std::move(spill);
        connection.spilled = early;
    }
    const qsizetype have = connection.spill ? connection.spilled : connection.buffer.size();
    if (const qint64 missing = length - have; missing > 0) {
        const qint64 available = std::min<qint64>(missing, socket->bytesAvailable());
        if (available > 0) {
            if (!hold(connection, have + available)) {
                refuse(socket, plainPage(503));
                return Step::Gone;
            }
            const QByteArray piece = socket->read(available);
            if (connection.spill) {
                if (connection.spill->write(piece) != piece.size()) {
                    refuse(socket, plainPage(503));
                    return Step::Gone;
                }
                connection.spilled += piece.size();
            } else {
                connection.buffer += piece;
            }
        }
        if (have + available < length) {
            return Step::Wait;
        }
    }
    Request request = std::move(connection.head->request);
    const bool keepAlive = connection.head->keepAlive;
    connection.head.reset();
    if (connection.spill) {
        std::unique_ptr<QTemporaryFile> spill = std::move(connection.spill);
        if (!spill->seek(0) || (request.body = spill->readAll()).size() != length) {
            refuse(socket, plainPage(500));
            return Step::Gone;
        }
    } else {
        request.body = connection.buffer.left(length);
        connection.buffer.remove(0, length);
    }
    (void)hold(connection, connection.buffer.size());
    service_.record(request);
    connection.headOnly = request.method == "HEAD";
    if (connection.headOnly) {
        request.method = "GET";
    }
    std::optional<Answer> answer = service_.answer(std::move(request));
    if (!answer) {
        // The request stays unanswered; once the client gives up and
        // closes the connection, the socket goes too.
        connection.heldByFault = true;
        stopDeadline(connection);
        return Step::Wait;
    }
    if (answer->later) {
        return answerLater(socket, connection, std::move(*answer), keepAlive);
    }
    return respond(socket, connection, *answer, keepAlive);
}

LocalService::Server::Step LocalService::Server::respond(QTcpSocket* socket, Connection& connection,
                                                         const Answer& answer, bool keepAlive) {
    assert(!answer.later);
    write(socket, answer, keepAlive, connection.headOnly);
    if (answer.file && answer.file->length > 0 && !connection.headOnly) {
        if (!answer.file->file->seek(answer.file->offset)) {
            drop(socket);
            return Step::Gone;
        }
        connection.sending = Connection::Sending{answer.file->file, answer.file->length, keepAlive};
        return sendFile(socket, connection);
    }
    return answered(socket, connection, keepAlive);
}

LocalService::Server::Step LocalService::Server::answered(QTcpSocket* socket, Connection& connection, bool keepAlive) {
    if (!keepAlive) {
        forget(socket);
        socket->disconnectFromHost();
        return Step::Gone;
    }
    connection.since = now();
    connection.headOnly = false;
    startDeadline(socket, connection);
    return Step::Again;
}
LocalService::Server::Step LocalService::Server::sendFile(QTcpSocket* socket, Connection& connection) {
    Connection::Sending& sending = *connection.sending;
    while (sending.left > 0 && socket->bytesToWrite() < kFileAheadBytes) {
        const QByteArray piece = sending.file->read(std::min(sending.left, kFilePieceBytes));
        if (piece.isEmpty()) {
            // The file failed or shrank under us: the client must never
            // take what it got for the whole answer.
            drop(socket);
            return Step::Gone;
        }
        sending.left -= piece.size();
        socket->write(piece);
    }
    if (sending.left > 0) {
        // Each piece the client takes buys it time; one that takes nothing
        // is cut like one that sends nothing.
        startDeadline(socket, connection);
        return Step::Wait;
    }
    const bool keepAlive = sending.keepAlive;
    connection.sending.reset();
    return answered(socket, connection, keepAlive);
}

void LocalService::Server::sendMore(QTcpSocket* socket) {
    const auto found = connections_.find(socket);
    if (found == connections_.end() || !found->second.sending) {
        return;
    }
    if (sendFile(socket, found->second) == Step::Again) {
        // Requests that came while the file went out are read now.
        serve(socket);
    }
}

LocalService::Server::Step LocalService::Server::answerLater(QTcpSocket* socket, Connection& connection,
                                                             Answer deferred, bool keepAlive,
                                                             std::unique_ptr<BodySink> sink) {
    if (laterCount_ >= kMaxLaterAnswers) {
        refuse(socket, plainPage(503), connection.headOnly);
        return Step::Gone;
    }
    ++laterCount_;
    connection.waiting = true;
    stopDeadline(connection);
    const quint64 order = connection.order;
    const quint64 ticket = nextTicket_++;
    if (deferred.then || sink) {
        finishing_.emplace(ticket, Finishing{std::move(deferred.then), std::move(sink)});
    }
    workers_.start([this, socket, order, ticket, keepAlive, work = std::move(deferred.later)] {
        Answer made = work();
        made.later = nullptr;
        made.then = nullptr;
        QMetaObject::invokeMethod(
            this,
            [this, socket, order, ticket, keepAlive, made = std::move(made)]() mutable {
                --laterCount_;
                if (const auto waiting = finishing_.find(ticket); waiting != finishing_.end()) {
                    Finishing finishing = std::move(waiting->second);
                    finishing_.erase(waiting);
                    if (finishing.then) {
                        made = finishing.then(std::move(made));
                        made.later = nullptr;
                    }
                }
                // The connection may have gone meanwhile, and its socket's
                // address may now be another's.
                const auto found = connections_.find(socket);
                if (found == connections_.end() || found->second.order != order) {
                    return;
                }
                found->second.waiting = false;
                if (respond(socket, found->second, made, keepAlive) == Step::Again) {
                    serve(socket);
                }
            },
            Qt::QueuedConnection);
    });
    return Step::Wait;
}

bool LocalService::Server::hold(Connection& connection, qsizetype bytes) {
    const qsizetype growth = sharedPart(bytes) - sharedPart(connection.held);
    if (growth > 0) {
        if (sharedBytes_ + growth > kSharedBytes) {
            return false;
        }
        // Only a connection whose header block was read holds past its
        // free bytes.
        assert(connection.client);
        qsizetype clients = 0;
        for (const auto& [socket, other] : connections_) {
            if (other.client == connection.client) {
                clients += sharedPart(other.held);
            }
        }
        if (clients + growth > kClientHeldBytes) {
            return false;
        }
    }
    sharedBytes_ += growth;
    heldBytes_ += bytes - connection.held;
    connection.held = bytes;
    assert(heldBytes_ <= kMaxHeldBytes);
    return true;
}

void LocalService::Server::refuse(QTcpSocket* socket, const Answer& answer, bool headOnly) {
    // Whatever else the client sends is never read: the connection closes
    // once the answer is out.
    forget(socket);
    write(socket, answer, false, headOnly);
    socket->disconnectFromHost();
}

void LocalService::Server::drop(QTcpSocket* socket) {
    forget(socket);
    socket->abort();
    socket->deleteLater();
}

void LocalService::Server::forget(QTcpSocket* socket) {
    const auto found = connections_.find(socket);
    if (found == connections_.end()) {
        return;
    }
    heldBytes_ -= found->second.held;
    sharedBytes_ -= sharedPart(found->second.held);
    assert(heldBytes_ >= 0 && sharedBytes_ >= 0);
    connections_.erase(found);
    QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
}
