/*
 * Checks how a badge turns its number into text, sizes itself about its centre and paints. Values
 * of zero or less give empty text and hide the badge, and values above 99 read "99+". The badge
 * stays kHeight tall: a circle for one digit and a wider pill for more.
 */
#include "platform/toolkit/controls/BadgeView.h"

#include "platform/toolkit/core/Window.h"
#include "tests/platform/toolkit/TestImages.h"

#include <gtest/gtest.h>

namespace badge_view_test {

using namespace platform;
using test_images::near;
using test_images::pixelAt;

TEST(BadgeView, ReadsTheCountCappedAt99PlusAndHidesAtZero) {
    struct Case {
        int value;
        QString text;
    };
    // Zero and negatives both give empty text. 100 and anything larger read as 99+.
    const Case cases[] = {{0, ""}, {-3, ""}, {1, "1"}, {9, "9"}, {42, "42"}, {99, "99"}, {100, "99+"}, {12345, "99+"}};
    BadgeView badge;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        badge.setValue(c.value);
        EXPECT_EQ(badge.text(), c.text);
        // The badge is hidden exactly when its text is empty.
        EXPECT_EQ(badge.isHidden(), c.text.isEmpty());
    }
}

TEST(BadgeView, OneDigitIsACircleMoreDigitsAPillGrowingAboutItsCentre) {
    auto badge = View::create<BadgeView>(7);
    badge->setCenter(QPointF(100, 50));
    const QSizeF one = badge->bounds().size();
    EXPECT_EQ(one.width(), one.height());
    EXPECT_EQ(one.height(), BadgeView::kHeight);

    badge->setValue(42);
    const QSizeF two = badge->bounds().size();
    EXPECT_GT(two.width(), one.width());
    EXPECT_EQ(two.height(), one.height());
    badge->setValue(100);
    EXPECT_GT(badge->bounds().width(), two.width());
    // The width grew twice, yet the centre set before stays put.
    EXPECT_EQ(badge->center(), QPointF(100, 50));
    EXPECT_EQ(badge->intrinsicContentSize(), badge->bounds().size());
}

TEST(BadgeView, PaintsWhiteTextOnRed) {
    auto window = View::create<Window>();
    auto badge = View::create<BadgeView>(8);
    window->addSubview(badge);
    badge->setCenter(QPointF(50, 50));
    const QImage image = window->renderImage();
    const QRectF frame = badge->frame();
    // Beside the digit, inside the circle: the badge colour.
    EXPECT_TRUE(near(pixelAt(image, QPointF(frame.left() + 2, frame.center().y())), QColor(255, 59, 48), 4));
    // Outside the circle's corner: nothing.
    EXPECT_EQ(pixelAt(image, frame.topLeft() + QPointF(0.5, 0.5)).alpha(), 0);
    // Some of the digit is white.
    bool white = false;
    // Scans in half-point steps, 5 points in from the sides and 3 from the top and bottom, for any
    // pixel within 10 of white.
    for (double x = frame.left() + 5; x < frame.right() - 5; x += 0.5) {
        for (double y = frame.top() + 3; y < frame.bottom() - 3; y += 0.5) {
            white = white || near(pixelAt(image, QPointF(x, y)), Qt::white, 10);
        }
    }
    EXPECT_TRUE(white);
}

} // namespace badge_view_test
