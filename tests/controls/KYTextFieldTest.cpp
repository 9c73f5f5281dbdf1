/*
 * Tests the text field's defaults, its corner radius and its text and placeholder rectangles on a
 * 280 by 44 field set on a white window. Insets are checked through the rectangle methods and,
 * after text is set, through the rendered image: the leftmost dark column must fall just past the
 * 15-point inset.
 */
#include "controls/KYTextField.h"

#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/text/AttributedString.h"
#include "platform/toolkit/text/Font.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>

namespace ky_text_field_test {

using namespace platform;
using testing_support::UiDriver;
using UIColorKYAdditions::colorWithHex;

namespace {

class KYTextFieldTest : public ::testing::Test {
protected:
    // The white background means any dark pixel found in the render comes from the field's ink.
    KYTextFieldTest() {
        driver.window().setBackgroundColor(Color::white());
        driver.window().addSubview(field);
        driver.advance(0.01);
    }

    // The leftmost column, in points from the field's left edge, with dark ink.
    double firstInkColumn() const {
        const QImage image = driver.window().renderImage();
        const double scale = driver.window().scale();
        const QRectF frame = field->frame();
        // Past the border, in the middle rows where the border is straight.
        for (int x = int((frame.left() + 3) * scale); x < int(frame.right() * scale); ++x) {
            for (int y = int((frame.center().y() - 6) * scale); y < int((frame.center().y() + 6) * scale); ++y) {
                // A gray level under 160 counts as ink; the column is turned back into points from
                // the field's left edge, so 15 means the text starts at the inset.
                if (qGray(image.pixel(x, y)) < 160) {
                    return x / scale - frame.left();
                }
            }
        }
        // No ink found; the bounds checks in the caller then fail.
        return -1;
    }

    UiDriver driver;
    std::shared_ptr<KYTextField> field = View::create<KYTextField>(QRectF(20, 100, 280, 44));
};

TEST_F(KYTextFieldTest, TheDefaultLook) {
    EXPECT_EQ(field->textFieldStyle(), 1);
    EXPECT_EQ(field->textColor(), colorWithHex(0x323332));
    EXPECT_EQ(field->font().pointSize(), 14);
    EXPECT_EQ(field->insets(), (EdgeInsets{0, 15, 0, 0}));
    EXPECT_EQ(field->borderWidth(), 0.5);
    EXPECT_EQ(field->borderColor(), colorWithHex(0x818181));

    field->setTextFieldStyle(2);
    EXPECT_EQ(field->textFieldStyle(), 2);
    EXPECT_EQ(field->textColor(), colorWithHex(0x323332));
}

TEST_F(KYTextFieldTest, TheCornerRadiusFollowsEveryResize) {
    // The radius stays half the height: 44 gives 22, a new frame of height 36 gives 18, and bounds
    // of height 50 give 25.
    EXPECT_EQ(field->cornerRadius(), 22);
    field->setFrame(QRectF(20, 100, 280, 36));
    EXPECT_EQ(field->cornerRadius(), 18);
    field->setBounds(QRectF(0, 0, 200, 50));
    EXPECT_EQ(field->cornerRadius(), 25);
}

TEST_F(KYTextFieldTest, TextAndEditingStartFifteenPointsIn) {
    const QRectF bounds = field->bounds();
    EXPECT_EQ(field->textRectForBounds(bounds).left(), 15);
    EXPECT_EQ(field->editingRectForBounds(bounds).left(), 15);
    EXPECT_EQ(field->placeholderRectForBounds(bounds).left(), 15);
    EXPECT_EQ(field->editingRectForBounds(bounds).width(), 280 - 15);

    field->setInsets(EdgeInsets{4, 30, 4, 10});
    // With top 4, left 30, bottom 4, right 10, the rectangle is x 30, y 4, width 280 − 30 − 10 =
    // 240 and height 44 − 4 − 4 = 36.
    EXPECT_EQ(field->textRectForBounds(bounds), QRectF(30, 4, 240, 36));

    field->setInsets(EdgeInsets{0, 15, 0, 0});
    field->setText("Hello");
    driver.advance(0.01);
    const double ink = firstInkColumn();
    EXPECT_GE(ink, 15);
    // Up to four points past the inset are allowed for the gap before the first glyph's ink.
    EXPECT_LT(ink, 19);
}

TEST_F(KYTextFieldTest, ThePlaceholderIsFourteenPointGrey) {
    field->setPlaceholder("Phone number");
    ASSERT_TRUE(field->attributedPlaceholder());
    const AttributedString& placeholder = *field->attributedPlaceholder();
    EXPECT_EQ(placeholder.string(), "Phone number");
    const TextAttributes attributes = placeholder.attributesAt(0);
    ASSERT_TRUE(attributes.font);
    EXPECT_EQ(attributes.font->pointSize(), 14);
    EXPECT_EQ(attributes.foregroundColor, colorWithHex(0x818181));

    // Through the platform type too.
    static_cast<TextField&>(*field).setPlaceholder("Code");
    EXPECT_EQ(field->attributedPlaceholder()->string(), "Code");
}

} // namespace

} // namespace ky_text_field_test
