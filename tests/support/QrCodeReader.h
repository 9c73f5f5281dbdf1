#pragma once

// Reads a QR code back out of a picture the way a phone's scanner would.
// For test programs that link zbar.

#include <QImage>
#include <QString>

#include <zbar.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace testing_support {

// The code's text, read on a white margin as wide as readers like;
// nothing when no code is found.
inline std::optional<QString> readQrCode(const QImage& picture) {
    using namespace zbar; // its C interface lives there when compiled as C++
    constexpr int kMargin = 16;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const int width = grey.width() + 2 * kMargin;
    const int height = grey.height() + 2 * kMargin;
    // zbar frees the buffer with free() when the image goes.
    auto* pixels = static_cast<unsigned char*>(std::malloc(size_t(width) * height));
    std::memset(pixels, 0xFF, size_t(width) * height);
    for (int y = 0; y < grey.height(); ++y) {
        std::memcpy(pixels + size_t(y + kMargin) * width + kMargin, grey.constScanLine(y), size_t(grey.width()));
    }
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* frame = zbar_image_create();
    zbar_image_set_format(frame, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(frame, unsigned(width), unsigned(height));
    zbar_image_set_data(frame, pixels, size_t(width) * height, zbar_image_free_data);
    std::optional<QString> text;
    if (zbar_scan_image(scanner, frame) > 0) {
        const zbar_symbol_t* symbol = zbar_image_first_symbol(frame);
        text = QString::fromUtf8(zbar_symbol_get_data(symbol), int(zbar_symbol_get_data_length(symbol)));
    }
    zbar_image_destroy(frame);
    zbar_image_scanner_destroy(scanner);
    return text;
}

} // namespace testing_support
