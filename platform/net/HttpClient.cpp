#include "platform/net/HttpClient.h"

#include "platform/foundation/Scheduler.h"
#include "platform/net/Origin.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cassert>

namespace platform::net {

namespace {

// One request in flight. The reply's connections own it; the caller's
// Subscription and the time-out only look at it.
struct Pending {
    HttpClient::Completion completion;
    QUrl origin;
    QPointer<QNetworkReply> reply;
    Subscription timeout;
    bool timedOut = false;
    bool redirectRefused = false;
};

bool isHttpUrl(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// Qt reports an HTTP error status as a reply error too; for us it is an
// answer like any other.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError) ||
           (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError) ||
           error == QNetworkReply::ProtocolInvalidOperationError; // 400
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

HttpResponse responseFrom(QNetworkReply& reply, const Pending& pending) {
    HttpResponse response;
    if (pending.timedOut) {
        response.timedOut = true;
        response.error = Error{HttpClient::kErrorDomain, HttpClient::kTimedOut, QStringLiteral("the request timed out")};
        return response;
    }
    if (pending.redirectRefused) {
        response.error = Error{HttpClient::kErrorDomain, HttpClient::kRedirectRefused,
                               QStringLiteral("redirect to another origin refused")};
        return response;
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply.error();
    if (error != QNetworkReply::NoError && !(status.isValid() && isHttpStatusError(error))) {
        response.error = transportError(error);
        return response;
    }
    response.status = status.toInt();
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        response.headers.emplace_back(name, value);
    }
    response.body = reply.readAll();
    return response;
}

void completeLater(const std::shared_ptr<Pending>& pending, HttpResponse response) {
    Scheduler::main().async([pending, response = std::move(response)] {
        // Empty once the caller cancelled, even after the answer had come.
        if (auto completion = std::exchange(pending->completion, nullptr)) {
            completion(response);
        }
    });
}

} // namespace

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
    return Json::parse(body);
}

HttpClient& HttpClient::shared() {
    static HttpClient client;
    return client;
}

HttpClient::HttpClient() = default;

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
    assert(completion);
    auto pending = std::make_shared<Pending>();
    pending->completion = std::move(completion);
    pending->origin = request.url;

    QNetworkAccessManager* manager = this->manager();
    if (!isHttpUrl(request.url) || !manager) {
        HttpResponse response;
        response.error = Error{kErrorDomain, kInvalidRequest, QStringLiteral("not an http(s) request")};
        completeLater(pending, std::move(response));
        return Subscription([weak = std::weak_ptr<Pending>(pending)] {
            if (auto pending = weak.lock()) {
                pending->completion = nullptr;
            }
        });
    }

    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // Cookies would add headers the caller never gave.
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Qt writes raw header names as they are given (over HTTP/1.1; HTTP/2
    // lowers every name by its own rules).
    for (const auto& [name, value] : request.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // Qt believes a given length and would cut or stall the body
            // with a wrong one; with the body's own length it keeps the
            // caller's spelling instead of writing its own field.
            networkRequest.setRawHeader(name, QByteArray::number(request.body.size()));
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
    if (request.method == "GET" && request.body.isEmpty()) {
        reply = manager->get(networkRequest);
    } else if (request.method == "POST") {
        reply = manager->post(networkRequest, request.body);
    } else {
        reply = manager->sendCustomRequest(networkRequest, request.method, request.body);
    }
    pending->reply = reply;

    // There is deliberately no handler for sslErrors: nothing here ever
    // ignores them, so Qt ends the request with a handshake error.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, pending](const QUrl& target) {
        if (isSameOrigin(pending->origin, target)) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        pending->redirectRefused = true;
        // Not from inside the reply's own signal.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, pending] {
        pending->reply = nullptr;
        pending->timeout.reset();
        reply->deleteLater();
        if (pending->completion) {
            completeLater(pending, responseFrom(*reply, *pending));
        }
    });

    std::weak_ptr<Pending> weak = pending;
    if (request.timeoutSeconds > 0) {
        pending->timeout = Scheduler::main().scheduleAfter(request.timeoutSeconds, [weak] {
            auto pending = weak.lock();
            if (pending && pending->reply) {
                pending->timedOut = true;
                pending->reply->abort();
            }
        });
    }
    return Subscription([weak] {
        auto pending = weak.lock();
        if (!pending) {
            return;
        }
        pending->completion = nullptr;
        pending->timeout.reset();
        if (auto reply = pending->reply) {
            reply->abort();
        }
    });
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
