#pragma once

#include "platform/toolkit/core/Image.h"

#include <QString>

// QR codes the screens show, such as the one on a task's completion poster.
namespace UIImageKYQRCode {

// A square QR code of the text's UTF-8 bytes (error correction level M,
// black modules on white with a one-module quiet zone) scaled without
// smoothing to `dimension` pixels a side, at scale 1. Empty text, text too
// long for any QR code, or a dimension under one pixel gives a null image.
platform::Image QRCodeWithContent(const QString& content, double dimension);

} // namespace UIImageKYQRCode
