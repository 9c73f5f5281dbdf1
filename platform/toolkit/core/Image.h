#pragma once

#include "platform/foundation/Error.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/core/Geometry.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QPainter;

namespace platform {

// A picture measured in points: a bitmap (or the frames of an animation)
// with a scale, so a 40x40-pixel bitmap at scale 2 is 20x20 points.
// Copies share the pixels; an image never changes once made. A default
// Image is null: it has no size and draws nothing.
class Image {
public:
    // How the middle of a resizable image fills the space between its caps.
    enum class ResizingMode { Tile, Stretch };

    struct Frame {
        QImage bitmap;
        double duration = 0; // seconds
    };

    // GIF frames shorter than this play at kDefaultFrameDuration, as every
    // browser and the phone's own decoder do.
    static constexpr double kShortestFrameDuration = 0.011;
    static constexpr double kDefaultFrameDuration = 0.1;

    // What decoding will spend on one picture, whatever its file's size (a
    // few hundred bytes can declare a huge canvas, or many frames that each
    // fill one). A picture declaring more pixels than kMaxPixels is refused
    // before any is decoded. An animation keeps its frames (each a full
    // canvas, 4 bytes a pixel) while they fit in kMaxAnimationBytes and
    // kMaxAnimationFrames, and plays only those; its first frame is always
    // kept.
    static constexpr qint64 kMaxPixels = 50'000'000;
    static constexpr qint64 kMaxAnimationBytes = 64LL * 1024 * 1024;
    static constexpr int kMaxAnimationFrames = 1000;
    // Error domain and codes of decode()'s failures.
    static constexpr const char* kErrorDomain = "Image";
    static constexpr int kUndecodable = 1;
    static constexpr int kTooLarge = 2;

    Image() = default;
    // Pictures are kept in a format the painter draws as it is: with an
    // alpha channel premultiplied, else 32-bit RGB.
    explicit Image(QImage bitmap, double scale = 1);
    // An animation: frames of one size, each shown for its duration.
    static Image animated(std::vector<Frame> frames, double scale = 1);

    // A picture shipped with the app, found under the resource root as
    // "name", "name@2x" or "name@3x": the one for the screen's scale
    // (AppInfo::screen()) first, then sharper ones, then coarser; each as
    // .png, .jpg, .jpeg or .gif; a name with an extension only tries that
    // extension. Named images are cached until the root or the screen's
    // scale changes, or the cache is purged. An unknown name (or one that
    // would leave the root) gives a null image. Main thread only.
    static Image named(const QString& name);
    // Finds and decodes these named pictures on a background thread, each
    // joining the cache on the main queue unless it is there by then: a
    // screen that knows which pictures it will show soon decodes them in
    // idle time, not in the frame that shows them. A picture the cache
    // dropped meanwhile (root, scale, purge) is not added. Main thread only.
    static void prepareNamed(const QStringList& names);
    // The resource root. By default, the "resources" folder next to the
    // executable when there is one, else the source tree's "resources"
    // folder when the build says where it is (KYLUM_RESOURCE_DIR). An empty
    // path goes back to the default.
    static void setResourceRoot(const QString& path);
    static QString resourceRoot();
    static void purgeNamedCache();

    // One colour over `size` points at scale 1 (1x1 stretches to anything).
    static Image withColor(const Color& color, const QSizeF& size = QSizeF(1, 1));
    // Decodes PNG, JPEG or GIF bytes, turned upright by their EXIF
    // orientation. A GIF with more than one frame becomes an animation.
    // Fails with kUndecodable, or kTooLarge for a picture over the limits
    // above.
    static Result<Image> decode(const QByteArray& data, double scale = 1);
    // The same, with a null image for any failure.
    static Image fromData(const QByteArray& data, double scale = 1);
    // Reads a file; "@2x" or "@3x" before the extension sets the scale.
    static Image fromFile(const QString& path);

    bool isNull() const { return !data_; }
    explicit operator bool() const { return !isNull(); }
    // Size in points: pixels / scale.
    QSizeF size() const;
    double scale() const;
    // The first frame's pixels (a null QImage for a null image).
    const QImage& bitmap() const;

    bool isAnimated() const { return frames().size() > 1; }
    const std::vector<Frame>& frames() const;
    // Sum of the frame durations (0 for a still image).
    double duration() const;
    // The frame shown `seconds` into a looping animation.
    size_t frameIndexAt(double seconds) const;

    // Resizable images keep their caps (in points) at their size and fill
    // the rest of the target with the middle.
    Image resizableImage(const EdgeInsets& capInsets, ResizingMode mode = ResizingMode::Tile) const;
    // The old way: caps on the left and top, a one-point middle, and the
    // rest of the image as right and bottom caps; the middle stretches.
    Image stretchableImage(double leftCapWidth, double topCapHeight) const;
    bool isResizable() const;
    EdgeInsets capInsets() const;
    ResizingMode resizingMode() const;

    // A copy with every pixel changed by `fn` (straight, not premultiplied,
    // ARGB); caps and frames are kept.
    template <class Fn>
    Image mapPixels(Fn fn) const {
        if (isNull()) {
            return {};
        }
        auto copy = std::make_shared<Data>(*data_);
        for (Frame& frame : copy->frames) {
            QImage pixels = frame.bitmap.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < pixels.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(y));
                for (int x = 0; x < pixels.width(); ++x) {
                    line[x] = fn(line[x]);
                }
            }
            frame.bitmap = paintReady(std::move(pixels));
        }
        return Image(std::move(copy));
    }

    // Draws frame `frameIndex` (clamped) into `target` (in the painter's
    // coordinates): a plain image is scaled to fill it; a resizable one is
    // drawn in nine slices, its caps shrunk evenly when the target is
    // smaller than they are.
    void draw(QPainter& painter, const QRectF& target, size_t frameIndex = 0) const;

    // Draws `bitmap` stretched over `target`, as every picture is drawn:
    // where the painter keeps the axes straight, without edge
    // anti-aliasing, so the picture's edges fall on whole device pixels
    // (as a bare QPainter::drawImage puts them): anti-aliased, the raster
    // engine rasterizes the rectangle as a path at several times the cost.
    // A picture over more than 95 device lines is drawn in bands, so that
    // no fill is handed to Qt's worker threads for the painter to wait on.
    static void drawBitmap(QPainter& painter, const QRectF& target, const QImage& bitmap);

    // The same image (shared pixels), not merely equal pixels.
    bool operator==(const Image& other) const { return data_ == other.data_; }

private:
    struct Data {
        std::vector<Frame> frames;
        double scale = 1;
        bool resizable = false;
        EdgeInsets caps;
        ResizingMode mode = ResizingMode::Tile;
    };
    explicit Image(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
    static QImage paintReady(QImage bitmap);
    void drawSlices(QPainter& painter, const QRectF& target, const QImage& bitmap) const;

    std::shared_ptr<const Data> data_;
};

} // namespace platform
