/*
 * Tests the colour-matrix filters against an independent scalar reference. They check
 * channelByte's truncate-then-clamp rule and compare every filter, pixel by pixel, over a spread
 * image with referenceChannel. They also check hand-worked results for one pixel, and pin a hash
 * over many outputs so the bytes stay the same whatever the compiler or FMA support. A matrix is
 * three rows of four floats (r, g and b coefficients, then an offset) for the red, green and blue
 * outputs, read at data(), data() + 4 and data() + 8.
 */
#include "media/KYPhotoPickerMatrix.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>

namespace ky_photo_picker_matrix_test {

namespace {

// One channel as written, each product and sum rounded to single
// precision on its own: volatile keeps any compiler from fusing them.
std::uint8_t referenceChannel(std::uint8_t r, std::uint8_t g, std::uint8_t b, const float* row) {
    // Each volatile store forces a float rounding, so products and sums cannot be fused or kept at
    // higher precision.
    volatile float rr = float(r) * row[0];
    volatile float gg = float(g) * row[1];
    volatile float bb = float(b) * row[2];
    // The order is fixed as ((r + g) + b) + offset, because float addition is not associative and
    // a different order can change a truncated byte.
    volatile float sum = rr + gg;
    sum = sum + bb;
    sum = sum + row[3];
    const float value = sum;
    // The clamp is done before the conversion, so out-of-range values never reach int(); values in
    // between are truncated, so 127.9 gives 127.
    if (value >= 255.0f) {
        return 255;
    }
    if (value <= 0.0f) {
        return 0;
    }
    return std::uint8_t(int(value));
}

// Every byte value in each channel, in many combinations.
QImage spread() {
    // 256 columns give every red byte; green steps by an odd 7 and blue by 1 across a row, so each
    // row also covers every green and blue byte.
    QImage image(256, 64, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x, (x * 7 + y * 29) % 256, (255 - x + y * 53) % 256));
        }
    }
    return image;
}

} // namespace

// Truncation is checked at the edges: 254.99 gives 254, exactly 255 gives 255, and huge values of
// either sign clamp.
TEST(KYPhotoPickerMatrixTest, ChannelsAreTruncatedThenClamped) {
    const struct {
        float value;
        int byte;
    } cases[] = {{300.4f, 255},  {-0.7f, 0},    {127.9f, 127}, {0.0f, 0},
                 {254.99f, 254}, {255.0f, 255}, {-1e30f, 0},   {1e30f, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(KYPhotoPickerMatrix::channelByte(c.value), c.byte);
    }
}

TEST(KYPhotoPickerMatrixTest, EveryFilterMatchesTheWrittenArithmeticPixelForPixel) {
    const QImage source = spread();
    for (int number = 1; number <= KYPhotoPickerMatrix::kFilterCount; ++number) {
        SCOPED_TRACE(number);
        const auto* matrix = KYPhotoPickerMatrix::matrixForFilter(number);
        ASSERT_NE(matrix, nullptr);
        // The source is given scale 2, and the result is expected at scale 1 with the same pixel
        // size.
        const platform::Image filtered = KYPhotoPickerMatrix::imageWithImage(platform::Image(source, 2), *matrix);
        ASSERT_EQ(filtered.bitmap().size(), source.size());
        EXPECT_EQ(filtered.scale(), 1);
        const QImage out = filtered.bitmap().convertToFormat(QImage::Format_RGB32);
        int mismatches = 0;
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                const QRgb in = source.pixel(x, y);
                const auto r = std::uint8_t(qRed(in));
                const auto g = std::uint8_t(qGreen(in));
                const auto b = std::uint8_t(qBlue(in));
                const QRgb got = out.pixel(x, y);
                const int want[3] = {referenceChannel(r, g, b, matrix->data()),
                                     referenceChannel(r, g, b, matrix->data() + 4),
                                     referenceChannel(r, g, b, matrix->data() + 8)};
                // A pixel counts as wrong if any channel differs or if alpha is not fully opaque.
                if (qRed(got) != want[0] || qGreen(got) != want[1] || qBlue(got) != want[2] || qAlpha(got) != 255) {
                    ++mismatches;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
    // Rows as the designs give them, to the nearest float.
    EXPECT_EQ(KYPhotoPickerMatrix::matrixForFilter(4)->at(10), 1.6f);
    EXPECT_EQ(KYPhotoPickerMatrix::matrixForFilter(6)->at(9), 0.3f);
    // Filter numbers run from 1 to kFilterCount; 0 and 7 give null.
    EXPECT_EQ(KYPhotoPickerMatrix::matrixForFilter(0), nullptr);
    EXPECT_EQ(KYPhotoPickerMatrix::matrixForFilter(7), nullptr);
}

TEST(KYPhotoPickerMatrixTest, AKnownPixelThroughEachFilter) {
    // (200, 100, 50) worked by hand, as the filters write it.
    const struct {
        int number;
        int r, g, b;
    } cases[] = {
        {1, 200, 110, 65},  // 180+20, 110, 20+45
        {2, 230, 130, 80},  // +30.8
        {3, 235, 95, 35},   // 260+10+5-40=235, 130+5-40=95, 10+65-40=35
        {4, 255, 101, 16},  // 340+10+5-73.1=281.9, 170+5-73.1=101.9, 10+80-73.1=16.9
        {5, 188, 98, 43},   // 200-11.1=188.9, 110-11.1=98.9, 55-11.1=43.9
        {6, 205, 130, 105}, // 160+20+5+20.2=205.2, 20+90+20.2=130.2, 20+30+35+20.2=105.2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const auto out =
            KYPhotoPickerMatrix::applyToPixel(200, 100, 50, *KYPhotoPickerMatrix::matrixForFilter(c.number));
        EXPECT_EQ(int(out[0]), c.r);
        EXPECT_EQ(int(out[1]), c.g);
        EXPECT_EQ(int(out[2]), c.b);
    }
}

TEST(KYPhotoPickerMatrixTest, TheFiltersGiveTheSameBytesUnderEveryCompiler) {
    // The bytes of a spread of pixels through all six filters, as gcc and
    // clang both give them with and without FMA instructions available
    // (the same code built with fused multiply-add gives other bytes).
    std::uint64_t hash = 1469598103934665603ull;
    // r takes every value, g every third and b every fifth, so the hash covers about 1.2 million
    // pixels per filter.
    for (int number = 1; number <= KYPhotoPickerMatrix::kFilterCount; ++number) {
        const auto& matrix = *KYPhotoPickerMatrix::matrixForFilter(number);
        for (int r = 0; r < 256; ++r) {
            for (int g = 0; g < 256; g += 3) {
                for (int b = 0; b < 256; b += 5) {
                    for (std::uint8_t byte :
                         KYPhotoPickerMatrix::applyToPixel(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), matrix)) {
                        // Each output byte is xored in and then multiplied, so any changed byte or
                        // change in order alters the pinned value below.
                        hash = (hash ^ byte) * 1099511628211ull;
                    }
                }
            }
        }
    }
    EXPECT_EQ(hash, 0x2b4848fdf69ea67bull);
}

} // namespace ky_photo_picker_matrix_test
