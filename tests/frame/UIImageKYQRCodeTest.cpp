#include "frame/UIImageKYQRCode.h"

#include <gtest/gtest.h>
#include <zbar.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

using namespace zbar; // its C interface lives there when compiled as C++

// Reads the image back the way a phone's scanner would, on a white margin
// as wide as readers like; nullopt when no code is found.
std::optional<QString> decode(const platform::Image& image) {
    constexpr int kMargin = 16;
    const QImage grey = image.bitmap().convertToFormat(QImage::Format_Grayscale8);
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

} // namespace

TEST(UIImageKYQRCode, CodeIsTheAskedSquareAndReadsBack) {
    const QString texts[] = {
        QStringLiteral("https://example.com/task/42"),
        QStringLiteral("宝宝完成了今天的任务"),
        QString(120, QLatin1Char('x')),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const platform::Image code = UIImageKYQRCode::QRCodeWithContent(text, 100);
        ASSERT_FALSE(code.isNull());
        EXPECT_EQ(code.bitmap().size(), QSize(100, 100));
        EXPECT_EQ(code.scale(), 1);
        EXPECT_EQ(decode(code), text);
    }
}

TEST(UIImageKYQRCode, NothingToEncodeGivesNoImage) {
    EXPECT_TRUE(UIImageKYQRCode::QRCodeWithContent(QString(), 100).isNull());
    // More than the largest code holds at level M.
    EXPECT_TRUE(UIImageKYQRCode::QRCodeWithContent(QString(3000, QLatin1Char('x')), 100).isNull());
    EXPECT_TRUE(UIImageKYQRCode::QRCodeWithContent(QStringLiteral("x"), 0).isNull());
}
