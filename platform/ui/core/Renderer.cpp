/*
 * Paints a view tree with QPainter. paintView skips hidden, almost transparent, non-invertible and
 * off-clip views, applies the view's transform, and then paints either straight through or into an
 * offscreen layer when a mask, shadow, group opacity or rounded clip needs one.
 * paintContentsClipped fills the background, clips, calls the view's draw, recurses into subviews
 * through paintView and strokes the border last. paintedExtent and withShadow give the area a view
 * can touch, which is used both to cull here and to invalidate through paintedBounds.
 */
#include "platform/ui/core/Renderer.h"

#include "platform/ui/core/View.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <optional>

namespace platform {

namespace {

// Views at or below this alpha are as good as gone (and are not hit either).
constexpr double kInvisibleAlpha = 0.01;

QPainterPath roundedBounds(const QRectF& bounds, double radius) {
    QPainterPath path;
    if (radius > 0) {
        // The radius is capped at half the shorter side: a 100×40 rect with radius 30 gets 20,
        // which makes a capsule.
        const double r = std::min(radius, std::min(bounds.width(), bounds.height()) / 2);
        path.addRoundedRect(bounds, r, r);
    } else {
        path.addRect(bounds);
    }
    return path;
}

// How far outside its bounds a view may paint, in its own coordinates:
// unclipped subviews and the shadow.
QRectF paintedExtent(const View& view) {
    const ViewAppearance& a = view.appearance();
    QRectF extent = a.bounds;
    // Clipping or a mask keeps painting inside the bounds, so subviews only widen the extent when
    // neither is set. Each subview's extent is mapped into this view's coordinates, recursively.
    if (!view.clipsToBounds() && !view.maskPath()) {
        for (const auto& sub : view.subviews()) {
            // Uses the same test paintView uses to skip a view.
            if (sub->isHidden() || sub->appearance().alpha <= kInvisibleAlpha) {
                continue;
            }
            extent |= sub->appearance().toSuperview().mapRect(paintedExtent(*sub));
        }
    }
    return extent;
}

QRectF withShadow(const QRectF& rect, const Shadow& shadow) {
    if (shadow.opacity <= 0) {
        return rect;
    }
    const double spread = shadow.radius * 2;
    // An offset copy of the rect is grown by twice the radius and joined with the rect. For rect
    // 0,0 100×50, offset (0,4) and radius 3, the result spans x −6…106 and y −2…60.
    return rect | rect.translated(shadow.offset.width(), shadow.offset.height()).adjusted(-spread, -spread, spread, spread);
}

// A three-pass box blur of the alpha channel, close to the Gaussian the
// system uses for a shadow of this radius.
void blurAlpha(QImage& image, int radius) {
    // Works on one byte per pixel through scanLine, so the image must be Format_Alpha8.
    if (radius <= 0) {
        return;
    }
    const int w = image.width();
    const int h = image.height();
    // Each row or column is copied here before it is overwritten, so the running sum reads only
    // the old values.
    std::vector<int> line(std::max(w, h));
    // A radius of 6 gives box 3, which is a 7-sample window. Any radius of 3 or less still blurs,
    // with box 1.
    const int box = std::max(1, radius / 2);
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto at = [&](int i) -> uchar& {
                const int x = horizontal ? i : o;
                const int y = horizontal ? o : i;
                return image.scanLine(y)[x];
            };
            for (int i = 0; i < inner; ++i) {
                line[i] = at(i);
            }
            int sum = 0;
            const int window = box * 2 + 1;
            for (int i = -box; i <= box; ++i) {
                // Indexes are clamped, so the edge pixels are repeated past the ends.
                sum += line[std::clamp(i, 0, inner - 1)];
            }
            for (int i = 0; i < inner; ++i) {
                at(i) = uchar(sum / window);
                // The window slides by adding the sample that enters at i+box+1 and dropping the
                // one that leaves at i−box.
                sum += line[std::clamp(i + box + 1, 0, inner - 1)] - line[std::clamp(i - box, 0, inner - 1)];
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

bool needsLayer(const View& view) {
    const ViewAppearance& a = view.appearance();
    // A mask and a shadow both work on finished pixels, so they need an offscreen image.
    if (view.maskPath() || view.shadow().opacity > 0) {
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

// Declared ahead because painting a subview goes back through paintView, which calls these.
void paintLayered(const View& view, QPainter& painter, const QRectF& clip);
void paintContentsClipped(const View& view, QPainter& painter, const QRectF& clip, bool roundedByLayer);

} // namespace

void Renderer::paintContents(const View& view, QPainter& painter, const QRectF& clip) {
    // The view's own transform, alpha and layer are not applied here. Rounded clipping uses a clip
    // path because no layer will mask the corners.
    paintContentsClipped(view, painter, clip, false);
}

namespace {

void paintContentsClipped(const View& view, QPainter& painter, const QRectF& clip, bool roundedByLayer) {
    const ViewAppearance& a = view.appearance();
    const QRectF bounds = a.bounds;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // A transparent plain colour paints nothing. A pattern goes to the branch below, where its
    // origin is anchored at the view's top-left instead of the painter's origin.
    if (a.backgroundColor.alpha() > 0 && a.backgroundColor.space() != Color::Space::Pattern) {
        if (view.cornerRadius() > 0) {
            painter.fillPath(roundedBounds(bounds, view.cornerRadius()), a.backgroundColor.qcolor());
        } else {
            painter.fillRect(bounds, a.backgroundColor.qcolor());
        }
    } else if (a.backgroundColor.space() == Color::Space::Pattern) {
        painter.save();
        painter.setBrushOrigin(bounds.topLeft());
        painter.fillPath(roundedBounds(bounds, view.cornerRadius()), a.backgroundColor.brush());
        painter.restore();
    }

    const bool clipRect = view.clipsToBounds();
    painter.save();
    if (clipRect) {
        // When the layer will later mask the corners with an antialiased shape, a rectangle clip
        // is enough here.
        if (view.cornerRadius() > 0 && !roundedByLayer) {
            painter.setClipPath(roundedBounds(bounds, view.cornerRadius()), Qt::IntersectClip);
        } else {
            painter.setClipRect(bounds, Qt::IntersectClip);
        }
    }
    // If the clip is empty, draw and the subviews are skipped, but the background and border are
    // still painted.
    const QRectF localClip = clipRect ? (clip & bounds) : clip;
    if (!localClip.isEmpty()) {
        painter.save();
        // draw is non-const, hence the cast. It always gets a clip narrowed to the bounds, even
        // when clipsToBounds is off.
        const_cast<View&>(view).draw(painter, localClip & bounds);
        painter.restore();
        for (const auto& sub : view.subviews()) {
            // Subviews paint in order, so later ones land on top, each with its own transform and
            // culling.
            Renderer::paintView(*sub, painter, localClip);
        }
    }
    painter.restore();

    // The border is drawn after the clip is restored, so it sits above the subviews.
    if (view.borderWidth() > 0 && view.borderColor().alpha() > 0) {
        const double w = view.borderWidth();
        const double half = w / 2;
        QPen pen(view.borderColor().qcolor(), w);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.save();
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The stroke is centred on a rect inset by half its width, so it stays inside the bounds,
        // and its radius shrinks to match: width 2 and radius 10 give an inset of 1 and a radius
        // of 9.
        painter.drawPath(roundedBounds(bounds.adjusted(half, half, -half, -half), std::max(0.0, view.cornerRadius() - half)));
        painter.restore();
    }
}

} // namespace

QRectF Renderer::paintedBounds(const View& view) {
    // Window::invalidateView uses this, so shadows and unclipped subviews are repainted too.
    return withShadow(paintedExtent(view), view.shadow());
}

void Renderer::paintView(const View& view, QPainter& painter, const QRectF& clip) {
    const ViewAppearance& a = view.appearance();
    if (view.isHidden() || a.alpha <= kInvisibleAlpha) {
        return;
    }
    const QTransform toSuper = a.toSuperview();
    bool invertible = false;
    const QTransform toLocal = toSuper.inverted(&invertible);
    if (!invertible) {
        return; // scaled to nothing
    }
    // The clip arrives in superview coordinates and is moved into the view's own.
    const QRectF localClip = toLocal.mapRect(clip);
    if (!withShadow(paintedExtent(view), view.shadow()).intersects(localClip)) {
        return;
    }
    painter.save();
    // Combined with the current transform, not replacing it.
    painter.setTransform(toSuper, true);
    if (needsLayer(view)) {
        paintLayered(view, painter, localClip);
    } else {
        // Alpha multiplies the inherited opacity and applies to each draw on its own. Overlap
        // between subviews is handled by the layer path.
        painter.setOpacity(painter.opacity() * a.alpha);
        paintContents(view, painter, localClip);
    }
    painter.restore();
}

namespace {

// Paints the view into an offscreen image at the device resolution, then
// applies its rounded clip, mask, shadow and opacity as one group.
void paintLayered(const View& view, QPainter& painter, const QRectF& clip) {
    const ViewAppearance& a = view.appearance();
    const QTransform device = painter.deviceTransform();
    // The square root of the determinant is the linear scale: a uniform ×2 gives determinant 4 and
    // scale 2. The floor keeps the later divisions by scale finite.
    const double scale = std::max(1e-3, std::sqrt(std::abs(device.determinant())));
    QRectF area = view.clipsToBounds() || view.maskPath() ? a.bounds : paintedExtent(view);
    if (view.shadow().opacity <= 0) {
        // Without a shadow, the layer is cut down to the visible clip plus a 2-point margin.
        area &= clip.adjusted(-2, -2, 2, 2); // a shadow needs the whole shape
    }
    if (area.isEmpty()) {
        return;
    }
    // Rounded outward to whole device pixels: x 0.3 to 10.3 at scale 2 becomes 0.6 to 20.6, then 0
    // to 21.
    const QRect pixels = QRectF(area.x() * scale, area.y() * scale, area.width() * scale, area.height() * scale)
                             .toAlignedRect();
    if (pixels.isEmpty()) {
        return;
    }
    QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        // The translate and scale together map the layer's area in view points onto the layer's
        // pixels.
        p.translate(-pixels.topLeft());
        p.scale(scale, scale);
        const QRectF layerArea(pixels.x() / scale, pixels.y() / scale, pixels.width() / scale, pixels.height() / scale);
        // roundedByLayer makes the contents clip to a plain rectangle; the corners come from the
        // mask below.
        paintContentsClipped(view, p, layerArea, /*roundedByLayer=*/true);
    }
    // DestinationIn only touches the pixels its source covers, so the shape
    // is drawn into a mask as large as the layer first.
    std::optional<QPainterPath> shape;
    if (view.clipsToBounds() && view.cornerRadius() > 0) {
        shape = roundedBounds(a.bounds, view.cornerRadius());
    }
    if (view.maskPath()) {
        QPainterPath mask = *view.maskPath();
        // The mask path is always filled even-odd, whatever rule it came with.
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
            // The mask uses the same mapping as the layer so the two line up pixel for pixel.
            // DestinationIn then scales each layer pixel by the mask's alpha.
            p.scale(scale, scale);
            p.fillPath(*shape, Qt::black);
        }
        QPainter p(&layer);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    // The layer's pixel rect, back in view points; drawn here, it lands on the same device pixels
    // it was painted for.
    const QRectF target(pixels.x() / scale, pixels.y() / scale, pixels.width() / scale, pixels.height() / scale);
    // Applied once to the finished image, so overlapping contents fade as one group.
    const double opacity = painter.opacity() * a.alpha;

    const Shadow& shadow = view.shadow();
    if (shadow.opacity > 0) {
        // A margin of 1.5 radii in device pixels, plus one, leaves room for the blur to spread:
        // radius 4 at scale 2 gives 13 pixels.
        const int margin = int(std::ceil(shadow.radius * scale * 1.5)) + 1;
        // Drawing the ARGB layer into an Alpha8 image keeps only its coverage.
        QImage alpha(layer.width() + margin * 2, layer.height() + margin * 2, QImage::Format_Alpha8);
        alpha.fill(0);
        {
            QPainter p(&alpha);
            p.drawImage(margin, margin, layer);
        }
        blurAlpha(alpha, int(std::round(shadow.radius * scale)));
        QImage tinted(alpha.size(), QImage::Format_ARGB32_Premultiplied);
        // A solid fill of the shadow colour, cut to the blurred coverage.
        tinted.fill(shadow.color.qcolor());
        {
            QPainter p(&tinted);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, alpha);
        }
        painter.save();
        painter.setOpacity(opacity * shadow.opacity);
        // The margin is turned back into points and the offset is added in points. The shadow is
        // drawn before the layer so it ends up underneath.
        painter.drawImage(target.adjusted(-margin / scale, -margin / scale, margin / scale, margin / scale)
                              .translated(shadow.offset.width(), shadow.offset.height()),
                          tinted);
        painter.restore();
    }
    painter.save();
    painter.setOpacity(opacity);
    painter.drawImage(target, layer);
    painter.restore();
}

} // namespace

} // namespace platform
