/*
 * Holds the process-wide SocialAuthClient, making a LocalSocialAuthClient on first use if none was
 * set, and implements that default, which declines every sign-in.
 */
#include "platform/services/SocialAuthClient.h"

#include <QtDebug>

namespace platform {

namespace {

std::shared_ptr<SocialAuthClient>& installedSocialAuthClient() {
    static std::shared_ptr<SocialAuthClient> client;
    return client;
}

} // namespace

SocialAuthClient& SocialAuthClient::shared() {
    auto& client = installedSocialAuthClient();
    // After setShared(nullptr), the next call installs a fresh default.
    if (!client) {
        client = std::make_shared<LocalSocialAuthClient>();
    }
    return *client;
}

void SocialAuthClient::setShared(std::shared_ptr<SocialAuthClient> client) {
    installedSocialAuthClient() = std::move(client);
}

void LocalSocialAuthClient::authorize(Platform platform, Completion completion) {
    qInfo("social sign-in: %s is not available on this machine", platform == Platform::QQ ? "QQ" : "WeChat");
    // A null completion is allowed; the log line is still written.
    if (completion) {
        completion(std::nullopt, Error{kUnavailableCode, QStringLiteral("unavailable")});
    }
}

} // namespace platform
