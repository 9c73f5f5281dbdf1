#pragma once

#include <QImage>

namespace platform::alpha_blur {

// Softens an 8-bit alpha image in place with three box passes each way
// (close to a Gaussian of `radius` pixels). Edges repeat their last pixel.
void blur(QImage& alpha, int radius);

// The same result, pixel for pixel, with less work for the usual shadow
// shapes: where a long run of identical columns (or rows) lies in the
// middle, as in a rounded rectangle, only as much of the run as the blur
// can reach from its ends is blurred, and the rest is copied back.
void blurSharingRuns(QImage& alpha, int radius);

} // namespace platform::alpha_blur
