#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"
#include "platform/net/FormEncoding.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QIODevice;
class QNetworkAccessManager;

namespace platform::net {

// Header names and values in the order they are sent or were received.
using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

// How much of an answer's body has arrived.
struct HttpProgress {
    qint64 received = 0;
    qint64 expected = -1; // -1 when the server did not say

    // received / expected within 0..1; 0 while the length is unknown.
    double fraction() const;
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url; // http or https only
    // Sent as given, in order, each name spelled exactly as here (servers
    // should not care about case, but some do). A name given twice, in any
    // case, keeps its last spelling and value (join values with ", " to
    // send a list). Content-Length is the one exception to "as given": its
    // value always comes from the body (a wrong one would cut or stall it),
    // though a given name keeps its spelling; without one, Qt adds its own
    // "Content-Length" to a request with a body.
    HttpHeaders headers;
    // Sent as is. Nothing is added for it but the content length; a POST
    // without a content type is the caller's mistake (Qt then guesses one).
    QByteArray body;
    // A body read as it is sent, in place of `body`, for bodies too large to
    // hold whole: opened when the request starts and read on the main
    // thread piece by piece as the network takes it. A random-access
    // device open for reading, whose size() is the body's length. Null
    // from the opener ends the request with kFileFailed.
    std::function<std::unique_ptr<QIODevice>()> openBody;
    // Hears the body go out (`received` counts bytes sent), on the main
    // queue, never after the completion or a cancel.
    std::function<void(const HttpProgress&)> uploadProgress;
    // Measured on the main scheduler; zero or less waits for ever.
    double timeoutSeconds = 30;
    // The most bytes the answer's body may take, both as sent and as
    // inflated from gzip or deflate; zero or less sets no bound. Beyond it
    // the request is aborted at once (nothing more is read) and ends with
    // HttpClient::kTooLarge.
    qint64 maxBodyBytes = kDefaultMaxBodyBytes;
    // The body is parsed as JSON before the completion runs (off the main
    // thread unless it is small); response.json() hands out the result.
    bool parsesJson = false;
    // Hears the body arrive, on the main queue, never after the completion
    // or a cancel.
    std::function<void(const HttpProgress&)> progress;

    static constexpr qint64 kDefaultMaxBodyBytes = 16 * 1024 * 1024;

    // The usual shapes. Each names its content type itself; send() adds none.
    static HttpRequest get(const QUrl& url, const FormParams& query = {});
    static HttpRequest formPost(const QUrl& url, const FormParams& fields);
    static HttpRequest jsonPost(const QUrl& url, const Json& body);
};

struct HttpResponse {
    // The HTTP status; 0 when no usable answer came (then error is set and
    // headers and body are empty).
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    // A transport failure: no answer, a time-out, TLS, a redirect to another
    // origin. An HTTP error status alone is not an error here.
    std::optional<Error> error;
    bool timedOut = false;
    // For a request that parsesJson: the body as JSON, parsed once.
    std::shared_ptr<const Result<Json>> parsedJson;

    // The first value of a header, the name compared without case; empty
    // when absent.
    QByteArray header(QByteArrayView name) const;
    // The body as JSON (any top-level value); Json::parse's errors. Already
    // parsed for a request that parsesJson.
    Result<Json> json() const;
};

struct ArrivalQueue;
struct HttpPending;

// HTTP over Qt's network stack on the main thread. TLS errors are never
// ignored, and redirects are followed only within the request's origin
// (isSameOrigin): anything else ends as an error.
//
// Completions run in the order the answers arrived, whatever work each
// needed after arriving: an answer that came first is handed over first,
// even while it is still being parsed and a later one is ready.
class HttpClient {
public:
    // Errors of this client have this domain and one of the codes below.
    static inline const QString kErrorDomain = QStringLiteral("Http");
    static constexpr int kNetworkFailed = 1; // refused, reset, unreachable...
    static constexpr int kTimedOut = 2;
    static constexpr int kRedirectRefused = 3; // a redirect left the origin
    static constexpr int kTlsFailed = 4;       // handshake or certificate
    static constexpr int kInvalidRequest = 5;  // not an http(s) URL
    static constexpr int kTooLarge = 6;        // the body passed maxBodyBytes
    static constexpr int kFileFailed = 7;      // a download could not be written
    // What a download is written to until it is complete.
    static inline const QString kPartSuffix = QStringLiteral(".part");

    // Bodies up to this size are parsed on the main thread: handing them
    // to another thread would cost more than parsing them.
    static constexpr qsizetype kInlineParseBytes = 4096;

    static HttpClient& shared();

    // Runs a piece of work off the main thread. The default runs it on the
    // main scheduler's background pool; tests pass their own to decide
    // when each piece runs.
    using Executor = std::function<void(std::function<void()> work)>;

    explicit HttpClient(Executor executor = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    using Completion = std::function<void(const HttpResponse&)>;

    // The completion runs once, on the main queue (Scheduler::main().async),
    // unless the returned Subscription is reset first, which aborts the
    // request. Main thread only.
    [[nodiscard]] Subscription send(const HttpRequest& request, Completion completion);
    // Fire and forget: the completion runs only while the owner lives.
    void send(const HttpRequest& request, Owner owner, Completion completion);

    // Streams the body into the file at path instead of memory, with the
    // request's maxBodyBytes as the file's bound (the transfer ends as soon
    // as it is passed). The bytes go to "<path>.part", renamed over path
    // only for a 2xx answer that arrived completely; on any failure, an
    // HTTP error status or a cancel, whatever was at path is left untouched
    // and the ".part" is removed. The response's body is empty.
    [[nodiscard]] Subscription download(const HttpRequest& request, const QString& path, Completion completion);

    // Headers this client adds to every request to one origin (scheme, host
    // and port), e.g. the key of a service that answers only this process.
    // They replace a request's own header of the same name. Redirects never
    // leave the origin, so neither do they. Empty headers forget the origin.
    void setOriginHeaders(const QUrl& origin, HttpHeaders headers);

    // From holdRequests() to releaseRequests(), requests are kept instead of
    // sent, and sent in the order they were made at the release (their
    // time-outs counted from then); one cancelled meanwhile is never sent.
    // The app holds what its first screen asks for until that screen is
    // painted, so that the first frame does not wait for the sending.
    void holdRequests();
    void releaseRequests();

private:
    QNetworkAccessManager* manager();
    Subscription start(const HttpRequest& request, const QString& downloadPath, Completion completion);
    // Sends a request start() made, or answers it with why it cannot be sent.
    void dispatch(const std::shared_ptr<HttpPending>& pending, const HttpRequest& request);
    static void refuse(const std::shared_ptr<HttpPending>& pending, Error error);

    Executor executor_;
    // Answers that arrived and wait for their turn, shared with the work
    // that is still preparing them.
    std::shared_ptr<ArrivalQueue> arrivals_;

    // By origin, as "scheme://host:port".
    std::map<QString, HttpHeaders> originHeaders_;
    // Parented to the application so that it dies with it, before statics.
    QPointer<QNetworkAccessManager> manager_;
    bool holding_ = false;
    std::vector<std::pair<std::shared_ptr<HttpPending>, HttpRequest>> held_;
};

} // namespace platform::net
