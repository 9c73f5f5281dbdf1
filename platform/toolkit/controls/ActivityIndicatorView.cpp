/*
 * Draws a spinner of kSpokeCount spokes that fade behind a leading spoke, which a repeating timer
 * moves forward. The timer exists only while the view is animating and inside a window.
 * startAnimating, stopAnimating and didMoveToWindow all call updateTimer, which creates or
 * invalidates it. Each tick moves step_ on by one spoke and asks for a redraw. Visibility follows
 * animating_ and hidesWhenStopped_.
 */
#include "platform/toolkit/controls/ActivityIndicatorView.h"

#include "platform/foundation/Timer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

const Color kGrayColor = Color::grey(0.5);
// Spokes run from this fraction of the radius to the rim, this wide.
constexpr double kSpokeInnerFraction = 0.5;
constexpr double kSpokeWidthFraction = 0.18;
// The faintest spoke, furthest behind the leading one.
constexpr double kTrailingAlpha = 0.25;

// Only WhiteLarge gets kLargeSize; every other style uses kSmallSize.
double sizeFor(ActivityIndicatorView::Style style) {
    return style == ActivityIndicatorView::Style::WhiteLarge ? ActivityIndicatorView::kLargeSize
                                                             : ActivityIndicatorView::kSmallSize;
}

} // namespace

ActivityIndicatorView::ActivityIndicatorView(Style style)
    : View(QRectF(0, 0, sizeFor(style), sizeFor(style))), style_(style) {
    setUserInteractionEnabled(false);
    setOpaque(false);
    setHidden(true); // stopped
}

ActivityIndicatorView::~ActivityIndicatorView() {
    // The timer's callback captures this, so it is invalidated before the view is gone.
    if (timer_) {
        timer_->invalidate();
    }
}

void ActivityIndicatorView::setStyle(Style style) {
    if (style != style_) {
        style_ = style;
        if (auto parent = superview()) {
            parent->setNeedsLayout(); // the intrinsic size may have changed
        }
        setNeedsDisplay();
    }
}

Color ActivityIndicatorView::color() const {
    // An alpha of zero counts as no colour set, so the style decides: grey at 0.5 for Gray, white
    // for the others. A fully transparent colour therefore cannot be shown.
    if (color_.alpha() > 0) {
        return color_;
    }
    return style_ == Style::Gray ? kGrayColor : Color::white();
}

void ActivityIndicatorView::setColor(const Color& color) {
    color_ = color;
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // While animating, the view stays visible; the new setting takes effect at the next stop.
    if (!animating_) {
        setHidden(hides);
    }
}

void ActivityIndicatorView::startAnimating() {
    if (animating_) {
        return;
    }
    animating_ = true;
    setHidden(false);
    updateTimer();
}

void ActivityIndicatorView::stopAnimating() {
    if (!animating_) {
        return;
    }
    animating_ = false;
    updateTimer();
    if (hidesWhenStopped_) {
        setHidden(true);
    }
}

void ActivityIndicatorView::updateTimer() {
    // Without a window nothing is shown, so the timer is dropped; didMoveToWindow brings it back
    // when a window is gained.
    const bool shouldRun = animating_ && window();
    if (!shouldRun) {
        if (timer_) {
            timer_->invalidate();
            timer_.reset();
        }
        return;
    }
    // An existing timer is kept, so repeated calls while animating neither stack timers nor reset
    // the spinner's phase.
    if (!timer_) {
        // One tick per spoke, so the leading spoke goes round once every kSecondsPerTurn.
        timer_ = Timer::scheduled(
            kSecondsPerTurn / kSpokeCount, true, owner(), [this](Timer&) { step(); }, RunLoopMode::Common);
    }
}

void ActivityIndicatorView::step() {
    // Wraps to 0 after the last spoke.
    step_ = (step_ + 1) % kSpokeCount;
    setNeedsDisplay();
}

// View

QSizeF ActivityIndicatorView::intrinsicContentSize() const {
    const double side = sizeFor(style_);
    return QSizeF(side, side);
}

QSizeF ActivityIndicatorView::sizeThatFits(const QSizeF&) const {
    return intrinsicContentSize();
}

void ActivityIndicatorView::draw(QPainter& painter, const QRectF&) {
    const QRectF b = bounds();
    // The shorter side sets the radius, so a non-square frame still gets a round spinner centred
    // in it.
    const double radius = std::min(b.width(), b.height()) / 2;
    // An empty or zero-sized frame draws nothing.
    if (radius <= 0) {
        return;
    }
    const double width = radius * kSpokeWidthFraction;
    const QColor base = color().qcolor();
    painter.translate(b.center());
    // Spoke i is rotated by i/kSpokeCount of a turn from straight up. Adding kSpokeCount below
    // keeps step_ - i non-negative before the modulo.
    for (int i = 0; i < kSpokeCount; ++i) {
        // How many steps this spoke is behind the leading one.
        const int behind = (step_ - i + kSpokeCount) % kSpokeCount;
        // Behind 0 gives a fade of 1, and behind kSpokeCount-1 gives 1 - 0.75 = 0.25, with a
        // straight line between. A spoke halfway behind gets 1 - 0.75 × 0.5 = 0.625.
        const double fade = 1 - (1 - kTrailingAlpha) * behind / (kSpokeCount - 1);
        QColor spoke = base;
        // The fade scales the colour's own alpha, so a half-transparent colour stays
        // proportionally fainter.
        spoke.setAlphaF(float(base.alphaF() * fade));
        QPen pen(spoke, width, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // save and restore undo each spoke's rotation, so every rotate starts from the centred
        // origin instead of adding up.
        painter.save();
        painter.rotate(360.0 * i / kSpokeCount);
        // Round caps reach out half a width: keep them inside the bounds.
        painter.drawLine(QPointF(0, -radius * kSpokeInnerFraction), QPointF(0, -(radius - width / 2)));
        painter.restore();
    }
}

void ActivityIndicatorView::didMoveToWindow() {
    // Gaining or losing a window starts or stops the timer, but only while animating.
    updateTimer();
}

} // namespace platform
