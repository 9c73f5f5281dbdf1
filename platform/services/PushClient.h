#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/ObserverList.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// The remote-notification client: registration of this device, the user
// alias and tags the service targets pushes by, and reports of pushes
// received and opened. Main thread only; every completion runs later on
// the main queue, never inside the call.
class PushClient {
public:
    // nullopt when the call succeeded.
    using Completion = std::function<void(std::optional<Error>)>;
    using RegistrationObserver = std::function<void(const QByteArray& deviceToken)>;

    virtual ~PushClient() = default;

    // What the app talks to: a LocalPushClient in the app's data folder
    // unless one was set.
    static PushClient& shared();
    // Null goes back to the default.
    static void setShared(std::shared_ptr<PushClient> client);

    // Set-up, once at start. The launch options are what the app was
    // started with (a push payload under "remoteNotification", if any).
    virtual void start(const QString& appKey, const Json& launchOptions) = 0;
    // Whether the client shows its own alert for a push that arrives while
    // the app is in front.
    virtual void setAlertEnabled(bool enabled) = 0;

    // After a registration, the device token is reported to the
    // registration observers on the main queue.
    virtual void registerForRemoteNotifications() = 0;
    virtual void unregisterForRemoteNotifications() = 0;
    virtual bool isRegistered() const = 0;
    Subscription observeRegistration(RegistrationObserver observer) { return registered_.add(std::move(observer)); }

    // A null completion is allowed: nobody reads the answer.
    virtual void removeAllTags(Completion completion) = 0;
    virtual void addTag(const QString& tag, Completion completion) = 0;
    virtual void addAlias(const QString& alias, const QString& type, Completion completion) = 0;
    virtual void removeAlias(const QString& alias, const QString& type, Completion completion) = 0;

    // Reports for the service's statistics.
    virtual void handleReceived(const Json& payload) = 0;
    virtual void handleClicked(const Json& payload) = 0;

protected:
    // Answers on the main queue (when there is someone to answer).
    static void answer(Completion completion, std::optional<Error> error = std::nullopt);
    // Tells the registration observers on the main queue.
    void reportRegistered(QByteArray deviceToken);

private:
    ObserverList<QByteArray> registered_;
    Lifetime lifetime_;
};

} // namespace platform
