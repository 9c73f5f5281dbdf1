/*
 * Rounds the requested side to whole pixels and lets the platform draw the QR code image.
 */
#include "kit/UIImageKYQRCode.h"

#include "platform/toolkit/core/QRCode.h"
#include "platform/foundation/Numbers.h"

#include <cmath>

namespace UIImageKYQRCode {

platform::Image QRCodeWithContent(const QString& content, double dimension) {
    return platform::qrCodeImage(content, platform::clampedInteger<int>(std::round(dimension)));
}

} // namespace UIImageKYQRCode
