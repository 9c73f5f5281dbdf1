// Pixel probes on rendered trees at scale 2: each look a view can have ends
// up on the right device pixels.
#include "platform/toolkit/core/Renderer.h"
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/core/Window.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace view_render_test {

using namespace platform;

namespace {

const Color kRed = Color::rgb(1, 0, 0);
const Color kBlue = Color::rgb(0, 0, 1);
const Color kWhite = Color::white();

// The pixel at a point of the window, at scale 2: the device pixel whose
// top-left corner sits at (2x, 2y), sampled at its centre.
QColor probe(const QImage& image, double x, double y) {
    // int() truncates, so a point such as 9.75 maps to device column 19 (19.5 rounded down) and
    // 10.25 maps to 20. Probes placed a quarter point off an edge therefore land on the intended
    // side.
    return image.pixelColor(int(x * 2), int(y * 2));
}

// A 100 x 100 point window at scale 2 on white, so each render is 200 x 200 device pixels.
struct Scene {
    std::shared_ptr<Window> window = std::make_shared<Window>(ScreenMetrics{100, 100, 2});
    Scene() { window->setBackgroundColor(kWhite); }
    // With no parent the view goes straight into the window. It is returned so a test can change
    // it after adding it.
    std::shared_ptr<View> add(QRectF frame, Color color, View* parent = nullptr) {
        auto view = View::create(frame);
        view->setBackgroundColor(color);
        (parent ? parent : window.get())->addSubview(view);
        return view;
    }
    QImage render() { return window->renderImage(); }
};

// The thresholds leave room for antialiasing and rounding. Only isRed also demands near-full
// alpha.
bool isRed(QColor c) {
    return c.red() > 240 && c.green() < 15 && c.blue() < 15 && c.alpha() > 240;
}
bool isBlue(QColor c) {
    return c.blue() > 240 && c.red() < 15 && c.green() < 15;
}
bool isWhite(QColor c) {
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
}

} // namespace

// At scale 2 the frame (10, 20, 30, 40) covers device columns 20 to 79 and rows 40 to 119, so the
// pixels just outside those ranges are white.
TEST(ViewRender, FramesLandOnExactDevicePixels) {
    Scene scene;
    auto outer = scene.add(QRectF(10, 20, 30, 40), kRed);
    scene.add(QRectF(5, 5, 10.5, 10), kBlue, outer.get());
    const QImage image = scene.render();
    EXPECT_EQ(image.size(), QSize(200, 200));
    EXPECT_TRUE(isRed(image.pixelColor(20, 40))); // top-left device pixel of the frame
    EXPECT_TRUE(isWhite(image.pixelColor(19, 40)));
    EXPECT_TRUE(isWhite(image.pixelColor(20, 39)));
    EXPECT_TRUE(isRed(image.pixelColor(79, 119))); // bottom-right device pixel
    EXPECT_TRUE(isWhite(image.pixelColor(80, 119)));
    // The subview is placed in its superview's coordinates: (15, 25) in the window.
    EXPECT_TRUE(isBlue(image.pixelColor(30, 50)));
    // One device pixel left of the subview's edge is still the red outer view.
    EXPECT_TRUE(isRed(image.pixelColor(29, 50)));
    // 10.5 points wide is exactly 21 device pixels.
    EXPECT_TRUE(isBlue(image.pixelColor(50, 50)));
    // The blue run spans columns 30 to 50, so column 51 is red again.
    EXPECT_TRUE(isRed(image.pixelColor(51, 50)));
}

// The card spans (10, 10) to (70, 70) with radius 20, so its top-left arc is centred at (30, 30).
// The point (17, 17) lies about 18.4 points from that centre and is kept, while (11, 11) lies
// outside the arc.
TEST(ViewRender, CornerRadiusRoundsTheBackgroundAndTheClip) {
    Scene scene;
    auto card = scene.add(QRectF(10, 10, 60, 60), kRed);
    card->setCornerRadius(20);
    const QImage plain = scene.render();
    EXPECT_TRUE(isWhite(probe(plain, 11, 11))) << "corner cut away";
    EXPECT_TRUE(isRed(probe(plain, 40, 11))) << "edge middle kept";
    EXPECT_TRUE(isRed(probe(plain, 17, 17)));

    // Without clipping a subview shows over the corner; with it, it doesn't.
    scene.add(QRectF(0, 0, 60, 60), kBlue, card.get());
    // The blue subview fills the card with square corners, so while unclipped it covers the cut
    // corner.
    EXPECT_TRUE(isBlue(probe(scene.render(), 11, 11)));
    card->setClipsToBounds(true);
    const QImage clipped = scene.render();
    EXPECT_TRUE(isWhite(probe(clipped, 11, 11)));
    EXPECT_TRUE(isBlue(probe(clipped, 40, 40)));
    // The rounded edge is antialiased: some pixel on the arc is a blend.
    bool blended = false;
    // Scans device row 32 (point y 16) from device column 20 to 39. At that height the arc crosses
    // near x 15.7 points, device column 31, so the edge falls inside the scan.
    for (int i = 0; i < 20 && !blended; ++i) {
        const QColor c = clipped.pixelColor(20 + i, 20 + 12);
        blended = c.red() > 20 && c.red() < 235; // between white and blue
    }
    EXPECT_TRUE(blended);
}

// The box spans x 10 to 50. A 2-point border inside it covers 10 to 12 and 48 to 50, and it is
// drawn after the blue subview that fills the box.
TEST(ViewRender, BorderIsDrawnInsideTheBoundsAboveSubviews) {
    Scene scene;
    auto box = scene.add(QRectF(10, 10, 40, 40), kWhite);
    scene.add(QRectF(0, 0, 40, 40), kBlue, box.get());
    box->setBorderWidth(2);
    box->setBorderColor(kRed);
    const QImage image = scene.render();
    EXPECT_TRUE(isWhite(probe(image, 9.75, 30))) << "nothing outside the bounds";
    // The probes land on device columns 19 for 9.75, 20 for 10.25, 23 for 11.75 and 24 for 12.25,
    // the first column past the border.
    EXPECT_TRUE(isRed(probe(image, 10.25, 30)));
    EXPECT_TRUE(isRed(probe(image, 11.75, 30)));
    EXPECT_TRUE(isBlue(probe(image, 12.25, 30))) << "the border is 2 points wide";
    // 49.75 is device column 99, the last one inside the box's right edge.
    EXPECT_TRUE(isRed(probe(image, 49.75, 30)));
}

// The subview sits at (20, 20) to (50, 50) in the window, overhanging the box that ends at 30.
// (35, 35) is in the overhang only, while (25, 25) is in both.
TEST(ViewRender, ClipsToBoundsCutsSubviews) {
    Scene scene;
    auto box = scene.add(QRectF(10, 10, 20, 20), kRed);
    scene.add(QRectF(10, 10, 30, 30), kBlue, box.get());
    EXPECT_TRUE(isBlue(probe(scene.render(), 35, 35)));
    box->setClipsToBounds(true);
    const QImage image = scene.render();
    EXPECT_TRUE(isWhite(probe(image, 35, 35)));
    EXPECT_TRUE(isBlue(probe(image, 25, 25)));
}

// In the window the blue child covers 10 to 40 and the red child 20 to 50, so they overlap from 20
// to 40.
TEST(ViewRender, AlphaComposesTheSubtreeAsOneGroup) {
    Scene scene;
    auto group = scene.add(QRectF(10, 10, 40, 40), Color::clear());
    scene.add(QRectF(0, 0, 30, 30), kBlue, group.get());
    scene.add(QRectF(10, 10, 30, 30), kRed, group.get());
    group->setAlpha(0.5);
    const QImage image = scene.render();
    // Where the two overlap only the top one shows, at half strength over white.
    const QColor overlap = probe(image, 30, 30);
    // Red at half strength over white gives (255, 128, 128). Fading each child on its own would
    // let blue show through under the red in the overlap.
    EXPECT_NEAR(overlap.red(), 255, 3);
    EXPECT_NEAR(overlap.green(), 128, 3);
    EXPECT_NEAR(overlap.blue(), 128, 3);
    const QColor blueOnly = probe(image, 15, 15);
    // Blue at half strength over white gives red 128 and blue 255.
    EXPECT_NEAR(blueOnly.red(), 128, 3);
    EXPECT_NEAR(blueOnly.blue(), 255, 3);
}

TEST(ViewRender, BackgroundAlphaBlends) {
    Scene scene;
    scene.add(QRectF(10, 10, 20, 20), Color::rgb(0, 0, 0, 0.25));
    const QColor c = probe(scene.render(), 20, 20);
    // Black at alpha 0.25 over white keeps three quarters of each channel: 255 x 0.75 is about
    // 191.
    EXPECT_NEAR(c.red(), 191, 3);
}

TEST(ViewRender, TransformScalesAndRotatesAroundTheCenter) {
    Scene scene;
    auto bar = scene.add(QRectF(30, 45, 40, 10), kRed); // centre (50, 50)
    // The bar's centre is (50, 50). Rotating 90 degrees about it turns 40 x 10 into 10 x 40,
    // covering x 45 to 55 and y 30 to 70.
    bar->setTransform(QTransform().rotate(90));
    QImage image = scene.render();
    EXPECT_TRUE(isRed(probe(image, 50, 32)));
    // (35, 50) was inside the unrotated bar and is now white.
    EXPECT_TRUE(isWhite(probe(image, 35, 50)));
    // frame reports the transformed footprint.
    EXPECT_EQ(bar->frame().toAlignedRect(), QRect(45, 30, 10, 40));

    // Scaling by 2 about the centre gives 80 x 20, spanning x 10 to 90 and y 40 to 60.
    bar->setTransform(QTransform::fromScale(2, 2));
    image = scene.render();
    EXPECT_TRUE(isRed(probe(image, 12, 50)));
    EXPECT_TRUE(isWhite(probe(image, 50, 38)));
    EXPECT_EQ(bar->frame(), QRectF(10, 40, 80, 20));
    EXPECT_EQ(bar->bounds(), QRectF(0, 0, 40, 10)) << "bounds are untouched by the transform";
}

TEST(ViewRender, ShadowFallsAtItsOffsetAndFades) {
    Scene scene;
    // The card covers (20, 20) to (60, 60). The shadow is the same rect moved 10 down, so it ends
    // at y 70, and it is blurred by a radius of 2.
    auto card = scene.add(QRectF(20, 20, 40, 40), kWhite);
    Shadow shadow;
    shadow.color = Color::black();
    shadow.offset = QSizeF(0, 10);
    shadow.opacity = 1;
    shadow.radius = 2;
    card->setShadow(shadow);
    const QImage image = scene.render();
    EXPECT_TRUE(isWhite(probe(image, 40, 40))) << "the card covers its own shadow";
    EXPECT_LT(probe(image, 40, 65).red(), 60) << "dark below the card";
    EXPECT_TRUE(isWhite(probe(image, 40, 15))) << "nothing above: the offset moved it down";
    // At y 70, the shadow's edge, the blur has lightened it. By y 78 it is gone.
    const QColor edge = probe(image, 40, 70);
    EXPECT_GT(edge.red(), 60) << "blurred towards its edge";
    EXPECT_TRUE(isWhite(probe(image, 40, 78)));
}

TEST(ViewRender, EvenOddMaskCutsAHole) {
    Scene scene;
    auto square = scene.add(QRectF(10, 10, 60, 60), kRed);
    QPainterPath mask;
    mask.addRect(0, 0, 60, 60);
    // The ellipse is centred at (30, 30) in the square's coordinates, which is (40, 40) in the
    // window, with radius 15. QPainterPath's default odd-even fill leaves points inside both the
    // rect and the circle unfilled.
    mask.addEllipse(QPointF(30, 30), 15, 15);
    square->setMaskPath(mask);
    const QImage image = scene.render();
    EXPECT_TRUE(isWhite(probe(image, 40, 40))) << "the inner ring is a hole";
    // (15, 15) in the window is (5, 5) in the square: inside the rect but outside the circle.
    EXPECT_TRUE(isRed(probe(image, 15, 15)));
}

// Both the hidden view and the one at alpha 0 leave the white window showing.
TEST(ViewRender, HiddenAndTransparentViewsPaintNothing) {
    Scene scene;
    auto hidden = scene.add(QRectF(10, 10, 20, 20), kRed);
    hidden->setHidden(true);
    auto clear = scene.add(QRectF(40, 10, 20, 20), kRed);
    clear->setAlpha(0);
    const QImage image = scene.render();
    EXPECT_TRUE(isWhite(probe(image, 20, 20)));
    EXPECT_TRUE(isWhite(probe(image, 50, 20)));
}

TEST(ViewRender, SnapshotOfATreeInNoWindow) {
    auto card = View::create(QRectF(50, 50, 20, 10));
    card->setBackgroundColor(kRed);
    auto inner = View::create(QRectF(10, 0, 10, 10));
    inner->setBackgroundColor(kBlue);
    card->addSubview(inner);
    // The snapshot draws the tree in card's own coordinates, ignoring the frame's (50, 50) origin.
    // 20 x 10 points at scale 2 is 40 x 20 pixels, and inner's x 10 to 20 becomes columns 20 to
    // 39.
    const QImage image = card->snapshot(2);
    EXPECT_EQ(image.size(), QSize(40, 20));
    EXPECT_TRUE(isRed(image.pixelColor(5, 5)));
    EXPECT_TRUE(isBlue(image.pixelColor(25, 5)));
}

TEST(ViewRender, BoundsOriginScrollsTheSubviews) {
    Scene scene;
    auto scroller = scene.add(QRectF(0, 0, 100, 50), kWhite);
    scroller->setClipsToBounds(true);
    scene.add(QRectF(0, 60, 100, 20), kRed, scroller.get());
    // The scroller clips at y 50 and its red child sits at y 60 to 80, so no red shows yet.
    EXPECT_TRUE(isWhite(probe(scene.render(), 50, 45)));
    // A bounds origin of y 30 shifts the child up by 30, to y 30 to 50 in the window, which is
    // inside the clip.
    scroller->setBounds(QRectF(0, 30, 100, 50));
    const QImage image = scene.render();
    EXPECT_TRUE(isRed(probe(image, 50, 35)));
    EXPECT_TRUE(isWhite(probe(image, 50, 25)));
}

// Dirty regions are in device pixels. View a at (10, 10, 10, 10) is (20, 20, 20, 20), and the
// untouched blue view is (120, 120, 20, 20).
TEST(ViewRender, OnlyChangedAreasAreMarkedForRepaint) {
    Scene scene;
    auto a = scene.add(QRectF(10, 10, 10, 10), kRed);
    scene.add(QRectF(60, 60, 10, 10), kBlue);
    (void)scene.window->takeDirtyRegion();
    // The region gathered while the views were added is taken and dropped first, so only this
    // colour change is measured.
    a->setBackgroundColor(kBlue);
    const QRect dirty = scene.window->dirtyRegion().boundingRect();
    EXPECT_TRUE(dirty.contains(QRect(20, 20, 20, 20)));
    EXPECT_FALSE(dirty.intersects(QRect(120, 120, 20, 20)));
    (void)scene.window->takeDirtyRegion();
    // Moving the frame marks both the old device rect and the new one at (60, 20, 20, 20), but not
    // the other view.
    a->setFrame(QRectF(30, 10, 10, 10));
    const QRegion moved = scene.window->dirtyRegion();
    EXPECT_TRUE(moved.contains(QRect(20, 20, 20, 20))) << "where it was";
    EXPECT_TRUE(moved.contains(QRect(60, 20, 20, 20))) << "where it is";
    EXPECT_FALSE(moved.intersects(QRect(120, 120, 20, 20)));
}

} // namespace view_render_test
