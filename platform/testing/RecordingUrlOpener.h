#pragma once

#include "platform/services/UrlOpener.h"

#include <vector>

namespace platform {

// Takes web addresses (http, https) as the desktop's opener does and
// records them, in the order given, instead of starting anything; every
// other scheme is refused.
class RecordingUrlOpener : public UrlOpener {
public:
    const std::vector<QUrl>& openedURLs() const { return opened_; }

    // UrlOpener:
    bool canOpenURL(const QUrl& url) const override;
    bool openURL(const QUrl& url) override;

private:
    std::vector<QUrl> opened_;
};

} // namespace platform
