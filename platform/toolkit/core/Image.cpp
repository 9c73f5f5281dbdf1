#include "platform/toolkit/core/Image.h"

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Numbers.h"
#include "platform/foundation/Scheduler.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <unordered_map>

namespace platform {

namespace {

const QStringList kExtensions = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                 QStringLiteral("gif")};
// The picture made for the screen's scale wins; failing that, a sharper
// one, and only then a coarser one. 1x, 2x and 3x pictures are shipped.
QStringList scaleSuffixesFor(double screenScale) {
    if (screenScale <= 1) {
        return {QString(), QStringLiteral("@2x"), QStringLiteral("@3x")};
    }
    if (screenScale <= 2) {
        return {QStringLiteral("@2x"), QStringLiteral("@3x"), QString()};
    }
    return {QStringLiteral("@3x"), QStringLiteral("@2x"), QString()};
}

struct NamedCache {
    QString root;
    bool rootSet = false;
    QStringList scaleSuffixes; // the order the cached images were found in
    std::unordered_map<QString, Image> images;
    // Moves on whenever the images are dropped: a picture decoded ahead
    // for an older root, scale or purge is not added afterwards.
    std::uint64_t generation = 0;

    void clear() {
        images.clear();
        ++generation;
    }
};

NamedCache& namedCache() {
    static NamedCache cache;
    return cache;
}

QString defaultResourceRoot() {
    if (QCoreApplication::instance()) {
        const QString besideExecutable = QCoreApplication::applicationDirPath() + QStringLiteral("/resources");
        if (QFileInfo(besideExecutable).isDir()) {
            return besideExecutable;
        }
    }
#ifdef KYLUM_RESOURCE_DIR
    return QStringLiteral(KYLUM_RESOURCE_DIR);
#else
    return QString();
#endif
}

double scaleFromFileName(const QString& path) {
    const QString base = QFileInfo(path).completeBaseName();
    if (base.endsWith(QLatin1String("@3x"))) {
        return 3;
    }
    if (base.endsWith(QLatin1String("@2x"))) {
        return 2;
    }
    return 1;
}

// A resource name stays inside the root: no absolute paths, no "..".
bool isSafeResourceName(const QString& name) {
    if (name.isEmpty() || QDir::isAbsolutePath(name)) {
        return false;
    }
    const QStringList parts = name.split(QLatin1Char('/'));
    return std::none_of(parts.begin(), parts.end(), [](const QString& part) { return part == QLatin1String(".."); });
}

// Every frame of an animation comes out as 32-bit pixels.
constexpr qint64 kBytesPerFramePixel = 4;

Error decodeError(int code, const QString& message) {
    return Error{QString::fromLatin1(Image::kErrorDomain), code, message};
}

// The decoder for the bytes' format, named by their first bytes, so that
// Qt asks only the one decoder (for PNG, its own) instead of loading
// every image plugin to ask each whether it can read them. Empty for
// anything else: then Qt looks for one itself.
QByteArray formatOf(const QByteArray& data) {
    if (data.startsWith("\x89PNG\r\n\x1a\n")) {
        return QByteArrayLiteral("png");
    }
    if (data.startsWith("\xff\xd8\xff")) {
        return QByteArrayLiteral("jpeg");
    }
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a")) {
        return QByteArrayLiteral("gif");
    }
    return {};
}

// The canvas the decoder will draw into, as the picture declares it. Each
// frame of a GIF is a full copy of its logical screen; the reader reports
// a smaller size when that screen dwarfs the frames, yet decodes into the
// whole screen all the same, so a GIF's screen is read from its header.
QSize declaredCanvas(QImageReader& reader, const QByteArray& data) {
    QSize size = reader.size();
    if (reader.format() == "gif" && data.size() >= 10) {
        const auto byte = [&data](int at) { return int(uchar(data[at])); };
        size = size.expandedTo(QSize(byte(6) | byte(7) << 8, byte(8) | byte(9) << 8));
    }
    return size;
}

} // namespace

QImage Image::paintReady(QImage bitmap) {
    // The two formats Qt's raster engine blends as they are; any other is
    // converted again at every paint, which costs several times the drawing.
    const QImage::Format format = bitmap.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (bitmap.isNull() || bitmap.format() == format) {
        return bitmap;
    }
    return std::move(bitmap).convertToFormat(format);
}

Image::Image(QImage bitmap, double scale) {
    assert(scale > 0);
    if (bitmap.isNull()) {
        return;
    }
    auto data = std::make_shared<Data>();
    data->frames.push_back(Frame{paintReady(std::move(bitmap)), 0});
    data->scale = scale > 0 ? scale : 1;
    data_ = std::move(data);
}

Image Image::animated(std::vector<Frame> frames, double scale) {
    assert(scale > 0);
    frames.erase(std::remove_if(frames.begin(), frames.end(), [](const Frame& f) { return f.bitmap.isNull(); }),
                 frames.end());
    if (frames.empty()) {
        return {};
    }
    for (Frame& frame : frames) {
        frame.bitmap = paintReady(std::move(frame.bitmap));
    }
    auto data = std::make_shared<Data>();
    data->frames = std::move(frames);
    data->scale = scale > 0 ? scale : 1;
    return Image(std::shared_ptr<const Data>(std::move(data)));
}

// Named resources

void Image::setResourceRoot(const QString& path) {
    NamedCache& cache = namedCache();
    cache.root = path;
    cache.rootSet = !path.isEmpty();
    cache.clear();
}

QString Image::resourceRoot() {
    NamedCache& cache = namedCache();
    if (!cache.rootSet) {
        cache.root = defaultResourceRoot();
        cache.rootSet = true;
    }
    return cache.root;
}

void Image::purgeNamedCache() {
    namedCache().clear();
}

namespace {

// The cache for the screen's scale now, emptied when the scale changed:
// another screen scale (a test's, or the settings') wants other files.
NamedCache& namedCacheForScreen() {
    NamedCache& cache = namedCache();
    const QStringList scaleSuffixes = scaleSuffixesFor(AppInfo::shared().screen().scale);
    if (scaleSuffixes != cache.scaleSuffixes) {
        cache.clear();
        cache.scaleSuffixes = scaleSuffixes;
    }
    return cache;
}

// Finds and decodes a named picture; touches no shared state, so it runs
// on any thread.
Image loadNamed(const QString& root, const QString& name, const QStringList& scaleSuffixes) {
    if (root.isEmpty()) {
        return {};
    }
    QString base = name;
    QStringList extensions = kExtensions;
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (kExtensions.contains(suffix)) {
        base.chop(suffix.size() + 1);
        extensions = {QFileInfo(name).suffix()};
    }
    for (const QString& scaleSuffix : scaleSuffixes) {
        for (const QString& extension : extensions) {
            const QString path = root + QLatin1Char('/') + base + scaleSuffix + QLatin1Char('.') + extension;
            if (!QFileInfo(path).isFile()) {
                continue;
            }
            Image image = Image::fromFile(path);
            if (!image.isNull()) {
                return image;
            }
        }
    }
    return {};
}

} // namespace

Image Image::named(const QString& name) {
    if (!isSafeResourceName(name)) {
        return {};
    }
    const QString root = resourceRoot();
    NamedCache& cache = namedCacheForScreen();
    if (auto it = cache.images.find(name); it != cache.images.end()) {
        return it->second;
    }
    Image image = loadNamed(root, name, cache.scaleSuffixes);
    // Unknown names are not remembered: a later download may add them.
    if (!image.isNull()) {
        cache.images.emplace(name, image);
    }
    return image;
}

void Image::prepareNamed(const QStringList& names) {
    const QString root = resourceRoot();
    NamedCache& cache = namedCacheForScreen();
    for (const QString& name : names) {
        if (!isSafeResourceName(name) || cache.images.count(name) != 0) {
            continue;
        }
        Scheduler::main().background<Image>(
            [root, name, scaleSuffixes = cache.scaleSuffixes] { return loadNamed(root, name, scaleSuffixes); }, noOwner,
            [name, generation = cache.generation](Image image) {
                NamedCache& cache = namedCache();
                if (!image.isNull() && cache.generation == generation) {
                    cache.images.emplace(name, std::move(image));
                }
            });
    }
}

// Other sources

Image Image::withColor(const Color& color, const QSizeF& size) {
    const QSize pixels(std::max(1, clampedInteger<int>(std::ceil(size.width()))),
                       std::max(1, clampedInteger<int>(std::ceil(size.height()))));
    QImage bitmap(pixels, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    {
        QPainter painter(&bitmap);
        painter.fillRect(QRect(QPoint(0, 0), pixels), color.brush());
    }
    return Image(std::move(bitmap), 1);
}

Result<Image> Image::decode(const QByteArray& data, double scale) {
    QByteArray bytes = data; // QBuffer wants a non-const array; the copy shares
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (const QByteArray format = formatOf(data); !format.isEmpty()) {
        reader.setFormat(format);
        reader.setAutoDetectImageFormat(false);
    }
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        return decodeError(kUndecodable, QStringLiteral("not a picture"));
    }
    // Nothing is decoded before the size is known to be within bounds.
    const QSize canvas = declaredCanvas(reader, data);
    if (canvas.width() <= 0 || canvas.height() <= 0) {
        return decodeError(kUndecodable, QStringLiteral("the picture declares no size"));
    }
    const qint64 pixels = qint64(canvas.width()) * canvas.height();
    if (pixels > kMaxPixels) {
        return decodeError(kTooLarge, QStringLiteral("%1x%2 pixels, more than the %3 allowed")
                                          .arg(canvas.width())
                                          .arg(canvas.height())
                                          .arg(kMaxPixels));
    }
    if (!reader.supportsAnimation() || reader.imageCount() <= 1) {
        Image image(reader.read(), scale);
        if (image.isNull()) {
            return decodeError(kUndecodable, reader.errorString());
        }
        return image;
    }
    std::vector<Frame> frames;
    qint64 kept = 0;
    qint64 frameBytes = pixels * kBytesPerFramePixel;
    QImage frame;
    // A frame is decoded only when it will be kept.
    while (int(frames.size()) < kMaxAnimationFrames && (frames.empty() || kept + frameBytes <= kMaxAnimationBytes)
           && reader.read(&frame)) {
        // The delay read after a frame is how long that frame shows.
        double duration = reader.nextImageDelay() / 1000.0;
        if (duration < kShortestFrameDuration) {
            duration = kDefaultFrameDuration;
        }
        frameBytes = std::max(frameBytes, qint64(frame.sizeInBytes()));
        kept += frame.sizeInBytes();
        frames.push_back(Frame{frame, duration});
    }
    if (frames.size() == 1) {
        frames.front().duration = 0;
    }
    Image image = animated(std::move(frames), scale);
    if (image.isNull()) {
        return decodeError(kUndecodable, reader.errorString());
    }
    return image;
}

Image Image::fromData(const QByteArray& data, double scale) {
    return decode(data, scale).valueOr(Image());
}

Image Image::fromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return fromData(file.readAll(), scaleFromFileName(path));
}

// Properties

QSizeF Image::size() const {
    if (isNull()) {
        return QSizeF(0, 0);
    }
    const QSize pixels = data_->frames.front().bitmap.size();
    return QSizeF(pixels.width() / data_->scale, pixels.height() / data_->scale);
}

double Image::scale() const {
    return isNull() ? 1 : data_->scale;
}

const QImage& Image::bitmap() const {
    static const QImage kNone;
    return isNull() ? kNone : data_->frames.front().bitmap;
}

const std::vector<Image::Frame>& Image::frames() const {
    static const std::vector<Frame> kNone;
    return isNull() ? kNone : data_->frames;
}

double Image::duration() const {
    double total = 0;
    for (const Frame& frame : frames()) {
        total += frame.duration;
    }
    return total;
}

size_t Image::frameIndexAt(double seconds) const {
    const double total = duration();
    if (!isAnimated() || total <= 0) {
        return 0;
    }
    double t = std::fmod(std::max(0.0, seconds), total);
    const auto& all = frames();
    for (size_t i = 0; i < all.size(); ++i) {
        if (t < all[i].duration) {
            return i;
        }
        t -= all[i].duration;
    }
    return all.size() - 1;
}

// Resizing

Image Image::resizableImage(const EdgeInsets& capInsets, ResizingMode mode) const {
    if (isNull()) {
        return {};
    }
    auto copy = std::make_shared<Data>(*data_);
    const QSizeF points = size();
    // Caps never overlap: clamp them to the image.
    copy->caps.left = std::clamp(capInsets.left, 0.0, points.width());
    copy->caps.right = std::clamp(capInsets.right, 0.0, points.width() - copy->caps.left);
    copy->caps.top = std::clamp(capInsets.top, 0.0, points.height());
    copy->caps.bottom = std::clamp(capInsets.bottom, 0.0, points.height() - copy->caps.top);
    copy->resizable = true;
    copy->mode = mode;
    return Image(std::shared_ptr<const Data>(std::move(copy)));
}

Image Image::stretchableImage(double leftCapWidth, double topCapHeight) const {
    if (isNull()) {
        return {};
    }
    const QSizeF points = size();
    const double onePixel = 1 / scale();
    EdgeInsets caps;
    caps.left = leftCapWidth;
    caps.top = topCapHeight;
    // A zero cap means the whole axis stretches.
    caps.right = leftCapWidth > 0 ? std::max(0.0, points.width() - leftCapWidth - onePixel) : 0;
    caps.bottom = topCapHeight > 0 ? std::max(0.0, points.height() - topCapHeight - onePixel) : 0;
    return resizableImage(caps, ResizingMode::Stretch);
}

bool Image::isResizable() const {
    return !isNull() && data_->resizable;
}

EdgeInsets Image::capInsets() const {
    return isNull() ? EdgeInsets{} : data_->caps;
}

Image::ResizingMode Image::resizingMode() const {
    return isNull() ? ResizingMode::Tile : data_->mode;
}

// Drawing

namespace {

// Turns edge anti-aliasing off for pictures while it lives, where the
// painter keeps the axes straight (a turned picture keeps smooth edges).
class StraightPictureEdges {
public:
    explicit StraightPictureEdges(QPainter& painter)
        : painter_(painter), restore_(painter.testRenderHint(QPainter::Antialiasing)
                                      && painter.worldTransform().type() <= QTransform::TxScale) {
        if (restore_) {
            painter_.setRenderHint(QPainter::Antialiasing, false);
        }
    }
    ~StraightPictureEdges() {
        if (restore_) {
            painter_.setRenderHint(QPainter::Antialiasing, true);
        }
    }
    StraightPictureEdges(const StraightPictureEdges&) = delete;
    StraightPictureEdges& operator=(const StraightPictureEdges&) = delete;

private:
    QPainter& painter_;
    const bool restore_;
};

} // namespace

void Image::drawBitmap(QPainter& painter, const QRectF& target, const QImage& bitmap) {
    const StraightPictureEdges edges(painter);
    // An opaque single pixel stretched over the target (a colour made a
    // picture, as a button's background) covers it just as a fill of its
    // colour does; scaling it samples every pixel of the target, which costs
    // many times the fill.
    if (bitmap.width() == 1 && bitmap.height() == 1) {
        if (const QRgb pixel = bitmap.pixel(0, 0); qAlpha(pixel) == 255) {
            painter.fillRect(target, QColor::fromRgb(pixel));
            return;
        }
    }
    // Qt's raster engine hands a fill of 96 spans or more (a picture over
    // that many device lines) to QThreadPool::globalInstance()'s threads
    // and waits for them: sleeping threads woken for every tall picture,
    // and a frame held up by whatever else the machine runs. A taller
    // picture is drawn in bands of fewer lines, each clipped to its band:
    // the same pixels, all on the painting thread. Only the lines the clip
    // leaves count: a tall picture of which a list's scrolled-in strip shows
    // a few lines is one drawing, not a band per stretch of lines clipped
    // away (each a save, a clip and a restore).
    constexpr int kMaxBandLines = 95;
    const QTransform device = painter.deviceTransform();
    QRectF pixels = device.mapRect(target);
    const QRectF clip =
        device.type() <= QTransform::TxScale && painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
    if (!clip.isEmpty()) {
        // The clip's bounding box, a line more each way for rounding: the
        // bands below cover at least every line it can leave.
        const QRectF shown = device.mapRect(clip).adjusted(0, -1, 0, 1);
        pixels.setTop(std::max(pixels.top(), shown.top()));
        pixels.setBottom(std::min(pixels.bottom(), shown.bottom()));
        if (pixels.height() <= 0) {
            return; // nothing of it shows
        }
    }
    const int top = int(std::floor(pixels.top()));
    const int bottom = int(std::ceil(pixels.bottom()));
    if (device.type() > QTransform::TxScale || bottom - top <= kMaxBandLines) {
        painter.drawImage(target, bitmap);
        return;
    }
    const QTransform toPainter = device.inverted();
    for (int y = top; y < bottom; y += kMaxBandLines) {
        const QRectF band(pixels.left() - 1, y, pixels.width() + 2, std::min(kMaxBandLines, bottom - y));
        painter.save();
        painter.setClipRect(toPainter.mapRect(band), Qt::IntersectClip);
        painter.drawImage(target, bitmap);
        painter.restore();
    }
}

void Image::draw(QPainter& painter, const QRectF& target, size_t frameIndex) const {
    if (isNull() || target.isEmpty()) {
        return;
    }
    const QImage& bitmap = data_->frames[std::min(frameIndex, data_->frames.size() - 1)].bitmap;
    if (!data_->resizable) {
        drawBitmap(painter, target, bitmap);
        return;
    }
    const StraightPictureEdges edges(painter);
    drawSlices(painter, target, bitmap);
}

void Image::drawSlices(QPainter& painter, const QRectF& target, const QImage& bitmap) const {
    const double s = data_->scale;
    EdgeInsets caps = data_->caps;
    // A target smaller than the caps shrinks them in proportion.
    if (caps.left + caps.right > target.width()) {
        const double f = target.width() / (caps.left + caps.right);
        caps.left *= f;
        caps.right *= f;
    }
    if (caps.top + caps.bottom > target.height()) {
        const double f = target.height() / (caps.top + caps.bottom);
        caps.top *= f;
        caps.bottom *= f;
    }
    const EdgeInsets& sourceCaps = data_->caps;
    const double w = bitmap.width();
    const double h = bitmap.height();
    const double srcX[4] = {0, sourceCaps.left * s, w - sourceCaps.right * s, w};
    const double srcY[4] = {0, sourceCaps.top * s, h - sourceCaps.bottom * s, h};
    const double dstX[4] = {target.left(), target.left() + caps.left, target.right() - caps.right, target.right()};
    const double dstY[4] = {target.top(), target.top() + caps.top, target.bottom() - caps.bottom, target.bottom()};

    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF dst(QPointF(dstX[column], dstY[row]), QPointF(dstX[column + 1], dstY[row + 1]));
            const QRect src = QRectF(QPointF(srcX[column], srcY[row]), QPointF(srcX[column + 1], srcY[row + 1]))
                                  .toAlignedRect()
                                  .intersected(bitmap.rect());
            if (dst.width() <= 0 || dst.height() <= 0 || src.isEmpty()) {
                continue;
            }
            // A slice of its own, so smooth scaling never samples the
            // neighbouring slice.
            const QImage piece = bitmap.copy(src);
            const bool tileAcross = data_->mode == ResizingMode::Tile && column == 1 && piece.width() > 1;
            const bool tileDown = data_->mode == ResizingMode::Tile && row == 1 && piece.height() > 1;
            if (!tileAcross && !tileDown) {
                painter.drawImage(dst, piece);
                continue;
            }
            // Tiles keep their size in points along the axis they repeat
            // on and stretch across the other.
            const double sx = tileAcross ? 1 / s : dst.width() / piece.width();
            const double sy = tileDown ? 1 / s : dst.height() / piece.height();
            QBrush brush(piece);
            brush.setTransform(QTransform(sx, 0, 0, sy, dst.left(), dst.top()));
            painter.save();
            painter.setBrushOrigin(0, 0);
            painter.fillRect(dst, brush);
            painter.restore();
        }
    }
}

} // namespace platform
