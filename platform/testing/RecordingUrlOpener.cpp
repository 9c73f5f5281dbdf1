/*
 * Uses DesktopUrlOpener's scheme check, but appends each accepted address to opened_ instead of
 * launching it; refused addresses leave no record.
 */
#include "platform/testing/RecordingUrlOpener.h"

#include "platform/net/Origin.h"

namespace platform {

bool RecordingUrlOpener::canOpenURL(const QUrl& url) const {
    return net::isHttpUrl(url);
}

bool RecordingUrlOpener::openURL(const QUrl& url) {
    if (!canOpenURL(url)) {
        return false;
    }
    opened_.push_back(url);
    return true;
}

} // namespace platform
