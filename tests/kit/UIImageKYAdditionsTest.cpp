/*
 * Tests for the image helpers: aspect-keeping thumbnails, one-point colour images, turning camera
 * orientations upright, cropping by a rectangle given in displayed coordinates, and view
 * screenshots. Most tests build a solid bitmap with filled, then check the result's pixel size,
 * its scale and the colour at chosen pixels. Sizes are read both in pixels (bitmap) and in points
 * (size), with scale being the pixels per point.
 */
#include "kit/UIImageKYAdditions.h"

#include "platform/foundation/AppInfo.h"
#include "platform/toolkit/core/View.h"

#include <gtest/gtest.h>

#include <memory>

namespace ui_image_ky_additions_test {

using platform::Color;
using platform::Image;
using UIImageKYAdditions::ImageOrientation;

namespace {

// The scale argument makes the same bitmap stand for fewer points, for example 400 pixels at scale
// 2 is 200 points.
Image filled(int width, int height, QColor colour, double scale = 1) {
    QImage bitmap(width, height, QImage::Format_ARGB32);
    bitmap.fill(colour);
    return Image(std::move(bitmap), scale);
}

} // namespace

// The thumbnail width is the target and the height keeps the aspect ratio: 400 × 300 becomes 100 ×
// 300·100/400 = 75. Both the middle pixel and the last corner are checked as red, so the edges
// hold image data rather than empty fill.
TEST(UIImageKYAdditions, ThumbnailKeepsTheAspectAtOnePixelPerPoint) {
    const Image thumbnail = UIImageKYAdditions::thumbnailWithImage(filled(400, 300, Qt::red), 100);
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_EQ(thumbnail.bitmap().size(), QSize(100, 75));
    EXPECT_EQ(thumbnail.scale(), 1);
    EXPECT_EQ(thumbnail.bitmap().pixelColor(50, 37), QColor(Qt::red));
    EXPECT_EQ(thumbnail.bitmap().pixelColor(99, 74), QColor(Qt::red));

    // A scale-2 image is measured in points: 200 x 150 points to 100 wide.
    EXPECT_EQ(UIImageKYAdditions::thumbnailWithImage(filled(400, 300, Qt::red, 2), 100).bitmap().size(),
              QSize(100, 75));
}

// A null source image or a target width of 0 both yield a null image instead of a degenerate
// bitmap.
TEST(UIImageKYAdditions, ThumbnailOfNothingIsNothing) {
    EXPECT_TRUE(UIImageKYAdditions::thumbnailWithImage(Image(), 100).isNull());
    EXPECT_TRUE(UIImageKYAdditions::thumbnailWithImage(filled(400, 300, Qt::red), 0).isNull());
}

// The result is 1 × 1 point at scale 1, and an alpha of 0.5 comes out as 128 of 255 in the pixel.
TEST(UIImageKYAdditions, ColorImageIsOnePointOfTheColour) {
    const Image image = UIImageKYAdditions::createImageWithColor(Color::rgb(0, 1, 0, 0.5));
    EXPECT_EQ(image.size(), QSizeF(1, 1));
    EXPECT_EQ(image.scale(), 1);
    EXPECT_EQ(image.bitmap().pixelColor(0, 0), QColor(0, 255, 0, 128));
}

// For Up, the returned image compares equal to the input, so no redrawing takes place.
TEST(UIImageKYAdditions, UprightImageComesBackAsItself) {
    const Image image = filled(4, 2, Qt::red);
    EXPECT_TRUE(UIImageKYAdditions::fixOrientationWithImage(image, ImageOrientation::Up) == image);
}

// Each row lists where the red and blue corners must land. For Down, the image turns 180 degrees,
// so red moves from top-left to bottom-right and blue from top-right to bottom-left. The mirrored
// kinds additionally swap the corners left to right.
TEST(UIImageKYAdditions, FixOrientationStandsEveryKindUpright) {
    // A 3 x 2 bitmap with its top-left corner red and top-right corner blue:
    // where the two corners end up shows the turn and the mirroring.
    QImage raw(3, 2, QImage::Format_ARGB32);
    raw.fill(Qt::white);
    raw.setPixelColor(0, 0, Qt::red);
    raw.setPixelColor(2, 0, Qt::blue);
    const Image camera(raw, 1);

    enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };
    const struct {
        ImageOrientation orientation;
        Corner red;
        Corner blue;
    } cases[] = {
        {ImageOrientation::Down, BottomRight, BottomLeft},
        {ImageOrientation::Left, BottomLeft, TopLeft},
        {ImageOrientation::Right, TopRight, BottomRight},
        {ImageOrientation::UpMirrored, TopRight, TopLeft},
        {ImageOrientation::DownMirrored, BottomLeft, BottomRight},
        {ImageOrientation::LeftMirrored, TopLeft, BottomLeft},
        {ImageOrientation::RightMirrored, BottomRight, TopRight},
    };
    for (const auto& c : cases) {
        // The orientation is printed as its integer value, so a failing row can be identified.
        SCOPED_TRACE(int(c.orientation));
        const Image upright = UIImageKYAdditions::fixOrientationWithImage(camera, c.orientation);
        // The four quarter-turn kinds swap width and height, so the 3 × 2 bitmap becomes 2 × 3.
        const bool sideways = c.orientation == ImageOrientation::Left || c.orientation == ImageOrientation::Right
                              || c.orientation == ImageOrientation::LeftMirrored
                              || c.orientation == ImageOrientation::RightMirrored;
        const QImage& pixels = upright.bitmap();
        ASSERT_EQ(pixels.size(), sideways ? QSize(2, 3) : QSize(3, 2));
        EXPECT_EQ(upright.scale(), 1);
        // Corner positions are computed from the output bitmap's own width and height, so the same
        // lookup works for both the upright and the sideways shapes.
        const auto at = [&](Corner corner) {
            const int x = (corner == TopRight || corner == BottomRight) ? pixels.width() - 1 : 0;
            const int y = (corner == BottomLeft || corner == BottomRight) ? pixels.height() - 1 : 0;
            return pixels.pixelColor(x, y);
        };
        EXPECT_EQ(at(c.red), QColor(Qt::red));
        EXPECT_EQ(at(c.blue), QColor(Qt::blue));
    }
}

// 40 × 20 pixels at scale 2 is 20 × 10 points. Turned by Right, that becomes 10 × 20, drawn at one
// pixel per point and scale 1.
TEST(UIImageKYAdditions, FixOrientationGivesOnePixelPerSourcePoint) {
    const Image upright =
        UIImageKYAdditions::fixOrientationWithImage(filled(40, 20, Qt::red, 2), ImageOrientation::Right);
    EXPECT_EQ(upright.bitmap().size(), QSize(10, 20));
    EXPECT_EQ(upright.scale(), 1);
}

// Only the shown width matters here: 1000 pixels shown as 250 gives a factor of 4, and the height
// of 1 does not change the vertical scaling. The rectangle (10, 20, 100, 100) therefore maps to
// pixels (40, 80, 400, 400). That is exactly the blue square drawn below, so all four corners
// being blue shows there is no shift and no white margin.
TEST(UIImageKYAdditions, CropScalesTheRectangleFromTheShownWidth) {
    // Shown at a quarter of its width, so every side of the rectangle grows four times.
    QImage bitmap(1000, 800, QImage::Format_ARGB32);
    bitmap.fill(Qt::white);
    for (int y = 80; y < 480; ++y) {
        for (int x = 40; x < 440; ++x) {
            bitmap.setPixelColor(x, y, Qt::blue);
        }
    }
    const Image source(bitmap, 1);
    const Image cut = UIImageKYAdditions::imageWithSourceImage(source, QSizeF(250, 1), QRectF(10, 20, 100, 100));
    ASSERT_EQ(cut.bitmap().size(), QSize(400, 400));
    EXPECT_EQ(cut.scale(), 1);
    for (const QPoint corner : {QPoint(0, 0), QPoint(399, 0), QPoint(0, 399), QPoint(399, 399)}) {
        EXPECT_EQ(cut.bitmap().pixelColor(corner), QColor(Qt::blue)) << corner.x() << "," << corner.y();
    }
}

// With the same factor of 4, (200, 150, 100, 100) maps to (800, 600, 400, 400), which overruns the
// 1000 × 800 bitmap and is cut to 200 × 200. A rectangle starting at x 300 maps to 1200, past the
// right edge, and gives a null image, as does a shown width of 0.
TEST(UIImageKYAdditions, CropIsClampedToTheBitmap) {
    const Image source = filled(1000, 800, Qt::red);
    EXPECT_EQ(
        UIImageKYAdditions::imageWithSourceImage(source, QSizeF(250, 200), QRectF(200, 150, 100, 100)).bitmap().size(),
        QSize(200, 200));
    EXPECT_TRUE(UIImageKYAdditions::imageWithSourceImage(source, QSizeF(250, 200), QRectF(300, 0, 10, 10)).isNull());
    EXPECT_TRUE(UIImageKYAdditions::imageWithSourceImage(source, QSizeF(0, 200), QRectF(0, 0, 10, 10)).isNull());
}

// The shot has the view's bounds size of 10 × 20 points at the screen's scale. Its frame origin of
// (5, 5) does not offset the picture, so pixel (1, 1) already shows the red background.
TEST(UIImageKYAdditions, ScreenShotIsAtTheScreenScale) {
    auto view = std::make_shared<platform::View>(QRectF(5, 5, 10, 20));
    view->setBackgroundColor(Color::rgb(1, 0, 0));
    const Image shot = UIImageKYAdditions::screenShotInView(*view);
    const double scale = platform::AppInfo::shared().screen().scale;
    EXPECT_EQ(shot.scale(), scale);
    EXPECT_EQ(shot.size(), QSizeF(10, 20));
    EXPECT_EQ(shot.bitmap().pixelColor(1, 1), QColor(Qt::red));
}

} // namespace ui_image_ky_additions_test
