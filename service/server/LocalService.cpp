/*
 * An in-process HTTP service: a Server object owns the listener and hands each request to
 * answer(). answer() first applies any injected fault, then finds an exact or folder route, runs
 * the sign-in gate for SignedIn routes, and calls the handler. Callers are checked by their Host
 * header and, for key-holder services, by a key header, a keyless folder or an HMAC-signed
 * capability in the query. listen() and settleAddress() keep port_, baseUrl_ and the accepted host
 * names in step, so every change of listener goes through them. Requests can be logged under count
 * and byte caps.
 */
#include "service/server/LocalService.h"
#include "api/KYEndpoints.h"

#include "platform/foundation/DeviceClock.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/HttpClient.h"
#include "service/server/LocalServiceServer.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

// Only one leading slash is stripped, so "/a/b" and "a/b" give the same key but "//a" becomes
// "/a".
QString routeKey(const QString& path) {
    return path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
}

// 32 random bytes from the system, as text fit for a header.
constexpr int kAccessKeyBytes = 32;

// Base64url without padding: 32 bytes give 43 characters, none of which need escaping in a header
// or a query.
QByteArray makeAccessKey() {
    QByteArray bytes(kAccessKeyBytes, '\0');
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Takes as long whatever the first differing byte, so that timing tells a
// caller nothing about how much of a guessed key was right.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    // Inputs of different sizes return at once; only inputs of equal size go through the loop.
    if (a.size() != b.size()) {
        return false;
    }
    // The OR of every XOR stays 0 only when all bytes match, and the loop never exits early.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

// Bound to the service's key, the file and the expiry: changing any of
// them changes the signature.
QByteArray capabilitySignature(const QByteArray& accessKey, const QString& path, qint64 expiry) {
    // Example: path "media/a.mp4" with expiry 500 signs the message
    // "capability\nmedia/a.mp4\n500".
    const QByteArray message = "capability\n" + path.toUtf8() + '\n' + QByteArray::number(expiry);
    return QMessageAuthenticationCode::hash(message, accessKey, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

LocalService::Answer htmlPage(int status, const QByteArray& title) {
    LocalService::Answer answer;
    answer.status = status;
    answer.contentType = "text/html; charset=utf-8";
    answer.body = "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>";
    return answer;
}

} // namespace

QByteArray LocalService::Request::header(const QByteArray& lowerName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowerName) {
            return value;
        }
    }
    return {};
}

std::vector<std::pair<QString, QString>> LocalService::Request::formFields() const {
    // A GET reads its fields from the query, re-encoded to text so that formDecode parses it like
    // a form body; any other method reads the body.
    const QByteArray encoded = method == "GET" ? query.toString(QUrl::FullyEncoded).toUtf8() : body;
    return platform::net::formDecode(encoded);
}

// An absent field and an empty one both read as an empty string here; endpoint::field tells the
// two apart.
QString LocalService::Request::formField(const QString& name) const {
    for (const auto& [key, value] : formFields()) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

void LocalService::clearRequests() {
    requests_.clear();
    recordedBodyBytes_ = 0;
}

void LocalService::setRecordsRequests(bool records) {
    recordsRequests_ = records;
    if (!records) {
        clearRequests();
    }
}

void LocalService::record(const Request& request) {
    if (!recordsRequests_) {
        return;
    }
    requests_.push_back(request);
    recordedBodyBytes_ += request.body.size();
    // The oldest entries are dropped until both the count cap and the byte cap hold. A single
    // request whose body alone exceeds the byte cap is dropped as well, leaving the log empty.
    while (requests_.size() > kMaxRecordedRequests || recordedBodyBytes_ > kMaxRecordedBodyBytes) {
        recordedBodyBytes_ -= requests_.front().body.size();
        requests_.pop_front();
    }
}

// The pointers refer into the log itself, so clearing the log or dropping those entries leaves
// them dangling.
std::vector<const LocalService::Request*> LocalService::requestsTo(const QString& path) const {
    std::vector<const Request*> found;
    for (const auto& request : requests_) {
        if (request.path == path) {
            found.push_back(&request);
        }
    }
    return found;
}

// Port 0 lets the system choose a free port, and listen() reads the chosen one back into port_.
// Recording starts on only for Callers::Anyone.
LocalService::LocalService(Callers callers)
    : callers_(callers), accessKey_(makeAccessKey()), recordsRequests_(callers == Callers::Anyone) {
    server_ = std::make_unique<Server>(*this, std::make_unique<QTcpServer>());
    listen(address_, 0);
    addBuiltInRoutes();
}

LocalService::LocalService(QByteArray accessKey, const QHostAddress& address, quint16 port)
    : callers_(Callers::KeyHolders), accessKey_(std::move(accessKey)), address_(address) {
    // The key must not be empty: a request without the key header reads that header as empty,
    // which would equal an empty key.
    assert(!accessKey_.isEmpty());
    server_ = std::make_unique<Server>(*this, std::make_unique<QTcpServer>());
    listen(address_, port);
    addBuiltInRoutes();
}

LocalService::LocalService(QByteArray accessKey, qintptr descriptor)
    : callers_(Callers::KeyHolders), accessKey_(std::move(accessKey)) {
    assert(!accessKey_.isEmpty());
    server_ = std::make_unique<Server>(*this, std::make_unique<QTcpServer>());
    // On failure the error is kept in listenError_ and port_ is left as it was; settleAddress
    // still builds the URLs from address_.
    if (server_->adopt(descriptor)) {
        port_ = server_->port();
    } else {
        listenError_ = server_->errorString();
    }
    settleAddress();
    addBuiltInRoutes();
}

QByteArray LocalService::newAccessKey() {
    return makeAccessKey();
}

LocalService::~LocalService() = default;

bool LocalService::listen(const QHostAddress& address, quint16 port) {
    // After a failed listen, port_ is reset to 0 and the URLs are rebuilt, so baseUrl() then names
    // port 0.
    if (!server_->listen(address, port)) {
        port_ = 0;
        settleAddress();
        listenError_ = server_->errorString();
        return false;
    }
    port_ = server_->port();
    settleAddress();
    listenError_.clear();
    return true;
}

void LocalService::settleAddress() {
    baseUrl_ = QStringLiteral("%1://%2:%3")
                   .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"), hostName())
                   .arg(port_);
    const QByteArray port = QByteArray::number(port_);
    ownHost_ = hostName().toLatin1().toLower() + ':' + port;
    loopbackHost_ = address_.isLoopback() ? "localhost:" + port : QByteArray();
}

QString LocalService::hostName() const {
    // IPv6 addresses are bracketed so the port's colon stays unambiguous, as in "[::1]:8080".
    if (address_ == QHostAddress(QHostAddress::LocalHost)) {
        return QStringLiteral("127.0.0.1");
    }
    if (address_.protocol() == QAbstractSocket::IPv6Protocol) {
        return QLatin1Char('[') + address_.toString() + QLatin1Char(']');
    }
    return address_.toString();
}

QString LocalService::baseUrl() const {
    return baseUrl_;
}

bool LocalService::useTls(const QByteArray& certificatePem, const QByteArray& privateKeyPem) {
    const QSslCertificate certificate(certificatePem, QSsl::Pem);
    // The key is tried as RSA and then as EC. Any other kind of key, or a certificate that does
    // not parse, leaves the service unchanged and returns false.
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
    // Replacing server_ destroys the previous Server. tls_ is set before listen() so that
    // settleAddress writes an https base URL.
    server_ = std::make_unique<Server>(*this, std::move(listener));
    tls_ = true;
    return listen(address_, 0);
}

void LocalService::admit(platform::net::HttpClient& client) const {
    // Gives the client the key header for this origin only, so its requests here pass the key
    // check.
    client.setOriginHeaders(QUrl(baseUrl()), {{kAccessKeyHeader, accessKey_}});
}

bool LocalService::isCallerAllowed(const Request& request) const {
    // The Host check applies to both kinds of caller. The header must name this service's host and
    // port, or localhost with the port on a loopback address; only Anyone services also accept
    // allowedHostNames_ with the port appended.
    const QByteArray host = request.header("host").toLower();
    const bool ownName = host == ownHost_ || (!loopbackHost_.isEmpty() && host == loopbackHost_);
    if (!ownName) {
        const QByteArray port = QByteArray::number(port_);
        const bool named = callers_ == Callers::Anyone
                           && std::any_of(allowedHostNames_.begin(), allowedHostNames_.end(),
                                          [&](const QByteArray& name) { return host == name + ":" + port; });
        if (!named) {
            return false;
        }
    }
    if (callers_ == Callers::Anyone) {
        return true;
    }
    // A key-holder service lets a request through on any one of three grounds: its path is under a
    // keyless folder, it carries a valid capability, or its key header matches. Header names are
    // looked up lower-cased.
    return isKeyless(request) || hasCapability(request)
           || sameBytes(request.header(kAccessKeyHeader.toLower()), accessKey_);
}

quint64 LocalService::clientOf(const Request& request) const {
    // Reads the user id that answer() stored for this Authorization value, or 0 when the token is
    // unknown.
    const auto found = knownTokens_.find(request.header("authorization"));
    return found != knownTokens_.end() ? found->second : 0;
}

bool LocalService::isKeyless(const Request& request) const {
    const QString path = routeKey(request.path);
    // A dot segment could climb out of the folder.
    return !path.contains(QLatin1String(".."))
           && std::any_of(keylessFolders_.begin(), keylessFolders_.end(), [&](const QString& folder) {
                  // The size test means a folder such as "media/" does not match itself, only
                  // paths beneath it such as "media/a.mp4".
                  return path.size() > folder.size() && path.startsWith(folder);
              });
}

bool LocalService::hasCapability(const Request& request) const {
    const QString path = routeKey(request.path);
    // A dot segment could climb out of the folder.
    const bool inFolder =
        !path.contains(QLatin1String(".."))
        && std::any_of(capabilityFolders_.begin(), capabilityFolders_.end(),
                       [&](const QString& folder) { return path.size() > folder.size() && path.startsWith(folder); });
    if (!inFolder) {
        return false;
    }
    const QString capability = request.query.queryItemValue(kCapabilityField, QUrl::FullyDecoded);
    const qsizetype dot = capability.indexOf(QLatin1Char('.'));
    bool ok = false;
    // A capability is "<expiry>.<signature>", and dot > 0 requires a non-empty expiry; for
    // example, "500.abc" splits into 500 and "abc".
    const qint64 expiry = dot > 0 ? capability.left(dot).toLongLong(&ok) : 0;
    const double now = platform::DeviceClock::now();
    // One that claims to last longer than any this service makes is forged.
    if (!ok || expiry < now || expiry > now + kCapabilitySeconds + 1) {
        return false;
    }
    // The signature is recomputed over the routeKey form of the path, matching the form
    // capabilityAddress signs, so a leading slash makes no difference.
    return sameBytes(capability.mid(dot + 1).toLatin1(), capabilitySignature(accessKey_, path, expiry));
}

void LocalService::allowWithCapability(const QString& folder) {
    QString key = routeKey(folder);
    // Adding the trailing slash keeps "media" from also covering "media2/x".
    if (!key.endsWith(QLatin1Char('/'))) {
        key += QLatin1Char('/');
    }
    capabilityFolders_.push_back(key);
}

void LocalService::allowWithoutKey(const QString& folder) {
    QString key = routeKey(folder);
    if (!key.endsWith(QLatin1Char('/'))) {
        key += QLatin1Char('/');
    }
    keylessFolders_.push_back(key);
}

QString LocalService::capabilityAddress(const QString& path) const {
    // Anyone services never check capabilities, so a plain address is enough.
    if (callers_ == Callers::Anyone) {
        return baseUrl() + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
    }
    return capabilityAddress(baseUrl(), accessKey_, path);
}

QString LocalService::capabilityAddress(const QString& baseUrl, const QByteArray& accessKey, const QString& path) {
    const QString key = routeKey(path);
    // Rounding up makes the address last at least kCapabilitySeconds.
    const qint64 expiry = qint64(std::ceil(platform::DeviceClock::now() + kCapabilitySeconds));
    return baseUrl + QLatin1Char('/') + key + QLatin1Char('?') + kCapabilityField + QLatin1Char('=')
           + QString::number(expiry) + QLatin1Char('.')
           + QString::fromLatin1(capabilitySignature(accessKey, key, expiry));
}

void LocalService::route(const QString& path, Handler handler, Access access) {
    // Registering the same path again replaces its route.
    routes_[routeKey(path)] = Route{std::move(handler), access};
}

void LocalService::routeStream(const QString& path, StreamHandler handler) {
    streamRoutes_[routeKey(path)] = std::move(handler);
}

const LocalService::StreamHandler* LocalService::streamHandlerFor(const QString& path) const {
    const auto it = streamRoutes_.find(routeKey(path));
    return it != streamRoutes_.end() ? &it->second : nullptr;
}

void LocalService::routeFolder(const QString& folder, Handler handler, Access access) {
    QString key = routeKey(folder);
    if (!key.endsWith(QLatin1Char('/'))) {
        key += QLatin1Char('/');
    }
    folderRoutes_[key] = Route{std::move(handler), access};
}

const LocalService::Route* LocalService::routeFor(const QString& path) const {
    const QString key = routeKey(path);
    if (const auto it = routes_.find(key); it != routes_.end()) {
        return &it->second;
    }
    // Exact routes win over folder routes; among folders, the first one in iteration order that
    // prefixes the key is used.
    for (const auto& [folder, route] : folderRoutes_) {
        if (key.size() > folder.size() && key.startsWith(folder)) {
            return &route;
        }
    }
    return nullptr;
}

void LocalService::setSignInGate(SignInGate gate) {
    signInGate_ = std::move(gate);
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
    // An empty path sets the global fault. Fault::None on a path removes that path's override, so
    // the global fault applies to it again.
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

int LocalService::connectionCount() const {
    return server_->connectionCount();
}

double LocalService::now() const {
    return platform::DeviceClock::now() + clockSkew_;
}

LocalService::Fault LocalService::faultFor(const QString& path) const {
    const auto it = pathFaults_.find(routeKey(path));
    // A path's own fault overrides the global one.
    return it != pathFaults_.end() ? it->second : globalFault_;
}

LocalService::Answer LocalService::refusal() {
    Answer refused = envelope(403, QStringLiteral("forbidden"));
    refused.status = 403;
    return refused;
}

std::optional<LocalService::Answer> LocalService::answer(Request request) {
    // The number is taken before faults apply, so a faulted request still uses one.
    request.number = ++answeredCount_;
    switch (faultFor(request.path)) {
    case Fault::None:
        break;
    case Fault::Http404:
        return htmlPage(404, "404 Not Found");
    case Fault::Http500:
        return htmlPage(500, "500 Internal Server Error");
    case Fault::Timeout:
        // nullopt means no answer is produced for this request.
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
    // The gate runs only when one is set; without a gate, SignedIn routes run with request.userId
    // as it arrived.
    if (route.access == Access::SignedIn && signInGate_) {
        const std::optional<quint64> user = signInGate_(request);
        const QByteArray token = request.header("authorization");
        if (!user) {
            // A rejected token is dropped, so clientOf reads 0 for it afterwards.
            knownTokens_.erase(token);
            return envelope(kInvalidTokenCode, QStringLiteral("invalid token"));
        }
        // User 0 is not stored, since clientOf already reads 0 for unknown tokens.
        if (*user != 0 && !token.isEmpty()) {
            // At the cap the whole map is cleared rather than one entry evicted.
            if (knownTokens_.size() >= kMaxKnownTokens) {
                knownTokens_.clear();
            }
            knownTokens_[token] = *user;
        }
        request.userId = *user;
    }
    // A copy: the handler may replace its own route.
    const Handler handler = route.handler;
    return handler(request);
}

void LocalService::addBuiltInRoutes() {
    // The client compares this with its own clock to learn the skew.
    route(QString::fromLatin1(api::initInfo.path), [this](const Request&) {
        // Rounding down gives whole seconds that are never ahead of now(), which includes
        // clockSkew_.
        const auto serverTime = static_cast<qint64>(std::floor(now()));
        return envelope(kSuccessCode, QStringLiteral("success"),
                        platform::Json::object({{QStringLiteral("server_time"), serverTime}}));
    });
}
