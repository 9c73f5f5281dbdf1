#pragma once
// What a hand-written list in bare Qt does at each frame of a drag: the
// pixels its area already shows move by the step, and only the strip that
// comes into view is painted (by the caller). The references of the drag
// benchmarks share it, so each is as cheap as such a list can be.

#include "support/FrameStats.h"

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bench {

// Moves the pixels of `area` (window points, on whole device pixels) of
// `backing` (at `scale`) by `step` points, up for a positive step (the
// content moves up as the list scrolls down); returns the strip of the
// area, in points, whose pixels are stale.
inline QRectF blitScroll(QImage& backing, const QRectF& area, double step, double scale) {
    const int top = int(std::lround(area.top() * scale));
    const int bottom = std::min(backing.height(), int(std::lround(area.bottom() * scale)));
    const int shift = int(std::lround(step * scale));
    const int left = int(std::lround(area.left() * scale));
    const int width = std::min(backing.width(), int(std::lround(area.right() * scale))) - left;
    if (shift == 0 || std::abs(shift) >= bottom - top) {
        return shift == 0 ? QRectF() : area;
    }
    uchar* bits = backing.bits();
    const qsizetype line = backing.bytesPerLine();
    const size_t bytes = size_t(width) * 4;
    const auto row = [&](int y) { return bits + y * line + left * 4; };
    if (shift > 0) {
        for (int y = top + shift; y < bottom; ++y) {
            std::memmove(row(y - shift), row(y), bytes);
        }
        return QRectF(area.left(), (bottom - shift) / scale, area.width(), shift / scale);
    }
    for (int y = bottom - 1 + shift; y >= top; --y) {
        std::memmove(row(y - shift), row(y), bytes);
    }
    return QRectF(area.left(), area.top(), area.width(), -shift / scale);
}

// Where a hand-written list's scroll indicator goes: a 2.5-point bar by
// the right edge of `list` (window points), as long as the shown share of
// the content, along the track as far as the offset is down it.
inline QRectF indicatorBar(const QRectF& list, double offset, double contentHeight) {
    const double track = list.height() - 5;
    const double length = std::max(7.0, track * list.height() / contentHeight);
    const double travel = std::max(1.0, contentHeight - list.height());
    return QRectF(list.right() - 5, list.top() + 2.5 + (track - length) * offset / travel, 2.5, length);
}

// One frame of a hand-written list dragged by `step` points: its pixels
// moved, then the strip that came into view, the indicator's old place and
// its new one painted by `paint(painter, area)` (window points, clipped to
// the area), and the indicator drawn. `offset` and `bar` carry the list's
// scroll offset and indicator from one frame to the next.
template <class Paint>
void blitScrollFrame(QImage& backing, const QRectF& list, double scale, double step, double contentHeight,
                     double& offset, QRectF& bar, const Paint& paint) {
    offset += step;
    const QRectF strip = blitScroll(backing, list, step, scale);
    // The indicator's pixels moved with the content, and its new place.
    const QRectF stale = bar.translated(0, -step).adjusted(-0.5, -0.5, 0.5, 0.5) & list;
    bar = indicatorBar(list, offset, contentHeight);
    QPainter painter(&backing);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const QRectF& area : {strip, stale, bar.adjusted(-0.5, -0.5, 0.5, 0.5) & list}) {
        if (!area.isEmpty()) {
            painter.setClipRect(area);
            paint(painter, area);
        }
    }
    painter.setClipRect(list);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 89));
    painter.drawRoundedRect(bar, 1.25, 1.25);
}

// A hand-written list (`List`: kScale, maxOffset() and frame(backing,
// step)) dragged a step a frame, up to its end and back, into its own
// window's pixels (750x1334 at scale 2).
template <class List>
class DraggedByHand {
public:
    explicit DraggedByHand(double step) : step_(step), backing_(QSize(750, 1334), QImage::Format_ARGB32_Premultiplied) {
        backing_.setDevicePixelRatio(List::kScale);
        backing_.fill(Qt::white);
    }

    // One frame, timed into `stats`.
    void frame(FrameStats& stats) {
        if (up_ && offset_ + step_ > list_.maxOffset()) {
            up_ = false;
        } else if (!up_ && offset_ - step_ < 0) {
            up_ = true;
        }
        const double step = up_ ? step_ : -step_;
        offset_ += step;
        auto sample = stats.sample();
        list_.frame(backing_, step);
    }

private:
    List list_;
    double step_;
    QImage backing_;
    double offset_ = 0;
    bool up_ = true;
};

} // namespace bench
