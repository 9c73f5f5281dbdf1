#include "platform/net/HttpClient.h"

#include "platform/foundation/Scheduler.h"
#include "platform/net/Origin.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cassert>
#include <deque>

namespace platform::net {

namespace {

// A download's bytes on their way: written to "<path>.part" and renamed over
// the path only when committed; removed otherwise, whenever it goes.
class PartFile {
public:
    explicit PartFile(QString path) : path_(std::move(path)), file_(path_ + HttpClient::kPartSuffix) {}
    ~PartFile() {
        if (!committed_) {
            file_.close();
            QFile::remove(file_.fileName());
        }
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Owner-only: a half-downloaded file is nobody else's business.
    bool open() {
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        return file_.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly) && file_.setPermissions(ownerOnly);
    }
    qint64 write(const QByteArray& bytes) { return file_.write(bytes); }
    // rename(2) replaces the destination in one step: a reader sees the old
    // file or the whole new one, never a part.
    bool commit() {
        if (!file_.flush()) {
            return false;
        }
        file_.close();
        if (std::rename(QFile::encodeName(file_.fileName()).constData(), QFile::encodeName(path_).constData()) != 0) {
            return false;
        }
        committed_ = true;
        return true;
    }

private:
    QString path_;
    QFile file_;
    bool committed_ = false;
};

} // namespace

// One request in flight. The reply's connections own it (and, until the
// client sends it, the list of held requests); the caller's Subscription
// and the time-out only look at it.
struct HttpPending {
    HttpClient::Completion completion;
    // Set with completion emptied by a cancel, for work off the main thread
    // to see.
    std::atomic<bool> cancelled = false;
    QUrl origin;
    QPointer<QNetworkReply> reply;
    Subscription timeout;
    qint64 maxBodyBytes = 0;
    bool parsesJson = false;
    // The body read so far; or, for a download, the file it goes to.
    QByteArray body;
    qint64 bodyBytes = 0;
    std::unique_ptr<PartFile> file;
    std::function<void(const HttpProgress&)> progress;
    bool timedOut = false;
    bool redirectRefused = false;
    bool tooLarge = false;
    bool fileFailed = false;
};

namespace {

using Pending = HttpPending;

} // namespace

// Arrived answers in arrival order. The front one is handed over as soon as
// it is ready (or its request was cancelled); later ones wait behind it.
struct ArrivalQueue : std::enable_shared_from_this<ArrivalQueue> {
    struct Arrival {
        std::shared_ptr<Pending> pending;
        HttpResponse response;
        bool ready = false;
    };
    std::deque<std::shared_ptr<Arrival>> arrivals;
    bool draining = false;

    void drain() {
        if (draining) {
            return; // a completion that spun the event loop; the outer loop goes on
        }
        draining = true;
        bool handedOver = false;
        while (!arrivals.empty()) {
            const auto front = arrivals.front();
            if (!front->ready && front->pending->completion) {
                break;
            }
            if (handedOver && front->pending->completion) {
                // One answer a turn: a burst of answers is many short
                // pieces of work, with the run loop's events between them.
                drainLater(shared_from_this());
                break;
            }
            arrivals.pop_front();
            // Empty once the caller cancelled, even after the answer had come.
            if (auto completion = std::exchange(front->pending->completion, nullptr)) {
                completion(front->response);
                handedOver = true;
            }
        }
        draining = false;
    }

    static void drainLater(const std::shared_ptr<ArrivalQueue>& queue) {
        Scheduler::main().async([queue] { queue->drain(); });
    }
};

namespace {

// Qt reports an HTTP error status as a reply error too; for us it is an
// answer like any other.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError)
           || (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError)
           || error == QNetworkReply::ProtocolInvalidOperationError; // 400
}

// The message names the failure only: Qt's own error strings may quote the
// URL, and a URL may carry a token.
Error transportError(QNetworkReply::NetworkError error) {
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    const QString detail = QString::fromLatin1(name ? name : "UnknownNetworkError");
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        return {HttpClient::kErrorDomain, HttpClient::kTlsFailed, QStringLiteral("TLS failed (%1)").arg(detail)};
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return {HttpClient::kErrorDomain, HttpClient::kRedirectRefused,
                QStringLiteral("redirect refused (%1)").arg(detail)};
    default:
        return {HttpClient::kErrorDomain, HttpClient::kNetworkFailed,
                QStringLiteral("network failure (%1)").arg(detail)};
    }
}

HttpResponse responseFrom(QNetworkReply& reply, Pending& pending) {
    HttpResponse response;
    if (pending.tooLarge) {
        response.error = Error{HttpClient::kErrorDomain, HttpClient::kTooLarge,
                               QStringLiteral("the answer is larger than %1 bytes").arg(pending.maxBodyBytes)};
        return response;
    }
    if (pending.fileFailed) {
        response.error = Error{HttpClient::kErrorDomain, HttpClient::kFileFailed,
                               QStringLiteral("the download could not be written")};
        return response;
    }
    if (pending.timedOut) {
        response.timedOut = true;
        response.error =
            Error{HttpClient::kErrorDomain, HttpClient::kTimedOut, QStringLiteral("the request timed out")};
        return response;
    }
    if (pending.redirectRefused) {
        response.error = Error{HttpClient::kErrorDomain, HttpClient::kRedirectRefused,
                               QStringLiteral("redirect to another origin refused")};
        return response;
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::UnknownContentError && status.isValid() && status.toInt() < 400
        && reply.hasRawHeader("Content-Encoding") && pending.maxBodyBytes > 0) {
        // Qt stops inflating a body whose inflated size passes the bound at
        // a ratio no honest answer has (and a body that is no valid stream
        // of its encoding): either way it cannot be read within the bound.
        response.error = Error{HttpClient::kErrorDomain, HttpClient::kTooLarge,
                               QStringLiteral("the answer does not inflate within %1 bytes").arg(pending.maxBodyBytes)};
        return response;
    }
    // A content error under a success status is a failure of the transfer
    // itself (a body that would not inflate, say), not the server's answer.
    const bool httpError = status.isValid() && status.toInt() >= 400 && isHttpStatusError(error);
    if (error != QNetworkReply::NoError && !httpError) {
        response.error = transportError(error);
        return response;
    }
    response.status = status.toInt();
    // Qt now and then takes a connection closed midway for the end of the
    // body. An announced length tells (bytes as sent: nothing inflated).
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    const bool carriesBody = response.status >= 200 && response.status < 300 && response.status != 204
                             && response.status != 205 && reply.operation() != QNetworkAccessManager::HeadOperation;
    if (carriesBody && length.isValid() && !reply.hasRawHeader("Content-Encoding")
        && pending.bodyBytes < length.toLongLong()) {
        pending.file.reset();
        response = HttpResponse{};
        response.error = Error{HttpClient::kErrorDomain, HttpClient::kNetworkFailed,
                               QStringLiteral("the answer ended before its announced length")};
        return response;
    }
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        response.headers.emplace_back(name, value);
    }
    if (pending.file) {
        const bool success = response.status >= 200 && response.status <= 299;
        if (!success || !pending.file->commit()) {
            // Dropped unwritten: the file is left as it was.
            pending.file.reset();
            if (success) {
                response = HttpResponse{};
                response.error = Error{HttpClient::kErrorDomain, HttpClient::kFileFailed,
                                       QStringLiteral("the download could not be written")};
            }
        }
        return response;
    }
    response.body = std::move(pending.body);
    return response;
}

// Ends a reply that is still under way. Qt hands over a reply's error and
// its end as two separate events, from its network thread: a reply that
// has reported its error is ending already, and aborting it in between
// would fail it a second time.
void abortReply(QNetworkReply& reply) {
    if (reply.isFinished() || reply.error() != QNetworkReply::NoError) {
        return;
    }
    reply.abort();
}

// Takes what the reply has read so far, unless that passes the bound; then
// the request ends at once.
void takeBody(QNetworkReply& reply, Pending& pending) {
    if (pending.tooLarge || pending.fileFailed || !reply.isOpen()) {
        return; // nothing more to read (an aborted reply is closed)
    }
    const QByteArray chunk = reply.readAll();
    pending.bodyBytes += chunk.size();
    if (pending.maxBodyBytes > 0 && pending.bodyBytes > pending.maxBodyBytes) {
        pending.tooLarge = true;
    } else if (pending.file) {
        pending.fileFailed = pending.file->write(chunk) != chunk.size();
    } else {
        // Grown by doubling: appending alone copies the whole body again
        // for every piece.
        if (pending.body.capacity() < pending.bodyBytes) {
            pending.body.reserve(std::max(pending.bodyBytes, 2 * pending.body.capacity()));
        }
        pending.body.append(chunk);
    }
    if (pending.tooLarge || pending.fileFailed) {
        pending.body.clear();
        pending.file.reset(); // discards what was written
        abortReply(reply);
    }
}

// A bound passed before the body was read: the announced length, or the
// bytes received as sent (before inflating).
void checkSentSize(QNetworkReply& reply, Pending& pending, qint64 bytes) {
    if (pending.maxBodyBytes > 0 && bytes > pending.maxBodyBytes && !pending.tooLarge) {
        pending.tooLarge = true;
        pending.body.clear();
        pending.file.reset();
        abortReply(reply);
    }
}

void completeLater(const std::shared_ptr<Pending>& pending, HttpResponse response) {
    Scheduler::main().async([pending, response = std::move(response)] {
        // Empty once the caller cancelled, even after the answer had come.
        if (auto completion = std::exchange(pending->completion, nullptr)) {
            completion(response);
        }
    });
}

// How far Qt's network thread may read ahead of the main thread.
constexpr qint64 kReadAheadBytes = 1024 * 1024;

} // namespace

double HttpProgress::fraction() const {
    if (expected <= 0) {
        return 0;
    }
    return std::clamp(double(received) / double(expected), 0.0, 1.0);
}

HttpRequest HttpRequest::get(const QUrl& url, const FormParams& query) {
    HttpRequest request;
    request.url = urlWithQuery(url, query);
    return request;
}

HttpRequest HttpRequest::formPost(const QUrl& url, const FormParams& fields) {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.body = formEncode(fields);
    return request;
}

HttpRequest HttpRequest::jsonPost(const QUrl& url, const Json& body) {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = body.dump();
    return request;
}

QByteArray HttpResponse::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

Result<Json> HttpResponse::json() const {
    return parsedJson ? *parsedJson : Json::parse(body);
}

HttpClient& HttpClient::shared() {
    static HttpClient client;
    return client;
}

HttpClient::HttpClient(Executor executor)
    : executor_(std::move(executor)), arrivals_(std::make_shared<ArrivalQueue>()) {
    if (!executor_) {
        executor_ = [](std::function<void()> work) { Scheduler::main().background(std::move(work), noOwner, [] {}); };
    }
}

HttpClient::~HttpClient() {
    delete manager_.data();
}

QNetworkAccessManager* HttpClient::manager() {
    if (!manager_ && QCoreApplication::instance()) {
        manager_ = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return manager_;
}

Subscription HttpClient::send(const HttpRequest& request, Completion completion) {
    return start(request, QString(), std::move(completion));
}

Subscription HttpClient::download(const HttpRequest& request, const QString& path, Completion completion) {
    assert(!path.isEmpty());
    return start(request, path, std::move(completion));
}

Subscription HttpClient::start(const HttpRequest& request, const QString& downloadPath, Completion completion) {
    assert(completion);
    auto pending = std::make_shared<Pending>();
    pending->completion = std::move(completion);
    pending->origin = request.url;
    pending->maxBodyBytes = request.maxBodyBytes;
    pending->parsesJson = request.parsesJson && downloadPath.isEmpty();
    pending->progress = request.progress;

    std::weak_ptr<Pending> weak = pending;
    Subscription subscription([weak, arrivals = arrivals_] {
        auto pending = weak.lock();
        if (!pending) {
            return;
        }
        pending->completion = nullptr;
        pending->cancelled = true;
        pending->timeout.reset();
        pending->file.reset();
        if (auto reply = pending->reply) {
            abortReply(*reply);
        }
        // An answer of this request being prepared no longer holds up the
        // ones behind it.
        ArrivalQueue::drainLater(arrivals);
    });
    if (!isHttpUrl(request.url)) {
        refuse(pending, Error{kErrorDomain, kInvalidRequest, QStringLiteral("not an http(s) request")});
        return subscription;
    }
    if (!downloadPath.isEmpty()) {
        pending->file = std::make_unique<PartFile>(downloadPath);
        if (!pending->file->open()) {
            pending->file.reset();
            refuse(pending, Error{kErrorDomain, kFileFailed, QStringLiteral("the download could not be written")});
            return subscription;
        }
    }
    if (holding_) {
        held_.push_back({pending, request});
    } else {
        dispatch(pending, request);
    }
    return subscription;
}

void HttpClient::holdRequests() {
    holding_ = true;
}

void HttpClient::releaseRequests() {
    holding_ = false;
    for (auto& [pending, request] : std::exchange(held_, {})) {
        if (!pending->cancelled) {
            dispatch(pending, request);
        }
    }
}

void HttpClient::refuse(const std::shared_ptr<HttpPending>& pending, Error error) {
    HttpResponse response;
    response.error = std::move(error);
    completeLater(pending, std::move(response));
}

void HttpClient::dispatch(const std::shared_ptr<HttpPending>& pending, const HttpRequest& request) {
    QNetworkAccessManager* manager = this->manager();
    if (!manager) {
        refuse(pending, Error{kErrorDomain, kInvalidRequest, QStringLiteral("not an http(s) request")});
        return;
    }
    std::unique_ptr<QIODevice> bodyDevice;
    if (request.openBody) {
        bodyDevice = request.openBody();
        if (!bodyDevice || !bodyDevice->isReadable() || bodyDevice->isSequential()) {
            pending->file.reset();
            refuse(pending, Error{kErrorDomain, kFileFailed, QStringLiteral("the body could not be read")});
            return;
        }
    }
    const qint64 bodySize = bodyDevice ? bodyDevice->size() : request.body.size();

    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // Cookies would add headers the caller never gave.
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (request.maxBodyBytes > 0) {
        // Qt inflates on its network thread, each piece read from the
        // socket at once; past this size it also checks the ratio and stops
        // a bomb there, before it reaches us (we count every inflated byte
        // that does).
        networkRequest.setDecompressedSafetyCheckThreshold(request.maxBodyBytes);
    }
    // Qt writes raw header names as they are given (over HTTP/1.1; HTTP/2
    // lowers every name by its own rules).
    for (const auto& [name, value] : request.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // Qt believes a given length and would cut or stall the body
            // with a wrong one; with the body's own length it keeps the
            // caller's spelling instead of writing its own field.
            networkRequest.setRawHeader(name, QByteArray::number(bodySize));
        } else {
            networkRequest.setRawHeader(name, value);
        }
    }
    if (const auto origin = originHeaders_.find(originKey(request.url)); origin != originHeaders_.end()) {
        for (const auto& [name, value] : origin->second) {
            networkRequest.setRawHeader(name, value);
        }
    }

    QNetworkReply* reply = nullptr;
    if (bodyDevice) {
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, bodySize);
        reply = manager->sendCustomRequest(networkRequest, request.method, bodyDevice.get());
        bodyDevice.release()->setParent(reply);
    } else if (request.method == "GET" && request.body.isEmpty()) {
        reply = manager->get(networkRequest);
    } else if (request.method == "POST") {
        reply = manager->post(networkRequest, request.body);
    } else {
        reply = manager->sendCustomRequest(networkRequest, request.method, request.body);
    }
    pending->reply = reply;
    if (request.maxBodyBytes > 0) {
        // Qt's network thread reads no further ahead of us than this, so a
        // busy main thread never has an unbounded backlog waiting for it.
        reply->setReadBufferSize(std::min<qint64>(request.maxBodyBytes, kReadAheadBytes));
    }

    // There is deliberately no handler for sslErrors: nothing here ever
    // ignores them, so Qt ends the request with a handshake error.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, pending](const QUrl& target) {
        if (isSameOrigin(pending->origin, target)) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        pending->redirectRefused = true;
        // Not from inside the reply's own signal.
        QMetaObject::invokeMethod(
            reply, [reply] { abortReply(*reply); }, Qt::QueuedConnection);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, pending] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) {
            checkSentSize(*reply, *pending, length.toLongLong());
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, pending](qint64 received, qint64 expected) {
                         checkSentSize(*reply, *pending, received);
                         if (pending->progress && pending->completion && !pending->tooLarge) {
                             // Posted, so that a caller cancelling from its progress never
                             // aborts the reply inside the reply's own signal.
                             // Qt reports the bytes received as the total once an answer
                             // of unknown length ends; only an announced length counts.
                             const bool announced = reply->header(QNetworkRequest::ContentLengthHeader).isValid();
                             const HttpProgress progress{received, announced && expected > 0 ? expected : -1};
                             Scheduler::main().async([weak = std::weak_ptr<Pending>(pending), progress] {
                                 auto pending = weak.lock();
                                 if (pending && pending->completion && pending->progress) {
                                     pending->progress(progress);
                                 }
                             });
                         }
                     });
    if (request.uploadProgress) {
        QObject::connect(
            reply, &QNetworkReply::uploadProgress, reply,
            [weak = std::weak_ptr<Pending>(pending), report = request.uploadProgress](qint64 sent, qint64 total) {
                // Posted, for the same reason as the download's progress.
                Scheduler::main().async([weak, report, progress = HttpProgress{sent, total > 0 ? total : -1}] {
                    auto pending = weak.lock();
                    if (pending && pending->completion) {
                        report(progress);
                    }
                });
            });
    }
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, pending] { takeBody(*reply, *pending); });
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [reply, pending, arrivals = arrivals_, executor = executor_] {
            pending->reply = nullptr;
            pending->timeout.reset();
            reply->deleteLater();
            if (!pending->completion) {
                return;
            }
            takeBody(*reply, *pending);
            auto arrival = std::make_shared<ArrivalQueue::Arrival>();
            arrival->pending = pending;
            arrival->response = responseFrom(*reply, *pending);
            // Committed by now, or a failure: then no ".part" outlives the answer.
            pending->file.reset();
            arrivals->arrivals.push_back(arrival);
            HttpResponse& response = arrival->response;
            if (!pending->parsesJson || response.error) {
                arrival->ready = true;
            } else if (response.body.size() <= kInlineParseBytes) {
                response.parsedJson = std::make_shared<const Result<Json>>(Json::parse(response.body));
                arrival->ready = true;
            } else {
                executor([arrival, arrivals]() mutable {
                    if (!arrival->pending->cancelled) {
                        auto& response = arrival->response;
                        response.parsedJson = std::make_shared<const Result<Json>>(Json::parse(response.body));
                    }
                    // Moved, so that the request's state (the caller's
                    // completion among it) is always let go of on the main thread.
                    Scheduler::main().async([arrival = std::move(arrival), arrivals = std::move(arrivals)] {
                        arrival->ready = true;
                        arrivals->drain();
                    });
                });
                return;
            }
            ArrivalQueue::drainLater(arrivals);
        });

    std::weak_ptr<Pending> weak = pending;
    if (request.timeoutSeconds > 0) {
        pending->timeout = Scheduler::main().scheduleAfter(request.timeoutSeconds, [weak] {
            auto pending = weak.lock();
            if (pending && pending->reply) {
                pending->timedOut = true;
                abortReply(*pending->reply);
            }
        });
    }
}

void HttpClient::send(const HttpRequest& request, Owner owner, Completion completion) {
    send(request, guarded(std::move(owner), std::move(completion))).release();
}

void HttpClient::setOriginHeaders(const QUrl& origin, HttpHeaders headers) {
    const QString key = originKey(origin);
    if (key.isEmpty()) {
        return; // an address without an origin can never be asked for
    }
    if (headers.empty()) {
        originHeaders_.erase(key);
    } else {
        originHeaders_[key] = std::move(headers);
    }
}

} // namespace platform::net
