#pragma once

#include <QPointF>
#include <QRectF>

class QPainter;

namespace platform {

class View;

// Paints view trees with QPainter, the way layers compose: shadow,
// background, the view's own drawing, subviews, then the border; group
// opacity, rounded clipping and masks go through an offscreen layer.
class Renderer {
public:
    // Paints `view` into a painter set up in its superview's coordinates,
    // placing it by its center, bounds and transform. Only what may touch
    // `clip` (in the same coordinates) is painted.
    static void paintView(const View& view, QPainter& painter, const QRectF& clip);
    // Paints the view's content and subviews in its own bounds coordinates,
    // ignoring where the view itself sits.
    static void paintContents(const View& view, QPainter& painter, const QRectF& clip);
    // Makes now what painting `rect` of the view (its bounds coordinates)
    // would make and keep on the way, its texts' pictures above all, at its
    // window's scale and at the place within a device pixel the view has
    // now; nothing is painted anywhere. For a list's content about to
    // scroll in, while the list is at rest: moved by whole device pixels,
    // it keeps that place, and the frame it comes in blends what was made
    // instead of making it. Nothing outside a window, or under a turn or a
    // scale on the way to it.
    static void prepare(const View& view, const QRectF& rect);
    // Where the view may leave paint, in its own coordinates: its bounds,
    // unclipped subviews and its shadow.
    static QRectF paintedBounds(const View& view);
    // Whether the view paints every pixel of `rect` (in its own bounds
    // coordinates) opaque: by an opaque square background, its own opaque
    // drawing, or a subview that does. Only what is cheap to tell counts;
    // a false answer means "not known".
    static bool coversOpaquely(const View& view, const QRectF& rect);
    // The largest part of `rect` (in the view's bounds coordinates) that
    // the view paints opaque, as far as is cheap to tell: its square opaque
    // background, its own opaque drawing or a subview's. Empty when none
    // is known. What lies beneath it need not be painted or cleared.
    static QRectF opaquePart(const View& view, const QRectF& rect);
    // A view that may be painted from a picture of itself kept while what
    // it paints stays the same (a list's rows, moved many times a second
    // while their content stays): once preparePicture has made it, the
    // picture is drawn in the view's place; until then, and whenever the
    // view changes, it is painted as usual. Off by default.
    static void setKeepsPicture(const View& view, bool keeps);
    static bool keepsPicture(const View& view);
    // Makes the picture of a view that keeps one, for the scale and for its
    // top-left lying `phase` (device pixels; only the part past a whole
    // pixel counts) into a device pixel where it is drawn, unless a current
    // one is kept. Painted whole, it costs what painting all of the view
    // does, so it is for idle time. Only a view a picture stands for pixel
    // for pixel gets one: shown and opaque, with a square opaque
    // background under all it paints. Pictures of all views together stay
    // within a budget. Returns whether the view has a current picture.
    static bool preparePicture(const View& view, double scale, QPointF phase);
    static bool hasPicture(const View& view, double scale, QPointF phase);
    static void dropPicture(const View& view);
    // Painting skips what an opaque view covers entirely and draws kept
    // pictures (on by default); off, everything is painted, for comparing
    // pictures.
    static void setSkipsCoveredPainting(bool skips);
    static bool skipsCoveredPainting();
};

} // namespace platform
