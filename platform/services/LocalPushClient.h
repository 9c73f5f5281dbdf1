#pragma once

#include "platform/foundation/JsonLinesLog.h"
#include "platform/foundation/Lifetime.h"
#include "platform/services/PushClient.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace platform {

// There is no push service on this machine, so this client keeps what a
// service would know (registration, alias, tags) in a small state file in
// its folder and appends every call to a JsonLinesLog beside it. Every call
// succeeds unless the state cannot be saved; it is answered once the state
// is on the disk (written in the background, as a record). Pushes reach the app another way: a
// person hands the running app a payload file (see SingleInstance).
//
// The device token is made up here, once, and kept in the state file: it
// names this install in the local record and nowhere else. The application
// key is never written.
class LocalPushClient : public PushClient {
public:
    static constexpr const char* kStateFileName = "push-state.json";
    static constexpr const char* kLogFileName = "push-log.jsonl";
    // Past this size the log starts over (see JsonLinesLog).
    static constexpr qint64 kMaxLogBytes = 1024 * 1024;
    static constexpr int kDeviceTokenBytes = 32;

    explicit LocalPushClient(QString folder);
    // "push" in the app's data folder.
    static QString defaultFolder();

    const QString& folder() const { return folder_; }
    QString statePath() const;
    QString logPath() const;

    QStringList tags() const;
    // The aliases filed under a type, in the order they were added.
    QStringList aliases(const QString& type) const;
    QByteArray deviceToken() const;

    // PushClient:
    void start(const QString& appKey, const Json& launchOptions) override;
    void setAlertEnabled(bool enabled) override;
    void registerForRemoteNotifications() override;
    void unregisterForRemoteNotifications() override;
    bool isRegistered() const override;
    void removeAllTags(Completion completion) override;
    void addTag(const QString& tag, Completion completion) override;
    void addAlias(const QString& alias, const QString& type, Completion completion) override;
    void removeAlias(const QString& alias, const QString& type, Completion completion) override;
    void handleReceived(const Json& payload) override;
    void handleClicked(const Json& payload) override;

private:
    void load();
    // Hands the state to the writer; `then` runs on the main queue with its
    // outcome unless the owner died.
    void save(Owner owner, std::function<void(std::optional<Error>)> then);
    // Saves, then answers on the main queue with the outcome.
    void answerWhenSaved(Completion completion);
    static void appendUnique(Json& list, const QString& item);
    static void removeItem(Json& list, const QString& item);

    QString folder_;
    Json state_ = Json::object();
    JsonLinesLog log_;
    Lifetime lifetime_;
};

} // namespace platform
