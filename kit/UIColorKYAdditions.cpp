/*
 * Builds colours from packed 0xRRGGBB values or 0..255 components by dividing each by 255, turns a
 * colour back into "#rrggbb" text, and picks random colours in HSB space.
 */
#include "kit/UIColorKYAdditions.h"

#include "platform/foundation/Numbers.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace UIColorKYAdditions {

platform::Color colorWithHex(quint32 hex) {
    return colorWithHex(hex, 1);
}

// Each shift-and-mask takes one byte: 0x12AB34 gives r 0x12 = 18, g 0xAB = 171, b 0x34 = 52.
platform::Color colorWithHex(quint32 hex, double alpha) {
    return colorWithR((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF, alpha);
}

platform::Color colorWithR(double r, double g, double b, double a) {
    return platform::Color::rgb(r / 255, g / 255, b / 255, a);
}

QString hexFromUIColor(const platform::Color& color) {
    if (color.space() == platform::Color::Space::Pattern) {
        return QStringLiteral("#FFFFFF");
    }
    // A component made from n / 255 may come back a hair below n.
    const auto byte = [](double component) {
        // Floor after a 1e-6 nudge: 170.9999999 from 171 / 255 becomes 171, not 170; the clamp
        // keeps components outside 0..1 within one byte.
        return std::clamp(platform::clampedInteger<int>(std::floor(component * 255 + 1e-6)), 0, 255);
    };
    return QStringLiteral("#%1%2%3")
        .arg(byte(color.red()), 2, 16, QLatin1Char('0'))
        .arg(byte(color.green()), 2, 16, QLatin1Char('0'))
        .arg(byte(color.blue()), 2, 16, QLatin1Char('0'));
}

platform::Color colorRandom() {
    auto* random = QRandomGenerator::global();
    const double hue = (random->generate() % 256) / 256.0;
    // Saturation and brightness stay between 0.5 and 0.5 + 127 / 256, about 0.996.
    const double saturation = (random->generate() % 128) / 256.0 + 0.5;
    const double brightness = (random->generate() % 128) / 256.0 + 0.5;
    return platform::Color::hsb(hue, saturation, brightness);
}

} // namespace UIColorKYAdditions
