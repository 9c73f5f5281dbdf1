#pragma once

#include "platform/foundation/Json.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QString>
#include <QUrlQuery>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace platform::net {
class HttpClient;
}

// This app's service API, served by the app itself on loopback: started
// in-process by tests (same thread as the client; the Qt event loop serves
// it), by the app as its embedded default service, and by the
// kylum-service program. Answers are synchronous; every later feature adds
// the endpoints it calls with route().
//
// Loopback is open to every program and user of the machine, and to web
// pages that reach it under a name of their own. So a request must name
// this service as its Host (its address and port, or localhost:<port> on
// loopback), and a service for KeyHolders also wants its key in
// kAccessKeyHeader: the key it made for this run, known only to the clients
// it let in with admit(), or the key it was given. Either refusal is a 403,
// decided on the header block before any byte of a body is read, and
// before any route or fault.
//
// A caller cannot make it hold much: a header block over kMaxHeaderBytes
// or a body over kMaxBodyBytes is refused (413). A connection that has not
// sent its next request whole within kRequestSeconds of opening or of its
// last answer is cut, silent or not; on a service for KeyHolders, one that
// has not shown the key in a whole header block within kKeySeconds of
// opening is cut too.
//
// Nothing one client does keeps another out. Every client is on loopback,
// so a client is told apart by what its header block says: the user whose
// token the sign-in gate has let in at least once (a token it has not, or
// none, counts for nobody, which is one client too); a connection whose
// header block has not come yet is no one's. Then:
// - Connections: past kMaxConnections, a new one makes room by cutting one
//   that waits for a request: first one that began a header block (or never
//   sent a whole one) and has not finished it within kHeadGraceSeconds of
//   opening or of its last answer, oldest first; else one that has never
//   sent a whole header block, oldest first; else the oldest waiting one of
//   the client holding the most connections. An idle kept-alive connection
//   thus goes only after every half-sent or unknown one.
//   Requests under way are never cut for room: a client has at most
//   kClientConnections of them at once, and its next one is refused (503).
// - Bytes, counted as they arrive (an announced length holds nothing):
//   each connection may hold kConnectionFreeBytes (a header block and a
//   small body) whatever the others hold; past that, bodies share the rest
//   of kMaxHeldBytes, of which one client holds at most kClientHeldBytes.
//   A body longer than kConnectionFreeBytes goes to a temporary file as it
//   arrives and is read back whole only when it is answered. A body that
//   finds no room is refused (503), and so is one that would take the
//   bodies its client announced past kMaxHeldBytes.
// So another client's small request always finds a connection and bytes.
class LocalService {
public:
    using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method; // "GET", "POST", ...
        QString path;      // as received, with its leading slash
        QUrlQuery query;
        Headers headers;    // as received, names in lower case
        Headers rawHeaders; // as received, names spelled as the client wrote them
        QByteArray body;    // raw
        // Who signed the request in, for a SignedIn endpoint: set by the
        // sign-in gate before the handler runs (0 where the gate could not
        // tell, or where there is no gate).
        quint64 userId = 0;
        // Set as it is answered: how many requests the service had
        // answered by then, this one included. Tells this request from
        // every other, so that what the sign-in gate learned while checking
        // it can serve its handler too.
        quint64 number = 0;

        // The first value of a header; empty when absent.
        QByteArray header(const QByteArray& lowerName) const;
        // The form fields in their order: the query of a GET, else the
        // form-encoded body.
        std::vector<std::pair<QString, QString>> formFields() const;
        // The first value of a form field; empty when absent.
        QString formField(const QString& name) const;
    };

    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        Headers headers; // extra ones, e.g. Location

        // In place of `body`: `length` bytes of an open file from
        // `offset`, sent in pieces as the client takes them, so that no
        // file is ever held whole and a slow reader holds no more than a
        // piece.
        struct FilePart {
            std::shared_ptr<QFile> file;
            qint64 offset = 0;
            qint64 length = 0;
        };
        std::optional<FilePart> file = {};

        // Work too slow for the thread every client shares (decoding a
        // picture, writing a file): it runs on the service's small pool of
        // workers, and its answer is sent once it is done. It must not
        // touch the store, which belongs to the service's thread. An answer
        // with it has nothing else but `then`.
        std::function<Answer()> later = {};
        // With `later`: what the service's thread makes of the worker's
        // answer before it is sent (it may touch the store). It runs even
        // when the client has gone meanwhile.
        std::function<Answer(Answer made)> then = {};
    };

    using Handler = std::function<Answer(const Request&)>;

    // Open endpoints answer anyone; SignedIn ones first ask the token check.
    enum class Access { Open, SignedIn };

    // Who may call at all. Anyone: tests playing the service for a client
    // under test. KeyHolders: the app's embedded service.
    enum class Callers { Anyone, KeyHolders };
    static inline const QByteArray kAccessKeyHeader = QByteArrayLiteral("X-Service-Key");

    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
    static constexpr qsizetype kMaxBodyBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kMaxHeldBytes = 40 * 1024 * 1024;
    static constexpr int kMaxConnections = 128;
    // On the main scheduler when the service runs on the main thread, else
    // on timers of its own thread.
    static constexpr double kRequestSeconds = 5;
    static constexpr double kKeySeconds = 1;
    static constexpr double kHeadGraceSeconds = 0.5;
    static constexpr int kClientConnections = 32;
    static constexpr qsizetype kConnectionFreeBytes = 128 * 1024;
    static constexpr qsizetype kClientHeldBytes = kMaxBodyBytes;
    // A file answer is written this far ahead of what the client took; a
    // client that takes nothing of it for kRequestSeconds is cut.
    static constexpr qint64 kFileAheadBytes = 256 * 1024;
    // Answers made later run on this many workers, at a lower priority
    // than the service's thread; past kMaxLaterAnswers waiting at once,
    // such a request is refused (503) rather than queued.
    static constexpr int kLaterWorkers = 2;
    static constexpr int kMaxLaterAnswers = 64;

    // Misbehaviour for tests. A fault stays until cleared (setFault(None)
    // for the same path, or clearFaults()); a fault set for a path wins
    // over the one set for all paths.
    enum class Fault {
        None,
        Http404,      // 404 with an HTML page
        Http500,      // 500 with an HTML page
        Timeout,      // never answers; the connection stays open until the client gives up
        NotJson,      // 200 with an HTML page
        JsonArray,    // 200 with a JSON array
        InvalidToken, // 200 with the envelope code kInvalidTokenCode
    };

    // The envelope code of an answer refused for its token.
    static constexpr int kInvalidTokenCode = 100001;
    static constexpr int kSuccessCode = 0;

    // Listens on 127.0.0.1, on a port the system picks.
    explicit LocalService(Callers callers = Callers::Anyone);
    // For KeyHolders with this key (the service program's), listening on
    // the address and port given (0: one the system picks). Requests must
    // name that address as their Host (or localhost, for loopback).
    LocalService(QByteArray accessKey, const QHostAddress& address, quint16 port);
    // For KeyHolders with this key, serving on a loopback socket that
    // listens already (`descriptor`, which it takes over): whoever made the
    // socket knows the port before this service exists, on whatever thread
    // it is then made.
    LocalService(QByteArray accessKey, qintptr descriptor);
    // A key for a service for KeyHolders, made at random.
    static QByteArray newAccessKey();
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    bool isListening() const { return port_ != 0; }
    // Why it does not listen; empty while it does.
    QString listenError() const { return listenError_; }
    quint16 port() const { return port_; }
    QString baseUrl() const; // "http://127.0.0.1:PORT" ("https" once TLS is on)

    // Serves TLS from now on, on a new port, with this certificate and key
    // (PEM; RSA or EC). False when either cannot be read. Clients let in
    // before must be let in again: the origin changed.
    bool useTls(const QByteArray& certificatePem, const QByteArray& privateKeyPem);

    // Lets a client in: from now on it sends this run's key with every
    // request to this service's origin. The key is shown nowhere else.
    void admit(platform::net::HttpClient& client) const;

    // Exact path match; a leading slash is optional on either side. A later
    // route for the same path replaces the earlier one.
    void route(const QString& path, Handler handler, Access access = Access::Open);
    // Every path below a folder: "/pictures" takes "/pictures/<name>". An
    // exact route wins over a folder; a later folder route for the same
    // folder replaces the earlier one.
    void routeFolder(const QString& folder, Handler handler, Access access = Access::Open);
    // A body taken as it arrives rather than held whole, for uploads
    // larger than kMaxBodyBytes. The route's handler sees the header block
    // first and either answers at once (no byte of the body is read, and
    // the connection closes) or hands over a sink for the body.
    class BodySink {
    public:
        virtual ~BodySink() = default;
        // The next piece of the body. An answer ends the request there:
        // the rest of the body (within its announced length) is read and
        // dropped, and the connection closes once the answer is out.
        virtual std::optional<Answer> take(QByteArrayView bytes) = 0;
        // The whole body has arrived. An answer made `later` keeps the
        // sink until its `then` has run.
        virtual Answer finish() = 0;
    };
    using StreamHandler = std::function<std::variant<Answer, std::unique_ptr<BodySink>>(const Request&)>;
    // Exact path, for callers the service lets in, with no token check:
    // the handler decides who may send. The request it sees has no body.
    void routeStream(const QString& path, StreamHandler handler);
    // The most of a streamed body read from the socket at a time.
    static constexpr qsizetype kStreamPieceBytes = 256 * 1024;

    // Files below this folder may also be fetched without the key, with a
    // capability in their address instead (still naming this service as
    // their Host): for clients that cannot send a header, such as the media
    // player. A capability opens one file, for kCapabilitySeconds from when
    // it was made, and nothing else: no other file, no endpoint of the API.
    void allowWithCapability(const QString& folder);
    // Requests below this folder need no key at all (they still name this
    // service as their Host): only for public pages of the service's own,
    // such as its agreements, that the web engine shows and cannot send
    // a key for.
    void allowWithoutKey(const QString& folder);
    // The whole address of `path` (below a folder allowed above) with a
    // capability for it; a service for Anyone needs none and answers the
    // plain address. Safe to call from any thread.
    QString capabilityAddress(const QString& path) const;
    // The same for a service for KeyHolders at `baseUrl` with `accessKey`,
    // from wherever that service is not at hand (another thread).
    static QString capabilityAddress(const QString& baseUrl, const QByteArray& accessKey, const QString& path);
    // Long enough for a lesson page's visit, paused videos included; the
    // address is made afresh with each answer that names the file.
    static constexpr double kCapabilitySeconds = 60 * 60;
    // The query field that carries it: "<expiry>.<signature>".
    static inline const QString kCapabilityField = QStringLiteral("capability");
    // The sign-in gate: the user whose token a request to a SignedIn
    // endpoint carries, checked once per request, or none when the token is
    // refused, and the request gets the envelope with kInvalidTokenCode. An
    // admitted request reaches its handler with that user in `userId`; a
    // gate that cannot tell (its store cannot be opened) admits it as user
    // 0, and the handler answers the store's failure. Without a gate every
    // request passes, as user 0.
    using SignInGate = std::function<std::optional<quint64>(const Request&)>;
    void setSignInGate(SignInGate gate);
    const SignInGate& signInGate() const { return signInGate_; }

    // {"code": code, "msg": msg, and the payload's keys at the top level}.
    static Answer envelope(int code, const QString& msg, const platform::Json& payload = platform::Json::object());

    // An empty path means every path.
    void setFault(Fault fault, const QString& path = {});
    void clearFaults();

    // For tests: the requests received, in order, whatever was answered
    // (those refused at their header block without a body), the latest
    // kMaxRecordedRequests of them. Kept by services for Anyone; one for
    // KeyHolders keeps nothing unless told to.
    const std::deque<Request>& requests() const { return requests_; }
    // The requests received for one path, oldest first.
    std::vector<const Request*> requestsTo(const QString& path) const;
    void clearRequests();
    void setRecordsRequests(bool records);
    static constexpr size_t kMaxRecordedRequests = 1024;
    static constexpr qsizetype kMaxRecordedBodyBytes = 64 * 1024 * 1024;
    // Requests held by a Timeout fault whose connection is still open.
    int heldRequestCount() const;
    // Connections open now, whatever they are doing.
    int connectionCount() const;

    // The service's clock: the device clock plus a skew (tests set one to
    // play a server whose time differs from the device's).
    void setClockSkew(double seconds) { clockSkew_ = seconds; }

    // Also answers requests that name this host (with this service's port)
    // as their Host: a test's own names under ".localhost", which web
    // engines resolve to loopback. Only services for Anyone.
    void allowHostName(const QByteArray& name) { allowedHostNames_.push_back(name.toLower()); }
    double now() const;

private:
    class Server;
    struct Route {
        Handler handler;
        Access access = Access::Open;
    };

    // The stream route's handler for the request's path; null for none.
    const StreamHandler* streamHandlerFor(const QString& path) const;
    // Returns nothing when the request is to be held unanswered. The
    // caller was allowed already.
    std::optional<Answer> answer(Request request);
    // On the header block alone.
    bool isCallerAllowed(const Request& request) const;
    // The user a request counts for in the connections' shares: the one
    // the sign-in gate let in with its token; 0 for nobody.
    quint64 clientOf(const Request& request) const;
    bool hasCapability(const Request& request) const;
    bool isKeyless(const Request& request) const;
    static Answer refusal();
    void record(const Request& request);
    bool listen(const QHostAddress& address, quint16 port);
    // The address as it is now (port, TLS), once for every request.
    void settleAddress();
    QString hostName() const;
    const Route* routeFor(const QString& path) const;
    Fault faultFor(const QString& path) const;
    void addBuiltInRoutes();

    Callers callers_;
    QByteArray accessKey_;
    QHostAddress address_{QHostAddress::LocalHost};
    std::unique_ptr<Server> server_;
    quint16 port_ = 0;
    QString listenError_;
    bool tls_ = false;
    QString baseUrl_;
    // The Host values naming this service, in lower case: its address and
    // port, and localhost with the port (empty off loopback).
    QByteArray ownHost_;
    QByteArray loopbackHost_;
    std::map<QString, Route> routes_;
    std::map<QString, Route> folderRoutes_;
    std::map<QString, StreamHandler> streamRoutes_;
    SignInGate signInGate_;
    // Tokens the gate let in lately, and whose they are: a client's name
    // for the shares, never a pass.
    std::map<QByteArray, quint64> knownTokens_;
    static constexpr size_t kMaxKnownTokens = 256;
    quint64 answeredCount_ = 0;
    Fault globalFault_ = Fault::None;
    std::map<QString, Fault> pathFaults_;
    bool recordsRequests_ = false;
    std::deque<Request> requests_;
    qsizetype recordedBodyBytes_ = 0;
    double clockSkew_ = 0;
    std::vector<QByteArray> allowedHostNames_;
    std::vector<QString> capabilityFolders_;
    std::vector<QString> keylessFolders_;
};
