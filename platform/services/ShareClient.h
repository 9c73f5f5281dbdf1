#pragma once

#include "platform/foundation/Json.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

class Settings;

// The share client of the social apps (WeChat, QQ): set up once at start,
// asked whether an app is installed, and handed the URLs that reopen this
// app after a share or a sign-in there. Main thread only.
class ShareClient {
public:
    // Platform names for registerPlatform().
    static constexpr const char* kWeChat = "wechat";
    static constexpr const char* kQQ = "qq";

    virtual ~ShareClient() = default;

    // What the app talks to: a LocalShareClient on the shared settings
    // unless one was set.
    static ShareClient& shared();
    // Null goes back to the default.
    static void setShared(std::shared_ptr<ShareClient> client);

    virtual void setLogEnabled(bool enabled) = 0;
    virtual void setAppKey(const QString& appKey) = 0;
    // `config`: the platform's credentials (application id, secret or key,
    // redirect address).
    virtual void registerPlatform(const QString& name, const Json& config) = 0;
    // Whether the URL was the client's (an answer from a social app).
    virtual bool handleOpenURL(const QUrl& url) = 0;
    virtual bool isWeChatInstalled() const = 0;
    virtual bool isQQInstalled() const = 0;
};

// No share SDK and no social app exists on this machine: URLs are never
// the client's, and an app counts as installed only when the settings say
// so ("wechat_installed", "qq_installed"; off by default), which lets a
// person see the screens that offer those apps. The credentials are kept
// in memory only and never logged.
class LocalShareClient : public ShareClient {
public:
    static constexpr const char* kWeChatInstalledSetting = "wechat_installed";
    static constexpr const char* kQQInstalledSetting = "qq_installed";

    // The settings are read at every question, so a reload is seen.
    explicit LocalShareClient(const Settings& settings);

    QStringList registeredPlatforms() const;

    // ShareClient:
    void setLogEnabled(bool enabled) override;
    void setAppKey(const QString& appKey) override { appKey_ = appKey; }
    void registerPlatform(const QString& name, const Json& config) override;
    bool handleOpenURL(const QUrl& url) override;
    bool isWeChatInstalled() const override;
    bool isQQInstalled() const override;

private:
    const Settings& settings_;
    bool logEnabled_ = false;
    QString appKey_;
    std::map<QString, Json> platforms_;
};

} // namespace platform
