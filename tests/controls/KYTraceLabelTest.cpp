/*
 * Renders one large bold "H" on a blue backdrop with a red shadow set, then reads the window image
 * to check that the label draws white letters with a dark outline and no shadow. A scan along the
 * middle row finds the first pixel that is not the backdrop. It then expects a grey below 60
 * within two points and near-white within eight. Finally it counts strongly red pixels across the
 * label's frame, which must be none.
 */
#include "controls/KYTraceLabel.h"

#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/text/Font.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>

namespace ky_trace_label_test {

using namespace platform;
using testing_support::UiDriver;

namespace {

TEST(KYTraceLabelTest, WhiteLettersWithABlackOutlineAndNoShadow) {
    UiDriver driver;
    auto label = View::create<KYTraceLabel>(QRectF(20, 100, 200, 80));
    const Color backdrop = Color::rgb(0.2, 0.4, 0.8);
    label->setBackgroundColor(backdrop);
    label->setTextColor(Color::white());
    label->setFont(Font::boldSystem(60));
    label->setShadowColor(Color::rgb(1, 0, 0));
    label->setShadowOffset(QSizeF(4, 4));
    label->setText("H");
    driver.window().addSubview(label);
    driver.advance(0.01);
    driver.snapshotPng(QStringLiteral("KYTraceLabel.png"));

    const QImage image = driver.window().renderImage();
    const double scale = driver.window().scale();
    // The label's frame in pixels: its points times the window scale.
    const QRect area = QRectF(20 * scale, 100 * scale, 200 * scale, 80 * scale).toRect();
    // Along the middle row, entering the H's left stem from the backdrop:
    // first the outline, then the white fill.
    const int y = area.center().y();
    int x = area.left();
    const QRgb back = backdrop.qcolor().rgb();
    // Walks right while the pixel exactly matches the backdrop, stopping at the H's left edge.
    while (x < area.right() && image.pixel(x, y) == back) {
        ++x;
    }
    ASSERT_LT(x, area.right());
    int darkest = 255;
    // The outline is looked for within 2 points of the edge, converted to pixels.
    for (int i = 0; i < int(2 * scale); ++i) {
        darkest = std::min(darkest, qGray(image.pixel(x + i, y)));
    }
    EXPECT_LT(darkest, 60) << "no outline at x " << x;
    bool white = false;
    for (int i = 0; i < int(8 * scale); ++i) {
        white = white || qGray(image.pixel(x + i, y)) > 245;
    }
    EXPECT_TRUE(white) << "no fill inside the outline";

    int reddish = 0;
    for (int py = area.top(); py <= area.bottom(); ++py) {
        for (int px = area.left(); px <= area.right(); ++px) {
            const QColor c = image.pixelColor(px, py);
            // Counts strongly red pixels, which is how the red shadow set above would show.
            reddish += c.red() > 150 && c.green() < 100 && c.blue() < 100;
        }
    }
    EXPECT_EQ(reddish, 0);
}

} // namespace

} // namespace ky_trace_label_test
