/*
 * A horizontal slider whose value is kept inside [minimum_, maximum_] by every setter, with the
 * two limits kept in order as well. thumbRect maps the value to a thumb position across the
 * bounds, and valueAt maps a position back to a value. A touch starts tracking only near the
 * thumb, and each later move updates the value and sends ValueChanged. draw splits the track at
 * the thumb's centre.
 */
#include "platform/toolkit/controls/Slider.h"

#include "platform/toolkit/gestures/Touch.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace platform {

Slider::Slider(const QRectF& frame) : Control(frame) {}

void Slider::setValue(double value) {
    const double old = value_;
    // NaN or an infinite value falls back to minimum_ before clamping, so value_ stays finite. A
    // redraw happens only when the stored value actually changes.
    value_ = std::isfinite(value) ? value : minimum_;
    clamp();
    if (value_ != old) {
        setNeedsDisplay();
    }
}

void Slider::setMinimumValue(double minimum) {
    minimum_ = minimum;
    // Raising the minimum above the maximum drags the maximum up with it, which keeps std::clamp's
    // lo <= hi rule. For example, with range 0..1, setMinimumValue(5) gives a range of 5..5 and a
    // value of 5.
    maximum_ = std::max(maximum_, minimum_);
    clamp();
    setNeedsDisplay();
}

void Slider::setMaximumValue(double maximum) {
    maximum_ = maximum;
    // The mirror case: lowering the maximum below the minimum pulls the minimum down with it.
    minimum_ = std::min(minimum_, maximum_);
    clamp();
    setNeedsDisplay();
}

void Slider::clamp() {
    value_ = std::clamp(value_, minimum_, maximum_);
}

void Slider::setMinimumTrackTintColor(const Color& color) {
    minimumTrack_ = color;
    setNeedsDisplay();
}

void Slider::setMaximumTrackTintColor(const Color& color) {
    maximumTrack_ = color;
    setNeedsDisplay();
}

void Slider::setThumbImage(Image image) {
    thumb_ = std::move(image);
    setNeedsDisplay();
}

QSizeF Slider::thumbSize() const {
    return thumb_ ? thumb_.size() : QSizeF(kDefaultThumbDiameter, kDefaultThumbDiameter);
}

QRectF Slider::thumbRect() const {
    const QSizeF size = thumbSize();
    // travel is how far the thumb's left edge can move. For example, with a width of 228 and a
    // 28-wide thumb, travel is 200, so a value of 0.25 in 0..1 puts the left edge at +50 and the
    // centre at +64.
    const double travel = std::max(0.0, bounds().width() - size.width());
    const double span = maximum_ - minimum_;
    // When minimum equals maximum, the span is zero and the thumb rests at the left end instead of
    // dividing by zero.
    const double fraction = span > 0 ? (value_ - minimum_) / span : 0;
    return QRectF(bounds().left() + travel * fraction, bounds().center().y() - size.height() / 2, size.width(),
                  size.height());
}

double Slider::valueAt(double x) const {
    // This inverts thumbRect. With the numbers above, a centre at +64 gives (64-14)/200 = 0.25.
    // Positions past either end clamp to the limits.
    const double half = thumbSize().width() / 2;
    const double travel = bounds().width() - 2 * half;
    if (travel <= 0) {
        return minimum_;
    }
    const double fraction = std::clamp((x - bounds().left() - half) / travel, 0.0, 1.0);
    return minimum_ + fraction * (maximum_ - minimum_);
}

bool Slider::beginTracking(const Touch& touch, const TouchEvent&) {
    const QPointF at = touch.locationIn(this);
    // The thumb rect is grown by kThumbTouchSlop on every side. Returning false declines the
    // touch, so no tracking follows.
    const QRectF grab = thumbRect().adjusted(-kThumbTouchSlop, -kThumbTouchSlop, kThumbTouchSlop, kThumbTouchSlop);
    if (!grab.contains(at)) {
        return false;
    }
    grabOffset_ = at.x() - thumbRect().center().x();
    return true;
}

bool Slider::continueTracking(const Touch& touch, const TouchEvent&) {
    // Removing the grab offset keeps the thumb under the same spot of the finger. ValueChanged is
    // sent only when the value moves.
    const double value = valueAt(touch.locationIn(this).x() - grabOffset_);
    if (value != value_) {
        setValue(value);
        sendActions(ControlEvent::ValueChanged);
    }
    return true;
}

void Slider::draw(QPainter& painter, const QRectF&) {
    const QRectF thumb = thumbRect();
    const double y = bounds().center().y() - kTrackHeight / 2;
    const double left = bounds().left();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(minimumTrack_.qcolor());
    // The minimum-colour track runs from the left edge to the thumb's centre, and the other track
    // runs from there to the right edge. The max with 0 keeps the widths from going negative.
    painter.drawRoundedRect(QRectF(left, y, std::max(0.0, thumb.center().x() - left), kTrackHeight), 1, 1);
    painter.setBrush(maximumTrack_.qcolor());
    painter.drawRoundedRect(
        QRectF(thumb.center().x(), y, std::max(0.0, bounds().right() - thumb.center().x()), kTrackHeight), 1, 1);
    if (thumb_) {
        thumb_.draw(painter, thumb);
    } else {
        painter.setBrush(QColor(Qt::white));
        painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
        // With no image, the thumb is a white disc with a faint outline. It is inset half a pixel
        // so the 0.5-wide pen stays inside the thumb rect.
        painter.drawEllipse(thumb.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.restore();
}

} // namespace platform
