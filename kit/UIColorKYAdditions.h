#pragma once

#include "platform/toolkit/core/Color.h"

#include <QString>
#include <QtGlobal>

// Colours from the hex values and 0..255 components the designs use.
namespace UIColorKYAdditions {

// 0xRRGGBB; bits above the low 24 are ignored.
platform::Color colorWithHex(quint32 hex);
platform::Color colorWithHex(quint32 hex, double alpha);
// Components 0..255, alpha 0..1.
platform::Color colorWithR(double r, double g, double b, double a);

// "#rrggbb" in lower case, ignoring alpha; "#FFFFFF" for a pattern.
QString hexFromUIColor(const platform::Color& color);

// An opaque, fairly bright and saturated colour of any hue.
platform::Color colorRandom();

} // namespace UIColorKYAdditions
