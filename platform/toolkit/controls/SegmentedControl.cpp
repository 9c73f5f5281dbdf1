/*
 * Draws a row of titled segments inside a rounded outline and lets a tap pick one of them. Each
 * width comes from displayedWidth: either a fixed width, or the title's width in the wider of the
 * two fonts plus padding. rectForSegment, segmentAtPoint, intrinsicContentSize and draw all sum
 * these widths in the same way from x 0, so hit testing and drawing line up. Changes that affect
 * widths go through segmentsChanged, which invalidates the intrinsic size and redraws. A tap is
 * resolved when tracking ends, and sends ValueChanged only when it moves the selection.
 */
#include "platform/toolkit/controls/SegmentedControl.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/gestures/Touch.h"
#include "platform/toolkit/text/TextEngine.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace platform {

// Starts kHeight tall and zero wide; the width comes from the segments once they are added.
SegmentedControl::SegmentedControl() : Control(QRectF(0, 0, 0, kHeight)), tintColor_(Button::defaultTintColor()) {
    setOpaque(false);
}

SegmentedControl::~SegmentedControl() = default;

void SegmentedControl::insertSegmentWithTitle(const QString& title, size_t segment, bool) {
    // An index past the end appends.
    segment = std::min(segment, segments_.size());
    // Width 0 means the width is measured from the title.
    segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(segment), Segment{title, 0});
    // The selection stays on the segment it was on.
    if (selected_ != kNoSegment && static_cast<size_t>(selected_) >= segment) {
        ++selected_;
    }
    segmentsChanged();
}

QString SegmentedControl::titleForSegmentAtIndex(size_t segment) const {
    return segment < segments_.size() ? segments_[segment].title : QString();
}

void SegmentedControl::setWidth(double width, size_t segment) {
    assert(segment < segments_.size());
    if (segment < segments_.size()) {
        // A negative width is clamped to 0, which makes the segment measure its title again.
        segments_[segment].width = std::max(0.0, width);
        segmentsChanged();
    }
}

double SegmentedControl::widthForSegmentAtIndex(size_t segment) const {
    return segment < segments_.size() ? segments_[segment].width : 0;
}

void SegmentedControl::setSelectedSegmentIndex(int segment) {
    // Anything below kNoSegment or past the last segment clears the selection. Setting it here
    // sends no action; only a tap does.
    if (segment < kNoSegment || segment >= static_cast<int>(segments_.size())) {
        segment = kNoSegment;
    }
    if (segment != selected_) {
        selected_ = segment;
        setNeedsDisplay();
    }
}

void SegmentedControl::setTintColor(const Color& color) {
    tintColor_ = color;
    setNeedsDisplay();
}

void SegmentedControl::setTitleFont(const Font& font, ControlStates state) {
    // Any state that includes Selected sets the selected font; every other state sets the normal
    // font.
    if (state.testFlag(ControlState::Selected)) {
        selectedFont_ = font;
    } else {
        normalFont_ = font;
    }
    segmentsChanged();
}

Font SegmentedControl::titleFontForState(ControlStates state) const {
    // Without a selected font, selected titles use the normal one.
    return state.testFlag(ControlState::Selected) && selectedFont_ ? *selectedFont_ : normalFont_;
}

double SegmentedControl::displayedWidth(size_t segment) const {
    const Segment& s = segments_[segment];
    if (s.width > 0) {
        return s.width;
    }
    const double normal = TextEngine::width(s.title, normalFont_);
    const double selected = TextEngine::width(s.title, titleFontForState(ControlState::Selected));
    // Measuring in both fonts keeps the width steady when selection switches font. Widths 41.2 and
    // 43.6 give 44 plus twice kTitlePadding.
    return std::ceil(std::max(normal, selected)) + 2 * kTitlePadding;
}

QRectF SegmentedControl::rectForSegment(size_t segment) const {
    double x = 0;
    // Bounded by the segment count, so an index past the end gives a zero-width rect at the right
    // end.
    for (size_t i = 0; i < segment && i < segments_.size(); ++i) {
        x += displayedWidth(i);
    }
    const double width = segment < segments_.size() ? displayedWidth(segment) : 0;
    return QRectF(x, 0, width, bounds().height());
}

int SegmentedControl::segmentAtPoint(const QPointF& point) const {
    // Intervals are half-open, so a point on a boundary belongs to the segment on its right;
    // points past the total width also give kNoSegment.
    if (point.y() < 0 || point.y() >= bounds().height()) {
        return kNoSegment;
    }
    double x = 0;
    for (size_t i = 0; i < segments_.size(); ++i) {
        const double width = displayedWidth(i);
        if (point.x() >= x && point.x() < x + width) {
            return static_cast<int>(i);
        }
        x += width;
    }
    return kNoSegment;
}

void SegmentedControl::segmentsChanged() {
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void SegmentedControl::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    setNeedsDisplay();
}

void SegmentedControl::endTracking(const Touch* touch, const TouchEvent*) {
    if (!touch) {
        return;
    }
    const QPointF point = touch->locationIn(this);
    const int segment = segmentAtPoint(point);
    // Lifting over the selected segment, or outside every segment, sends nothing.
    if (segment != kNoSegment && segment != selected_) {
        setSelectedSegmentIndex(segment);
        sendActions(ControlEvent::ValueChanged);
    }
}

// Depends on the segments alone, not on the bounds; sizeThatFits answers the same.
QSizeF SegmentedControl::intrinsicContentSize() const {
    double width = 0;
    for (size_t i = 0; i < segments_.size(); ++i) {
        width += displayedWidth(i);
    }
    return QSizeF(width, kHeight);
}

QSizeF SegmentedControl::sizeThatFits(const QSizeF&) const {
    return intrinsicContentSize();
}

void SegmentedControl::draw(QPainter& painter, const QRectF&) {
    const QRectF b = bounds();
    if (b.isEmpty() || segments_.empty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(kDisabledAlpha);
    }
    const QColor tint = tintColor_.qcolor();
    // Inset by half the border width, so the stroke, centred on the path, stays inside the bounds.
    const QRectF outline = b.adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2, -kBorderWidth / 2);
    QPainterPath shape;
    shape.addRoundedRect(outline, kCornerRadius, kCornerRadius);
    if (selected_ != kNoSegment) {
        painter.save();
        // The clip makes the fill of an end segment follow the rounded corners.
        painter.setClipPath(shape);
        painter.fillRect(rectForSegment(static_cast<size_t>(selected_)), tint);
        painter.restore();
    }
    // Stroked after the fill, so the outline and dividers lie over the selected segment's fill.
    painter.setPen(QPen(tint, kBorderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    // A divider at each segment's right edge except the last, n-1 in all.
    for (size_t i = 0; i + 1 < segments_.size(); ++i) {
        const double x = rectForSegment(i).right();
        painter.drawLine(QPointF(x, b.top()), QPointF(x, b.bottom()));
    }
    for (size_t i = 0; i < segments_.size(); ++i) {
        const bool selected = static_cast<int>(i) == selected_;
        const Font font = titleFontForState(selected ? ControlState::Selected : ControlState::Normal);
        const TextEngine::Layout layout = TextEngine::layout(segments_[i].title, font);
        const QRectF r = rectForSegment(i);
        // The selected title is drawn in white, to stand out on the tint fill.
        painter.setPen(selected ? Color::white().qcolor() : tint);
        layout.draw(painter,
                    QPointF(r.center().x() - layout.size().width() / 2, r.center().y() - layout.size().height() / 2));
    }
    // Undoes the antialiasing and disabled opacity for whatever the painter draws next.
    painter.restore();
}

} // namespace platform
