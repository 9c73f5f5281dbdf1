#pragma once

#include "kit/KYAppEvents.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform::net {
struct HttpRequest;
struct HttpResponse;
} // namespace platform::net

// The only gateway to the service's JSON API. Every request carries the
// app's common header fields; every answer is read as the service's
// envelope: "code" and "msg" beside the endpoint's own keys. Failures are
// broadcast as "APIErrorNotification" for the root screen to show, unless a
// call asks to stay quiet. Main thread only; every block runs on the main
// queue, after the broadcast of its outcome. Answers are parsed off the main
// thread, and blocks run in the order the answers arrived. Every request
// hands back the DataTask that owns it: dropped, it ends at once.
class KYHttpClient : public platform::HasLifetime {
public:
    // code, effective message, the whole answer with that message under "msg".
    using Success = std::function<void(int code, const QString& msg, const platform::Json& data)>;
    using Failure = std::function<void(const platform::Error& error)>;
    // Token type and access token of the signed-in user, when there is one.
    using AuthorizationProvider = std::function<std::optional<std::pair<QString, QString>>()>;

    // A started request, as every request method returns it. It belongs to
    // whoever keeps the task: a screen keeps it as a member (one per
    // purpose), so that leaving the screen ends it. Destroying, cancelling
    // or replacing the task ends the request: its connection is closed and
    // neither block of the caller runs. Work that must run to its end
    // without anybody keeping it says so with detach().
    //
    // Ended before its answer was read, the request leaves no trace:
    // nothing is broadcast, nobody is signed out, and an answer still on
    // the way is dropped. Ended while its answer is being handled (by
    // whoever hears the sign-out or the broadcast of that very answer), the
    // app-wide steps finish and only the caller's block is skipped. Main
    // thread only.
    class [[nodiscard]] DataTask {
    public:
        // No request: cancelling it does nothing.
        DataTask() = default;
        DataTask(DataTask&& other) noexcept = default;
        // Ends the request this task held before.
        DataTask& operator=(DataTask&& other) noexcept;
        DataTask(const DataTask&) = delete;
        DataTask& operator=(const DataTask&) = delete;
        ~DataTask();

        void cancel();
        // Until its last block was called, or it was cancelled.
        bool isRunning() const;
        // Lets the request run to its end without this handle. Its blocks
        // run only while `owner` lives (platform::noOwner: whatever
        // happens); the owner does not end the request.
        void detach(platform::Owner owner) &&;
        // Kept in a Lifetime or a Subscription member: ends the request when
        // reset or destroyed.
        operator platform::Subscription() &&;

        // Requests made one after the other as one task (a grant, then the
        // record it unlocks). `first` starts the first request and is handed
        // `next`, through which a block of each step hands over the request
        // that follows. The task runs until a step hands over none; ending
        // it ends whichever step is under way.
        using Next = std::function<void(DataTask step)>;
        static DataTask sequence(const std::function<DataTask(const Next& next)>& first);

    private:
        friend class KYHttpClient;
        struct State;
        explicit DataTask(std::shared_ptr<State> state) : state_(std::move(state)) {}

        std::shared_ptr<State> state_;
    };

    static KYHttpClient& sharedClient();

    // GET with the parameters in the query, and form-encoded POST. Failures
    // are broadcast.
    DataTask get(const QString& url, const platform::Json& parameters, Success success, Failure failure);
    DataTask post(const QString& url, const platform::Json& parameters, Success success, Failure failure);
    // "GET" sends a GET, any other method a form-encoded POST. A quiet call
    // (ignoreError) broadcasts nothing; an invalid token still signs out.
    DataTask requestWithMethod(const QString& method, const QString& url, bool ignoreError,
                               const platform::Json& parameters, Success success, Failure failure);
    // POST of the object as compact JSON. Its failures are always broadcast.
    DataTask requestWithJSON(const platform::Json& object, const QString& url, Success success, Failure failure);

    // Reads the envelope of a decoded answer and hands it on.
    void successHandler(const platform::Json& answer, bool ignoreError, const Success& success);
    // Composes the text of a transport failure and broadcasts it.
    void failureHandler(const platform::net::HttpResponse& response, const platform::Error& error);

    // The current-user store installs these. "Authorization" is sent only
    // when both parts are non-empty, and only to the service's own origin;
    // the handler signs the user out when the service reports an invalid
    // token, before anything is broadcast.
    void setAuthorizationProvider(AuthorizationProvider provider) { authorizationProvider_ = std::move(provider); }
    void setInvalidTokenHandler(std::function<void()> handler) { invalidTokenHandler_ = std::move(handler); }

    // Seconds a request may take before it fails as a transport failure.
    double timeoutSeconds() const { return timeoutSeconds_; }
    void setTimeoutSeconds(double seconds) { timeoutSeconds_ = seconds; }
    // The largest answer read, as sent and as inflated; a larger one ends
    // as a transport failure as soon as it passes the bound.
    qint64 maxAnswerBytes() const { return maxAnswerBytes_; }
    void setMaxAnswerBytes(qint64 bytes) { maxAnswerBytes_ = bytes; }

    static inline const QString kAPIErrorNotification = KYAppEvents::apiError().name();
    static constexpr int kInvalidTokenCode = 100001;
    // Errors this client makes itself (an HTTP error status, an answer that
    // is not a JSON object).
    static inline const QString kErrorDomain = QStringLiteral("KYHttpClient");
    static constexpr int kBadAnswer = -1; // the code of a non-JSON answer; an HTTP error's code is its status

private:
    KYHttpClient() = default;

    std::vector<std::pair<QByteArray, QByteArray>> commonHeaders(const QUrl& url) const;
    DataTask send(const platform::net::HttpRequest& request, bool broadcastFailures, bool ignoreError, Success success,
                  Failure failure);

    AuthorizationProvider authorizationProvider_;
    std::function<void()> invalidTokenHandler_;
    double timeoutSeconds_ = 30;
    qint64 maxAnswerBytes_ = 16 * 1024 * 1024;
};
