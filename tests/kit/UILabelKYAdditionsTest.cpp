/*
 * Tests for the label measuring and styling helpers. Each test makes a fresh label in one shared
 * font and compares the helpers' heights and widths with TextEngine layouts of the same text. The
 * tests also check the side effects the helpers leave on the label: its line count, and the
 * attributed runs for font, colour and paragraph spacing.
 */
#include "kit/UILabelKYAdditions.h"

#include "platform/toolkit/text/AttributedString.h"
#include "platform/toolkit/text/TextEngine.h"

#include <gtest/gtest.h>

#include <memory>

namespace ui_label_ky_additions_test {

using platform::Font;
using platform::Label;
using platform::TextEngine;

namespace {

// One font is used for every label and every reference layout, so measured sizes can be compared
// exactly.
const Font kFont = Font::system(15);

std::shared_ptr<Label> labelWith(const QString& text) {
    auto label = std::make_shared<Label>();
    label->setFont(kFont);
    label->setText(text);
    return label;
}

// The height of a single unwrapped character serves as the height of one line.
double lineHeight() {
    return TextEngine::layout(QStringLiteral("x"), kFont).size().height();
}

} // namespace

// A width of 0 means no wrapping, so the text measures as one line. The call also sets
// numberOfLines to 0 (unlimited). At width 60 the text wraps onto more than two lines, and the
// helper matches a TextEngine layout at that width exactly.
TEST(UILabelKYAdditions, HeightWrapsAtTheWidthAndUnlocksTheLines) {
    const auto label = labelWith(QStringLiteral("one two three four five six seven eight nine ten"));
    const double oneLine = lineHeight();
    EXPECT_DOUBLE_EQ(UILabelKYAdditions::heightForLabelWithWidth(*label, 0), oneLine);
    EXPECT_EQ(label->numberOfLines(), 0);
    const double wrapped = UILabelKYAdditions::heightForLabelWithWidth(*label, 60);
    EXPECT_GT(wrapped, 2 * oneLine);
    EXPECT_DOUBLE_EQ(wrapped, TextEngine::layout(label->text(), kFont, 60).size().height());
}

// A height of 0 and a very large height both give the width of the longest line, while a one-line
// height limits the measurement to the first line. Unlike the height helper, this one leaves
// numberOfLines at 2. An empty label measures 0.
TEST(UILabelKYAdditions, WidthIsTheUnwrappedTextWithinTheHeight) {
    const auto label = labelWith(QStringLiteral("short\nthe much longer second line"));
    label->setNumberOfLines(2);
    const double longest = TextEngine::layout(QStringLiteral("the much longer second line"), kFont).size().width();
    const double first = TextEngine::layout(QStringLiteral("short"), kFont).size().width();
    EXPECT_DOUBLE_EQ(UILabelKYAdditions::widthForLabelWithHeight(*label, 0), longest);
    EXPECT_DOUBLE_EQ(UILabelKYAdditions::widthForLabelWithHeight(*label, 1000), longest);
    // Only the first line fits a one-line height.
    EXPECT_DOUBLE_EQ(UILabelKYAdditions::widthForLabelWithHeight(*label, lineHeight()), first);
    EXPECT_EQ(label->numberOfLines(), 2);
    EXPECT_EQ(UILabelKYAdditions::widthForLabelWithHeight(*labelWith(QString()), 0), 0);
}

// The range starts at 6 and runs past the 11-character text. It is clipped rather than rejected,
// so characters 6 to 10 get the bold red style while character 0 keeps the label's own font.
TEST(UILabelKYAdditions, ChangeLabelFontStylesOnlyTheRange) {
    const auto label = labelWith(QStringLiteral("Hello world"));
    const Font bold = Font::boldSystem(20);
    const platform::Color red = platform::Color::rgb(1, 0, 0);
    UILabelKYAdditions::changeLabelFont(*label, bold, red, 6, 100);
    const platform::AttributedString text = label->attributedText();
    EXPECT_EQ(text.string(), QStringLiteral("Hello world"));
    EXPECT_NE(text.attributesAt(0).font, bold);
    EXPECT_EQ(text.attributesAt(6).font, bold);
    EXPECT_EQ(text.attributesAt(10).foregroundColor, red);
}

// Three lines have two gaps between them, so a spacing of 6 adds 2 × 6 to the height. The helper
// also sets numberOfLines to 0 and stores the spacing in the paragraph style.
TEST(UILabelKYAdditions, LineSpacingGoesBetweenTheLines) {
    const QString text = QStringLiteral("first\nsecond\nthird");
    const auto plain = labelWith(text);
    const double without = UILabelKYAdditions::textHeightForLineSpacing(*plain, 0, 200);
    const auto spaced = labelWith(text);
    EXPECT_DOUBLE_EQ(UILabelKYAdditions::textHeightForLineSpacing(*spaced, 6, 200), without + 2 * 6);
    EXPECT_EQ(spaced->numberOfLines(), 0);
    EXPECT_EQ(spaced->attributedText().attributesAt(0).paragraph->lineSpacing, 6);

    // The attributed variant keeps the runs it starts from.
    const auto styled = labelWith(text);
    // The red run on characters 0 to 5 must survive the attributed line-spacing call that follows.
    UILabelKYAdditions::changeLabelFont(*styled, kFont, platform::Color::rgb(1, 0, 0), 0, 5);
    EXPECT_DOUBLE_EQ(UILabelKYAdditions::attributedTextHeightForLineSpacing(*styled, 6, 200), without + 2 * 6);
    EXPECT_EQ(styled->attributedText().attributesAt(0).foregroundColor, platform::Color::rgb(1, 0, 0));
}

} // namespace ui_label_ky_additions_test
