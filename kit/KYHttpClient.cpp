#include "kit/KYAppEvents.h"
#include "kit/KYHttpClient.h"

#include "kit/KYDevice.h"

#include "platform/foundation/Settings.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Origin.h"

#include <algorithm>
#include <limits>

namespace {

using platform::Json;
using platform::net::FormParams;
using platform::net::HttpClient;
using platform::net::HttpRequest;
using platform::net::HttpResponse;

const QString kDefaultMessage = QStringLiteral("系统繁忙，请稍后再试");
const QString kServerFailureMessage = QStringLiteral("(>_<)网络君不给力，请稍后再试 %1");
const QString kUnreachableMessage = QStringLiteral("网络连接异常，请检查您的网络设置");
// The code of a transport failure in the broadcast, a text by tradition.

// A header value must not be able to start another header line.
bool isSafeHeaderValue(const QString& value) {
    return std::none_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// Nested values as the service's form parser reads them: "k[]=1&k[]=2",
// "k[sub]=v".
void flatten(const QString& key, const Json& value, FormParams& params) {
    if (value.isArray()) {
        value.forEach([&](const Json& item) { flatten(key + QLatin1String("[]"), item, params); });
    } else if (value.isObject()) {
        for (const auto& [subKey, item] : value.members()) {
            flatten(key + '[' + subKey + ']', item, params);
        }
    } else {
        params.emplace_back(key, value.stringValue());
    }
}

FormParams formParams(const Json& parameters) {
    FormParams params;
    for (const auto& [key, value] : parameters.members()) {
        flatten(key, value, params);
    }
    return params;
}

} // namespace

struct KYHttpClient::DataTask::State {
    // A single request: the request under way.
    platform::Subscription request;
    // A sequence: the step under way.
    DataTask step;
    bool isSequence = false;
    // Cancelled, or (a single request) a block of the caller was called.
    bool ended = false;
    // Once detached: the caller's blocks run only while this lives.
    std::optional<platform::Owner> owner;

    void end() {
        ended = true;
        request.reset();
        step.cancel();
    }
    // Ends the task, and tells whether the caller's block may run now: the
    // task had not ended, and a detached task's owner lives (`alive` holds
    // it while the block runs).
    bool finish(std::shared_ptr<const void>& alive) {
        if (std::exchange(ended, true)) {
            return false;
        }
        if (!owner) {
            return true;
        }
        alive = owner->lock();
        return alive != nullptr;
    }
};

KYHttpClient::DataTask& KYHttpClient::DataTask::operator=(DataTask&& other) noexcept {
    if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

KYHttpClient::DataTask::~DataTask() {
    cancel();
}

void KYHttpClient::DataTask::cancel() {
    // Held here: ending the request lets go of whatever else held it.
    if (const auto state = std::exchange(state_, nullptr)) {
        state->end();
    }
}

bool KYHttpClient::DataTask::isRunning() const {
    if (!state_ || state_->ended) {
        return false;
    }
    return !state_->isSequence || state_->step.isRunning();
}

void KYHttpClient::DataTask::detach(platform::Owner owner) && {
    platform::expectOwner(owner);
    const auto state = std::exchange(state_, nullptr);
    if (!state || state->ended) {
        return;
    }
    // The request's completion (a sequence's: its step's, and the hand-over
    // of each next step) keeps the state from here on.
    state->owner = owner;
    if (state->isSequence) {
        std::move(state->step).detach(std::move(owner));
    }
}

KYHttpClient::DataTask::operator platform::Subscription() && {
    return platform::Subscription([task = std::make_shared<DataTask>(std::move(*this))] { task->cancel(); });
}

KYHttpClient::DataTask KYHttpClient::DataTask::sequence(const std::function<DataTask(const Next& next)>& first) {
    auto state = std::make_shared<State>();
    state->isSequence = true;
    // Held by the blocks of the step under way, so that a detached sequence
    // lives for as long as one of its steps does.
    const Next next = [state](DataTask step) {
        if (state->ended) {
            return; // dropped, so ended at once
        }
        if (state->owner) {
            std::move(step).detach(*state->owner);
        } else {
            state->step = std::move(step);
        }
    };
    state->step = first(next);
    return DataTask(std::move(state));
}

KYHttpClient& KYHttpClient::sharedClient() {
    static KYHttpClient client;
    return client;
}

KYHttpClient::DataTask KYHttpClient::get(const QString& url, const Json& parameters, Success success, Failure failure) {
    return requestWithMethod(QStringLiteral("GET"), url, false, parameters, std::move(success), std::move(failure));
}

KYHttpClient::DataTask KYHttpClient::post(const QString& url, const Json& parameters, Success success,
                                          Failure failure) {
    return requestWithMethod(QStringLiteral("POST"), url, false, parameters, std::move(success), std::move(failure));
}

KYHttpClient::DataTask KYHttpClient::requestWithMethod(const QString& method, const QString& url, bool ignoreError,
                                                       const Json& parameters, Success success, Failure failure) {
    const QUrl address(url, QUrl::TolerantMode);
    const FormParams params = formParams(parameters);
    HttpRequest request;
    if (method == QLatin1String("GET")) {
        request.url = platform::net::urlWithQuery(address, params);
        request.headers = commonHeaders(request.url);
    } else {
        request.method = "POST";
        request.url = address;
        request.headers = commonHeaders(address);
        request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        request.body = platform::net::formEncode(params);
    }
    return send(request, !ignoreError, ignoreError, std::move(success), std::move(failure));
}

KYHttpClient::DataTask KYHttpClient::requestWithJSON(const Json& object, const QString& url, Success success,
                                                     Failure failure) {
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(url, QUrl::TolerantMode);
    request.body = object.dump();
    request.headers = commonHeaders(request.url);
    request.headers.insert(request.headers.begin() + 1, {"content-type", "application/json"});
    request.headers.emplace_back("content-length", QByteArray::number(request.body.size()));
    return send(request, true, false, std::move(success), std::move(failure));
}

std::vector<std::pair<QByteArray, QByteArray>> KYHttpClient::commonHeaders(const QUrl& url) const {
    const KYDevice& device = KYDevice::currentDevice();
    std::vector<std::pair<QByteArray, QByteArray>> headers{
        {"Accept", "application/json"},
        {"App-Version", device.appVersion().toUtf8()},
        {"Platform", device.platform().toUtf8()},
        {"DeviceId", device.UUID().toUtf8()},
    };
    // Setting read here: "service_base_url". The token goes to the service's
    // own origin and nowhere else.
    const QUrl service(platform::Settings::shared().string(QStringLiteral("service_base_url")));
    if (authorizationProvider_ && platform::net::isSameOrigin(url, service)) {
        if (const auto token = authorizationProvider_()) {
            const auto& [type, access] = *token;
            if (!type.isEmpty() && !access.isEmpty() && isSafeHeaderValue(type) && isSafeHeaderValue(access)) {
                headers.emplace_back("Authorization", (type + ' ' + access).toUtf8());
            }
        }
    }
    return headers;
}

KYHttpClient::DataTask KYHttpClient::send(const HttpRequest& request, bool broadcastFailures, bool ignoreError,
                                          Success success, Failure failure) {
    HttpRequest timed = request;
    timed.timeoutSeconds = timeoutSeconds_;
    timed.maxBodyBytes = maxAnswerBytes_;
    // Parsed before the completion runs, off the main thread when large.
    timed.parsesJson = true;
    // Shared by the task and the request's completion: the task ends the
    // request, the completion tells whether the caller's blocks may run.
    auto state = std::make_shared<DataTask::State>();
    // Whoever hears the sign-out or the broadcast (a screen that goes with
    // the signed-in user, say) may end the task before the caller's block
    // is due: the block is then skipped.
    Success callerSuccess = [state, success = std::move(success)](int code, const QString& msg, const Json& data) {
        std::shared_ptr<const void> alive;
        if (state->finish(alive) && success) {
            success(code, msg, data);
        }
    };
    Failure callerFailure = [state, failure = std::move(failure)](const platform::Error& error) {
        std::shared_ptr<const void> alive;
        if (state->finish(alive) && failure) {
            failure(error);
        }
    };
    state->request = HttpClient::shared().send(
        timed, platform::guarded(lifetime().owner(),
                                 [this, state, broadcastFailures, ignoreError, success = std::move(callerSuccess),
                                  failure = std::move(callerFailure)](const HttpResponse& response) {
                                     std::optional<platform::Error> error = response.error;
                                     Json answer;
                                     if (!error && (response.status < 200 || response.status > 299)) {
                                         error = platform::Error{kErrorDomain, response.status,
                                                                 QStringLiteral("HTTP status %1").arg(response.status)};
                                     }
                                     if (!error) {
                                         const auto parsed = response.json();
                                         if (parsed.ok() && parsed.value().isObject()) {
                                             answer = parsed.value();
                                         } else {
                                             error = platform::Error{kErrorDomain, kBadAnswer,
                                                                     QStringLiteral("the answer is not a JSON object")};
                                         }
                                     }
                                     if (error) {
                                         if (broadcastFailures) {
                                             failureHandler(response, *error);
                                         }
                                         failure(*error);
                                         return;
                                     }
                                     successHandler(answer, ignoreError, success);
                                     state->ended = true;
                                 }));
    return DataTask(state);
}

void KYHttpClient::successHandler(const Json& answer, bool ignoreError, const Success& success) {
    Json data = answer;
    const qint64 wideCode = answer.value(QStringLiteral("code")).intValue();
    const int code = static_cast<int>(
        std::clamp<qint64>(wideCode, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    const Json message = answer.value(QStringLiteral("msg"));
    const QString msg =
        message.isString() && !message.stringValue().isEmpty() ? message.stringValue() : kDefaultMessage;
    if (code == kInvalidTokenCode) {
        // Signed out first, so that whoever shows the broadcast already
        // sees the signed-out state.
        if (invalidTokenHandler_) {
            invalidTokenHandler_();
        }
        if (!ignoreError) {
            KYAppEvents::apiError().post({kInvalidTokenCode, msg, std::nullopt});
        }
    }
    if (success) {
        data.set(QStringLiteral("msg"), msg);
        success(code, msg, data);
    }
}

void KYHttpClient::failureHandler(const HttpResponse& response, const platform::Error& error) {
    QString msg = kUnreachableMessage;
    if (KYDevice::isNetworkAvaliable()) {
        const QString tag = response.status >= 1 ? QStringLiteral("[%1]").arg(response.status) : QString();
        msg = kServerFailureMessage.arg(tag);
    }
    KYAppEvents::apiError().post({KYAppEvents::APIError::kTransportFailure, msg, error});
}
