#include "platform/toolkit/core/Renderer.h"

#include "platform/toolkit/core/AlphaBlur.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/core/Window.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>
#include <list>
#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>

namespace platform {

namespace {

// Views at or below this alpha are as good as gone (and are not hit either).
constexpr double kInvisibleAlpha = 0.01;

QPainterPath roundedBounds(const QRectF& bounds, double radius) {
    QPainterPath path;
    if (radius > 0) {
        const double r = std::min(radius, std::min(bounds.width(), bounds.height()) / 2);
        path.addRoundedRect(bounds, r, r);
    } else {
        path.addRect(bounds);
    }
    return path;
}

// Where a view may paint, in its own coordinates: its bounds and, unless
// it clips, its subviews' (their shadows aside). Defined with the
// renderer's cache, which keeps the subviews' part.
QRectF paintedExtent(const View& view);

// `rect` of a view in its superview's coordinates.
QRectF mapToSuperview(const ViewAppearance& a, const QRectF& rect) {
    if (const std::optional<QPointF> shift = a.shiftToSuperview()) {
        return rect.translated(*shift);
    }
    return a.toSuperview().mapRect(rect);
}

QRectF withShadow(const QRectF& rect, const Shadow& shadow) {
    if (shadow.opacity <= 0) {
        return rect;
    }
    const double spread = shadow.radius * 2;
    return rect
           | rect.translated(shadow.offset.width(), shadow.offset.height()).adjusted(-spread, -spread, spread, spread);
}

// Views whose subtree paints through an offscreen layer. A shadow alone
// needs none: it is drawn from its own cached image.
bool needsLayer(const View& view) {
    const ViewAppearance& a = view.appearance();
    if (view.maskPath()) {
        return true;
    }
    if (a.alpha < 1 && !view.subviews().empty()) {
        return true; // group opacity: overlapping subviews must not show through each other
    }
    // Clipping paths are not antialiased in QPainter; a layer masked with
    // an antialiased shape keeps rounded corners smooth.
    if (view.clipsToBounds() && view.cornerRadius() > 0) {
        return true;
    }
    return false;
}

// The painter's scale to device pixels.
double deviceScale(const QPainter& painter) {
    return std::max(1e-3, std::sqrt(std::abs(painter.deviceTransform().determinant())));
}

QRect devicePixels(const QRectF& area, double scale) {
    return QRectF(area.x() * scale, area.y() * scale, area.width() * scale, area.height() * scale).toAlignedRect();
}

QRectF inPoints(const QRect& pixels, double scale) {
    return QRectF(pixels.x() / scale, pixels.y() / scale, pixels.width() / scale, pixels.height() / scale);
}

// What a layer of the view covers, in its own coordinates.
QRectF layerArea(const View& view) {
    return view.clipsToBounds() || view.maskPath() ? view.appearance().bounds : paintedExtent(view);
}

// Whether `rect` lies inside `bounds` rounded by `radius`: a rounded
// rectangle is convex, so it is enough that the rect's corners do.
bool insideRounded(const QRectF& rect, const QRectF& bounds, double radius) {
    constexpr double kSlack = 1e-6;
    if (rect.left() < bounds.left() - kSlack || rect.top() < bounds.top() - kSlack
        || rect.right() > bounds.right() + kSlack || rect.bottom() > bounds.bottom() + kSlack) {
        return false;
    }
    if (radius <= 0) {
        return true;
    }
    for (const QPointF corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
        const double cx = std::clamp(corner.x(), bounds.left() + radius, bounds.right() - radius);
        const double cy = std::clamp(corner.y(), bounds.top() + radius, bounds.bottom() - radius);
        if (std::hypot(corner.x() - cx, corner.y() - cy) > radius + kSlack) {
            return false;
        }
    }
    return true;
}

// Whether the view's layer is opaque exactly over its rounded background,
// so its shadow follows from that shape alone: an opaque background, and
// everything else painted within it (clipped to it, or a plain view whose
// subviews all stay inside it; a view's own drawing could reach the
// corners).
bool shadowFollowsShape(const View& view) {
    const ViewAppearance& a = view.appearance();
    if (a.backgroundColor.space() == Color::Space::Pattern || a.backgroundColor.alpha() < 1 || view.maskPath()) {
        return false;
    }
    if (view.clipsToBounds()) {
        return true;
    }
    if (typeid(view) != typeid(View)) {
        return false;
    }
    const double radius = std::min(view.cornerRadius(), std::min(a.bounds.width(), a.bounds.height()) / 2);
    for (const auto& sub : view.subviews()) {
        if (sub->isHidden() || sub->appearance().alpha <= kInvisibleAlpha) {
            continue;
        }
        const QRectF extent = mapToSuperview(sub->appearance(), Renderer::paintedBounds(*sub));
        if (!insideRounded(extent, a.bounds, radius)) {
            return false;
        }
    }
    return true;
}

void paintContentsClipped(const View& view, QPainter& painter, const QRectF& clip, bool roundedByLayer);

// What a shadow image is made from: the view's shape, or its painted
// subtree at a paint version.
struct ShadowKey {
    bool fromShape = false;
    uint64_t version = 0; // 0 for a shape
    QRectF area;
    double cornerRadius = 0;
    bool clips = false;
    double scale = 1;
    double radius = 0;
    QRgb color = 0;
    bool operator==(const ShadowKey&) const = default;
};

// A blurred, tinted shadow and where it lies (before its offset), in the
// view's coordinates.
struct ShadowImage {
    QImage image;
    QRectF rect;
};

// Shadows made from shapes, shared by every view of that shape (the cards
// of a list), the least recently used dropped past a budget.
class ShapeShadows {
public:
    const ShadowImage* find(const ShadowKey& key) {
        const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
        if (it == entries_.end()) {
            return nullptr;
        }
        entries_.splice(entries_.begin(), entries_, it);
        return &entries_.front().second;
    }
    void insert(const ShadowKey& key, const ShadowImage& shadow) {
        entries_.emplace_front(key, shadow);
        bytes_ += shadow.image.sizeInBytes();
        while (bytes_ > kBudgetBytes && entries_.size() > 1) {
            bytes_ -= entries_.back().second.image.sizeInBytes();
            entries_.pop_back();
        }
    }

private:
    static constexpr qsizetype kBudgetBytes = 16 * 1024 * 1024;
    std::list<std::pair<ShadowKey, ShadowImage>> entries_;
    qsizetype bytes_ = 0;
};

ShapeShadows& shapeShadows() {
    static ShapeShadows shadows;
    return shadows;
}

} // namespace

// What the renderer keeps of a view between frames, valid while the view's
// paint version stays what it was made at.
struct RenderCache {
    struct Layer {
        QImage image;
        QRect pixels;
        double scale = 0;
        uint64_t version = 0;
    };
    // The whole subtree in a layer, its rounded clip and mask applied.
    std::optional<Layer> layer;
    // A version painted once in part (only part of the layer was asked
    // for); asked for again unchanged, the whole layer is made and kept.
    std::optional<uint64_t> partlyPainted;
    std::optional<std::pair<ShadowKey, ShadowImage>> shadow;
    // Where the subviews paint, in the view's coordinates. Any change of
    // a subview's place, size, look or presence counts as a change of
    // what the view paints, so the version keeps it current.
    struct Extent {
        QRectF rect;
        uint64_t version = 0;
    };
    std::optional<Extent> subviewsExtent;
    // The whole view, opaque, for a view that keeps a picture of itself.
    struct Picture {
        Picture(QImage image, QPointF phase, double scale, uint64_t version);
        ~Picture();
        Picture(const Picture&) = delete;
        Picture& operator=(const Picture&) = delete;
        // The device pixels wholly inside the view, its top-left `phase`
        // into its first pixel.
        QImage image;
        QPointF phase;
        double scale;
        uint64_t version;
    };
    bool keepsPicture = false;
    std::unique_ptr<Picture> picture;
    // A version no picture stands for (it paints other than over its
    // background): not painted whole again to find that out.
    std::optional<uint64_t> pictureRefused;
    // The rounded background as its fill leaves it over nothing, for one
    // size, colour and place within a device pixel; kept once the same
    // fill is asked for twice in a row (a bar that moves within a pixel
    // every frame never pays for one).
    struct RoundedFill {
        QSizeF size;
        double radius = 0;
        quint64 color = 0;
        double scale = 0;
        QPointF phase;
        bool operator==(const RoundedFill&) const = default;
    };
    std::optional<RoundedFill> lastRoundedFill;
    struct KeptFill {
        explicit KeptFill(QImage image);
        ~KeptFill();
        KeptFill(const KeptFill&) = delete;
        KeptFill& operator=(const KeptFill&) = delete;
        QImage image;
    };
    std::unique_ptr<KeptFill> roundedFill;

    static RenderCache& of(const View& view) {
        if (!view.renderCache_) {
            view.renderCache_ = std::make_shared<RenderCache>();
        }
        return *view.renderCache_;
    }
    static uint64_t version(const View& view) { return view.paintVersion_; }
    // The view's cache if it has one.
    static RenderCache* find(const View& view) { return view.renderCache_.get(); }
};

namespace {

// What every kept picture holds together, and the most it may.
qsizetype gPictureBytes = 0;
constexpr qsizetype kPictureBudgetBytes = 32 * 1024 * 1024;

} // namespace

RenderCache::Picture::Picture(QImage image, QPointF phase, double scale, uint64_t version)
    : image(std::move(image)), phase(phase), scale(scale), version(version) {
    gPictureBytes += this->image.sizeInBytes();
}

RenderCache::Picture::~Picture() {
    gPictureBytes -= image.sizeInBytes();
}

namespace {

// The same for kept rounded fills, which are many and small.
qsizetype gFillBytes = 0;
constexpr qsizetype kFillBudgetBytes = 8 * 1024 * 1024;
constexpr qsizetype kMaxFillPixels = 512 * 512;

} // namespace

RenderCache::KeptFill::KeptFill(QImage image) : image(std::move(image)) {
    gFillBytes += this->image.sizeInBytes();
}

RenderCache::KeptFill::~KeptFill() {
    gFillBytes -= image.sizeInBytes();
}

namespace {

QRectF paintedExtent(const View& view) {
    const ViewAppearance& a = view.appearance();
    if (view.clipsToBounds() || view.maskPath() || view.subviews().empty()) {
        return a.bounds;
    }
    RenderCache& cache = RenderCache::of(view);
    const uint64_t version = RenderCache::version(view);
    if (!cache.subviewsExtent || cache.subviewsExtent->version != version) {
        QRectF extent;
        for (const auto& sub : view.subviews()) {
            if (sub->isHidden() || sub->appearance().alpha <= kInvisibleAlpha) {
                continue;
            }
            extent |= mapToSuperview(sub->appearance(), paintedExtent(*sub));
        }
        cache.subviewsExtent = RenderCache::Extent{extent, version};
    }
    return a.bounds | cache.subviewsExtent->rect;
}

// Layers larger than this (a rounded full-screen container) are painted
// each time instead of being kept.
constexpr qsizetype kMaxCachedLayerPixels = 1536 * 1536;

bool gSkipsCoveredPainting = true;

// How far below a view an opaque cover is looked for: covers sit near the
// top of a subtree (a screen's background, a cell's, a picture).
constexpr int kMaxCoverDepth = 6;

// `rect` of the superview in the subview's coordinates, where the subview
// only moves (a scale or a turn would leave edge pixels partly covered).
std::optional<QRectF> inSubview(const View& sub, const QRectF& rect) {
    if (const std::optional<QPointF> shift = sub.appearance().shiftToSuperview()) {
        return rect.translated(-*shift);
    }
    return std::nullopt;
}

bool coversAt(const View& view, const QRectF& rect, int depth) {
    const ViewAppearance& a = view.appearance();
    if (rect.isEmpty() || view.isHidden() || a.alpha < 1 || view.maskPath()
        || (view.clipsToBounds() && view.cornerRadius() > 0)) {
        return false; // seen through, or painted through a layer
    }
    if (!paintedExtent(view).contains(rect)) {
        return false; // most views of a tree are nowhere near the rect
    }
    const Color& background = a.backgroundColor;
    if (background.space() != Color::Space::Pattern && background.alpha() >= 1 && view.cornerRadius() <= 0
        && a.bounds.contains(rect)) {
        return true;
    }
    if (typeid(view) != typeid(View) && (view.opaqueDrawingRect() & a.bounds).contains(rect)) {
        return true;
    }
    if (depth == 0 || (view.clipsToBounds() && !a.bounds.contains(rect))) {
        return false;
    }
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        const std::optional<QRectF> local = inSubview(**it, rect);
        if (local && coversAt(**it, *local, depth - 1)) {
            return true;
        }
    }
    return false;
}

// `rect` grown to the whole device pixels it touches, in the painter's
// coordinates. A pixel that two paints each cover only in part shows both
// blended, so a cover must take in whole pixels to hide what is beneath.
std::optional<QRectF> wholeDevicePixels(const QPainter& painter, const QRectF& rect) {
    const QTransform toDevice = painter.deviceTransform();
    bool invertible = false;
    const QTransform back = toDevice.inverted(&invertible);
    if (toDevice.type() > QTransform::TxScale || !invertible) {
        return std::nullopt;
    }
    return back.mapRect(QRectF(toDevice.mapRect(rect).toAlignedRect()));
}

// The whole device pixels that lie inside `rect`, in the painter's
// coordinates: what opaque paint over `rect` surely hides. Empty when
// none, or when the painter turns or skews.
QRectF innerDevicePixels(const QTransform& toDevice, const QRectF& rect) {
    bool invertible = false;
    const QTransform back = toDevice.inverted(&invertible);
    if (rect.isEmpty() || toDevice.type() > QTransform::TxScale || !invertible) {
        return {};
    }
    // Rects passed down a tree by shifts can be off by rounding; a pixel
    // covered all but a millionth is covered.
    constexpr double kSlack = 1e-6;
    const QRectF device = toDevice.mapRect(rect);
    const QRectF inner(QPointF(std::ceil(device.left() - kSlack), std::ceil(device.top() - kSlack)),
                       QPointF(std::floor(device.right() + kSlack), std::floor(device.bottom() + kSlack)));
    return inner.isValid() && !inner.isEmpty() ? back.mapRect(inner) : QRectF();
}

// The topmost subview that covers `rect` (the view's coordinates) with
// opaque paint, or none.
std::optional<size_t> topmostCover(const View& view, const QRectF& rect) {
    const auto& subviews = view.subviews();
    for (size_t i = subviews.size(); i-- > 0;) {
        const std::optional<QRectF> local = inSubview(*subviews[i], rect);
        if (local && coversAt(*subviews[i], *local, kMaxCoverDepth)) {
            return i;
        }
    }
    return std::nullopt;
}

double areaOf(const QRectF& rect) {
    return rect.isEmpty() ? 0 : rect.width() * rect.height();
}

// The largest part of `rect` (the view's coordinates) that the view is
// known to paint opaque: its own square opaque background (unless left
// out), its own opaque drawing, or what a subview down to `depth` levels
// paints so; a subview whose frame misses the rect is not looked into.
// Empty when none is known. Only the size of the part found counts, not
// its place among the subviews: everything painted before the part's own
// view ends up beneath it all the same.
QRectF largestOpaquePart(const View& view, const QRectF& rect, int depth, bool withBackground) {
    const ViewAppearance& a = view.appearance();
    if (rect.isEmpty() || view.isHidden() || a.alpha < 1 || view.maskPath()
        || (view.clipsToBounds() && view.cornerRadius() > 0)) {
        return {};
    }
    QRectF best;
    const auto consider = [&](const QRectF& part) {
        if (areaOf(part) > areaOf(best)) {
            best = part;
        }
    };
    const auto whole = [&](const QRectF& inside) {
        constexpr double kSlack = 1e-9;
        return best.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(inside);
    };
    const Color& background = a.backgroundColor;
    if (withBackground && background.space() != Color::Space::Pattern && background.alpha() >= 1
        && view.cornerRadius() <= 0) {
        consider(a.bounds & rect);
    }
    if (typeid(view) != typeid(View)) {
        consider(view.opaqueDrawingRect() & a.bounds & rect);
    }
    const QRectF inside = view.clipsToBounds() ? rect & a.bounds : rect;
    if (depth == 0 || whole(inside)) {
        return best;
    }
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        const View& sub = **it;
        const std::optional<QPointF> shift = sub.appearance().shiftToSuperview();
        if (!shift || !sub.appearance().bounds.translated(*shift).intersects(inside)) {
            continue;
        }
        consider(largestOpaquePart(sub, inside.translated(-*shift), depth - 1, true).translated(*shift));
        if (whole(inside)) {
            break;
        }
    }
    return best;
}

// Fills `rect` (the painter's coordinates) but for `hole`, both on whole
// device pixels.
void fillAround(QPainter& painter, const QRectF& rect, const QRectF& hole, const QColor& color) {
    const QRectF cut = hole & rect;
    if (cut.isEmpty()) {
        painter.fillRect(rect, color);
        return;
    }
    const QRectF parts[] = {
        QRectF(QPointF(rect.left(), rect.top()), QPointF(rect.right(), cut.top())),
        QRectF(QPointF(rect.left(), cut.bottom()), QPointF(rect.right(), rect.bottom())),
        QRectF(QPointF(rect.left(), cut.top()), QPointF(cut.left(), cut.bottom())),
        QRectF(QPointF(cut.right(), cut.top()), QPointF(rect.right(), cut.bottom())),
    };
    for (const QRectF& part : parts) {
        if (!part.isEmpty()) {
            painter.fillRect(part, color);
        }
    }
}

} // namespace

namespace {

// Paints the view (or, for `shapeOnly`, just its background's shape in
// black) into an image over `pixels` at the scale, then applies its rounded
// clip and mask. DestinationIn only touches the pixels its source covers,
// so the shape is drawn into a mask as large as the layer first.
QImage renderLayer(const View& view, const QRect& pixels, double scale, bool shapeOnly) {
    const ViewAppearance& a = view.appearance();
    QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.translate(-pixels.topLeft());
        p.scale(scale, scale);
        if (shapeOnly) {
            p.setRenderHint(QPainter::Antialiasing);
            if (view.cornerRadius() > 0) {
                p.fillPath(roundedBounds(a.bounds, view.cornerRadius()), Qt::black);
            } else {
                p.fillRect(a.bounds, Qt::black);
            }
        } else {
            paintContentsClipped(view, p, inPoints(pixels, scale), /*roundedByLayer=*/true);
        }
    }
    std::optional<QPainterPath> shape;
    if (view.clipsToBounds() && view.cornerRadius() > 0) {
        shape = roundedBounds(a.bounds, view.cornerRadius());
    }
    if (view.maskPath()) {
        QPainterPath mask = *view.maskPath();
        mask.setFillRule(Qt::OddEvenFill);
        shape = shape ? shape->intersected(mask) : mask;
    }
    if (shape) {
        QImage mask(layer.size(), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(-pixels.topLeft());
            p.scale(scale, scale);
            p.fillPath(*shape, Qt::black);
        }
        QPainter p(&layer);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    return layer;
}

// The whole layer of the view, from its cache when it is current; a new
// one is kept when the view paints through a layer anyway.
QImage wholeLayer(const View& view, const QRect& pixels, double scale) {
    RenderCache& cache = RenderCache::of(view);
    const uint64_t version = RenderCache::version(view);
    const auto& kept = cache.layer;
    if (kept && kept->version == version && kept->scale == scale && kept->pixels == pixels) {
        return kept->image;
    }
    QImage layer = renderLayer(view, pixels, scale, /*shapeOnly=*/false);
    if (needsLayer(view) && qsizetype(pixels.width()) * pixels.height() <= kMaxCachedLayerPixels) {
        cache.layer = RenderCache::Layer{layer, pixels, scale, version};
    }
    return layer;
}

// Blurs the alpha of a layer over `pixels` into a shadow in the colour.
// Both steps below are what QPainter would make of them (the layer's alpha
// drawn over nothing; the colour kept by that alpha, DestinationIn), done
// pixel by pixel: through QPainter each takes Qt's generic path between
// two formats, several times the work and spread over its thread pool.
ShadowImage makeShadow(const QImage& layer, const QRect& pixels, double scale, const Shadow& shadow) {
    const int margin = int(std::ceil(shadow.radius * scale * 1.5)) + 1;
    QImage alpha(layer.width() + margin * 2, layer.height() + margin * 2, QImage::Format_Alpha8);
    alpha.fill(0);
    const QImage source = layer.format() == QImage::Format_ARGB32_Premultiplied
                              ? layer
                              : layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = source.width();
    for (int y = 0; y < source.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* to = alpha.scanLine(y + margin) + margin;
        for (int x = 0; x < width; ++x) {
            to[x] = uchar(qAlpha(from[x]));
        }
    }
    alpha_blur::blurSharingRuns(alpha, int(std::round(shadow.radius * scale)));
    // The colour at each alpha: each channel times the alpha over 255,
    // rounded as Qt's own blending rounds it.
    const QRgb color = qPremultiply(shadow.color.qcolor().rgba());
    std::array<QRgb, 256> tint;
    for (uint a = 0; a < 256; ++a) {
        const auto times = [a](int channel) {
            const uint t = uint(channel) * a;
            return int((t + (t >> 8) + 0x80) >> 8);
        };
        tint[a] = qRgba(times(qRed(color)), times(qGreen(color)), times(qBlue(color)), times(qAlpha(color)));
    }
    QImage tinted(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    const int tintedWidth = alpha.width();
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar* from = alpha.constScanLine(y);
        auto* to = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < tintedWidth; ++x) {
            to[x] = tint[from[x]];
        }
    }
    const double m = margin / scale;
    return {tinted, inPoints(pixels, scale).adjusted(-m, -m, m, m)};
}

// Draws the view's shadow, made once per shape (or per change of what the
// view paints) and kept.
void paintShadow(const View& view, QPainter& painter, double opacity) {
    const Shadow& shadow = view.shadow();
    const double scale = deviceScale(painter);
    const QRectF area = layerArea(view);
    const QRect pixels = devicePixels(area, scale);
    if (area.isEmpty() || pixels.isEmpty()) {
        return;
    }
    const bool fromShape = shadowFollowsShape(view);
    const ShadowKey key{fromShape,
                        fromShape ? 0 : RenderCache::version(view),
                        area,
                        fromShape ? view.cornerRadius() : 0,
                        fromShape && view.clipsToBounds(),
                        scale,
                        shadow.radius,
                        shadow.color.qcolor().rgba()};
    RenderCache& cache = RenderCache::of(view);
    if (!cache.shadow || !(cache.shadow->first == key)) {
        cache.shadow.reset();
        if (!fromShape) {
            cache.shadow.emplace(key, makeShadow(wholeLayer(view, pixels, scale), pixels, scale, shadow));
        } else if (const ShadowImage* shared = shapeShadows().find(key)) {
            cache.shadow.emplace(key, *shared);
        } else {
            const QImage shape = renderLayer(view, pixels, scale, /*shapeOnly=*/true);
            cache.shadow.emplace(key, makeShadow(shape, pixels, scale, shadow));
            shapeShadows().insert(key, cache.shadow->second);
        }
    }
    const ShadowImage& made = cache.shadow->second;
    painter.save();
    painter.setOpacity(opacity * shadow.opacity);
    Image::drawBitmap(painter, made.rect.translated(shadow.offset.width(), shadow.offset.height()), made.image);
    painter.restore();
}

// Paints the view through an offscreen layer at the device resolution, its
// rounded clip, mask and opacity applied as one group. The whole layer is
// kept until what the view paints changes; a layer only partly in the
// clip is painted in part, and kept whole once it is asked for again
// unchanged.
void paintLayered(const View& view, QPainter& painter, const QRectF& clip, double opacity) {
    const double scale = deviceScale(painter);
    const QRectF area = layerArea(view);
    const QRect whole = devicePixels(area, scale);
    if (area.isEmpty() || whole.isEmpty()) {
        return;
    }
    RenderCache& cache = RenderCache::of(view);
    const uint64_t version = RenderCache::version(view);
    QImage layer;
    QRect pixels = whole;
    if (cache.layer && cache.layer->version == version && cache.layer->scale == scale && cache.layer->pixels == whole) {
        layer = cache.layer->image;
    } else {
        cache.layer.reset();
        const QRectF needed = area & clip.adjusted(-2, -2, 2, 2);
        if (needed.isEmpty()) {
            return;
        }
        const QRect part = devicePixels(needed, scale);
        const bool keep = part == whole || cache.partlyPainted == version;
        if (keep && qsizetype(whole.width()) * whole.height() <= kMaxCachedLayerPixels) {
            layer = wholeLayer(view, whole, scale);
        } else {
            pixels = part;
            layer = renderLayer(view, pixels, scale, /*shapeOnly=*/false);
            cache.partlyPainted = version;
        }
    }
    painter.save();
    painter.setOpacity(opacity);
    Image::drawBitmap(painter, inPoints(pixels, scale), layer);
    painter.restore();
}

bool isWhole(double value) {
    return std::abs(value - std::round(value)) < 1e-6;
}

// Whether a view may be painted from a picture: shown and opaque, with a
// square opaque background under all it paints.
bool picturable(const View& view) {
    const ViewAppearance& a = view.appearance();
    const Color& background = a.backgroundColor;
    return Renderer::keepsPicture(view) && !view.isHidden() && a.alpha >= 1 && !view.maskPath()
           && view.cornerRadius() <= 0 && view.shadow().opacity <= 0 && background.space() != Color::Space::Pattern
           && background.alpha() >= 1 && !a.bounds.isEmpty() && a.bounds.contains(paintedExtent(view));
}

// The device pixels wholly inside the view's bounds when their top-left
// lies `phase` (under a pixel) past a whole device pixel at the scale,
// counted from that pixel: those the background covers all of.
QRect innerPixels(const View& view, double scale, QPointF phase) {
    const QSizeF size = view.appearance().bounds.size() * scale;
    constexpr double kSlack = 1e-6;
    const QPoint from(int(std::ceil(phase.x() - kSlack)), int(std::ceil(phase.y() - kSlack)));
    const QPoint to(int(std::floor(phase.x() + size.width() + kSlack)),
                    int(std::floor(phase.y() + size.height() + kSlack)));
    return QRect(from, to - QPoint(1, 1));
}

// Draws what `clip` (the view's coordinates) asks for of a view that keeps
// a picture: the picture's pixels copied straight onto the device's, and
// the edge pixels the view shares with what is around it painted as usual.
// False when there is no current picture for where the painter puts the
// view.
bool paintPicture(const View& view, QPainter& painter, const QRectF& clip) {
    const RenderCache* cache = RenderCache::find(view);
    const RenderCache::Picture* kept = cache ? cache->picture.get() : nullptr;
    if (!kept || !gSkipsCoveredPainting || kept->version != RenderCache::version(view) || painter.opacity() < 1
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || !picturable(view)) {
        return false;
    }
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() != kept->scale || device.m22() != kept->scale) {
        return false;
    }
    const QRectF bounds = view.appearance().bounds;
    const QPointF whole = device.map(bounds.topLeft()) - kept->phase;
    if (!isWhole(whole.x()) || !isWhole(whole.y())
        || innerPixels(view, kept->scale, kept->phase).size() != kept->image.size()) {
        return false;
    }
    bool invertible = false;
    const QTransform toLocal = device.inverted(&invertible);
    if (!invertible) {
        return false;
    }
    const QPoint at(int(std::lround(whole.x())), int(std::lround(whole.y())));
    const QRect picture = innerPixels(view, kept->scale, kept->phase).translated(at);
    const QRect wanted = device.mapRect(clip & bounds).toAlignedRect();
    const QRect copied = wanted & picture;
    if (!copied.isEmpty()) {
        painter.save();
        painter.setWorldTransform(QTransform());
        painter.setWorldTransform(painter.deviceTransform().inverted());
        painter.drawImage(copied.topLeft(), kept->image, copied.translated(-picture.topLeft()));
        painter.restore();
    }
    for (const QRect& edge : QRegion(wanted) - QRegion(copied)) {
        const QRectF local = toLocal.mapRect(QRectF(edge)) & clip;
        if (local.isEmpty()) {
            continue;
        }
        painter.save();
        painter.setClipRect(local, Qt::IntersectClip);
        Renderer::paintContents(view, painter, local);
        painter.restore();
    }
    return true;
}

} // namespace

bool Renderer::preparePicture(const View& view, double scale, QPointF phase) {
    phase = QPointF(phase.x() - std::floor(phase.x()), phase.y() - std::floor(phase.y()));
    if (!picturable(view)) {
        dropPicture(view);
        return false;
    }
    RenderCache& cache = RenderCache::of(view);
    const uint64_t version = RenderCache::version(view);
    const QRect pixels = innerPixels(view, scale, phase);
    if (cache.picture && cache.picture->version == version && cache.picture->scale == scale
        && cache.picture->image.size() == pixels.size() && isWhole(cache.picture->phase.x() - phase.x())
        && isWhole(cache.picture->phase.y() - phase.y())) {
        return true;
    }
    cache.picture.reset();
    if (cache.pictureRefused == version) {
        return false;
    }
    const qsizetype count = qsizetype(std::max(0, pixels.width())) * std::max(0, pixels.height());
    if (count == 0 || count > kMaxCachedLayerPixels || gPictureBytes + count * 4 > kPictureBudgetBytes) {
        return false;
    }
    // Painted as the window paints it, in points on an image at the scale,
    // with the view's top-left as far into a pixel as it will be there.
    QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    const QRectF bounds = view.appearance().bounds;
    {
        QPainter p(&image);
        p.translate((phase - QPointF(pixels.topLeft())) / scale - bounds.topLeft());
        paintContentsClipped(view, p, bounds, false);
    }
    // The background covers every pixel unless the view paints some other
    // way than over it (clearing, say): then no picture stands for it.
    // Every pixel is read, at rest just before a drag: four at a time, with
    // the width held rather than asked of the image at each one.
    QRgb all = 0xffffffff;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QRgb lanes[4] = {all, all, all, all};
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            lanes[0] &= line[x];
            lanes[1] &= line[x + 1];
            lanes[2] &= line[x + 2];
            lanes[3] &= line[x + 3];
        }
        for (; x < width; ++x) {
            lanes[0] &= line[x];
        }
        all = lanes[0] & lanes[1] & lanes[2] & lanes[3];
    }
    if (qAlpha(all) != 255) {
        cache.pictureRefused = version;
        return false;
    }
    image.setDevicePixelRatio(1);
    // Opaque: drawn as a copy of its pixels, with no blending.
    image.reinterpretAsFormat(QImage::Format_RGB32);
    cache.picture = std::make_unique<RenderCache::Picture>(std::move(image), phase, scale, version);
    return true;
}

bool Renderer::hasPicture(const View& view, double scale, QPointF phase) {
    const RenderCache* cache = RenderCache::find(view);
    const RenderCache::Picture* kept = cache ? cache->picture.get() : nullptr;
    return kept && kept->version == RenderCache::version(view) && kept->scale == scale
           && isWhole(kept->phase.x() - phase.x()) && isWhole(kept->phase.y() - phase.y()) && picturable(view)
           && innerPixels(view, scale, kept->phase).size() == kept->image.size();
}

void Renderer::dropPicture(const View& view) {
    if (RenderCache* cache = RenderCache::find(view)) {
        cache->picture.reset();
    }
}

void Renderer::setKeepsPicture(const View& view, bool keeps) {
    if (keeps) {
        RenderCache::of(view).keepsPicture = true;
    } else if (RenderCache* cache = RenderCache::find(view)) {
        cache->keepsPicture = false;
        cache->picture.reset();
    }
}

bool Renderer::keepsPicture(const View& view) {
    const RenderCache* cache = RenderCache::find(view);
    return cache && cache->keepsPicture;
}

void Renderer::paintContents(const View& view, QPainter& painter, const QRectF& clip) {
    paintContentsClipped(view, painter, clip, false);
}

namespace {

// Fills the view's rounded background from its kept image: the same
// pixels as the fill, for an image of the fill over nothing drawn over
// what is there blends as the fill does. False where it cannot stand in
// (the painter turns, blends otherwise, or the fill is not kept yet).
bool fillRoundedFromImage(const View& view, QPainter& painter) {
    if (!gSkipsCoveredPainting || painter.opacity() < 1
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return false;
    }
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() != device.m22() || device.m11() <= 0) {
        return false;
    }
    const ViewAppearance& a = view.appearance();
    const double scale = device.m11();
    const QPointF at = device.map(a.bounds.topLeft());
    const QPoint whole(int(std::floor(at.x())), int(std::floor(at.y())));
    const RenderCache::RoundedFill fill{a.bounds.size(), view.cornerRadius(),
                                        quint64(a.backgroundColor.qcolor().rgba64()), scale, at - QPointF(whole)};
    RenderCache& cache = RenderCache::of(view);
    if (cache.lastRoundedFill != fill) {
        cache.lastRoundedFill = fill;
        cache.roundedFill.reset();
        return false;
    }
    if (!cache.roundedFill) {
        const QSize pixels(int(std::ceil(fill.phase.x() + fill.size.width() * scale)),
                           int(std::ceil(fill.phase.y() + fill.size.height() * scale)));
        const qsizetype count = qsizetype(pixels.width()) * pixels.height();
        if (count > kMaxFillPixels || gFillBytes + count * 4 > kFillBudgetBytes) {
            return false;
        }
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHints(painter.renderHints());
            p.setTransform(QTransform(scale, 0, 0, scale, fill.phase.x(), fill.phase.y()));
            p.translate(-a.bounds.topLeft());
            p.fillPath(roundedBounds(a.bounds, view.cornerRadius()), a.backgroundColor.qcolor());
        }
        cache.roundedFill = std::make_unique<RenderCache::KeptFill>(std::move(image));
    }
    painter.save();
    painter.setWorldTransform(QTransform());
    painter.setWorldTransform(painter.deviceTransform().inverted());
    painter.drawImage(whole, cache.roundedFill->image);
    painter.restore();
    return true;
}

void paintContentsClipped(const View& view, QPainter& painter, const QRectF& clip, bool roundedByLayer) {
    const ViewAppearance& a = view.appearance();
    const QRectF bounds = a.bounds;
    constexpr QPainter::RenderHints kHints = QPainter::Antialiasing | QPainter::SmoothPixmapTransform;
    if ((painter.renderHints() & kHints) != kHints) {
        painter.setRenderHints(kHints);
    }

    // What lies entirely beneath opaque paint is not painted: beneath a
    // subview, the background, the view's own drawing and the subviews
    // before it; beneath the view's own drawing, the background. A
    // background partly beneath opaque paint (a picture on a page) is
    // filled only around it. Painted translucent, nothing is opaque.
    const bool clipRect = view.clipsToBounds();
    size_t firstSubview = 0;
    bool paintsBelowSubviews = true;
    bool paintsBackground = a.backgroundColor.alpha() > 0 || a.backgroundColor.space() == Color::Space::Pattern;
    QRectF backgroundHole; // whole device pixels opaque paint fills later
    if (gSkipsCoveredPainting && painter.opacity() >= 1
        && painter.compositionMode() == QPainter::CompositionMode_SourceOver && !clip.isEmpty()) {
        const std::optional<QRectF> shown = wholeDevicePixels(painter, clip & bounds);
        const std::optional<QRectF> all = clipRect ? shown : wholeDevicePixels(painter, clip);
        if (const auto cover = all ? topmostCover(view, *all) : std::nullopt) {
            firstSubview = *cover;
            paintsBelowSubviews = paintsBackground = false;
        } else if (paintsBackground && shown && !shown->isEmpty()) {
            paintsBackground = !((typeid(view) != typeid(View) && view.opaqueDrawingRect().contains(*shown))
                                 || (!clipRect && topmostCover(view, *shown)));
            if (paintsBackground && view.cornerRadius() <= 0 && a.backgroundColor.space() != Color::Space::Pattern) {
                backgroundHole = innerDevicePixels(painter.deviceTransform(),
                                                   largestOpaquePart(view, *shown, kMaxCoverDepth, false));
            }
        }
    }

    if (!paintsBackground) {
        // Covered, or nothing to fill.
    } else if (a.backgroundColor.space() != Color::Space::Pattern) {
        if (view.cornerRadius() > 0) {
            if (!fillRoundedFromImage(view, painter)) {
                painter.fillPath(roundedBounds(bounds, view.cornerRadius()), a.backgroundColor.qcolor());
            }
        } else {
            fillAround(painter, bounds, backgroundHole, a.backgroundColor.qcolor());
        }
    } else {
        painter.save();
        painter.setBrushOrigin(bounds.topLeft());
        painter.fillPath(roundedBounds(bounds, view.cornerRadius()), a.backgroundColor.brush());
        painter.restore();
    }

    if (clipRect) {
        painter.save();
        if (view.cornerRadius() > 0 && !roundedByLayer) {
            painter.setClipPath(roundedBounds(bounds, view.cornerRadius()), Qt::IntersectClip);
        } else {
            painter.setClipRect(bounds, Qt::IntersectClip);
        }
    }
    const QRectF localClip = clipRect ? (clip & bounds) : clip;
    if (!localClip.isEmpty()) {
        // A plain view draws nothing of its own (most of a screen's boxes).
        if (paintsBelowSubviews && typeid(view) != typeid(View)) {
            painter.save();
            const_cast<View&>(view).draw(painter, localClip & bounds);
            painter.restore();
        }
        // Each subview restores the painter as it found it.
        const auto& subviews = view.subviews();
        for (size_t i = firstSubview; i < subviews.size(); ++i) {
            Renderer::paintView(*subviews[i], painter, localClip);
        }
    }
    if (clipRect) {
        painter.restore();
    }

    if (view.borderWidth() > 0 && view.borderColor().alpha() > 0) {
        const double w = view.borderWidth();
        const double half = w / 2;
        QPen pen(view.borderColor().qcolor(), w);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.save();
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(
            roundedBounds(bounds.adjusted(half, half, -half, -half), std::max(0.0, view.cornerRadius() - half)));
        painter.restore();
    }
}

} // namespace

void Renderer::prepare(const View& view, const QRectF& rect) {
    const Window* window = view.window();
    if (!window || rect.isEmpty() || view.isHidden()) {
        return;
    }
    const QTransform toWindow = view.transformToRoot();
    if (toWindow.type() > QTransform::TxTranslate) {
        return;
    }
    // A device of one pixel: every paint is clipped away, but what the
    // painting makes on the way (a text's picture, a layer) is made as a
    // frame would make it, the painter placed as the window places it.
    QImage nowhere(QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    nowhere.setDevicePixelRatio(window->scale());
    QPainter painter(&nowhere);
    painter.translate(toWindow.dx(), toWindow.dy());
    paintContents(view, painter, rect);
}

QRectF Renderer::opaquePart(const View& view, const QRectF& rect) {
    return largestOpaquePart(view, rect, kMaxCoverDepth + 1, true);
}

bool Renderer::coversOpaquely(const View& view, const QRectF& rect) {
    // The view's own place and look do not count: only what it paints in
    // its coordinates.
    const Color& background = view.appearance().backgroundColor;
    if (background.space() != Color::Space::Pattern && background.alpha() >= 1 && view.cornerRadius() <= 0
        && !view.maskPath() && view.appearance().bounds.contains(rect)) {
        return true;
    }
    if (view.clipsToBounds() && (view.cornerRadius() > 0 || !view.appearance().bounds.contains(rect))) {
        return false;
    }
    return topmostCover(view, rect).has_value();
}

void Renderer::setSkipsCoveredPainting(bool skips) {
    gSkipsCoveredPainting = skips;
}

bool Renderer::skipsCoveredPainting() {
    return gSkipsCoveredPainting;
}

QRectF Renderer::paintedBounds(const View& view) {
    return withShadow(paintedExtent(view), view.shadow());
}

void Renderer::paintView(const View& view, QPainter& painter, const QRectF& clip) {
    const ViewAppearance& a = view.appearance();
    if (view.isHidden() || a.alpha <= kInvisibleAlpha) {
        return;
    }
    const std::optional<QPointF> shift = a.shiftToSuperview();
    QTransform toSuper;
    QRectF localClip;
    if (shift) {
        localClip = clip.translated(-*shift);
    } else {
        toSuper = a.toSuperview();
        bool invertible = false;
        const QTransform toLocal = toSuper.inverted(&invertible);
        if (!invertible) {
            return; // scaled to nothing
        }
        localClip = toLocal.mapRect(clip);
    }
    if (!withShadow(paintedExtent(view), view.shadow()).intersects(localClip)) {
        return;
    }
    // Nearly every view only moves and paints as it is: the painter is
    // moved there and back, its other state left as the view found it.
    if (shift && a.alpha >= 1 && view.shadow().opacity <= 0 && !needsLayer(view)) {
        const QTransform outer = painter.worldTransform();
        painter.translate(*shift);
        if (!paintPicture(view, painter, localClip)) {
            paintContents(view, painter, localClip);
        }
        painter.setWorldTransform(outer);
        return;
    }
    painter.save();
    if (shift) {
        painter.translate(*shift);
    } else {
        painter.setTransform(toSuper, true);
    }
    const double opacity = painter.opacity() * a.alpha;
    if (view.shadow().opacity > 0) {
        paintShadow(view, painter, opacity);
    }
    if (needsLayer(view)) {
        paintLayered(view, painter, localClip, opacity);
    } else {
        painter.setOpacity(opacity);
        paintContents(view, painter, localClip);
    }
    painter.restore();
}

} // namespace platform
