#pragma once

#include <QBrush>
#include <QColor>
#include <QImage>

namespace platform {

// A colour as views use it: components 0..1 in the colour space it was made
// in. Grey colours report their white level as red, green and blue; a
// pattern has no components (all 0) and paints its tile.
class Color {
public:
    enum class Space { Rgb, Grey, Pattern };

    // Transparent black, like clear().
    Color() = default;

    static Color rgb(double red, double green, double blue, double alpha = 1);
    // Hue, saturation and brightness 0..1; a hue of 1 is red again.
    static Color hsb(double hue, double saturation, double brightness, double alpha = 1);
    static Color grey(double white, double alpha = 1);
    static Color pattern(QImage tile);
    static Color clear() { return grey(0, 0); }
    static Color white() { return grey(1); }
    static Color black() { return grey(0); }

    Space space() const { return space_; }
    double red() const { return red_; }
    double green() const { return green_; }
    double blue() const { return blue_; }
    double alpha() const { return alpha_; }
    const QImage& patternImage() const { return tile_; }

    Color withAlpha(double alpha) const;

    // Components clamped to 0..1; a pattern gives transparent.
    QColor qcolor() const;
    // A solid brush, or the tiled pattern.
    QBrush brush() const;

    // Equal in the same space only, like the system's colours: grey(1) is
    // not rgb(1, 1, 1).
    bool operator==(const Color&) const = default;

private:
    Space space_ = Space::Grey;
    double red_ = 0;
    double green_ = 0;
    double blue_ = 0;
    double alpha_ = 0;
    QImage tile_;
};

} // namespace platform
