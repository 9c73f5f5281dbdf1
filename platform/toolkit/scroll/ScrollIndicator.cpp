/*
 * Sizes and places a scroll bar from the scroll view's geometry and fades it out on timers.
 * frameFor builds a track along the right or bottom edge, shortened by the indicator insets, the
 * edge gaps and, when both bars show, the corner. spanAlong then sets the bar's length from the
 * visible share of the content and its place from the scroll progress. A fade runs two timers in
 * turn: a one-shot pause, then a repeating frame timer that lowers the alpha and finally hides the
 * bar; show and hide cancel whichever is pending.
 */
#include "platform/toolkit/scroll/ScrollIndicator.h"

#include <algorithm>

namespace platform {

namespace {

const Color kIndicatorColor = Color::grey(0, 0.35);
constexpr double kIndicatorFrameInterval = 1.0 / 60;

// Start and length of the bar along its track. `offset` is the content
// offset along the axis, `extent` the content length with its insets.
struct Span {
    double start;
    double length;
};

Span spanAlong(double trackStart, double trackLength, double visibleLength, double offset, double minOffset,
               double extent) {
    // Never below minOffset, so content shorter than the view has a single resting offset.
    const double maxOffset = std::max(minOffset, minOffset + extent - visibleLength);
    const double ratio = extent > 0 ? std::min(1.0, visibleLength / extent) : 1.0;
    // Example: 300 points visible of 1200 points of content, on a 280-point track, gives a
    // 70-point bar.
    double length = std::max(ScrollIndicator::kMinimumLength, trackLength * ratio);
    // Rubber-banding past an edge squeezes the bar against that edge.
    if (offset < minOffset) {
        // Example: a 70-point bar pulled 40 past the top shrinks to 30, pinned to the track's
        // start; pulled 80, it stops at kMinimumLength.
        length = std::max(ScrollIndicator::kMinimumLength, length - (minOffset - offset));
        return {trackStart, length};
    }
    if (offset > maxOffset) {
        length = std::max(ScrollIndicator::kMinimumLength, length - (offset - maxOffset));
        return {trackStart + trackLength - length, length};
    }
    // Zero when no scrolling is possible, which also avoids dividing by zero; the bar then sits at
    // the track's start.
    const double progress = maxOffset > minOffset ? (offset - minOffset) / (maxOffset - minOffset) : 0.0;
    return {trackStart + progress * std::max(0.0, trackLength - length), length};
}

} // namespace

ScrollIndicator::ScrollIndicator(Axis axis) : axis_(axis) {
    setBackgroundColor(kIndicatorColor);
    setCornerRadius(kThickness / 2);
    setUserInteractionEnabled(false);
    setAlpha(0);
}

QRectF ScrollIndicator::frameFor(Axis axis, const Placement& p) {
    const QRectF& v = p.visible;
    const EdgeInsets& in = p.indicatorInsets;
    const double corner = p.otherShown ? kThickness + kEdgeGap : 0.0;
    if (axis == Axis::Vertical) {
        const double trackStart = v.top() + in.top + kEdgeGap;
        const double trackLength = std::max(0.0, v.height() - in.top - in.bottom - 2 * kEdgeGap - corner);
        const Span span = spanAlong(trackStart, trackLength, v.height(), v.top(), -p.contentInset.top,
                                    p.contentSize.height() + p.contentInset.top + p.contentInset.bottom);
        return QRectF(v.right() - in.right - kEdgeGap - kThickness, span.start, kThickness, span.length);
    }
    const double trackStart = v.left() + in.left + kEdgeGap;
    const double trackLength = std::max(0.0, v.width() - in.left - in.right - 2 * kEdgeGap - corner);
    const Span span = spanAlong(trackStart, trackLength, v.width(), v.left(), -p.contentInset.left,
                                p.contentSize.width() + p.contentInset.left + p.contentInset.right);
    return QRectF(span.start, v.bottom() - in.bottom - kEdgeGap - kThickness, span.length, kThickness);
}

void ScrollIndicator::show() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    setAlpha(1);
}

void ScrollIndicator::hide() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    setAlpha(0);
}

void ScrollIndicator::scheduleFade() {
    if (!isShowing() || timer_) {
        return;
    }
    // Common mode: a bar left showing by one scroll view must still fade
    // while another is being dragged.
    timer_ = Timer::scheduled(
        kFadeDelay, false, weak_from_this(),
        [this](Timer&) {
            fadeStart_ = Scheduler::main().now();
            // The frame timer replaces the one-shot timer; fadeStart_ ties the alpha to elapsed
            // time rather than to the number of ticks.
            timer_ = Timer::scheduled(
                kIndicatorFrameInterval, true, weak_from_this(), [this](Timer&) { fadeStep(); }, RunLoopMode::Common);
        },
        RunLoopMode::Common);
}

void ScrollIndicator::fadeStep() {
    const double elapsed = Scheduler::main().now() - fadeStart_;
    if (elapsed >= kFadeDuration) {
        hide();
        return;
    }
    setAlpha(1 - elapsed / kFadeDuration);
}

} // namespace platform
