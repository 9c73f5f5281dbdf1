#include "service/LocalService.h"

#include "platform/foundation/DeviceClock.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/HttpClient.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>

#include <cmath>

namespace {

QString routeKey(const QString& path) {
    return path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
}

QByteArray methodName(QHttpServerRequest::Method method) {
    const char* name = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(static_cast<int>(method));
    return QByteArray(name ? name : "Unknown").toUpper();
}

// 32 random bytes from the system, as text fit for a header.
constexpr int kAccessKeyBytes = 32;

QByteArray makeAccessKey() {
    QByteArray bytes(kAccessKeyBytes, '\0');
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Takes as long whatever the first differing byte, so that timing tells a
// caller nothing about how much of a guessed key was right.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

LocalService::Answer htmlPage(int status, const QByteArray& title) {
    LocalService::Answer answer;
    answer.status = status;
    answer.contentType = "text/html; charset=utf-8";
    answer.body = "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>";
    return answer;
}

} // namespace

// Qt's server with our own dispatch: exact paths, faults, held requests.
class LocalService::Server : public QAbstractHttpServer {
public:
    explicit Server(LocalService& service) : service_(service) {}

    int heldCount() const {
        int count = 0;
        for (const auto& socket : held_) {
            if (socket && socket->state() == QAbstractSocket::ConnectedState) {
                ++count;
            }
        }
        return count;
    }

protected:
    // QAbstractHttpServer:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        Request received;
        received.method = methodName(request.method());
        received.path = request.url().path();
        received.query = request.query();
        for (const auto& [name, value] : request.headers()) {
            received.headers.emplace_back(name.toLower(), value);
            received.rawHeaders.emplace_back(name, value);
        }
        received.body = request.body();
        service_.requests_.push_back(received);

        const std::optional<Answer> answer = service_.answer(received);
        if (!answer) {
            hold(socket);
            return true;
        }
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(answer->status));
        responder.writeHeader("Content-Type", answer->contentType);
        responder.writeHeader("Content-Length", QByteArray::number(answer->body.size()));
        for (const auto& [name, value] : answer->headers) {
            responder.writeHeader(name, value);
        }
        responder.writeBody(answer->body);
        return true;
    }

    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {
        // handleRequest answers every path itself.
    }

private:
    // The request stays unanswered; once the client gives up and closes
    // the connection, the socket goes too.
    void hold(QTcpSocket* socket) {
        std::erase_if(held_, [](const QPointer<QTcpSocket>& held) { return !held; });
        held_.emplace_back(socket);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    LocalService& service_;
    std::vector<QPointer<QTcpSocket>> held_;
};

QByteArray LocalService::Request::header(const QByteArray& lowerName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowerName) {
            return value;
        }
    }
    return {};
}

std::vector<std::pair<QString, QString>> LocalService::Request::formFields() const {
    const QByteArray encoded = method == "GET" ? query.toString(QUrl::FullyEncoded).toUtf8() : body;
    return platform::net::formDecode(encoded);
}

QString LocalService::Request::formField(const QString& name) const {
    for (const auto& [key, value] : formFields()) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

std::vector<const LocalService::Request*> LocalService::requestsTo(const QString& path) const {
    std::vector<const Request*> found;
    for (const auto& request : requests_) {
        if (request.path == path) {
            found.push_back(&request);
        }
    }
    return found;
}

LocalService::LocalService(Callers callers)
    : callers_(callers), accessKey_(makeAccessKey()), server_(std::make_unique<Server>(*this)) {
    port_ = server_->listen(QHostAddress::LocalHost, 0);
    addBuiltInRoutes();
}

LocalService::~LocalService() = default;

QString LocalService::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? QStringLiteral("https") : QStringLiteral("http")).arg(port_);
}

bool LocalService::useTls(const QByteArray& certificatePem, const QByteArray& privateKeyPem) {
    const QSslCertificate certificate(certificatePem, QSsl::Pem);
    QSslKey key(privateKeyPem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) {
        key = QSslKey(privateKeyPem, QSsl::Ec, QSsl::Pem);
    }
    if (certificate.isNull() || key.isNull()) {
        return false;
    }
    // Qt picks plain or TLS sockets when it starts listening, so listen
    // anew (on a new port).
    auto server = std::make_unique<Server>(*this);
    server->sslSetup(certificate, key);
    server_ = std::move(server);
    port_ = server_->listen(QHostAddress::LocalHost, 0);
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
        return false;
    }
    return callers_ == Callers::Anyone || sameBytes(request.header(kAccessKeyHeader.toLower()), accessKey_);
}

void LocalService::route(const QString& path, Handler handler, Access access) {
    routes_[routeKey(path)] = Route{std::move(handler), access};
}

void LocalService::setTokenCheck(std::function<bool(const Request&)> check) {
    tokenCheck_ = std::move(check);
}

LocalService::Answer LocalService::envelope(int code, const QString& msg, const platform::Json& payload) {
    platform::Json body = platform::Json::object({{QStringLiteral("code"), code}, {QStringLiteral("msg"), msg}});
    for (const auto& [key, value] : payload.members()) {
        body.set(key, value);
    }
    Answer answer;
    answer.body = body.dump();
    return answer;
}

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

LocalService::Fault LocalService::faultFor(const QString& path) const {
    const auto it = pathFaults_.find(routeKey(path));
    return it != pathFaults_.end() ? it->second : globalFault_;
}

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

    const auto it = routes_.find(routeKey(request.path));
    if (it == routes_.end()) {
        Answer answer = envelope(404, QStringLiteral("not found"));
        answer.status = 404;
        return answer;
    }
    const Route& route = it->second;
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
        const auto serverTime = static_cast<qint64>(std::floor(now()));
        return envelope(kSuccessCode, QStringLiteral("success"),
                        platform::Json::object({{QStringLiteral("server_time"), serverTime}}));
    });
}
