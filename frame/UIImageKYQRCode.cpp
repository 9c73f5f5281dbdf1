/*
 * Draws content as a QR code image, rounding the requested dimension to the nearest whole number.
 */
#include "frame/UIImageKYQRCode.h"

#include "platform/ui/core/QRCode.h"

#include <cmath>

namespace UIImageKYQRCode {

platform::Image QRCodeWithContent(const QString& content, double dimension) {
    return platform::qrCodeImage(content, int(std::lround(dimension)));
}

} // namespace UIImageKYQRCode
