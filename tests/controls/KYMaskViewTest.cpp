/*
 * Checks the mask overlay. The mask is a full-window view laid over a red screen, and that screen
 * carries its own tap recognizer; a guide picture sits in the mask's image view. The fixture
 * builds the screen, adds the mask above it, sets a counting delegate and advances the driver
 * once, so the first frame is drawn before any test reads colours. Tests then place a highlight or
 * a cut-out with moveShapeLayerWithRect or moveShapeLayerToPoint. They read pixels through the
 * driver and compare them with the screen's red and the picture's blue.
 */
#include "controls/KYMaskView.h"

#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <memory>

namespace ky_mask_view_test {

using namespace platform;
using testing_support::UiDriver;

namespace {

// Keeps both the number of reported clicks and the sender of the last one, so a test can check
// that each tap gives exactly one call from this mask.
class Counter : public KYMaskViewDelegate {
public:
    int clicks = 0;
    KYMaskView* lastMask = nullptr;
    void KYMaskViewDidClick(KYMaskView& mask) override {
        ++clicks;
        lastMask = &mask;
    }
};

// Answers to nothing.
class Silent : public KYMaskViewDelegate {};

// A guide picture: a blue card with a white stripe.
Image guidePicture() {
    // The bitmap is twice the point size because the Image is built with scale 2, as in the other
    // control tests.
    QImage bitmap(200, 100, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(QColor(0x30, 0x60, 0xE0));
    QPainter p(&bitmap);
    p.fillRect(QRect(0, 40, 200, 20), Qt::white);
    return Image(bitmap, 2);
}

class KYMaskViewTest : public ::testing::Test {
protected:
    // The screen is added to the window before the mask, so the mask lies on top and gets every
    // tap first; the short advance lets the first layout and drawing finish.
    KYMaskViewTest() {
        screen->setBackgroundColor(Color::rgb(1, 0, 0));
        // Counts taps that reach the screen under the mask; tests expect it to stay 0.
        below->addTarget([this](GestureRecognizer&) { ++tapsBelow; });
        screen->addGestureRecognizer(below);
        driver.window().addSubview(screen);
        mask->setDelegate(counter);
        mask->imageView()->setImage(guidePicture());
        mask->imageView()->setFrame(QRectF(40, 300, 200, 100));
        driver.window().addSubview(mask);
        driver.advance(0.01);
    }

    // Members are initialised in declaration order, so the driver and its window exist before
    // screen and mask are created from the window's bounds.
    UiDriver driver;
    std::shared_ptr<View> screen = View::create(driver.window().bounds());
    std::shared_ptr<TapGestureRecognizer> below = std::make_shared<TapGestureRecognizer>();
    int tapsBelow = 0;
    std::shared_ptr<KYMaskView> mask = View::create<KYMaskView>(driver.window().bounds());
    std::shared_ptr<Counter> counter = std::make_shared<Counter>();
};

TEST_F(KYMaskViewTest, ATapAnywhereIsReportedOnceAndReachesNothingBelow) {
    // The highlight is placed so that (31, 122) falls on its left edge, 1 point inside the frame.
    mask->moveShapeLayerWithRect(QRectF(30, 100, 100, 44), 22);
    const QPointF places[] = {
        QPointF(140, 350), // the picture
        QPointF(31, 122),  // the highlight's frame
        QPointF(300, 600), // elsewhere
    };
    // Raised by one per tap, so every tap must add exactly one delegate call, never zero or two.
    int expected = 0;
    for (const QPointF& place : places) {
        SCOPED_TRACE(place.x());
        driver.tapAt(place);
        driver.advance(1);
        EXPECT_EQ(counter->clicks, ++expected);
        EXPECT_EQ(counter->lastMask, mask.get());
    }
    EXPECT_EQ(tapsBelow, 0);

    // A delegate that does not answer, or none: taps are swallowed all the same.
    for (const auto& delegate :
         {std::shared_ptr<KYMaskViewDelegate>(std::make_shared<Silent>()), std::shared_ptr<KYMaskViewDelegate>()}) {
        // The first pass sets a delegate without an override, the second sets none; the count must
        // stay where it was and the screen must still get nothing.
        mask->setDelegate(delegate);
        driver.tapAt(QPointF(300, 600));
        driver.advance(1);
    }
    EXPECT_EQ(counter->clicks, expected);
    EXPECT_EQ(tapsBelow, 0);
}

TEST_F(KYMaskViewTest, WithoutAHighlightOnlyThePictureShows) {
    // Before any move the highlight view has empty bounds.
    EXPECT_TRUE(mask->squareView()->bounds().isEmpty());
    EXPECT_EQ(driver.colorAt(QPointF(100, 310)), QColor(0x30, 0x60, 0xE0));
    // (100, 200) is outside the picture, so red there means the mask adds no dimming layer.
    EXPECT_EQ(driver.colorAt(QPointF(100, 200)), QColor(Qt::red)) << "nothing dims the screen";
}

TEST_F(KYMaskViewTest, AHighlightIsAYellowTwoPointPill) {
    const QRectF element(30, 100, 100, 44);
    // A radius of 22 is half the 44-point height, so both ends are full half circles.
    mask->moveShapeLayerWithRect(element, 22);
    driver.snapshotPng(QStringLiteral("KYMaskView.png"));
    EXPECT_EQ(mask->squareView()->frame(), element);
    EXPECT_TRUE(mask->backgroundView()->isHidden());
    const QColor yellow = UIColorKYAdditions::colorWithHex(KYMaskView::kHighlightColor).qcolor();
    EXPECT_EQ(driver.colorAt(QPointF(element.left() + 1, element.center().y())), yellow) << "left edge";
    EXPECT_EQ(driver.colorAt(QPointF(element.center().x(), element.top() + 1)), yellow) << "top edge";
    // Three points in from the edge is past the 2-point stroke, so the screen shows through again.
    EXPECT_EQ(driver.colorAt(QPointF(element.left() + 3, element.center().y())), QColor(Qt::red)) << "2 points wide";
    EXPECT_EQ(driver.colorAt(element.center()), QColor(Qt::red)) << "the element shows through";
    // One point in from the corner lies outside the rounded end, so no stroke is drawn there.
    EXPECT_EQ(driver.colorAt(element.topLeft() + QPointF(1, 1)), QColor(Qt::red)) << "rounded ends";

    // Centred on a point, the frame keeps the rectangle's size.
    mask->moveShapeLayerToPoint(QPointF(200, 200), QRectF(500, 500, 60, 30), 15);
    // The centre (200, 200) and the 60 by 30 size give origin (200 − 30, 200 − 15) = (170, 185);
    // the rectangle's own origin (500, 500) is ignored.
    EXPECT_EQ(mask->squareView()->frame(), QRectF(170, 185, 60, 30));
}

TEST_F(KYMaskViewTest, ACutOutShowsTheScreenThroughItsHole) {
    struct Case {
        const char* name;
        std::function<void()> cut;
        QPointF inside;
    };
    const Case cases[] = {
        {"rectangle", [this] { mask->moveShapeLayerWithRect(QRectF(60, 320, 80, 40)); }, QPointF(100, 335)},
        {"circle", [this] { mask->moveShapeLayerToPoint(QPointF(180, 350), 20); }, QPointF(180, 340)},
    };
    // (100, 335) lies inside the 80 by 40 rectangle at (60, 320); (180, 340) is 10 points from the
    // circle's centre, inside its radius of 20; (45, 310) is inside the picture but outside both
    // holes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.cut();
        // Stops the case if no shape was made, since the pixel checks would mean nothing.
        ASSERT_TRUE(mask->shapeLayer().has_value());
        EXPECT_EQ(driver.colorAt(c.inside), QColor(Qt::red)) << "the hole";
        EXPECT_EQ(driver.colorAt(QPointF(45, 310)), QColor(0x30, 0x60, 0xE0)) << "the picture around it";
    }
}

TEST_F(KYMaskViewTest, AlphaGoesToTheBackgroundTheMaskStaysWhole) {
    // The alpha is passed on to the background view: the mask keeps 1, so the picture still draws
    // at full colour.
    mask->setAlpha(0.3);
    EXPECT_EQ(mask->alpha(), 1);
    EXPECT_DOUBLE_EQ(mask->backgroundView()->alpha(), 0.3);
    EXPECT_EQ(driver.colorAt(QPointF(100, 310)), QColor(0x30, 0x60, 0xE0));
}

} // namespace

} // namespace ky_mask_view_test
