/*
 * Builds colours in RGB, grey or pattern space and turns them into Qt colours and brushes. hsb and
 * grey construct through rgb, so every solid colour stores plain red, green and blue components. A
 * pattern holds only its tile, which brush paints in place of a solid colour.
 */
#include "platform/toolkit/core/Color.h"

#include <algorithm>
#include <cmath>

namespace platform {

Color Color::rgb(double red, double green, double blue, double alpha) {
    Color color;
    color.space_ = Space::Rgb;
    color.red_ = red;
    color.green_ = green;
    color.blue_ = blue;
    color.alpha_ = alpha;
    return color;
}

Color Color::hsb(double hue, double saturation, double brightness, double alpha) {
    // Only the hue's fraction counts, split into six sectors: a hue of 0.5 gives sector 3 with
    // fraction 0, so q equals v and the result is rgb(p, v, v).
    const double sector = (hue - std::floor(hue)) * 6;
    const int index = int(sector) % 6;
    const double fraction = sector - int(sector);
    const double v = brightness;
    const double p = v * (1 - saturation);
    const double q = v * (1 - saturation * fraction);
    const double t = v * (1 - saturation * (1 - fraction));
    switch (index) {
    case 0:
        return rgb(v, t, p, alpha);
    case 1:
        return rgb(q, v, p, alpha);
    case 2:
        return rgb(p, v, t, alpha);
    case 3:
        return rgb(p, q, v, alpha);
    case 4:
        return rgb(t, p, v, alpha);
    default:
        return rgb(v, p, q, alpha);
    }
}

Color Color::grey(double white, double alpha) {
    Color color = rgb(white, white, white, alpha);
    // Components stay the white level; only the space differs, which keeps grey(1) unequal to
    // rgb(1, 1, 1).
    color.space_ = Space::Grey;
    return color;
}

Color Color::pattern(QImage tile) {
    Color color;
    color.space_ = Space::Pattern;
    // Fully opaque, with all components left at 0.
    color.alpha_ = 1;
    color.tile_ = std::move(tile);
    return color;
}

Color Color::withAlpha(double alpha) const {
    Color color = *this;
    color.alpha_ = alpha;
    return color;
}

QColor Color::qcolor() const {
    if (space_ == Space::Pattern) {
        return QColor(Qt::transparent);
    }
    // Out-of-range components would make QColor switch to extended RGB.
    const auto unit = [](double value) { return float(std::clamp(value, 0.0, 1.0)); };
    return QColor::fromRgbF(unit(red_), unit(green_), unit(blue_), unit(alpha_));
}

QBrush Color::brush() const {
    return space_ == Space::Pattern ? QBrush(tile_) : QBrush(qcolor());
}

} // namespace platform
