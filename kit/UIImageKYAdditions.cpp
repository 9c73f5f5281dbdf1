/*
 * Turns images into thumbnails, one-point colour swatches, upright bitmaps and crops, and
 * snapshots views at their screen's scale. The thumbnail, orientation and crop helpers all return
 * scale-1 images, so their pixels count as points. fixOrientationWithImage fills each upright
 * pixel from the source pixel that sourcePixel names, and turnsSideways decides whether width and
 * height swap. The asynchronous screenShotInView allocates the snapshot's canvas in the
 * background, then paints the view into it only if the view still exists.
 */
#include "kit/UIImageKYAdditions.h"

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Numbers.h"
#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/core/Window.h"

#include <QPainter>

#include <cmath>

namespace UIImageKYAdditions {

using platform::Image;

namespace {

// A size in points at scale 1 covers every partly covered pixel.
int pixelsCovering(double points) {
    // 75.0000001 from a division becomes 75 rather than 76, while a real fraction such as 74.3
    // still rounds up to 75.
    constexpr double kTolerance = 1e-6; // so 74.9999999 from a division is 75
    return platform::clampedInteger<int>(std::ceil(points - kTolerance));
}

// The four quarter-turn kinds are the ones whose upright bitmap swaps width and height.
bool turnsSideways(ImageOrientation orientation) {
    switch (orientation) {
    case ImageOrientation::Left:
    case ImageOrientation::Right:
    case ImageOrientation::LeftMirrored:
    case ImageOrientation::RightMirrored:
        return true;
    default:
        return false;
    }
}

// The source pixel that lands on upright pixel (x, y) of a w x h bitmap.
QPoint sourcePixel(ImageOrientation orientation, int x, int y, int w, int h) {
    // For a 4 x 3 source turned Right, the upright bitmap is 3 x 4 and its pixel (0, 0) comes from
    // source (0, 2), the bottom-left corner.
    switch (orientation) {
    case ImageOrientation::Up:
        return {x, y};
    case ImageOrientation::Down:
        return {w - 1 - x, h - 1 - y};
    case ImageOrientation::Left:
        return {w - 1 - y, x};
    case ImageOrientation::Right:
        return {y, h - 1 - x};
    case ImageOrientation::UpMirrored:
        return {w - 1 - x, y};
    case ImageOrientation::DownMirrored:
        return {x, h - 1 - y};
    case ImageOrientation::LeftMirrored:
        return {y, x};
    case ImageOrientation::RightMirrored:
        return {w - 1 - y, h - 1 - x};
    }
    // Reached only for a value outside the enum's eight kinds, which then acts like Up.
    return {x, y};
}

} // namespace

double screenScaleOf(const platform::View& view) {
    const platform::Window* window = view.window();
    return window ? window->scale() : platform::AppInfo::shared().screenScale();
}

Image thumbnailWithImage(const Image& image, double width) {
    // A zero source width would divide by zero when the height is derived below.
    if (image.isNull() || image.size().width() <= 0 || width <= 0) {
        return {};
    }
    // The aspect ratio is kept: a 200 x 100 image at width 75 gives 75 x 37.5 points, and a canvas
    // of 75 x 38 pixels.
    const QSizeF size(width, image.size().height() * width / image.size().width());
    QImage canvas(pixelsCovering(size.width()), pixelsCovering(size.height()), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) {
        return {};
    }
    // The canvas starts uninitialised; clearing it keeps the partly covered last row transparent.
    canvas.fill(Qt::transparent);
    {
        // The painter is scoped so that it finishes before the canvas is moved into the result.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        image.draw(painter, QRectF(QPointF(0, 0), size));
    }
    return Image(std::move(canvas), 1);
}

Image createImageWithColor(const platform::Color& color) {
    return Image::withColor(color, QSizeF(1, 1));
}

Image fixOrientationWithImage(const Image& image, ImageOrientation orientation) {
    // Up hands back the given image itself, untouched.
    if (orientation == ImageOrientation::Up || image.isNull()) {
        return image;
    }
    // Turning whole pixels is exact, so no edge gets blended.
    const QImage source = image.bitmap().convertToFormat(QImage::Format_ARGB32);
    const int w = source.width();
    const int h = source.height();
    const bool sideways = turnsSideways(orientation);
    // Sideways kinds swap the sides: a 4 x 3 source gives a 3 x 4 upright bitmap.
    QImage upright(sideways ? h : w, sideways ? w : h, QImage::Format_ARGB32);
    for (int y = 0; y < upright.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(upright.scanLine(y));
        for (int x = 0; x < upright.width(); ++x) {
            const QPoint from = sourcePixel(orientation, x, y, w, h);
            line[x] = reinterpret_cast<const QRgb*>(source.constScanLine(from.y()))[from.x()];
        }
    }
    // The result has one pixel per point of the source.
    if (image.scale() != 1) {
        // A scale-2 source of 200 x 100 pixels turned Right is 100 x 200 pixels upright, then
        // shrunk to 50 x 100.
        const QSizeF points = QSizeF(upright.size()) / image.scale();
        upright = upright.scaled(platform::clampedInteger<int>(points.width()),
                                 platform::clampedInteger<int>(points.height()), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    }
    return Image(std::move(upright), 1);
}

Image screenShotInView(const platform::View& view) {
    const double scale = screenScaleOf(view);
    QImage pixels = view.snapshot(scale);
    if (pixels.isNull()) {
        return {};
    }
    return Image(std::move(pixels), scale);
}

void screenShotInView(const std::shared_ptr<platform::View>& view, platform::Owner owner,
                      std::function<void(Image)> done) {
    const double scale = screenScaleOf(*view);
    // Only the size is measured here; the canvas allocation is what moves to the background.
    const QSize pixels = view->snapshotPixels(scale);
    platform::Scheduler::main().background<QImage>(
        [pixels, scale] { return platform::View::snapshotCanvas(pixels, scale); }, std::move(owner),
        [weak = std::weak_ptr<const platform::View>(view), scale, done = std::move(done)](QImage canvas) {
            const auto alive = weak.lock();
            if (!alive) {
                return;
            }
            // The view is painted as it looks at this moment, not as it looked when the snapshot
            // was asked for.
            QImage painted = alive->snapshot(scale, std::move(canvas));
            done(painted.isNull() ? Image() : Image(std::move(painted), scale));
        });
}

Image imageWithSourceImage(const Image& image, const QSizeF& previewImageSize, const QRectF& rect) {
    if (image.isNull() || previewImageSize.width() <= 0) {
        return {};
    }
    // The factor is in points but the cut is in pixels: a scale-2 image
    // shown at its own width is cut at half size, as callers expect.
    const double factor = image.size().width() / previewImageSize.width();
    const QRectF scaled(rect.x() * factor, rect.y() * factor, rect.width() * factor, rect.height() * factor);
    // normalized turns negative sizes around, toAlignedRect rounds outwards to whole pixels, and
    // the intersection with the bitmap leaves an empty rect when nothing overlaps.
    const QRect cut = scaled.normalized().toAlignedRect() & image.bitmap().rect();
    if (cut.isEmpty()) {
        return {};
    }
    return Image(image.bitmap().copy(cut), 1);
}

} // namespace UIImageKYAdditions
