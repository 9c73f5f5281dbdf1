#include "platform/services/ShareClient.h"

#include "platform/foundation/Settings.h"

#include <QtDebug>

namespace platform {

namespace {

std::shared_ptr<ShareClient>& installed() {
    static std::shared_ptr<ShareClient> client;
    return client;
}

} // namespace

ShareClient& ShareClient::shared() {
    auto& client = installed();
    if (!client) {
        client = std::make_shared<LocalShareClient>(Settings::shared());
    }
    return *client;
}

void ShareClient::setShared(std::shared_ptr<ShareClient> client) {
    installed() = std::move(client);
}

LocalShareClient::LocalShareClient(const Settings& settings) : settings_(settings) {}

QStringList LocalShareClient::registeredPlatforms() const {
    QStringList names;
    for (const auto& [name, config] : platforms_) {
        names << name;
    }
    return names;
}

void LocalShareClient::setLogEnabled(bool enabled) {
    logEnabled_ = enabled;
}

void LocalShareClient::registerPlatform(const QString& name, const Json& config) {
    platforms_[name] = config;
    if (logEnabled_) {
        qInfo("share: registered %s", qPrintable(name));
    }
}

bool LocalShareClient::handleOpenURL(const QUrl& url) {
    if (logEnabled_) {
        qInfo("share: not ours: %s", qPrintable(url.scheme()));
    }
    return false;
}

bool LocalShareClient::isWeChatInstalled() const {
    return settings_.flag(kWeChatInstalledSetting, false);
}

bool LocalShareClient::isQQInstalled() const {
    return settings_.flag(kQQInstalledSetting, false);
}

} // namespace platform
