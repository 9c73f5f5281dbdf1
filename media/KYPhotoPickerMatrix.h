#pragma once

#include "platform/toolkit/core/Image.h"

#include <array>
#include <cstdint>

// Colour filters of the crop editor: a 3 x 4 matrix in 8-bit channel units
// applied to every pixel. The arithmetic is single precision, each product
// and sum rounded on its own (this file is built without fused
// multiply-add), so a filtered photo is the same to the bit whichever
// compiler built the app.
namespace KYPhotoPickerMatrix {

// Rows for the output red, green and blue, each the coefficients of the
// input red, green and blue and a constant.
using ColorMatrix = std::array<float, 12>;

// The editor's six filters, numbered 1 to 6 (0 is the photo itself).
inline constexpr int kFilterCount = 6;
extern const std::array<ColorMatrix, kFilterCount> kFilterMatrices;
// The matrix of filter `number` (1 to 6); null for any other number.
const ColorMatrix* matrixForFilter(int number);

// A computed channel written as a byte: truncated toward zero, then
// clamped to 0..255.
std::uint8_t channelByte(float value);

// One pixel through the matrix: ((r*m0 + g*m1) + b*m2) + m3, and so on.
std::array<std::uint8_t, 3> applyToPixel(std::uint8_t r, std::uint8_t g, std::uint8_t b, const ColorMatrix& m);

// A new opaque image at scale 1 of the image's pixels through the matrix.
// Pixels are read premultiplied, as drawn onto an opaque canvas would not
// be: transparent parts come out black. A null image gives a null image.
platform::Image imageWithImage(const platform::Image& image, const ColorMatrix& matrix);

} // namespace KYPhotoPickerMatrix
