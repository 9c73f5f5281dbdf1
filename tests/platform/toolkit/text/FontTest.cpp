/*
 * Pins the system font's family and faces, its metrics scaled from the design values, how derived
 * fonts keep their family and weight, and how Font configures the QFont it hands to Qt.
 */
#include "platform/toolkit/text/Font.h"

#include <gtest/gtest.h>

#include <QFontInfo>

namespace font_test {

using namespace platform;

TEST(Font, SystemFontIsNotoSansCjkWithItsBoldFace) {
    const QFontInfo regular(Font::system(16).qfont());
    EXPECT_EQ(regular.family(), "Noto Sans CJK SC");
    EXPECT_EQ(regular.styleName(), "Regular");
    const QFontInfo bold(Font::boldSystem(16).qfont());
    EXPECT_EQ(bold.family(), "Noto Sans CJK SC");
    EXPECT_EQ(bold.styleName(), "Bold");
}

TEST(Font, MetricsAreTheDesignMetricsAtAnySize) {
    // Noto Sans CJK: ascender 1.16 em, descender 0.288 em, no line gap.
    for (double size : {10.0, 15.5, 16.0, 24.0}) {
        SCOPED_TRACE(size);
        const Font font = Font::system(size);
        // The 0.002 tolerance allows for rounding: at 15.5 the ascender should be near 17.98 and
        // the descender near -4.464.
        EXPECT_NEAR(font.ascender(), 1.16 * size, 0.002);
        EXPECT_NEAR(font.descender(), -0.288 * size, 0.002);
        EXPECT_EQ(font.leading(), 0);
        // lineHeight is ascender minus the negative descender plus leading, so at 16 it is about
        // 18.56 + 4.608 = 23.168.
        EXPECT_NEAR(font.lineHeight(), font.ascender() - font.descender() + font.leading(), 1e-9);
    }
}

TEST(Font, DerivedFontsKeepFamilyAndWeight) {
    const Font bold = Font::system(14, Font::Weight::Bold);
    EXPECT_EQ(bold, Font::boldSystem(14));
    const Font larger = bold.withSize(20.5);
    EXPECT_EQ(larger.family(), Font::kSystemFamily);
    EXPECT_EQ(larger.weight(), Font::Weight::Bold);
    EXPECT_EQ(larger.pointSize(), 20.5);
    EXPECT_NE(larger, bold);
    // A default-constructed Font equals the system font at kDefaultSize.
    EXPECT_EQ(Font(), Font::system(Font::kDefaultSize));
}

TEST(Font, QFontIsUnhintedAndSizedInLogicalUnits) {
    const QFont font = Font::system(16, Font::Weight::Semibold).qfont();
    // The size is set in pixels rather than points, so 16 gives pixelSize 16, and Semibold maps to
    // QFont::DemiBold.
    EXPECT_EQ(font.pixelSize(), 16);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    EXPECT_EQ(font.hintingPreference(), QFont::PreferNoHinting);
}

} // namespace font_test
