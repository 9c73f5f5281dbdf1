/*
 * Tests for the colour helpers: turning a packed 0xRRGGBB value or 0..255 components into 0..1 RGB
 * colours, formatting a colour back into a hex string, the HSB conversion, and the range of random
 * colours. Each test builds colours through the helpers and checks their components, equality with
 * a directly built colour, or the resulting string.
 */
#include "kit/UIColorKYAdditions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace ui_color_ky_additions_test {

using platform::Color;

// Only the low 24 bits are read: 0x6A is red 106, 0xDD is green 221 and 0xC0 is blue 192. A high
// byte of 0xFF is ignored rather than taken as alpha, so the result still equals accent, and alpha
// comes only from the optional second argument.
TEST(UIColorKYAdditions, ColorWithHexSplitsTheLow24Bits) {
    const Color accent = UIColorKYAdditions::colorWithHex(0x6ADDC0);
    EXPECT_EQ(accent.space(), Color::Space::Rgb);
    EXPECT_DOUBLE_EQ(accent.red(), 106 / 255.0);
    EXPECT_DOUBLE_EQ(accent.green(), 221 / 255.0);
    EXPECT_DOUBLE_EQ(accent.blue(), 192 / 255.0);
    EXPECT_EQ(accent.alpha(), 1);
    EXPECT_EQ(UIColorKYAdditions::colorWithHex(0xFF6ADDC0), accent);
    EXPECT_EQ(UIColorKYAdditions::colorWithHex(0x6ADDC0, 0.4), accent.withAlpha(0.4));
    EXPECT_EQ(accent.qcolor(), QColor(0x6A, 0xDD, 0xC0));
}

// The three colour components are divided by 255, so 51 becomes 0.2, while the 0.5 alpha is passed
// through unscaled.
TEST(UIColorKYAdditions, ColorWithRScalesComponentsButNotAlpha) {
    const Color color = UIColorKYAdditions::colorWithR(255, 51, 0, 0.5);
    EXPECT_EQ(color, Color::rgb(1, 0.2, 0, 0.5));
}

// The string is always "#" plus six hex digits, with alpha dropped. Components are truncated, not
// rounded: 0.5 × 255 = 127.5 gives 7f and 0.999 × 255 = 254.7 gives fe. Out-of-range values are
// clamped, so 1.5 gives ff and -0.5 gives 00. A pattern colour has no components and yields the
// upper-case "#FFFFFF".
TEST(UIColorKYAdditions, HexFromColorIsLowerCaseTruncatedRgb) {
    // Every byte value survives the trip through a 0..1 component.
    for (quint32 value = 0; value < 256; ++value) {
        // Multiplying by 0x010101 copies one byte into all three channels, so 0x0A becomes
        // 0x0A0A0A. The width of 6, base 16 and '0' fill give the zero-padded form.
        const QString expected = QStringLiteral("#%1").arg(value * 0x010101, 6, 16, QLatin1Char('0'));
        ASSERT_EQ(UIColorKYAdditions::hexFromUIColor(UIColorKYAdditions::colorWithHex(value * 0x010101)), expected);
    }
    const std::pair<Color, QString> cases[] = {
        {UIColorKYAdditions::colorWithHex(0x0A0B0C), "#0a0b0c"},
        {UIColorKYAdditions::colorWithHex(0x6ADDC0, 0.2), "#6addc0"},
        {Color::rgb(0.5, 0.999, 0.001), "#7ffe00"},
        {Color::grey(0.5), "#7f7f7f"},
        {Color::white(), "#ffffff"},
        {Color::clear(), "#000000"},
        {Color::rgb(1.5, -0.5, 0), "#ff0000"},
        {Color::pattern(QImage(2, 2, QImage::Format_ARGB32)), "#FFFFFF"},
    };
    for (const auto& [color, expected] : cases) {
        EXPECT_EQ(UIColorKYAdditions::hexFromUIColor(color), expected);
    }
}

// Hue 0 and hue 1 are both red, 1/3 is green and 2/3 is blue, and zero saturation gives a grey at
// the brightness. For 0.25, 0.5, 1 the largest component is brightness 1 (green) and the smallest
// is 1 × (1 − 0.5) = 0.5 (blue), so red lies between them at 0.75.
TEST(UIColorKYAdditions, HsbConvertsLikeTheSystem) {
    struct Case {
        double h, s, b;
        double red, green, blue;
    };
    const Case cases[] = {
        {0, 1, 1, 1, 0, 0},
        {1, 1, 1, 1, 0, 0},
        {1 / 3.0, 1, 1, 0, 1, 0},
        {2 / 3.0, 1, 1, 0, 0, 1},
        {0.5, 0.5, 0.8, 0.4, 0.8, 0.8},
        {0.25, 0.5, 1, 0.75, 1, 0.5},
        {0.9, 0, 0.3, 0.3, 0.3, 0.3},
    };
    for (const Case& c : cases) {
        const Color color = Color::hsb(c.h, c.s, c.b);
        EXPECT_NEAR(color.red(), c.red, 1e-9) << c.h;
        EXPECT_NEAR(color.green(), c.green, 1e-9) << c.h;
        EXPECT_NEAR(color.blue(), c.blue, 1e-9) << c.h;
    }
}

// Over 200 draws every colour is opaque RGB, with brightness and saturation in [0.5, 1). More than
// 100 distinct hex strings rules out a constant or narrow generator.
TEST(UIColorKYAdditions, RandomColorsAreOpaqueBrightAndSaturated) {
    std::set<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const Color color = UIColorKYAdditions::colorRandom();
        ASSERT_EQ(color.space(), Color::Space::Rgb);
        ASSERT_EQ(color.alpha(), 1);
        const double high = std::max({color.red(), color.green(), color.blue()});
        const double low = std::min({color.red(), color.green(), color.blue()});
        // Brightness is the largest component, saturation its spread.
        ASSERT_GE(high, 0.5);
        ASSERT_LT(high, 1);
        // The 1e-9 slack lets a saturation of exactly 0.5 pass despite rounding in the RGB
        // components.
        ASSERT_GE((high - low) / high, 0.5 - 1e-9);
        ASSERT_LT((high - low) / high, 1);
        seen.insert(UIColorKYAdditions::hexFromUIColor(color));
    }
    EXPECT_GT(seen.size(), 100u);
}

} // namespace ui_color_ky_additions_test
