#include "platform/toolkit/core/QRCode.h"

#include <qrencode.h>

#include <memory>

namespace platform {

namespace {

// White modules around the code, so a reader finds its edge on any background.
constexpr int kQuietZoneModules = 1;

struct QRcodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

} // namespace

Image qrCodeImage(const QString& text, int side) {
    if (text.isEmpty() || side < 1) {
        return {};
    }
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the encoder pick the smallest version that holds the text.
    std::unique_ptr<QRcode, QRcodeDeleter> code(QRcode_encodeData(
        int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M));
    if (!code) {
        return {};
    }
    const int modules = code->width + 2 * kQuietZoneModules;
    QImage bitmap(modules, modules, QImage::Format_Grayscale8);
    bitmap.fill(0xFF);
    for (int y = 0; y < code->width; ++y) {
        uchar* line = bitmap.scanLine(y + kQuietZoneModules);
        for (int x = 0; x < code->width; ++x) {
            // The low bit of each byte is the module's colour: 1 is dark.
            if (code->data[y * code->width + x] & 1) {
                line[x + kQuietZoneModules] = 0;
            }
        }
    }
    // Nearest neighbour keeps the modules crisp for readers.
    return Image(bitmap.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation), 1);
}

} // namespace platform
