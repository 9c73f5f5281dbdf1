/*
 * Checks how the image view places, paints and animates its picture. The geometry test calls
 * contentRect directly. The painting tests build a Scene and sample the rendered window at window
 * points. The animation tests move the main Scheduler's clock by hand with advance, so a frame
 * changes only on those calls. Within each animation test, the order of steps (leaving and
 * rejoining the window, stopping, starting, setting a still image) decides which frame index is
 * expected next.
 */
#include "platform/toolkit/controls/ImageView.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/core/Window.h"
#include "tests/platform/toolkit/TestImages.h"

#include <gtest/gtest.h>

namespace image_view_test {

using namespace platform;
using test_images::near;
using test_images::pixelAt;

namespace {

// Reference colours for the pixel probes. Rendered pixels are matched to them through near rather
// than exactly.
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);
const QColor kWhite(255, 255, 255);

// A 2:1 picture, red on the left and blue on the right, at scale 2.
Image wideImage() {
    // 80 x 40 pixels at scale 2 gives a picture of 40 x 20 points, which is the size the sizing
    // test expects.
    return Image(test_images::halves({80, 40}, kRed, kBlue), 2);
}

// A window with a white root and one image view at (100, 100), 100 x 100.
struct Scene {
    // Both members are created before the constructor body runs, so the body can wire them into
    // the window.
    std::shared_ptr<Window> window = View::create<Window>();
    std::shared_ptr<ImageView> view = View::create<ImageView>();

    Scene() {
        auto root = View::create<View>();
        // A white root makes any area the picture leaves uncovered read as white in the probes.
        root->setBackgroundColor(Color::white());
        window->setRootView(root);
        view->setFrame(QRectF(100, 100, 100, 100));
        root->addSubview(view);
    }
    // Renders the whole window on each call, so every probe sees the view's state at the moment of
    // the call.
    QColor at(double x, double y) { return pixelAt(window->renderImage(), QPointF(x, y)); }
};

} // namespace

// Places 40 x 20 content in a 100 x 100 box. AspectFit scales by the smaller factor, min(100/40,
// 100/20) = 2.5, giving 100 x 50 centred at y 25. AspectFill scales by the larger factor, 5,
// giving 200 x 100 at x -50. The unscaled modes keep 40 x 20 and centre it, (100-40)/2 = 30 and
// (100-20)/2 = 40, or pin it to an edge, for example x 60 for Right and y 80 for Bottom.
TEST(ImageView, ContentRectPlacesContentByMode) {
    const QRectF bounds(0, 0, 100, 100);
    const QSizeF wide(40, 20);
    struct Case {
        ContentMode mode;
        QRectF expected;
    };
    const Case cases[] = {
        {ContentMode::ScaleToFill, bounds},
        {ContentMode::ScaleAspectFit, QRectF(0, 25, 100, 50)},
        {ContentMode::ScaleAspectFill, QRectF(-50, 0, 200, 100)},
        {ContentMode::Center, QRectF(30, 40, 40, 20)},
        {ContentMode::Top, QRectF(30, 0, 40, 20)},
        {ContentMode::Bottom, QRectF(30, 80, 40, 20)},
        {ContentMode::Left, QRectF(0, 40, 40, 20)},
        {ContentMode::Right, QRectF(60, 40, 40, 20)},
        {ContentMode::TopLeft, QRectF(0, 0, 40, 20)},
        {ContentMode::TopRight, QRectF(60, 0, 40, 20)},
        {ContentMode::BottomLeft, QRectF(0, 80, 40, 20)},
        {ContentMode::BottomRight, QRectF(60, 80, 40, 20)},
    };
    for (const Case& c : cases) {
        // Labels a failure with the mode's integer value.
        SCOPED_TRACE(int(c.mode));
        EXPECT_EQ(contentRect(c.mode, wide, bounds), c.expected);
    }
    // Zero-sized content has no aspect ratio, and the result must be an empty rect.
    EXPECT_TRUE(contentRect(ContentMode::ScaleAspectFit, QSizeF(0, 0), bounds).isEmpty());
}

// The view covers window points 100 to 200 on both axes. With AspectFit the picture spans y 125 to
// 175, so y 110 and y 190 are white. With unclipped AspectFill it spans x 50 to 250, so (75, 150)
// is red and (225, 150) is blue outside the view. Clipping turns those two probes white.
TEST(ImageView, ScaleModesPaintAWidePictureInASquare) {
    struct Probe {
        QPointF point; // window points
        QColor color;
    };
    struct Case {
        ContentMode mode;
        bool clips;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // Stretched over the whole square.
        {ContentMode::ScaleToFill, false, {{{110, 105}, kRed}, {{190, 195}, kBlue}, {{140, 150}, kRed}}},
        // 100 x 50, centred: white bands above and below.
        {ContentMode::ScaleAspectFit,
         false,
         {{{150, 110}, kWhite}, {{150, 190}, kWhite}, {{110, 130}, kRed}, {{190, 170}, kBlue}}},
        // 200 x 100, centred: the middle half shows, the rest overflows
        // unless clipped.
        {ContentMode::ScaleAspectFill,
         false,
         {{{110, 105}, kRed}, {{190, 195}, kBlue}, {{75, 150}, kRed}, {{225, 150}, kBlue}}},
        {ContentMode::ScaleAspectFill, true, {{{110, 105}, kRed}, {{75, 150}, kWhite}, {{225, 150}, kWhite}}},
    };
    for (const Case& c : cases) {
        // Mode times ten plus the clip flag tells the two AspectFill cases apart in a failure
        // trace.
        SCOPED_TRACE(int(c.mode) * 10 + c.clips);
        // A fresh scene for each case, so no mode or clip setting carries over.
        Scene scene;
        scene.view->setImage(wideImage());
        scene.view->setContentMode(c.mode);
        scene.view->setClipsToBounds(c.clips);
        for (const Probe& probe : c.probes) {
            EXPECT_TRUE(near(scene.at(probe.point.x(), probe.point.y()), probe.color, 8))
                << probe.point.x() << "," << probe.point.y();
        }
    }
}

// A picture's edges fall on whole device pixels, while what is painted
// after it (its view's round border) keeps smooth edges: the view draws its
// picture without edge smoothing, and leaves the painter as it found it for
// the rest.
TEST(ImageView, APictureHasStraightEdgesAndWhatIsPaintedAfterItSmoothOnes) {
    Scene scene;
    QImage red(QSize(40, 40), QImage::Format_RGB32);
    red.fill(kRed);
    scene.view->setImage(Image(red, 1));
    // A quarter-point offset puts every edge inside a device pixel, where edge smoothing would
    // leave blended pixels.
    scene.view->setFrame(QRectF(100.25, 100.25, 100, 100)); // edges inside device pixels
    // A second view with a rounded, bordered frame, added after the first so it is painted later.
    auto framed = View::create<ImageView>(Image(red, 1));
    framed->setFrame(QRectF(250.25, 100.25, 60, 60));
    framed->setCornerRadius(20);
    framed->setBorderWidth(3);
    // Blue on the 0..1 scale, matching kBlue in the border check.
    framed->setBorderColor(Color::rgb(0, 0, 1));
    scene.view->superview()->addSubview(framed);
    const QImage shot = scene.window->renderImage();
    // Pixels in `rect` (points) of neither colour: blends of the two.
    const auto blended = [&shot](const QRectF& rect, QColor a, QColor b) {
        // Converts the point rect to device pixels by the render's ratio, and toAlignedRect widens
        // it to whole pixels.
        const double ratio = shot.devicePixelRatio();
        const QRect pixels =
            QRectF(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio).toAlignedRect();
        int count = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Counts a pixel when it matches neither colour within 8, which means it is a
                // blend of the two.
                count += near(c, a, 8) || near(c, b, 8) ? 0 : 1;
            }
        }
        return count;
    };
    // The strip from 99.5 to 101 straddles the left edge at 100.25. Zero blends shows the edge
    // fell on whole pixels.
    EXPECT_EQ(blended(QRectF(99.5, 105, 1.5, 90), kWhite, kRed), 0) << "the picture's left edge";
    EXPECT_EQ(blended(QRectF(105, 99.5, 90, 1.5), kWhite, kRed), 0) << "the picture's top edge";
    // The border's curve over the picture's corner, inside the picture.
    EXPECT_GT(blended(QRectF(254, 104, 8, 8), kRed, kBlue), 0) << "the border's round edge";
}

// The 80 x 40 picture at scale 2 reports 40 x 20 points both as its intrinsic size and as the fit
// for a much larger offer. With no image, there is no intrinsic metric and the fit is zero.
TEST(ImageView, SizesToItsImageInPointsAndTakesNoTouches) {
    ImageView view(wideImage());
    EXPECT_EQ(view.intrinsicContentSize(), QSizeF(40, 20));
    EXPECT_EQ(view.sizeThatFits(QSizeF(500, 500)), QSizeF(40, 20));
    EXPECT_FALSE(view.isUserInteractionEnabled());

    ImageView empty;
    EXPECT_EQ(empty.intrinsicContentSize(), QSizeF(kNoIntrinsicMetric, kNoIntrinsicMetric));
    EXPECT_EQ(empty.sizeThatFits(QSizeF(50, 50)), QSizeF(0, 0));
}

// Solid images on the 0..1 scale. The highlighted one replaces the normal one only while
// highlighted is set.
TEST(ImageView, HighlightedImageShowsWhileHighlighted) {
    Scene scene;
    scene.view->setImage(Image::withColor(Color::rgb(1, 0, 0)));
    scene.view->setHighlightedImage(Image::withColor(Color::rgb(0, 1, 0)));
    EXPECT_TRUE(near(scene.at(150, 150), kRed));
    scene.view->setHighlighted(true);
    EXPECT_TRUE(near(scene.at(150, 150), kGreen));
}

// Frame delays are in hundredths of a second, so one loop lasts 0.4 s. Trace: 0.09 s is still
// frame 0; 0.11 s is frame 1; 0.41 s is frame 0 again; 4.41 s is frame 0; 4.51 s, which is 0.11 s
// into a loop, is frame 1.
TEST(ImageView, AnimatedGifAdvancesWithTheClockWhileInAWindow) {
    // Red for 0.1 s, then blue for 0.3 s, looping.
    const Image gif = Image::fromData(test_images::makeGif(4, 4, {kRed, kBlue}, {{0, 10}, {1, 30}}));
    ASSERT_TRUE(gif.isAnimated());
    Scene scene;
    scene.view->setImage(gif);
    EXPECT_TRUE(scene.view->isAnimating());
    // The main scheduler is shared by every test, and its time moves only through advance.
    Scheduler& clock = Scheduler::main();

    EXPECT_TRUE(near(scene.at(150, 150), kRed));
    clock.advance(0.09);
    EXPECT_EQ(scene.view->currentFrame(), 0u);
    clock.advance(0.02);
    EXPECT_EQ(scene.view->currentFrame(), 1u);
    EXPECT_TRUE(near(scene.at(150, 150), kBlue));
    clock.advance(0.3);
    EXPECT_EQ(scene.view->currentFrame(), 0u);
    // Frames keep their own timing over many loops.
    clock.advance(0.4 * 10);
    EXPECT_EQ(scene.view->currentFrame(), 0u);
    clock.advance(0.1);
    EXPECT_EQ(scene.view->currentFrame(), 1u);

    // Out of the window the animation waits; back in, it goes on.
    scene.view->removeFromSuperview();
    // Detached from the window, the clock's second does not move the frame.
    clock.advance(1);
    EXPECT_EQ(scene.view->currentFrame(), 1u);
    scene.window->rootView()->addSubview(scene.view);
    // Playback resumes 0.11 s into the loop, and 0.11 + 0.31 = 0.42 lands on frame 0. Counting the
    // detached second as well would have given 0.22 into the loop, which is frame 1.
    clock.advance(0.31);
    EXPECT_EQ(scene.view->currentFrame(), 0u);

    // Stopped, it rests on the first frame.
    clock.advance(0.1);
    // Stopped 0.12 s into the loop, during frame 1, yet it rests on frame 0.
    scene.view->stopAnimating();
    EXPECT_FALSE(scene.view->isAnimating());
    clock.advance(1);
    EXPECT_EQ(scene.view->currentFrame(), 0u);

    // A still image replaces the animation for good.
    scene.view->startAnimating();
    // The still image replaces the animation even right after startAnimating.
    scene.view->setImage(wideImage());
    EXPECT_FALSE(scene.view->isAnimating());
    clock.advance(1);
    EXPECT_EQ(scene.view->currentFrame(), 0u);
}

TEST(ImageView, AnimatedGifKeepsPlayingWhileAListIsDragged) {
    const Image gif = Image::fromData(test_images::makeGif(2, 2, {kRed, kBlue}, {{0, 10}, {1, 10}}));
    Scene scene;
    scene.view->setImage(gif);
    // Tracking mode is on, as during a drag. The 0.15 s advance must still move past the first 0.1
    // s frame.
    Scheduler::main().setTracking(true);
    Scheduler::main().advance(0.15);
    EXPECT_EQ(scene.view->currentFrame(), 1u);
    // Turns tracking off again so later tests on the shared scheduler run in the normal mode.
    Scheduler::main().setTracking(false);
}

// Two frames over a 1 s duration show for 0.5 s each, and two repeats make 2 s in all. Trace: red
// at start, blue at 0.6, red at 1.1, blue and still animating at 1.6, and the still green image at
// 2.1.
TEST(ImageView, AnimationImagesPlayForTheirRepeatCountThenShowTheImage) {
    Scene scene;
    scene.view->setImage(Image::withColor(Color::rgb(0, 1, 0)));
    scene.view->setAnimationImages({Image::withColor(Color::rgb(1, 0, 0)), Image::withColor(Color::rgb(0, 0, 1))});
    scene.view->setAnimationDuration(1);
    scene.view->setAnimationRepeatCount(2);
    EXPECT_FALSE(scene.view->isAnimating());
    EXPECT_TRUE(near(scene.at(150, 150), kGreen));

    scene.view->startAnimating();
    EXPECT_TRUE(near(scene.at(150, 150), kRed));
    Scheduler::main().advance(0.6);
    EXPECT_TRUE(near(scene.at(150, 150), kBlue));
    Scheduler::main().advance(0.5);
    EXPECT_TRUE(near(scene.at(150, 150), kRed));
    Scheduler::main().advance(0.5);
    EXPECT_TRUE(near(scene.at(150, 150), kBlue));
    EXPECT_TRUE(scene.view->isAnimating());
    Scheduler::main().advance(0.5);
    EXPECT_FALSE(scene.view->isAnimating());
    EXPECT_TRUE(near(scene.at(150, 150), kGreen));
}

TEST(ImageView, DyingViewLeavesNoTimerBehind) {
    const Image gif = Image::fromData(test_images::makeGif(2, 2, {kRed, kBlue}, {{0, 10}, {1, 10}}));
    Scene scene;
    // A weak pointer that watches the view's lifetime without keeping it alive.
    std::weak_ptr<ImageView> weak = scene.view;
    scene.view->setImage(gif);
    // Leaving, rejoining and leaving the window pauses and resumes the gif's playback twice before
    // the view is dropped.
    scene.view->removeFromSuperview();
    scene.window->rootView()->addSubview(scene.view);
    scene.view->removeFromSuperview();
    scene.view.reset();
    // An expired pointer shows that nothing still holds a strong reference to the view.
    EXPECT_TRUE(weak.expired());
    Scheduler::main().advance(1); // nothing left to run into a dead view
}

} // namespace image_view_test
