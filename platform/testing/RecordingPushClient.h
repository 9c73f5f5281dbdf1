#pragma once

#include "platform/services/PushClient.h"

#include <utility>
#include <vector>

namespace platform {

// Remembers every call, for tests, as a line of text: the method and its
// arguments ("addAlias U12 kylum_user"); payloads of the reports are kept
// beside. Completions succeed on the main queue unless told to fail;
// a registration reports kDeviceToken.
class RecordingPushClient : public PushClient {
public:
    static constexpr const char* kDeviceToken = "recorded-device-token";

    const std::vector<QString>& calls() const { return calls_; }
    // The calls so far, forgotten.
    std::vector<QString> takeCalls() { return std::exchange(calls_, {}); }
    const std::vector<Json>& received() const { return received_; }
    const std::vector<Json>& clicked() const { return clicked_; }
    QString appKey() const { return appKey_; }
    Json launchOptions() const { return launchOptions_; }

    // The error that removeAllTags reports from now on (nullopt: success).
    void setRemoveAllTagsError(std::optional<Error> error) { removeAllTagsError_ = std::move(error); }

    // PushClient:
    void start(const QString& appKey, const Json& launchOptions) override;
    void setAlertEnabled(bool enabled) override;
    void registerForRemoteNotifications() override;
    void unregisterForRemoteNotifications() override;
    bool isRegistered() const override { return registered_; }
    void removeAllTags(Completion completion) override;
    void addTag(const QString& tag, Completion completion) override;
    void addAlias(const QString& alias, const QString& type, Completion completion) override;
    void removeAlias(const QString& alias, const QString& type, Completion completion) override;
    void handleReceived(const Json& payload) override;
    void handleClicked(const Json& payload) override;

private:
    void record(const QStringList& parts) { calls_.push_back(parts.join(' ')); }

    std::vector<QString> calls_;
    std::vector<Json> received_;
    std::vector<Json> clicked_;
    QString appKey_;
    Json launchOptions_;
    bool registered_ = false;
    std::optional<Error> removeAllTagsError_;
};

} // namespace platform
