/*
 * LocalService answers HTTP requests on loopback: its Server reads them off each connection and
 * hands each to answer(), which returns a reply or nothing. answer() first checks the caller (the
 * Host header, then the access key unless the path lies in a keyless folder), then applies any
 * fault set for the path, then looks up a route (exact path first, then folder prefix), checks the
 * token for SignedIn routes and calls the handler. Every parsed request is also recorded, for
 * requestsTo(). Route, fault and keyless-folder keys all drop one leading slash, so "/api/x" and
 * "api/x" are the same key.
 */
#include "service/LocalService.h"

#include "platform/foundation/DeviceClock.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/HttpClient.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

// Only one slash is removed: "//a" becomes "/a".
QString routeKey(const QString& path) {
    return path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
}

// 32 random bytes from the system, as text fit for a header.
constexpr int kAccessKeyBytes = 32;

// 32 bytes in unpadded URL-safe Base64 make a 43-character key, with no '+', '/' or '='.
QByteArray makeAccessKey() {
    QByteArray bytes(kAccessKeyBytes, '\0');
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Takes as long whatever the first differing byte, so that timing tells a
// caller nothing about how much of a guessed key was right.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    // Keys of different lengths are refused at once; only keys of equal length are compared byte
    // by byte.
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Each byte pair's XOR is ORed in, so a single differing bit anywhere leaves the result
        // nonzero.
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

// Callers here pass fixed text that matches the status, such as "404 Not Found", for both the
// title and the heading.
LocalService::Answer htmlPage(int status, const QByteArray& title) {
    LocalService::Answer answer;
    answer.status = status;
    answer.contentType = "text/html; charset=utf-8";
    answer.body = "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>";
    return answer;
}

} // namespace

// A small HTTP/1.1 server of our own over a TCP (or TLS) listener. Qt's
// HTTP server class sets up TLS as soon as one is made, even one that only
// ever serves plain HTTP: that loads the TLS backend and libssl and reads
// the system's certificates, a large part of the app's whole start. Plain
// HTTP needs none of it, and TLS (useTls) is set up only when asked for.
//
// It reads requests one after another on each connection (request line,
// header fields, a body of Content-Length bytes), answers each in full, and
// keeps the connection open unless the client asked to close it.
class LocalService::Server : public QObject {
public:
    // Larger requests are refused (413) and their connection closed.
    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
    // Checked against the declared Content-Length before any of the body is waited for, so a 20
    // MiB upload is refused as soon as its head is read.
    static constexpr qsizetype kMaxBodyBytes = 16 * 1024 * 1024;

    Server(LocalService& service, std::unique_ptr<QTcpServer> listener)
        : service_(service), listener_(std::move(listener)) {
        // Plain listeners report a connection as soon as it is made; TLS
        // ones once the handshake is over.
        QObject::connect(listener_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] { accept(); });
    }

    // Port 0 lets the system pick a free one; 0 is returned when listening fails.
    quint16 listen() { return listener_->listen(QHostAddress::LocalHost, 0) ? listener_->serverPort() : 0; }
    // Takes over a socket that is already bound and listening, and reads its port back from it.
    quint16 adopt(qintptr descriptor) {
        return listener_->setSocketDescriptor(descriptor) ? listener_->serverPort() : 0;
    }

    // Held sockets that have since closed and been deleted read as null through QPointer and are
    // not counted.
    int heldCount() const {
        int count = 0;
        for (const auto& socket : held_) {
            if (socket && socket->state() == QAbstractSocket::ConnectedState) {
                ++count;
            }
        }
        return count;
    }

private:
    struct Parsed {
        Request request;
        bool keepAlive = true;
    };
    enum class Progress { NeedMore, Done, Bad, TooLarge };

    // Drains every pending connection; parenting to the server deletes the sockets along with it.
    // Data that arrived before readyRead was connected is served now rather than waiting for more
    // bytes.
    void accept() {
        while (QTcpSocket* socket = listener_->nextPendingConnection()) {
            socket->setParent(this);
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            if (socket->bytesAvailable() > 0) {
                serve(socket);
            }
        }
    }

    void serve(QTcpSocket* socket) {
        // A held request keeps its connection to itself: nothing after it
        // is read.
        if (socket->property(kHeldProperty).toBool()) {
            return;
        }
        // Bytes left over from an incomplete request are kept on the socket between reads and put
        // in front of the new ones.
        QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
        // Several requests sent back to back in one read are answered in order, each removed from
        // the buffer once parsed.
        for (;;) {
            Parsed parsed;
            qsizetype used = 0;
            const Progress progress = parse(buffer, &parsed, &used);
            if (progress == Progress::NeedMore) {
                break;
            }
            if (progress != Progress::Done) {
                // TooLarge gives 413 and Bad gives 400; either way the connection closes and
                // whatever else is buffered is dropped.
                const int status = progress == Progress::TooLarge ? 413 : 400;
                write(socket, htmlPage(status, status == 413 ? "413 Payload Too Large" : "400 Bad Request"), false);
                socket->disconnectFromHost();
                return;
            }
            buffer.remove(0, used);
            // Recorded before answering, so requests refused by the caller check or a fault are
            // recorded too.
            service_.requests_.push_back(parsed.request);
            const std::optional<Answer> answer = service_.answer(parsed.request);
            // No answer (as the Timeout fault gives) leaves the socket held; the rest of the
            // buffer is not kept.
            if (!answer) {
                hold(socket);
                return;
            }
            write(socket, *answer, parsed.keepAlive);
            if (!parsed.keepAlive) {
                socket->disconnectFromHost();
                return;
            }
        }
        // Reached only on NeedMore, so the start of a partial request waits here for the next
        // read.
        socket->setProperty(kBufferProperty, buffer);
    }

    // Reports NeedMore until the blank line after the header fields has arrived; a head over 64
    // KiB with no such line yet is TooLarge.
    static Progress parse(const QByteArray& buffer, Parsed* parsed, qsizetype* used) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return buffer.size() > kMaxHeaderBytes ? Progress::TooLarge : Progress::NeedMore;
        }
        // Splitting on '\n' and trimming each line also drops the '\r'. For "GET /a?x=1 HTTP/1.1"
        // the method is "GET", the path "/a" and the query x=1.
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
            return Progress::Bad;
        }
        Request& request = parsed->request;
        request.method = requestLine[0].toUpper();
        const QUrl url = QUrl::fromEncoded(requestLine[1]);
        if (!url.isValid()) {
            return Progress::Bad;
        }
        request.path = url.path();
        request.query = QUrlQuery(url);
        qsizetype contentLength = 0;
        // HTTP/1.0 closes by default. "Connection: close" asks to close, "keep-alive" clears that,
        // and any other value keeps what was there before; so HTTP/1.0 with "Connection:
        // keep-alive" stays open.
        bool closeAsked = requestLine[2] == "HTTP/1.0";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // A line with no colon, or one that starts with a colon, makes the whole request Bad.
            if (colon <= 0) {
                return Progress::Bad;
            }
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            const QByteArray lowerName = name.toLower();
            if (lowerName == "content-length") {
                bool ok = false;
                contentLength = value.toLongLong(&ok);
                if (!ok || contentLength < 0) {
                    return Progress::Bad;
                }
            } else if (lowerName == "transfer-encoding") {
                // Our clients always say how long a body is.
                return Progress::Bad;
            } else if (lowerName == "connection") {
                const QByteArray option = value.toLower();
                closeAsked = option == "close" || (closeAsked && option != "keep-alive");
            }
            // Names are stored lowercased for header(); rawHeaders keeps them as sent.
            request.headers.emplace_back(lowerName, value);
            request.rawHeaders.emplace_back(name, value);
        }
        if (contentLength > kMaxBodyBytes) {
            return Progress::TooLarge;
        }
        // The body follows the 4 bytes of "\r\n\r\n". With the head ending at 40 and a
        // Content-Length of 10, the body is bytes 44 to 53 and used is 54.
        const qsizetype bodyStart = headEnd + 4;
        if (buffer.size() - bodyStart < contentLength) {
            return Progress::NeedMore;
        }
        request.body = buffer.mid(bodyStart, contentLength);
        parsed->keepAlive = !closeAsked;
        *used = bodyStart + contentLength;
        return Progress::Done;
    }

    // Content-Type and Content-Length are always written first, "Connection: close" only when the
    // connection closes, then the answer's own headers after them.
    static void write(QTcpSocket* socket, const Answer& answer, bool keepAlive) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
        const auto field = [&out](const QByteArray& name, const QByteArray& value) {
            out += name + ": " + value + "\r\n";
        };
        field("Content-Type", answer.contentType);
        field("Content-Length", QByteArray::number(answer.body.size()));
        if (!keepAlive) {
            field("Connection", "close");
        }
        for (const auto& [name, value] : answer.headers) {
            field(name, value);
        }
        out += "\r\n" + answer.body;
        socket->write(out);
    }

    static QByteArray reasonPhrase(int status) {
        switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 413: return "Payload Too Large";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        // A status missing from this table still gets a reason phrase, the generic "Status".
        default: return "Status";
        }
    }

    // The request stays unanswered; once the client gives up and closes
    // the connection, the socket goes too.
    void hold(QTcpSocket* socket) {
        // The property makes serve() ignore any later data on this socket; deleted sockets are
        // pruned before each addition, so the list only keeps sockets that still exist.
        socket->setProperty(kHeldProperty, true);
        std::erase_if(held_, [](const QPointer<QTcpSocket>& held) { return !held; });
        held_.emplace_back(socket);
    }

    static constexpr const char* kHeldProperty = "kylumHeld";
    static constexpr const char* kBufferProperty = "kylumUnread";

    LocalService& service_;
    std::unique_ptr<QTcpServer> listener_;
    std::vector<QPointer<QTcpSocket>> held_;
};

// Pass the name in lower case, since stored names are lowercased; returns the first match, or an
// empty array when there is none.
QByteArray LocalService::Request::header(const QByteArray& lowerName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowerName) {
            return value;
        }
    }
    return {};
}

std::vector<std::pair<QString, QString>> LocalService::Request::formFields() const {
    // GET reads its fields from the query string, every other method from the body; both are
    // decoded as form encoding.
    const QByteArray encoded = method == "GET" ? query.toString(QUrl::FullyEncoded).toUtf8() : body;
    return platform::net::formDecode(encoded);
}

// The first field with that name; a missing field and an empty one both give an empty string.
QString LocalService::Request::formField(const QString& name) const {
    for (const auto& [key, value] : formFields()) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

// Pointers into the recorded requests, in the order they arrived, for those whose path matches
// exactly (leading slash included).
std::vector<const LocalService::Request*> LocalService::requestsTo(const QString& path) const {
    std::vector<const Request*> found;
    for (const auto& request : requests_) {
        if (request.path == path) {
            found.push_back(&request);
        }
    }
    return found;
}

// Makes a fresh key and listens on a port the system picks.
LocalService::LocalService(Callers callers)
    : callers_(callers), accessKey_(makeAccessKey()),
      server_(std::make_unique<Server>(*this, std::make_unique<QTcpServer>())) {
    port_ = server_->listen();
    addBuiltInRoutes();
}

// Serves on a socket that is already listening, with a key made elsewhere, and always requires
// that key.
LocalService::LocalService(QByteArray accessKey, qintptr descriptor)
    : callers_(Callers::KeyHolders), accessKey_(std::move(accessKey)),
      server_(std::make_unique<Server>(*this, std::make_unique<QTcpServer>())) {
    port_ = server_->adopt(descriptor);
    addBuiltInRoutes();
}

QByteArray LocalService::newAccessKey() {
    return makeAccessKey();
}

LocalService::~LocalService() = default;

QString LocalService::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? QStringLiteral("https") : QStringLiteral("http")).arg(port_);
}

// Tries the PEM key as RSA, then as EC. When either the certificate or the key cannot be read,
// nothing changes and false is returned.
bool LocalService::useTls(const QByteArray& certificatePem, const QByteArray& privateKeyPem) {
    const QSslCertificate certificate(certificatePem, QSsl::Pem);
    QSslKey key(privateKeyPem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) {
        key = QSslKey(privateKeyPem, QSsl::Ec, QSsl::Pem);
    }
    if (certificate.isNull() || key.isNull()) {
        return false;
    }
    // A new listener, on a new port, whose connections are TLS ones.
    auto listener = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    listener->setSslConfiguration(configuration);
    // Replacing the server also replaces its listener and the connections parented to it; the
    // service's port changes to the new one.
    server_ = std::make_unique<Server>(*this, std::move(listener));
    port_ = server_->listen();
    tls_ = true;
    return isListening();
}

void LocalService::admit(platform::net::HttpClient& client) const {
    client.setOriginHeaders(QUrl(baseUrl()), {{kAccessKeyHeader, accessKey_}});
}

bool LocalService::isCallerAllowed(const Request& request) const {
    const QByteArray host = request.header("host").toLower();
    const QByteArray port = QByteArray::number(port_);
    if (host != "127.0.0.1:" + port && host != "localhost:" + port) {
        const bool named = callers_ == Callers::Anyone &&
                           std::any_of(allowedHostNames_.begin(), allowedHostNames_.end(),
                                       [&](const QByteArray& name) { return host == name + ":" + port; });
        if (!named) {
            return false;
        }
    }
    if (callers_ == Callers::Anyone) {
        return true;
    }
    // A keyless folder covers only paths strictly below it; everything else must carry the key,
    // compared in constant time.
    const QString path = routeKey(request.path);
    const bool keyless = std::any_of(keylessFolders_.begin(), keylessFolders_.end(), [&](const QString& folder) {
        return path.size() > folder.size() && path.startsWith(folder);
    });
    return keyless || sameBytes(request.header(kAccessKeyHeader.toLower()), accessKey_);
}

// The trailing slash makes "media" cover "media/a" but neither "mediafoo" nor "media" itself.
void LocalService::allowWithoutKey(const QString& folder) {
    QString key = routeKey(folder);
    if (!key.endsWith(QLatin1Char('/'))) {
        key += QLatin1Char('/');
    }
    keylessFolders_.push_back(key);
}

// A later route for the same key replaces the earlier one.
void LocalService::route(const QString& path, Handler handler, Access access) {
    routes_[routeKey(path)] = Route{std::move(handler), access};
}

void LocalService::routeFolder(const QString& folder, Handler handler, Access access) {
    QString key = routeKey(folder);
    if (!key.endsWith(QLatin1Char('/'))) {
        key += QLatin1Char('/');
    }
    folderRoutes_[key] = Route{std::move(handler), access};
}

// An exact route wins; otherwise the first folder, in the folders' own order, that strictly
// prefixes the path.
const LocalService::Route* LocalService::routeFor(const QString& path) const {
    const QString key = routeKey(path);
    if (const auto it = routes_.find(key); it != routes_.end()) {
        return &it->second;
    }
    for (const auto& [folder, route] : folderRoutes_) {
        if (key.size() > folder.size() && key.startsWith(folder)) {
            return &route;
        }
    }
    return nullptr;
}

void LocalService::setTokenCheck(std::function<bool(const Request&)> check) {
    tokenCheck_ = std::move(check);
}

// The payload's members are added after "code" and "msg", so a payload with either key overrides
// it.
LocalService::Answer LocalService::envelope(int code, const QString& msg, const platform::Json& payload) {
    platform::Json body = platform::Json::object({{QStringLiteral("code"), code}, {QStringLiteral("msg"), msg}});
    for (const auto& [key, value] : payload.members()) {
        body.set(key, value);
    }
    Answer answer;
    answer.body = body.dump();
    return answer;
}

// An empty path sets the fault for every path; Fault::None on a path removes its override, so the
// global fault applies there again.
void LocalService::setFault(Fault fault, const QString& path) {
    if (path.isEmpty()) {
        globalFault_ = fault;
    } else if (fault == Fault::None) {
        pathFaults_.erase(routeKey(path));
    } else {
        pathFaults_[routeKey(path)] = fault;
    }
}

void LocalService::clearFaults() {
    globalFault_ = Fault::None;
    pathFaults_.clear();
}

int LocalService::heldRequestCount() const {
    return server_->heldCount();
}

double LocalService::now() const {
    return platform::DeviceClock::now() + clockSkew_;
}

// A fault set for the path wins over the global one.
LocalService::Fault LocalService::faultFor(const QString& path) const {
    const auto it = pathFaults_.find(routeKey(path));
    return it != pathFaults_.end() ? it->second : globalFault_;
}

// The caller check comes first, so a refused caller never sees a fault; faults come before route
// lookup, so a path can be faulted without any route.
std::optional<LocalService::Answer> LocalService::answer(const Request& request) const {
    if (!isCallerAllowed(request)) {
        Answer refused = envelope(403, QStringLiteral("forbidden"));
        refused.status = 403;
        return refused;
    }
    switch (faultFor(request.path)) {
    case Fault::None:
        break;
    case Fault::Http404:
        return htmlPage(404, "404 Not Found");
    case Fault::Http500:
        return htmlPage(500, "500 Internal Server Error");
    case Fault::Timeout:
        return std::nullopt;
    case Fault::NotJson:
        return htmlPage(200, "Welcome");
    case Fault::JsonArray: {
        Answer answer;
        answer.body = platform::Json::array({platform::Json::object({{QStringLiteral("code"), kSuccessCode}})}).dump();
        return answer;
    }
    case Fault::InvalidToken:
        return envelope(kInvalidTokenCode, QStringLiteral("invalid token"));
    }

    const Route* found = routeFor(request.path);
    if (!found) {
        Answer answer = envelope(404, QStringLiteral("not found"));
        answer.status = 404;
        return answer;
    }
    const Route& route = *found;
    // The token is checked only on SignedIn routes, and only once a check has been set.
    if (route.access == Access::SignedIn && tokenCheck_ && !tokenCheck_(request)) {
        return envelope(kInvalidTokenCode, QStringLiteral("invalid token"));
    }
    // A copy: the handler may replace its own route.
    const Handler handler = route.handler;
    return handler(request);
}

void LocalService::addBuiltInRoutes() {
    // The client compares this with its own clock to learn the skew.
    route(QStringLiteral("api/common/init_info"), [this](const Request&) {
        // Whole seconds of the service's clock, skew included, rounded down.
        const auto serverTime = static_cast<qint64>(std::floor(now()));
        return envelope(kSuccessCode, QStringLiteral("success"),
                        platform::Json::object({{QStringLiteral("server_time"), serverTime}}));
    });
}
