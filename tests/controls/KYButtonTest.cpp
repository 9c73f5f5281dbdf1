/*
 * Checks how KYButton looks in each of its six named styles, using a table of expected looks. The
 * fixture puts one titled button into a driver-owned window. Each test changes the style, enabled
 * state or highlighted state, then reads back the title font size, the title, border and
 * background colours and the background images. Some tests also read the pixel the window drew
 * under the button. expectEnabled and expectDisabled hold the expected looks, so each test body
 * only drives state changes.
 */
#include "controls/KYButton.h"

#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>

namespace ky_button_test {

using namespace platform;
using testing_support::UiDriver;
using UIColorKYAdditions::colorWithHex;

namespace {

constexpr quint32 kWhite = 0xFFFFFF;

// Colours compared as shown: the same pixel value whatever way they were made.
QRgb rgba(const Color& color) {
    // Converting through QColor to a packed QRgb means only the 8-bit channel values are compared.
    // For example, colorWithHex(0xFFFFFF) and Color::white() compare equal if they draw the same
    // pixel.
    return color.qcolor().rgba();
}

// One row per style: the title font's point size, the title colour in normal and highlighted state
// as 0xRRGGBB, and whether the style fills its background.
struct LookCase {
    int style;
    double fontSize;
    quint32 title;
    quint32 pressedTitle;
    bool filled;
};

// Row order matters because tests index rows directly: kLooks[0] is the default large filled look
// and kLooks[4] is the small filled one. Filled rows expect a white title in both states. Outlined
// rows expect 0x6ADDC0, turning 0x53C5A9 when pressed.
const LookCase kLooks[] = {
    {KYButtonStyleLargeFilled, 16, kWhite, kWhite, true},  {KYButtonStyleLargeOutlined, 16, 0x6ADDC0, 0x53C5A9, false},
    {KYButtonStyleMediumFilled, 14, kWhite, kWhite, true}, {KYButtonStyleMediumOutlined, 14, 0x6ADDC0, 0x53C5A9, false},
    {KYButtonStyleSmallFilled, 12, kWhite, kWhite, true},  {KYButtonStyleSmallOutlined, 12, 0x6ADDC0, 0x53C5A9, false},
};

class KYButtonTest : public ::testing::Test {
protected:
    // The button spans x 20–220 and y 100–144, so the point (30, 110) used below lies inside it.
    // The short advance lets the window lay out and draw once before any pixel is read.
    KYButtonTest() {
        button->setTitle("OK");
        driver.window().addSubview(button);
        driver.advance(0.01);
    }

    // The look of each state, checked the way the button shows it.
    void expectEnabled(const LookCase& look) {
        SCOPED_TRACE(look.style);
        EXPECT_EQ(button->titleLabel()->font().pointSize(), look.fontSize);
        EXPECT_EQ(rgba(button->currentTitleColor()), rgba(colorWithHex(look.title)));
        // The border is 0x6ADDC0 for every style. Only the fill, the title and the presence of
        // background images vary.
        EXPECT_EQ(rgba(button->borderColor()), rgba(colorWithHex(0x6ADDC0)));
        EXPECT_EQ(rgba(button->backgroundColor()), rgba(look.filled ? colorWithHex(0x6ADDC0) : Color::clear()));
        // Filled styles carry a background image for both normal and highlighted state; outlined
        // styles carry none in either.
        EXPECT_EQ(button->backgroundImageForState(ControlState::Normal).isNull(), !look.filled);
        EXPECT_EQ(button->backgroundImageForState(ControlState::Highlighted).isNull(), !look.filled);
    }

    void expectDisabled() {
        // The disabled look is the same whatever the style: white title, 0xDCDCDC fill and border,
        // and no background image.
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(rgba(button->currentTitleColor()), rgba(Color::white()));
        EXPECT_EQ(rgba(button->backgroundColor()), rgba(colorWithHex(0xDCDCDC)));
        EXPECT_EQ(rgba(button->borderColor()), rgba(colorWithHex(0xDCDCDC)));
        EXPECT_TRUE(button->currentBackgroundImage().isNull());
        EXPECT_TRUE(button->backgroundImageForState(ControlState::Highlighted).isNull());
    }

    UiDriver driver;
    // Members are initialised before the constructor body runs, so the button already exists when
    // the constructor titles it and adds it to the window.
    std::shared_ptr<KYButton> button = View::create<KYButton>(QRectF(20, 100, 200, 44));
};

TEST_F(KYButtonTest, ANewButtonIsLargeFilledAndDarkensWhilePressed) {
    EXPECT_EQ(button->buttonStyle(), KYButtonStyleLargeFilled);
    EXPECT_EQ(button->cornerRadius(), 2);
    EXPECT_EQ(button->borderWidth(), 1);
    EXPECT_TRUE(button->clipsToBounds());
    expectEnabled(kLooks[0]);
    // Reading the drawn pixel proves the filled background is actually rendered, not just stored
    // as a property.
    EXPECT_EQ(driver.colorAt(QPointF(30, 110)), QColor(0x6A, 0xDD, 0xC0));

    // A touch through the driver, rather than setHighlighted, goes through the control's own touch
    // tracking. While pressed, both the border and the drawn pixel switch to 0x53C5A9; lifting
    // restores the border.
    driver.touchDown(QPointF(30, 110));
    driver.advance(0.01);
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_EQ(rgba(button->borderColor()), rgba(colorWithHex(0x53C5A9)));
    EXPECT_EQ(driver.colorAt(QPointF(30, 110)), QColor(0x53, 0xC5, 0xA9));
    driver.touchUp();
    driver.advance(0.01);
    EXPECT_EQ(rgba(button->borderColor()), rgba(colorWithHex(0x6ADDC0)));
}

TEST_F(KYButtonTest, EveryLookInEveryState) {
    for (const LookCase& look : kLooks) {
        SCOPED_TRACE(look.style);
        button->setButtonStyle(look.style);
        expectEnabled(look);

        // Setting highlighted directly also switches the title to pressedTitle and the border to
        // the pressed colour, and clearing it restores the border.
        button->setHighlighted(true);
        EXPECT_EQ(rgba(button->currentTitleColor()), rgba(colorWithHex(look.pressedTitle)));
        EXPECT_EQ(rgba(button->borderColor()), rgba(colorWithHex(0x53C5A9)));
        button->setHighlighted(false);
        EXPECT_EQ(rgba(button->borderColor()), rgba(colorWithHex(0x6ADDC0)));

        button->setEnabled(false);
        expectDisabled();
        // Re-enabling must bring back the full look of the style in force, not the default one.
        button->setEnabled(true);
        expectEnabled(look);
    }
}

TEST_F(KYButtonTest, ADisabledButtonKeepsItsDisabledLookThroughAStyleChange) {
    // The style is changed while the button is disabled. The disabled look must survive that
    // change, and re-enabling then shows the small filled look (kLooks[4]) chosen in the meantime.
    button->setButtonStyle(KYButtonStyleLargeOutlined);
    button->setEnabled(false);
    button->setButtonStyle(KYButtonStyleSmallFilled);
    expectDisabled();
    driver.advance(0.01);
    EXPECT_EQ(driver.colorAt(QPointF(30, 110)), QColor(0xDC, 0xDC, 0xDC));
    button->setEnabled(true);
    expectEnabled(kLooks[4]);
}

TEST_F(KYButtonTest, UnknownStylesHaveNoTitleColoursAndFollowTheOddEvenRule) {
    // Style 0 matches no row, so the font keeps the 12 points of the small outlined style, both
    // title colours read white, the background is clear and there is no image. Style 7 is also
    // unknown but odd, and gets the filled background and image, as the test name's odd–even rule
    // says.
    button->setButtonStyle(KYButtonStyleSmallOutlined);
    button->setButtonStyle(0);
    EXPECT_EQ(button->titleLabel()->font().pointSize(), 12); // left as it was
    EXPECT_EQ(rgba(button->titleColorForState(ControlState::Normal)), rgba(Color::white()));
    EXPECT_EQ(rgba(button->titleColorForState(ControlState::Highlighted)), rgba(Color::white()));
    EXPECT_EQ(rgba(button->backgroundColor()), rgba(Color::clear()));
    EXPECT_TRUE(button->currentBackgroundImage().isNull());

    button->setButtonStyle(7);
    EXPECT_EQ(rgba(button->backgroundColor()), rgba(colorWithHex(0x6ADDC0)));
    EXPECT_FALSE(button->currentBackgroundImage().isNull());
    EXPECT_EQ(rgba(button->borderColor()), rgba(colorWithHex(0x6ADDC0)));
}

} // namespace

} // namespace ky_button_test
