#include "media/KYPhotoPickerMatrix.h"

#include <QImage>

// Built with -ffp-contract=off (see the top-level CMakeLists.txt):
// a fused multiply-add rounds once where the written expression rounds
// twice, and compilers differ in when they fuse.

namespace KYPhotoPickerMatrix {

const std::array<ColorMatrix, kFilterCount> kFilterMatrices = {{
    {0.9f, 0.2f, 0.0f, 0.0f, 0.0f, 1.1f, 0.0f, 0.0f, 0.1f, 0.0f, 0.9f, 0.0f},
    {1.0f, 0.0f, 0.0f, 30.8f, 0.0f, 1.0f, 0.0f, 30.8f, 0.0f, 0.0f, 1.0f, 30.8f},
    {1.3f, 0.1f, 0.1f, -40.0f, 0.0f, 1.3f, 0.1f, -40.0f, 0.0f, 0.1f, 1.3f, -40.0f},
    {1.7f, 0.1f, 0.1f, -73.1f, 0.0f, 1.7f, 0.1f, -73.1f, 0.0f, 0.1f, 1.6f, -73.1f},
    {1.0f, 0.0f, 0.0f, -11.1f, 0.0f, 1.1f, 0.0f, -11.1f, 0.0f, 0.0f, 1.1f, -11.1f},
    {0.8f, 0.2f, 0.1f, 20.2f, 0.1f, 0.9f, 0.0f, 20.2f, 0.1f, 0.3f, 0.7f, 20.2f},
}};

const ColorMatrix* matrixForFilter(int number) {
    if (number < 1 || number > kFilterCount) {
        return nullptr;
    }
    return &kFilterMatrices[static_cast<size_t>(number - 1)];
}

std::uint8_t channelByte(float value) {
    // Compared as floats first: a value beyond int's range never converts.
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value >= 255.0f) {
        return 255;
    }
    return static_cast<std::uint8_t>(static_cast<int>(value));
}

std::array<std::uint8_t, 3> applyToPixel(std::uint8_t r, std::uint8_t g, std::uint8_t b, const ColorMatrix& m) {
    const float fr = r;
    const float fg = g;
    const float fb = b;
    const float red = ((fr * m[0] + fg * m[1]) + fb * m[2]) + m[3];
    const float green = ((fr * m[4] + fg * m[5]) + fb * m[6]) + m[7];
    const float blue = ((fr * m[8] + fg * m[9]) + fb * m[10]) + m[11];
    return {channelByte(red), channelByte(green), channelByte(blue)};
}

platform::Image imageWithImage(const platform::Image& image, const ColorMatrix& matrix) {
    if (image.isNull()) {
        return {};
    }
    // Bytes R, G, B, A in memory, alpha premultiplied.
    QImage pixels = image.bitmap().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (pixels.isNull()) {
        return {};
    }
    const int width = pixels.width();
    for (int y = 0; y < pixels.height(); ++y) {
        std::uint8_t* p = pixels.scanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            const auto out = applyToPixel(p[0], p[1], p[2], matrix);
            p[0] = out[0];
            p[1] = out[1];
            p[2] = out[2];
            // The result has no alpha: the fourth byte is padding.
            p[3] = 0xFF;
        }
    }
    pixels.reinterpretAsFormat(QImage::Format_RGBX8888);
    return platform::Image(std::move(pixels), 1);
}

} // namespace KYPhotoPickerMatrix
