/*
 * Tests that the QR helper draws a square code of the requested pixel size at scale 1 which a
 * reader decodes back to the input text, and that it returns a null image when there is no text,
 * the text does not fit, or the size is 0.
 */
#include "kit/UIImageKYQRCode.h"

#include "tests/support/QrCodeReader.h"

#include <gtest/gtest.h>

namespace ui_image_kyqr_code_test {

// The texts cover a URL, non-Latin characters and a 120-character run. Decoding with the reader
// shows the content round-trips exactly, not just that an image was produced.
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
        EXPECT_EQ(testing_support::readQrCode(code.bitmap()), text);
    }
}

TEST(UIImageKYQRCode, NothingToEncodeGivesNoImage) {
    EXPECT_TRUE(UIImageKYQRCode::QRCodeWithContent(QString(), 100).isNull());
    // More than the largest code holds at level M.
    EXPECT_TRUE(UIImageKYQRCode::QRCodeWithContent(QString(3000, QLatin1Char('x')), 100).isNull());
    // A size of 0 gives a null image even for text that encodes without trouble.
    EXPECT_TRUE(UIImageKYQRCode::QRCodeWithContent(QStringLiteral("x"), 0).isNull());
}

} // namespace ui_image_kyqr_code_test
