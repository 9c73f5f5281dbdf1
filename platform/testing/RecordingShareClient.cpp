#include "platform/testing/RecordingShareClient.h"

namespace platform {

Json RecordingShareClient::platformConfig(const QString& name) const {
    auto found = platforms_.find(name);
    return found == platforms_.end() ? Json() : found->second;
}

void RecordingShareClient::registerPlatform(const QString& name, const Json& config) {
    platforms_[name] = config;
    calls_.push_back("registerPlatform " + name);
}

bool RecordingShareClient::handleOpenURL(const QUrl& url) {
    calls_.push_back("handleOpenURL " + url.toString());
    return openURLAnswer_;
}

} // namespace platform
