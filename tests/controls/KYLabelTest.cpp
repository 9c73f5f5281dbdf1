/*
 * Checks how KYLabel places one line of text vertically in a label 100 points high. Placement is
 * checked both through textRectForBounds and by scanning the rendered window for dark pixels. A
 * font sized so its line is exactly 20 points makes the expected tops simple: 0 for top, 40 for
 * middle and 80 for bottom.
 */
#include "controls/KYLabel.h"

#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/text/Font.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <memory>

namespace ky_label_test {

using namespace platform;
using testing_support::UiDriver;

namespace {

// A font whose one line is 20 points high.
Font twentyPointLine() {
    const Font probe = Font::system(20);
    // Scales the size by 20 / lineHeight, taking line height as proportional to size. If a
    // 20-point font had a 24-point line, the result would be 16.67.
    return probe.withSize(20 * 20 / probe.lineHeight());
}

class KYLabelTest : public ::testing::Test {
protected:
    KYLabelTest() {
        // White background and black text make a gray threshold of 128 a clear test for ink.
        label->setBackgroundColor(Color::white());
        label->setTextColor(Color::black());
        label->setFont(twentyPointLine());
        label->setText("HHHH");
        driver.window().addSubview(label);
        driver.advance(0.01);
    }

    // The first and last rows, in points below the label's top, holding ink.
    std::pair<double, double> inkRows() const {
        const QImage image = driver.window().renderImage();
        const double scale = driver.window().scale();
        int first = -1;
        int last = -1;
        // Scans the label's area in device pixels. The first dark pixel in a row marks that row as
        // inked, and the scan moves on to the next row. Results are converted back to points and
        // measured from the label's top at y 100.
        for (int y = int(100 * scale); y < int(200 * scale); ++y) {
            for (int x = int(20 * scale); x < int(220 * scale); ++x) {
                if (qGray(image.pixel(x, y)) < 128) {
                    if (first < 0) {
                        first = y;
                    }
                    last = y;
                    break;
                }
            }
        }
        return {first / scale - 100, last / scale - 100};
    }

    UiDriver driver;
    std::shared_ptr<KYLabel> label = View::create<KYLabel>(QRectF(20, 100, 200, 100));
};

TEST_F(KYLabelTest, StartsInTheMiddle) {
    EXPECT_EQ(label->verticalTextAlignment(), KYVerticalTextAlignmentMiddle);
    const QRectF rect = label->textRectForBounds(label->bounds(), 1);
    EXPECT_NEAR(rect.top(), 40, 0.01);
    const auto [first, last] = inkRows();
    EXPECT_GT(first, 40);
    EXPECT_LT(last, 60);
}

TEST_F(KYLabelTest, EachAlignmentPlacesTheLine) {
    struct Case {
        int alignment;
        double top;
    };
    // 7 matches no alignment and is expected to fall back to the middle.
    const Case cases[] = {
        {KYVerticalTextAlignmentTop, 0},
        {KYVerticalTextAlignmentBottom, 80},
        {KYVerticalTextAlignmentMiddle, 40},
        {7, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        label->setVerticalTextAlignment(c.alignment);
        driver.advance(0.01);
        const QRectF rect = label->textRectForBounds(label->bounds(), 1);
        EXPECT_NEAR(rect.height(), 20, 0.01);
        EXPECT_NEAR(rect.top(), c.top, 0.01);
        // The capitals sit inside the line, not merely somewhere in the label.
        const auto [first, last] = inkRows();
        EXPECT_GE(first, c.top);
        // The capitals must start in the upper half of the 20-point line and end within it.
        EXPECT_LT(first, c.top + 10);
        EXPECT_LE(last, c.top + 20);
    }
}

} // namespace

} // namespace ky_label_test
