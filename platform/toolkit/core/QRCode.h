#pragma once

#include "platform/toolkit/core/Image.h"

#include <QString>

namespace platform {

// A square QR code of the text's UTF-8 bytes (error correction level M,
// black modules on white with a one-module quiet zone) scaled without
// smoothing to `side` pixels, at scale 1. Empty text, text too long for any
// QR code, or a side under one pixel gives a null image.
Image qrCodeImage(const QString& text, int side);

} // namespace platform
