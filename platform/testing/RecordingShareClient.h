#pragma once

#include "platform/services/ShareClient.h"

#include <map>
#include <utility>
#include <vector>

namespace platform {

// Remembers every call, for tests, as a line of text ("registerPlatform
// wechat", "share 4 webpage <title>"); the configurations are kept by
// name. Answers what it was told. Shares wait until the test finishes
// them (with or without an error), or are never answered.
class RecordingShareClient : public ShareClient {
public:
    struct Share {
        int platform = 0;
        ShareMessage message;
        std::weak_ptr<ViewController> presenter;
        ShareCompletion completion;
    };
    const std::vector<Share>& shares() const { return shares_; }
    // Reports the outcome of share `index` (the last by default); a share
    // is reported once, later calls for it do nothing.
    void finishShare(size_t index, const std::optional<Error>& error = std::nullopt);
    void finishLastShare(const std::optional<Error>& error = std::nullopt);

    const std::vector<QString>& calls() const { return calls_; }
    std::vector<QString> takeCalls() { return std::exchange(calls_, {}); }
    Json platformConfig(const QString& name) const;

    void setOpenURLAnswer(bool handled) { openURLAnswer_ = handled; }
    void setInstalled(bool weChat, bool qq) {
        weChatInstalled_ = weChat;
        qqInstalled_ = qq;
    }

    // ShareClient:
    void setLogEnabled(bool enabled) override { calls_.push_back(enabled ? "setLogEnabled 1" : "setLogEnabled 0"); }
    void setAppKey(const QString& appKey) override { calls_.push_back("setAppKey " + appKey); }
    void registerPlatform(const QString& name, const Json& config) override;
    bool handleOpenURL(const QUrl& url) override;
    bool isWeChatInstalled() const override { return weChatInstalled_; }
    bool isQQInstalled() const override { return qqInstalled_; }
    void share(int platform, const ShareMessage& message, const std::shared_ptr<ViewController>& presenter,
               ShareCompletion completion) override;

private:
    std::vector<Share> shares_;
    std::vector<QString> calls_;
    std::map<QString, Json> platforms_;
    bool openURLAnswer_ = false;
    bool weChatInstalled_ = false;
    bool qqInstalled_ = false;
};

} // namespace platform
