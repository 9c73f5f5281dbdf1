/*
 * Exercises Image through its public calls: looking up named pictures under a resource root by
 * screen scale, caching and background preparation, decoding bytes (EXIF orientation, GIF frames,
 * pixel and memory limits), the pixel formats it keeps, and drawing plain, one-colour and
 * cap-resizable images. Helpers at the top build input files, encoded bytes and blank canvases.
 * The ImageNamed fixture writes a tree of solid-colour pictures, points Image at it, and restores
 * the root and the screen scale afterwards so no setting leaks between tests. Most tests are
 * tables of cases run under SCOPED_TRACE, so a failure names its case.
 */
#include "platform/toolkit/core/Image.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"

#include "tests/platform/toolkit/TestImages.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>

namespace image_test {

using namespace platform;
using test_images::near;
using test_images::pixelAt;

namespace {

// Fully saturated primaries, far apart, so the colour a check samples shows which file or region
// was drawn even after lossy JPEG coding.
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kYellow(255, 255, 0);

// Writes a solid picture of the given pixel size, creating missing parent folders first; the
// format comes from the path's extension, and a failed save fails the calling test.
void savePicture(const QString& path, QSize pixels, QColor color) {
    QImage image(pixels, QImage::Format_ARGB32);
    image.fill(color);
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(image.save(path));
}

// Encodes into memory at quality 95; the quality only matters for lossy formats such as JPEG.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes;
}

// Puts an EXIF block holding only an orientation tag after the JFIF header.
QByteArray withExifOrientation(const QByteArray& jpeg, quint16 orientation) {
    // The TIFF header and its single directory entry carry the orientation as a big-endian SHORT.
    QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8);   // big-endian, first directory at 8
    tiff.append("\x00\x01", 2);                         // one entry
    tiff.append("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // Orientation, SHORT, count 1
    tiff.append(char(orientation >> 8)).append(char(orientation & 0xff)).append("\x00\x00", 2);
    tiff.append("\x00\x00\x00\x00", 4); // no next directory
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    // A JPEG segment's length counts its own two length bytes along with the payload, hence the
    // extra 2.
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xff)).append(payload);

    int at = 2; // after the start-of-image marker
    // If the first segment after the start-of-image marker is a JFIF APP0, the EXIF segment goes
    // after it: that segment runs from offset 2, with its marker at 2-3 and a length at 4-5 that
    // counts itself, so it ends at 4 + length; a JFIF length of 16 gives an insertion point of 20.
    if (uchar(jpeg[2]) == 0xFF && uchar(jpeg[3]) == 0xE0) {
        at = 4 + (uchar(jpeg[4]) << 8 | uchar(jpeg[5]));
    }
    return jpeg.left(at) + segment + jpeg.mid(at);
}

// Transparent premultiplied canvas; comparing a drawn result with a fresh one proves something was
// painted.
QImage canvas(QSize points) {
    QImage image(points, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Each 1x, 2x and 3x variant has its own colour, so the sampled pixel shows which file a lookup
// picked, and pixel sizes are scale times the point size.
class ImageNamed : public ::testing::Test {
protected:
    void SetUp() override {
        root = testing_support::makeTestFolder("images");
        // icon has all three scales, each 10 points across; plain has only 1x, sharp only 3x, and
        // tabs/home only 2x (44 pixels, so 22 points).
        savePicture(root + "/icon.png", {10, 10}, kRed);
        savePicture(root + "/icon@2x.png", {20, 20}, kGreen);
        savePicture(root + "/icon@3x.png", {30, 30}, kBlue);
        savePicture(root + "/plain.png", {12, 6}, kRed);
        savePicture(root + "/sharp@3x.png", {30, 30}, kBlue);
        savePicture(root + "/photo.jpg", {8, 8}, kYellow);
        savePicture(root + "/tabs/home@2x.png", {44, 44}, kGreen);
        // Written beside the root, not inside it, so a name climbing out with ".." must not reach
        // it.
        savePicture(root + "/../outside.png", {4, 4}, kRed);
        Image::setResourceRoot(root);
    }
    void TearDown() override {
        // An empty root and a null screen_scale undo SetUp so later tests start from the defaults.
        Image::setResourceRoot(QString());
        Settings::shared().set("screen_scale", Json());
    }

    QString root;
};

} // namespace

// Each case names the file expected from its colour and scale: the screen's own scale first, then
// the nearest sharper file, then coarser; a screen of 1.5 takes the 2x file, and every result
// measures pixels divided by the file's scale.
TEST_F(ImageNamed, PrefersTheScreensScaleThenSharperThenCoarserAndMeasuresInPoints) {
    struct Case {
        QString name;
        double screenScale;
        double scale;
        QSizeF points;
        QColor color;
    };
    // One case a line.
    // clang-format off
    const Case cases[] = {
        {"icon", 2, 2, {10, 10}, kGreen},
        {"icon.png", 2, 2, {10, 10}, kGreen}, // an extension still finds the 2x file
        {"plain", 2, 1, {12, 6}, kRed},
        {"sharp", 2, 3, {10, 10}, kBlue},
        {"photo", 2, 1, {8, 8}, kYellow},
        {"tabs/home", 2, 2, {22, 22}, kGreen},
        {"icon", 1, 1, {10, 10}, kRed},
        {"icon.png", 1, 1, {10, 10}, kRed},
        {"tabs/home", 1, 2, {22, 22}, kGreen}, // no 1x file: the sharper one
        {"sharp", 1, 3, {10, 10}, kBlue},
        {"icon", 1.5, 2, {10, 10}, kGreen},
        {"icon", 3, 3, {10, 10}, kBlue},
        {"tabs/home", 3, 2, {22, 22}, kGreen}, // no 3x file: 2x before 1x
        {"plain", 3, 1, {12, 6}, kRed},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " on a screen of scale " + std::to_string(c.screenScale));
        // Changed before each lookup, so the same name is looked up again under each screen scale.
        Settings::shared().set("screen_scale", c.screenScale);
        const Image image = Image::named(c.name);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.scale(), c.scale);
        EXPECT_EQ(image.size(), c.points);
        // Tolerance of 8 allows for the JPEG photo's lossy colour.
        EXPECT_TRUE(near(image.bitmap().pixelColor(0, 0), c.color, 8));
    }
}

TEST_F(ImageNamed, UnknownOrEscapingNamesGiveANullImage) {
    // A missing file, a name escaping the root, an empty name, an absolute path into the root and
    // an unsupported extension all give a null image.
    for (const QString& name : {QStringLiteral("missing"), QStringLiteral("../outside"), QStringLiteral(""),
                                root + "/icon", QStringLiteral("icon.bmp")}) {
        SCOPED_TRACE(name.toStdString());
        const Image image = Image::named(name);
        EXPECT_TRUE(image.isNull());
        EXPECT_EQ(image.size(), QSizeF(0, 0));
    }
    // Drawing nothing is harmless.
    QImage target = canvas({4, 4});
    // The painter must stay open while the null image draws; the test passes if drawing it neither
    // crashes nor asserts.
    QPainter painter(&target);
    Image::named("missing").draw(painter, QRectF(0, 0, 4, 4));
}

TEST_F(ImageNamed, NamedImagesAreCachedUntilTheRootChanges) {
    const Image first = Image::named("icon");
    // Two lookups of one name compare equal, showing the second came from the cache.
    EXPECT_TRUE(first == Image::named("icon"));

    const QString other = testing_support::makeTestFolder("other-images");
    savePicture(other + "/icon.png", {16, 16}, kBlue);
    // Changing the root must drop the cache: the other folder's lone 1x icon is 16 pixels, hence
    // 16 points, where the first was 10.
    Image::setResourceRoot(other);
    const Image fromOther = Image::named("icon");
    EXPECT_FALSE(fromOther == first);
    EXPECT_EQ(fromOther.size(), QSizeF(16, 16));
}

TEST_F(ImageNamed, PreparedPicturesJoinTheCacheFromTheBackground) {
    // Unknown and escaping names in the list are mixed in to show they don't stop the others from
    // loading.
    Image::prepareNamed({"icon", "plain", "missing", "../outside"});
    // Blocks until the background loads finish, so the cache holds them before the files are
    // deleted.
    Scheduler::main().waitForBackground();
    // Served from the cache now: the files can go.
    for (const char* file : {"/icon.png", "/icon@2x.png", "/icon@3x.png", "/plain.png"}) {
        ASSERT_TRUE(QFile::remove(root + file));
    }
    // With the files gone, these sizes can only come from the cache filled in the background.
    EXPECT_EQ(Image::named("icon").size(), QSizeF(10, 10));
    EXPECT_EQ(Image::named("plain").size(), QSizeF(12, 6));
    EXPECT_TRUE(Image::named("missing").isNull());
}

TEST_F(ImageNamed, APreparedPictureTheCacheDroppedMeanwhileIsNotAdded) {
    Image::prepareNamed({"icon"});
    // The purge comes before the background load is waited on, and a load started before a purge
    // must not put its result into the emptied cache.
    Image::purgeNamedCache();
    Scheduler::main().waitForBackground();
    for (const char* file : {"/icon.png", "/icon@2x.png", "/icon@3x.png"}) {
        ASSERT_TRUE(QFile::remove(root + file));
    }
    // Null because the files are gone and the prepared result was not kept.
    EXPECT_TRUE(Image::named("icon").isNull());
}

TEST(Image, DecodingTurnsAJpegUprightByItsExifOrientation) {
    // Left half red, right half blue, landscape. Orientation 6 says "turn a
    // quarter clockwise to view", which puts the left half on top.
    const QByteArray jpeg = encoded(test_images::halves({40, 20}, kRed, kBlue), "JPEG");
    // Without an EXIF block the picture keeps its landscape 40 by 20 size.
    const Image plain = Image::fromData(jpeg);
    ASSERT_EQ(plain.size(), QSizeF(40, 20));

    const Image turned = Image::fromData(withExifOrientation(jpeg, 6));
    // Orientation 6 swaps width and height; after the quarter turn the red left half sits at the
    // top, so (10, 5) is red and (10, 35) blue, with a wide tolerance for JPEG blur near the seam.
    ASSERT_EQ(turned.size(), QSizeF(20, 40));
    EXPECT_TRUE(near(turned.bitmap().pixelColor(10, 5), kRed, 40));
    EXPECT_TRUE(near(turned.bitmap().pixelColor(10, 35), kBlue, 40));
}

// Translucent pictures end up premultiplied and opaque ones RGB32 whatever their source format;
// pixelColor returns unpremultiplied values, so the expected colours keep their alpha of 128.
TEST(Image, PicturesAreKeptInAFormatThePainterDrawsAsItIs) {
    QImage translucent(4, 4, QImage::Format_ARGB32);
    translucent.fill(QColor(255, 0, 0, 128));
    QImage grey(4, 4, QImage::Format_Grayscale8);
    grey.fill(QColor(128, 128, 128));
    QImage rgb(4, 4, QImage::Format_RGB888);
    rgb.fill(kBlue);
    struct Case {
        const char* what;
        Image image;
        QImage::Format kept;
        QColor color;
    };
    const Case cases[] = {
        {"a translucent PNG", Image::fromData(encoded(translucent, "PNG")), QImage::Format_ARGB32_Premultiplied,
         QColor(255, 0, 0, 128)},
        {"a JPEG", Image::fromData(encoded(rgb, "JPEG")), QImage::Format_RGB32, kBlue},
        {"grey pixels", Image(grey), QImage::Format_RGB32, QColor(128, 128, 128)},
        {"24-bit pixels", Image(rgb), QImage::Format_RGB32, kBlue},
        {"unpremultiplied pixels", Image(translucent), QImage::Format_ARGB32_Premultiplied, QColor(255, 0, 0, 128)},
        {"mapped pixels", Image(rgb).mapPixels([](QRgb p) { return qRgba(qRed(p), qGreen(p), qBlue(p), 128); }),
         QImage::Format_ARGB32_Premultiplied, QColor(0, 0, 255, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.image.isNull());
        EXPECT_EQ(c.image.bitmap().format(), c.kept);
        EXPECT_TRUE(near(c.image.bitmap().pixelColor(1, 1), c.color, 8));
    }
}

TEST(Image, DecodesPngAtAScaleAndRejectsGarbage) {
    // A scale of 2 halves the measured size: 40 by 20 pixels become 20 by 10 points.
    const Image image = Image::fromData(encoded(test_images::halves({40, 20}, kRed, kBlue), "PNG"), 2);
    EXPECT_EQ(image.size(), QSizeF(20, 10));
    EXPECT_FALSE(image.isAnimated());
    // Both bytes that are no picture and empty bytes give a null image rather than an error
    // object.
    EXPECT_TRUE(Image::fromData(QByteArray("not a picture")).isNull());
    EXPECT_TRUE(Image::fromData(QByteArray()).isNull());
}

TEST(Image, AnimatedGifKeepsItsFramesAndTheirDurations) {
    // Frame delays of 10 and 30 hundredths; a zero delay plays at 0.1 s.
    const QByteArray gif = test_images::makeGif(4, 4, {kRed, kBlue, kGreen}, {{0, 10}, {1, 30}, {2, 0}});
    // Delays are in hundredths of a second, so 10 and 30 become 0.1 and 0.3 seconds, and the zero
    // delay takes kDefaultFrameDuration.
    const Image image = Image::fromData(gif);
    ASSERT_TRUE(image.isAnimated());
    ASSERT_EQ(image.frames().size(), 3u);
    EXPECT_DOUBLE_EQ(image.frames()[0].duration, 0.1);
    EXPECT_DOUBLE_EQ(image.frames()[1].duration, 0.3);
    EXPECT_DOUBLE_EQ(image.frames()[2].duration, Image::kDefaultFrameDuration);
    // 0.1 + 0.3 + 0.1 for the defaulted third frame gives the 0.5 total.
    EXPECT_DOUBLE_EQ(image.duration(), 0.5);
    EXPECT_TRUE(near(image.frames()[0].bitmap.pixelColor(1, 1), kRed));
    EXPECT_TRUE(near(image.frames()[1].bitmap.pixelColor(1, 1), kBlue));
    EXPECT_EQ(image.size(), QSizeF(4, 4));

    // Frame 0 covers [0, 0.1), frame 1 [0.1, 0.4), frame 2 [0.4, 0.5); times past the total wrap,
    // so 0.55 reads as 0.05 and lands on frame 0.
    for (auto [seconds, frame] : {std::pair{0.0, 0u}, {0.09, 0u}, {0.1, 1u}, {0.39, 1u}, {0.45, 2u}, {0.55, 0u}}) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(image.frameIndexAt(seconds), frame);
    }

    // A one-frame GIF is not animated and reports a duration of zero.
    const Image still = Image::fromData(test_images::makeGif(4, 4, {kRed}, {{0, 10}}));
    EXPECT_FALSE(still.isAnimated());
    EXPECT_EQ(still.duration(), 0);
}

TEST(Image, OneColourImageStretchesToFillAnyTarget) {
    // A one-colour image measures a single point.
    const Image red = Image::withColor(Color::rgb(1, 0, 0));
    EXPECT_EQ(red.size(), QSizeF(1, 1));
    // The same fill is expected with empty cap insets as without them.
    for (const Image& image : {red, red.resizableImage({})}) {
        QImage target = canvas({50, 20});
        {
            QPainter painter(&target);
            image.draw(painter, QRectF(0, 0, 50, 20));
        }
        // Samples corners, including the far one at (49, 19), and the centre to show the fill
        // reaches every edge of the 50 by 20 target.
        for (QPointF p : {QPointF(0, 0), QPointF(49, 19), QPointF(25, 10), QPointF(0, 19)}) {
            EXPECT_TRUE(near(pixelAt(target, p), kRed)) << p.x() << "," << p.y();
        }
    }
}

TEST(Image, OneColourImagePaintsWhatAScaledPictureOfThatColourPaints) {
    // A one-pixel colour is drawn as a fill of it: the same pixels to the
    // last bit as a larger picture of that colour scaled over the target,
    // on fractional edges too, smoothed or not, under any opacity and scale.
    struct Case {
        const char* name;
        QRectF target;
        bool antialiased;
        double opacity;
        double scale;
    };
    const Case cases[] = {
        {"whole pixels", QRectF(2, 3, 40, 12), false, 1, 1},
        {"fractional", QRectF(53.571428, 0.25, 53.571428, 67.5), false, 1, 1},
        {"fractional, smoothed", QRectF(53.571428, 0.25, 53.571428, 67.5), true, 1, 1},
        {"half opacity, smoothed", QRectF(1.5, 2.5, 30.3, 9.7), true, 0.5, 1},
        {"scaled 2x, smoothed", QRectF(0.3, 0.6, 20.2, 10.1), true, 1, 2},
    };
    // An uneven colour, so any blending or rounding difference between the two ways of painting
    // would change pixels.
    const Color colour = Color::rgb(0x53 / 255.0, 0xC5 / 255.0, 0xA9 / 255.0);
    const Image pixel = Image::withColor(colour);
    // A 2 by 2 block of the same colour stands in as an ordinary picture, scaled over the same
    // rectangle by the same painter.
    QImage block(2, 2, QImage::Format_RGB32);
    block.fill(colour.qcolor());
    const Image picture(block);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both images go through identical painter settings, so any difference in the result comes
        // from the image's own drawing.
        const auto paint = [&](const Image& image) {
            QImage target = canvas({240, 160});
            QPainter painter(&target);
            painter.setRenderHint(QPainter::Antialiasing, c.antialiased);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.setOpacity(c.opacity);
            painter.scale(c.scale, c.scale);
            image.draw(painter, c.target);
            painter.end();
            return target;
        };
        const QImage filled = paint(pixel);
        // The two results must match bit for bit, and the blank-canvas check rules out both having
        // drawn nothing.
        EXPECT_TRUE(filled == paint(picture));
        EXPECT_NE(filled, canvas({240, 160}));
    }
}

TEST(Image, PictureIsDrawnAsABareDrawImageDrawsIt) {
    // Under a painter that smooths edges, a picture on straight axes is
    // drawn as drawImage draws it without smoothing (edges on whole device
    // pixels), a tall one too (painted in bands, which must not show, nor
    // reach past a clip the painter had, nor leave out a line of what the
    // clip shows); a turned painter keeps smooth edges. The painter's hints
    // are left as they were.
    struct Case {
        const char* name;
        QRectF target;
        double scale;
        double turn;
        QRectF clip;   // none when empty
        QRectF within; // a second clip inside the first, none when empty
        // The scale as the canvas's pixel ratio, as a window's backing has
        // it, instead of the painter's.
        bool byRatio = false;
    };
    const QRectF tall(5.25, 1.6, 60.3, 150.7);
    const Case cases[] = {
        {"short, fractional", QRectF(3.3, 4.7, 40.4, 30.2), 2, 0, {}, {}},
        {"taller than a band", tall, 2, 0, {}, {}},
        {"taller than a band, at scale 3", QRectF(0.4, 2.2, 50.5, 100.1), 3, 0, {}, {}},
        {"taller than a band, clipped", tall, 2, 0, QRectF(10.5, 20.25, 30, 90.5), {}},
        {"taller than a band, a strip of it shown", tall, 2, 0, QRectF(0, 100.25, 160, 45), {}},
        {"taller than a band, a strip at scale 3", QRectF(0.4, 2.2, 50.5, 100.1), 3, 0, QRectF(0, 30.3, 160, 31.4), {}},
        {"taller than a band, clipped past its top", tall, 2, 0, QRectF(0, -20, 160, 70.3), {}},
        {"taller than a band, two clips", tall, 2, 0, QRectF(0, 10.75, 160, 140), QRectF(8, 60.5, 40, 47.25)},
        {"taller than a band, a strip shown on a backing at scale 2", tall, 2, 0, QRectF(0, 100.25, 160, 45), {}, true},
        {"taller than a band, clipped on a backing at scale 2", tall, 2, 0, QRectF(10.5, 20.25, 30, 90.5), {}, true},
        {"turned", QRectF(40.3, 10.7, 50.2, 60.1), 2, 12, {}, {}},
    };
    // Each channel follows its own pattern (x·7, y·5 and x·y, all mod 256), so neighbouring pixels
    // differ and any change in sampling or edge placement shows in the comparison.
    QImage bitmap(37, 53, QImage::Format_RGB32);
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            bitmap.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x * y) % 256));
        }
    }
    const Image picture(bitmap);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto paint = [&](bool bare) {
            // The canvas is 160 points square at the case's scale, given in pixels.
            QImage target = canvas(QSize(int(160 * c.scale), int(160 * c.scale)));
            if (c.byRatio) {
                // For byRatio cases the scale lives on the device instead of the painter, as on a
                // window's backing.
                target.setDevicePixelRatio(c.scale);
            }
            QPainter painter(&target);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            // The reference drawing turns antialiasing off except when turned; Image::draw gets it
            // on and must give the same pixels.
            painter.setRenderHint(QPainter::Antialiasing, !bare || c.turn != 0);
            if (!c.byRatio) {
                painter.scale(c.scale, c.scale);
            }
            painter.rotate(c.turn);
            if (!c.clip.isEmpty()) {
                painter.setClipRect(c.clip);
            }
            if (!c.within.isEmpty()) {
                painter.setClipRect(c.within, Qt::IntersectClip);
            }
            if (bare) {
                painter.drawImage(c.target, bitmap);
            } else {
                picture.draw(painter, c.target);
                // The hint the painter had must still be set after drawing, whatever draw changed
                // while working.
                EXPECT_TRUE(painter.testRenderHint(QPainter::Antialiasing));
            }
            painter.end();
            return target;
        };
        const QImage drawn = paint(false);
        // Bit-for-bit equality with the bare drawImage reference, including clipped and banded
        // cases.
        EXPECT_TRUE(drawn == paint(true));
        EXPECT_NE(drawn, canvas(drawn.size()));
    }
}

TEST(Image, ResizableImageKeepsCapsAndTilesOrStretchesTheMiddle) {
    // 10x10: red corners, green edges, and a 2x2 middle (blue left column,
    // yellow right column) between caps of 4.
    QImage bitmap(10, 10, QImage::Format_ARGB32);
    // Green fill leaves the edges green once the corners and the middle are painted over it.
    bitmap.fill(kGreen);
    {
        QPainter p(&bitmap);
        for (QPoint corner : {QPoint(0, 0), QPoint(6, 0), QPoint(0, 6), QPoint(6, 6)}) {
            p.fillRect(QRect(corner, QSize(4, 4)), kRed);
        }
        // The middle is the 2 by 2 square at x 4 and 5, y 4 and 5: a blue column then a yellow
        // one.
        p.fillRect(QRect(4, 4, 1, 2), kBlue);
        p.fillRect(QRect(5, 4, 1, 2), kYellow);
    }
    const EdgeInsets caps{4, 4, 4, 4};
    struct Case {
        Image::ResizingMode mode;
        // Tiling from x = 4 in steps of 2: at x = 9, (9 - 4) mod 2 = 1 is the yellow column; at x
        // = 32, 28 mod 2 = 0 is blue.
        QColor at9;  // x = 9: the tiles repeat every 2 points from x = 4
        // Stretching spreads the 2-point middle over x 4 to 36, 16 points a column: x = 9 falls in
        // blue and x = 32 in yellow.
        QColor at32; // the stretched middle is blue left of x = 20, yellow right
    };
    for (const Case& c :
         {Case{Image::ResizingMode::Tile, kYellow, kBlue}, Case{Image::ResizingMode::Stretch, kBlue, kYellow}}) {
        SCOPED_TRACE(int(c.mode));
        const Image image = Image(bitmap).resizableImage(caps, c.mode);
        EXPECT_TRUE(image.isResizable());
        EXPECT_EQ(image.capInsets(), caps);
        QImage target = canvas({40, 20});
        {
            QPainter painter(&target);
            image.draw(painter, QRectF(0, 0, 40, 20));
        }
        // Corners are sampled a point in from the target's edges, inside the 4-point caps.
        for (QPointF corner : {QPointF(1, 1), QPointF(38, 1), QPointF(1, 18), QPointF(38, 18)}) {
            EXPECT_TRUE(near(pixelAt(target, corner), kRed));
        }
        // Edge midpoints lie between the caps on each side, where only green is drawn.
        for (QPointF edge : {QPointF(20, 1), QPointF(20, 18), QPointF(1, 10), QPointF(38, 10)}) {
            EXPECT_TRUE(near(pixelAt(target, edge), kGreen));
        }
        EXPECT_TRUE(near(pixelAt(target, {9, 10}), c.at9, 8));
        EXPECT_TRUE(near(pixelAt(target, {32, 10}), c.at32, 8));
    }

    // A target smaller than the caps shrinks them: only corners show.
    QImage small = canvas({4, 4});
    {
        QPainter painter(&small);
        // A 4 by 4 target is smaller than the 8 points the caps need, so the caps shrink and only
        // red corners appear.
        Image(bitmap).resizableImage(caps).draw(painter, QRectF(0, 0, 4, 4));
    }
    for (QPointF p : {QPointF(0, 0), QPointF(3, 0), QPointF(1, 2), QPointF(3, 3)}) {
        EXPECT_TRUE(near(pixelAt(small, p), kRed, 8)) << p.x() << "," << p.y();
    }
}

TEST(Image, StretchableImageHasAOnePixelMiddle) {
    // 20 by 10 pixels at scale 2 measure 10 by 5 points.
    const Image image = Image(QImage(20, 10, QImage::Format_ARGB32), 2).stretchableImage(4, 2);
    EXPECT_EQ(image.resizingMode(), Image::ResizingMode::Stretch);
    // Left cap 4 and top cap 2; the middle is one pixel, 0.5 points, so the right inset is 10 - 4
    // - 0.5 = 5.5 and the bottom 5 - 2 - 0.5 = 2.5.
    EXPECT_EQ(image.capInsets(), (EdgeInsets{2, 4, 2.5, 5.5}));
}

TEST(Image, DecodingRefusesPicturesThatDeclareTooManyPixels) {
    QImage grey(1, 1, QImage::Format_Grayscale8);
    grey.fill(0);
    const QByteArray png = encoded(test_images::halves({4, 4}, kRed, kBlue), "PNG");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"PNG declaring 30000x30000", test_images::withDeclaredPngSize(png, {30000, 30000})},
        // One byte a pixel: small enough for the reader's own limit.
        {"grey PNG of 100 megapixels", test_images::withDeclaredPngSize(encoded(grey, "PNG"), {10000, 10000})},
        {"JPEG declaring 60000x60000",
         test_images::withDeclaredJpegSize(encoded(test_images::halves({16, 16}, kRed, kBlue), "JPEG"),
                                           {60000, 60000})},
        {"GIF with a screen of 60 megapixels and one dot", test_images::makeSparseGif({10000, 6000}, 1)},
        {"GIF with a screen of 60 megapixels and many dots", test_images::makeSparseGif({10000, 6000}, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards against a helper that returned nothing, which would fail for another reason.
        ASSERT_FALSE(c.bytes.isEmpty());
        const auto decoded = Image::decode(c.bytes);
        ASSERT_FALSE(decoded.ok());
        // An oversized picture fails with kTooLarge in kErrorDomain and a message mentioning
        // pixels, and fromData turns the same failure into a null image.
        EXPECT_EQ(decoded.error().domain, Image::kErrorDomain);
        EXPECT_EQ(decoded.error().code, Image::kTooLarge);
        EXPECT_TRUE(decoded.error().message.contains("pixels")) << decoded.error().message.toStdString();
        EXPECT_TRUE(Image::fromData(c.bytes).isNull());
    }

    // Within the limit the same header trick still decodes, and garbage is
    // told apart from size.
    EXPECT_TRUE(Image::decode(test_images::withDeclaredPngSize(png, {4, 4})).ok());
    const auto garbage = Image::decode("not a picture");
    ASSERT_FALSE(garbage.ok());
    // Undecodable bytes get their own code, distinct from kTooLarge.
    EXPECT_EQ(garbage.error().code, Image::kUndecodable);
}

TEST(Image, AnAnimationKeepsOnlyTheFramesItsBudgetAllows) {
    // Each frame of this file of a few hundred bytes is a 2048x2048 canvas
    // of 16 MB when decoded.
    const QSize screen(2048, 2048);
    // 2048 × 2048 × 4 bytes = 16,777,216 bytes, the size of one decoded frame.
    const qint64 frameBytes = qint64(screen.width()) * screen.height() * 4;
    const Image big = Image::fromData(test_images::makeSparseGif(screen, 12));
    ASSERT_TRUE(big.isAnimated());
    // Frames are kept only while they fit the budget, so the count is the whole number of frames
    // that fit.
    EXPECT_EQ(qint64(big.frames().size()), Image::kMaxAnimationBytes / frameBytes);
    qint64 total = 0;
    for (const Image::Frame& frame : big.frames()) {
        total += frame.bitmap.sizeInBytes();
        EXPECT_DOUBLE_EQ(frame.duration, 0.1);
    }
    // The bytes kept never pass kMaxAnimationBytes, and each kept frame keeps the 0.1-second
    // default delay.
    EXPECT_LE(total, Image::kMaxAnimationBytes);
    EXPECT_EQ(big.size(), QSizeF(screen));
    EXPECT_TRUE(near(big.bitmap().pixelColor(0, 0), kRed));

    struct Case {
        const char* name;
        QSize screen;
        int frames;
        size_t kept;
    };
    const Case cases[] = {
        {"tiny frames past the count", {2, 2}, Image::kMaxAnimationFrames + 20, size_t(Image::kMaxAnimationFrames)},
        {"a first frame over the budget alone", {4500, 4000}, 3, 1},
        {"everything within both", {64, 64}, 40, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = Image::decode(test_images::makeSparseGif(c.screen, c.frames));
        ASSERT_TRUE(decoded.ok()) << decoded.error().message.toStdString();
        EXPECT_EQ(decoded.value().frames().size(), c.kept);
        // An image counts as animated only when it keeps more than one frame.
        EXPECT_EQ(decoded.value().isAnimated(), c.kept > 1);
        EXPECT_EQ(decoded.value().size(), QSizeF(c.screen));
    }
}

} // namespace image_test
