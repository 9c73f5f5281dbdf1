/*
 * Scrolls clipped content by moving the bounds origin, driven by the view's own pan recogniser,
 * the wheel, direct offset and zoom calls, and frame-timer steps of deceleration or animation. A
 * touch-down, reported by DragRecognizer, stops any motion. The pan's states then drive beginDrag,
 * continueDrag and endDrag, and endDrag plans a Deceleration per axis that launchDeceleration
 * starts. Each timer frame, step advances the deceleration or animation through applyMotionOffset
 * into applyOffset, which tells the change observers and the delegate. generation_ is bumped
 * whenever motion stops or restarts, so code that has just called out to a delegate can see that
 * its plan is stale. A file-wide count keeps the run loop in tracking mode while any scroll view
 * is dragged, caught or decelerating.
 */
#include "platform/toolkit/scroll/ScrollView.h"

#include "platform/toolkit/gestures/PanGestureRecognizer.h"
#include "platform/toolkit/scroll/RefreshFooter.h"
#include "platform/toolkit/scroll/RefreshHeader.h"
#include "platform/toolkit/scroll/ScrollIndicator.h"
#include "platform/toolkit/core/Window.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace platform {

namespace {

// Frame timer period in seconds: 60 steps per second.
constexpr double kScrollFrameInterval = 1.0 / 60;
// How stiff the rubber band is: near the edge the content moves at this
// share of the finger's speed, less the further it is pulled.
constexpr double kRubberBandStiffness = 0.55;
// A drag counts as along one axis when it moves this many times more along
// it than across it (within about 34 degrees).
constexpr double kDirectionalLockRatio = 1.5;
// Released faster than this (points per second), a paging scroll view
// goes on to the next page in that direction rather than the nearest.
constexpr double kPagingFlickSpeed = 250;

// How many scroll views are being dragged or decelerating: the run loop
// stays in tracking mode until the last of them comes to rest.
int gScrollViewsTracking = 0;

// Shown distance past the edge for a finger pulled `pull` past it. It rises towards `dimension`
// but never reaches it. Example: pull 100, dimension 500 gives 100 × 0.55 / 500 = 0.11, then (1 −
// 1/1.11) × 500 ≈ 49.5 points. Dimension is floored at 1 so the division never divides by zero.
double rubberBand(double pull, double dimension) {
    const double d = std::max(dimension, 1.0);
    return (1 - 1 / (pull * kRubberBandStiffness / d + 1)) * d;
}

// The finger's pull that leaves the content `shown` points past the edge.
double rubberBandInverse(double shown, double dimension) {
    const double d = std::max(dimension, 1.0);
    // The inverse goes to infinity as `shown` nears `dimension`, so it is capped just below.
    // Example: shown 49.5, dimension 500 gives 500 / 0.55 × 49.5 / 450.5 ≈ 100, undoing the
    // rubberBand example.
    const double y = std::min(shown, d * 0.999);
    return d / kRubberBandStiffness * y / (d - y);
}

// Where the content goes for a finger at `finger` (in unconstrained offset
// terms) and back.
double rubberBanded(double finger, double min, double max, double dimension) {
    // Only the part beyond an edge is compressed. Inside [min, max] the finger and the content
    // agree.
    if (finger < min) {
        return min - rubberBand(min - finger, dimension);
    }
    if (finger > max) {
        return max + rubberBand(finger - max, dimension);
    }
    return finger;
}

// Maps a shown offset back to finger terms: identity inside the edges, rubberBandInverse outside.
double unrubberBanded(double offset, double min, double max, double dimension) {
    if (offset < min) {
        return min - rubberBandInverse(min - offset, dimension);
    }
    if (offset > max) {
        return max + rubberBandInverse(offset - max, dimension);
    }
    return offset;
}

// Target offset on one axis for paging. A slow release goes to the nearest page. A flick goes to
// the next page in the flick's direction. Example: page 320, offset 350 (index ≈ 1.09) goes to 320
// when slow, 640 at velocity +300, and 320 at −300 (ceil 2 − 1). A page size of zero or less only
// clamps.
double pageAlong(double offset, double velocity, double page, double min, double max) {
    if (page <= 0) {
        return std::clamp(offset, min, max);
    }
    const double index = offset / page;
    double target = std::round(index);
    if (velocity > kPagingFlickSpeed) {
        target = std::floor(index) + 1;
    } else if (velocity < -kPagingFlickSpeed) {
        target = std::ceil(index) - 1;
    }
    return std::clamp(target * page, min, max);
}

// Cubic ease-in-out: 0.25 maps to 0.0625, 0.5 to 0.5, and 0.75 to 0.9375.
double easeInOut(double p) {
    return p < 0.5 ? 4 * p * p * p : 1 - std::pow(-2 * p + 2, 3) / 2;
}

QPointF lerp(const QPointF& a, const QPointF& b, double t) {
    return a + (b - a) * t;
}

} // namespace

// The scroll view's own pan: it also reports the touch-down (which stops
// a scroll under way) and the moment the last finger lifts.
class ScrollView::DragRecognizer : public PanGestureRecognizer {
public:
    // scrollView_ is a plain reference. It is dereferenced only inside withScrollView, after the
    // owner has been checked.
    DragRecognizer(ScrollView& scrollView, Owner owner) : scrollView_(scrollView), owner_(std::move(owner)) {}

    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override {
        // True only when no finger was down before this event, so the touch-down is reported once
        // per gesture, at the first touch's window location.
        const bool first = numberOfTouches() == 0;
        PanGestureRecognizer::touchesBegan(touches, event);
        if (first && numberOfTouches() > 0) {
            const QPointF where = touches.front()->windowLocation();
            withScrollView([&](ScrollView& scrollView) { scrollView.touchWentDown(where); });
        }
    }
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override {
        // The base class updates its touch count first, so liftedIfLast sees the touches that
        // remain.
        PanGestureRecognizer::touchesEnded(touches, event);
        liftedIfLast();
    }
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) override {
        PanGestureRecognizer::touchesCancelled(touches, event);
        liftedIfLast();
    }
    void reset() override {
        PanGestureRecognizer::reset();
        // A recogniser that failed may hear no more of its touches.
        lifted();
    }

private:
    // The recogniser may outlive its scroll view while a gesture winds
    // down; the owner says whether the scroll view is still there.
    template <class Fn>
    void withScrollView(Fn fn) {
        // The reference is used only while the owner's lock yields a live holder.
        if (auto alive = owner_.lock()) {
            // Whole while it runs: what it tells may drop its last holder.
            auto keep = scrollView_.weak_from_this().lock();
            fn(scrollView_);
        }
    }
    void liftedIfLast() {
        if (numberOfTouches() == 0) {
            lifted();
        }
    }
    void lifted() {
        withScrollView([](ScrollView& scrollView) {
            // touchDown_ guards against a second report when reset follows touchesEnded for the
            // same gesture, so touchesLifted runs at most once per touch-down.
            if (scrollView.touchDown_) {
                scrollView.touchesLifted();
            }
        });
    }

    ScrollView& scrollView_;
    Owner owner_;
};

// Content outside the bounds is clipped. The pan recogniser forwards its state changes to
// panChanged and keeps this view alive while each one runs.
ScrollView::ScrollView(const QRectF& frame) : View(frame) {
    setClipsToBounds(true);
    pan_ = std::make_shared<DragRecognizer>(*this, owner());
    pan_->addTarget(owner(), [this](GestureRecognizer& recognizer) {
        auto keep = weak_from_this().lock();
        // The cast holds because pan_ is always a DragRecognizer, which derives from
        // PanGestureRecognizer.
        panChanged(static_cast<PanGestureRecognizer&>(recognizer));
    });
    addGestureRecognizer(pan_);
}

// The frame timer's callback captures a raw `this`, so it is invalidated here. A held tracking
// count is also given back, and tracking mode ends when this was the last holder.
ScrollView::~ScrollView() {
    if (frameTimer_) {
        frameTimer_->invalidate();
    }
    if (holdsTracking_ && --gScrollViewsTracking == 0) {
        Scheduler::main().setTracking(false);
    }
}

// Content geometry

void ScrollView::setContentSize(const QSizeF& size) {
    // An equal size changes nothing and notifies no one.
    if (size == contentSize_) {
        return;
    }
    // The indicators are updated first, then contentSizeDidChange gets the old size, then the
    // observers are told.
    const QSizeF oldSize = contentSize_;
    contentSize_ = size;
    updateIndicators();
    contentSizeDidChange(oldSize);
    changeObservers_.notify(Change::ContentSize);
}

void ScrollView::setContentInset(const EdgeInsets& inset) {
    if (inset == contentInset_) {
        return;
    }
    // Only the indicators are updated. The current offset is left where it is even if it now lies
    // outside the new edges.
    contentInset_ = inset;
    updateIndicators();
}

void ScrollView::setScrollIndicatorInsets(const EdgeInsets& insets) {
    // No equality check: the indicators are laid out again on every call.
    indicatorInsets_ = insets;
    updateIndicators();
}

QPointF ScrollView::minimumContentOffset() const {
    // Leading insets let the content origin sit inset from the view's top-left, so the smallest
    // offset is negative.
    return QPointF(-contentInset_.left, -contentInset_.top);
}

QPointF ScrollView::maximumContentOffset() const {
    const QPointF min = minimumContentOffset();
    // Example: content height 1000, bounds 400, top inset 20, bottom inset 30 gives min y −20 and
    // max y 1000 − 400 + 30 = 630. For content 300 tall, 300 − 400 + 30 = −70 is raised to −20, so
    // the view cannot scroll.
    const QSizeF size = bounds().size();
    return QPointF(std::max(min.x(), contentSize_.width() - size.width() + contentInset_.right),
                   std::max(min.y(), contentSize_.height() - size.height() + contentInset_.bottom));
}

QPointF ScrollView::clampOffset(const QPointF& offset) const {
    const QPointF min = minimumContentOffset();
    const QPointF max = maximumContentOffset();
    return QPointF(std::clamp(offset.x(), min.x(), max.x()), std::clamp(offset.y(), min.y(), max.y()));
}

bool ScrollView::canScrollHorizontally() const {
    // Scrollable only when the offset range has positive width. Content exactly fitting the bounds
    // does not scroll.
    return maximumContentOffset().x() > minimumContentOffset().x();
}

bool ScrollView::canScrollVertically() const {
    return maximumContentOffset().y() > minimumContentOffset().y();
}

bool ScrollView::canMoveHorizontally() const {
    // With bounces on and alwaysBounce set, a drag may move the content even with no range; the
    // rubber band then pulls it back.
    return canScrollHorizontally() || (bounces_ && alwaysBounceHorizontal_);
}

bool ScrollView::canMoveVertically() const {
    return canScrollVertically() || (bounces_ && alwaysBounceVertical_);
}

QPointF ScrollView::windowVectorToLocal(const QPointF& vector) const {
    const QTransform fromWindow = transformToRoot().inverted();
    // Mapping the origin and subtracting it removes the translation, leaving only the rotation and
    // scale from window to local space.
    return fromWindow.map(vector) - fromWindow.map(QPointF(0, 0));
}

// Offset

void ScrollView::setContentOffset(const QPointF& offset) {
    // stopMotion reports the end of any deceleration first. During a drag, rest is not signalled;
    // the drag carries on from the new offset, since continueDrag reads contentOffset each time.
    stopMotion();
    applyOffset(offset);
    if (!dragging_) {
        comeToRest();
    }
}

void ScrollView::animateContentOffset(const QPointF& offset) {
    // Nothing to animate, so any motion is still stopped and rest is signalled at once.
    if (offset == contentOffset()) {
        // Nothing to animate, so no end of an animation to report either.
        stopMotion();
        comeToRest();
        return;
    }
    // Passing the current zoom scale makes this a plain offset animation (animatingZoom_ stays
    // false).
    startAnimation(offset, zoomScale_);
}

QPointF ScrollView::restingContentOffset() const {
    // Where the content will stop: the animation's end, or each axis's planned resting position.
    // At rest it is the current offset.
    switch (motion_) {
    case Motion::Animating:
        return animationTo_;
    case Motion::Decelerating:
        return QPointF(decelerationX_.restingPosition(), decelerationY_.restingPosition());
    case Motion::None:
        break;
    }
    return contentOffset();
}

void ScrollView::applyOffset(const QPointF& offset) {
    // An unchanged offset sends no layout, observer or delegate calls.
    if (offset == contentOffset()) {
        return;
    }
    // The window moves what already shows, where it can.
    if (Window* w = window()) {
        w->scrollBoundsOrigin(*this, offset);
    } else {
        setBounds(QRectF(offset, bounds().size()));
    }
    // Subclasses lay out what scrolled into view.
    setNeedsLayout();
    updateIndicators();
    // Observers and the delegate may drop the last strong holder of this view; `keep` holds it
    // until the calls return.
    auto keep = weak_from_this().lock();
    changeObservers_.notify(Change::ContentOffset);
    if (auto d = delegate()) {
        d->scrollViewDidScroll(*this);
    }
}

void ScrollView::applyMotionOffset(const QPointF& exact, bool movingX, bool movingY) {
    // The exact position is kept in motionOffset_ so that later frames and re-plans work from it,
    // while the shown offset is snapped to device pixels on the axes still moving.
    motionOffset_ = exact;
    const QPointF min = minimumContentOffset();
    const QPointF max = maximumContentOffset();
    applyOffset(QPointF(movingX ? toDevicePixels(exact.x(), min.x(), max.x()) : exact.x(),
                        movingY ? toDevicePixels(exact.y(), min.y(), max.y()) : exact.y()));
}

double ScrollView::toDevicePixels(double offset, double min, double max) const {
    const Window* w = window();
    if (!w || w->scale() <= 0) {
        return offset;
    }
    const double scale = w->scale();
    const double rounded = std::round(offset * scale) / scale;
    if (offset < min || offset > max || (rounded >= min && rounded <= max)) {
        return rounded;
    }
    // Rounding would show a sliver past an edge the motion stays within:
    // the whole pixel on the inner side, where there is one.
    const double inner = (rounded > max ? std::floor(offset * scale) : std::ceil(offset * scale)) / scale;
    // If no whole pixel lies between the edges, the exact offset is kept.
    return inner >= min && inner <= max ? inner : offset;
}

void ScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    if (pan_) {
        // Only the pan is switched here. scrollByWheel and panMayBegin read scrollEnabled_
        // themselves.
        pan_->setEnabled(enabled);
    }
}

void ScrollView::setDecelerationRate(double rate) {
    // The assert works only in debug builds. Release builds clamp the rate into [0.01, 0.9999].
    assert(rate > 0 && rate < 1);
    decelerationRate_ = std::clamp(rate, 0.01, 0.9999);
}

// Zoom

void ScrollView::setMinimumZoomScale(double scale) {
    assert(scale > 0);
    // Only the bound is stored. The current zoomScale_ is not re-clamped.
    minimumZoomScale_ = scale;
}

void ScrollView::setMaximumZoomScale(double scale) {
    assert(scale > 0);
    maximumZoomScale_ = scale;
}

std::shared_ptr<View> ScrollView::zoomingView() {
    // With no delegate there is no zooming view, and every zoom call becomes a no-op.
    auto d = delegate();
    return d ? d->viewForZoomingInScrollView(*this) : nullptr;
}

bool ScrollView::applyZoomScale(double scale) {
    auto view = zoomingView();
    if (!view) {
        return false;
    }
    // The zooming view keeps its top-left corner; the content grows to its
    // scaled size.
    const QPointF topLeft = view->frame().topLeft();
    // Example: base 200×100 at top-left (10,10), scale 2. The centre goes to (210,110), the frame
    // spans (10,10) to (410,210), and the content size becomes 400×200.
    const QSizeF base = view->bounds().size();
    view->setTransform(QTransform::fromScale(scale, scale));
    view->setCenter(topLeft + QPointF(base.width() * scale / 2, base.height() * scale / 2));
    zoomScale_ = scale;
    setContentSize(base * scale);
    return true;
}

// Offset that centres `pointInZoomingView` (in unscaled view coordinates) at `scale`. The max is
// worked out from the content size that scale will give, not from contentSize_, which still holds
// the old size.
QPointF ScrollView::zoomedOffset(const QPointF& pointInZoomingView, double scale) {
    auto view = zoomingView();
    if (!view) {
        return contentOffset();
    }
    const QSizeF size = bounds().size();
    const QPointF wanted =
        view->frame().topLeft() + pointInZoomingView * scale - QPointF(size.width() / 2, size.height() / 2);
    const QPointF min = minimumContentOffset();
    const QSizeF content = view->bounds().size() * scale;
    const QPointF max(std::max(min.x(), content.width() - size.width() + contentInset_.right),
                      std::max(min.y(), content.height() - size.height() + contentInset_.bottom));
    return QPointF(std::clamp(wanted.x(), min.x(), max.x()), std::clamp(wanted.y(), min.y(), max.y()));
}

QPointF ScrollView::visibleCentreInZoomingView() {
    auto view = zoomingView();
    if (!view) {
        return QPointF();
    }
    // The inverse of zoomedOffset's mapping: the visible centre in unscaled zooming-view
    // coordinates at the current scale.
    return (bounds().center() - view->frame().topLeft()) / zoomScale_;
}

void ScrollView::setZoomScale(double scale) {
    // If the maximum is below the minimum, the minimum wins, so std::clamp always gets lo ≤ hi.
    scale = std::clamp(scale, minimumZoomScale_, std::max(minimumZoomScale_, maximumZoomScale_));
    const QPointF centre = visibleCentreInZoomingView();
    zoomNow(scale, zoomedOffset(centre, scale));
}

void ScrollView::zoomNow(double scale, const QPointF& offset) {
    // Only an animation is stopped here. Without a zooming view the method returns before changing
    // the offset or calling the delegate.
    if (motion_ == Motion::Animating) {
        stopMotion();
    }
    if (!applyZoomScale(scale)) {
        return;
    }
    applyOffset(offset);
    if (auto d = delegate()) {
        d->scrollViewDidZoom(*this);
    }
}

void ScrollView::animateZoomScale(double scale) {
    scale = std::clamp(scale, minimumZoomScale_, std::max(minimumZoomScale_, maximumZoomScale_));
    startZoomAnimation(scale, zoomedOffset(visibleCentreInZoomingView(), scale));
}

double ScrollView::scaleFitting(const QRectF& rect) const {
    const QSizeF size = bounds().size();
    double scale = zoomScale_;
    if (rect.width() > 0 && rect.height() > 0) {
        // The smaller ratio makes the whole rect fit. Example: bounds 400×300 and rect 100×150
        // give min(4, 2) = 2. An empty rect keeps the current scale.
        scale = std::min(size.width() / rect.width(), size.height() / rect.height());
    }
    return std::clamp(scale, minimumZoomScale_, std::max(minimumZoomScale_, maximumZoomScale_));
}

void ScrollView::zoomToRect(const QRectF& rect) {
    const double scale = scaleFitting(rect);
    zoomNow(scale, zoomedOffset(rect.center(), scale));
}

void ScrollView::animateZoomToRect(const QRectF& rect) {
    const double scale = scaleFitting(rect);
    startZoomAnimation(scale, zoomedOffset(rect.center(), scale));
}

void ScrollView::startZoomAnimation(double scale, const QPointF& offset) {
    auto view = zoomingView();
    // Without a zooming view nothing starts, not even willBeginZooming. If the scale is unchanged,
    // startAnimation runs it as a plain offset animation, ending with
    // scrollViewDidEndScrollingAnimation instead of scrollViewDidEndZooming.
    if (!view) {
        return;
    }
    if (auto d = delegate()) {
        d->scrollViewWillBeginZooming(*this, view.get());
    }
    startAnimation(offset, scale);
}

// Pull-to-refresh

void ScrollView::setRefreshHeader(std::shared_ptr<RefreshHeader> header) {
    // Setting the same header again does nothing. A replaced header is taken out of the view tree.
    if (header == refreshHeader_) {
        return;
    }
    if (refreshHeader_) {
        refreshHeader_->removeFromSuperview();
    }
    refreshHeader_ = std::move(header);
    if (refreshHeader_) {
        // Below the content, which slides over it as the pull ends.
        insertSubview(refreshHeader_, 0);
    }
}

void ScrollView::setRefreshFooter(std::shared_ptr<RefreshFooter> footer) {
    if (footer == refreshFooter_) {
        return;
    }
    if (refreshFooter_) {
        refreshFooter_->removeFromSuperview();
    }
    refreshFooter_ = std::move(footer);
    if (refreshFooter_) {
        // Index 0 puts the footer beneath all other subviews, like the header.
        insertSubview(refreshFooter_, 0);
    }
}

Subscription ScrollView::observeChanges(std::function<void(Change)> observer) {
    // The returned Subscription is what keeps or ends the observer's registration.
    return changeObservers_.add(std::move(observer));
}

// Wheel

bool ScrollView::scrollByWheel(const QPointF& deltaPoints) {
    // Ignored while disabled or during a drag. Returning false when nothing moves lets the caller
    // pass the event on.
    if (!scrollEnabled_ || dragging_) {
        return false;
    }
    // An axis with no scroll range drops its delta. The wheel never bounces: the target is
    // clamped.
    const QPointF delta(canScrollHorizontally() ? deltaPoints.x() : 0, canScrollVertically() ? deltaPoints.y() : 0);
    const QPointF target = clampOffset(contentOffset() + delta);
    if (target == contentOffset()) {
        return false;
    }
    stopMotion();
    showIndicators();
    applyOffset(target);
    // The indicators shown above fade again, since the wheel leaves no motion running.
    comeToRest();
    return true;
}

// Dragging

std::shared_ptr<PanGestureRecognizer> ScrollView::panGestureRecognizer() const {
    return pan_;
}

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    if (pan_ && &recognizer == pan_.get()) {
        // The movement is measured in window space from the touch-down point to the pan's current
        // location.
        return panMayBegin(recognizer.locationInView(nullptr) - touchDownPoint_);
    }
    return View::gestureRecognizerShouldBegin(recognizer);
}

bool ScrollView::panMayBegin(const QPointF& windowMovement) const {
    if (!scrollEnabled_) {
        return false;
    }
    // A drag along an axis this view cannot move on is left to others (an
    // outer scroll view that can).
    const QPointF movement = windowVectorToLocal(windowMovement);
    const double dx = std::abs(movement.x());
    const double dy = std::abs(movement.y());
    if (dx > dy) {
        return canMoveHorizontally();
    }
    if (dy > dx) {
        return canMoveVertically();
    }
    // Equal movement on both axes, including none, allows the pan if either axis can move.
    return canMoveHorizontally() || canMoveVertically();
}

std::shared_ptr<View> ScrollView::hitTest(const QPointF& point, const TouchEvent* event) {
    auto hit = View::hitTest(point, event);
    // While the content coasts, a touch on any subview goes to the scroll view itself, so a tap
    // that stops the coast does not reach the content. An animation does not redirect touches.
    if (hit && hit.get() != this && motion_ == Motion::Decelerating) {
        return shared_from_this();
    }
    return hit;
}

void ScrollView::touchWentDown(const QPointF& windowPoint) {
    touchDown_ = true;
    touchDownPoint_ = windowPoint;
    // A finger on a moving scroll view stops it where it is. A zoom
    // animation runs to its end.
    if (motion_ == Motion::Decelerating || (motion_ == Motion::Animating && !animatingZoom_)) {
        // caught_ counts in updateTracking, so tracking mode holds while the finger rests on the
        // stopped content.
        caught_ = true;
        stopMotion();
        updateTracking();
    }
}

void ScrollView::touchesLifted() {
    touchDown_ = false;
    // If a drag began, beginDrag has cleared caught_ and endDrag plans the release. Otherwise the
    // content settles back inside the edges or onto a page.
    if (caught_ && !dragging_) {
        caught_ = false;
        settle();
    }
}

void ScrollView::panChanged(PanGestureRecognizer& pan) {
    // Other states (possible, failed) do nothing.
    switch (pan.state()) {
    case GestureRecognizer::State::Began:
        beginDrag(pan);
        break;
    case GestureRecognizer::State::Changed:
        continueDrag(pan);
        break;
    case GestureRecognizer::State::Ended:
        endDrag(pan, false);
        break;
    case GestureRecognizer::State::Cancelled:
        endDrag(pan, true);
        break;
    default:
        break;
    }
}

void ScrollView::beginDrag(PanGestureRecognizer& pan) {
    auto keep = weak_from_this().lock();
    // stopMotion may call didEndDecelerating, and it runs before dragging_ is set.
    stopMotion();
    caught_ = false;
    dragging_ = true;
    // The content follows the finger from here, not from the touch-down:
    // the pan's threshold is not made up for with a jump.
    lastTranslation_ = pan.translationInView(nullptr);
    lock_ = Lock::None;
    // The lock is chosen once per drag, from the movement since touch-down. Example: (10, 20)
    // locks vertical since 20 > 15; (10, 14) locks nothing.
    if (directionalLock_) {
        const QPointF movement = windowVectorToLocal(pan.locationInView(nullptr) - touchDownPoint_);
        const double dx = std::abs(movement.x());
        const double dy = std::abs(movement.y());
        if (dy > dx * kDirectionalLockRatio) {
            lock_ = Lock::Vertical;
        } else if (dx > dy * kDirectionalLockRatio) {
            lock_ = Lock::Horizontal;
        }
    }
    updateTracking();
    showIndicators();
    if (auto d = delegate()) {
        d->scrollViewWillBeginDragging(*this);
    }
}

void ScrollView::continueDrag(PanGestureRecognizer& pan) {
    if (!dragging_) {
        return;
    }
    const QPointF translation = pan.translationInView(nullptr);
    // Only the change since the last event is applied. The content moves against the finger, hence
    // the subtraction below.
    QPointF delta = windowVectorToLocal(translation - lastTranslation_);
    lastTranslation_ = translation;
    if (lock_ == Lock::Vertical || !canMoveHorizontally()) {
        delta.setX(0);
    }
    if (lock_ == Lock::Horizontal || !canMoveVertically()) {
        delta.setY(0);
    }
    const QPointF min = minimumContentOffset();
    const QPointF max = maximumContentOffset();
    const QPointF offset = contentOffset();
    const QSizeF size = bounds().size();
    QPointF next;
    if (bounces_) {
        // Work in finger terms, so that pulling back retraces the band.
        next.setX(rubberBanded(unrubberBanded(offset.x(), min.x(), max.x(), size.width()) - delta.x(), min.x(), max.x(),
                               size.width()));
        next.setY(rubberBanded(unrubberBanded(offset.y(), min.y(), max.y(), size.height()) - delta.y(), min.y(),
                               max.y(), size.height()));
    } else {
        next = clampOffset(offset - delta);
    }
    // An axis with no movement keeps its offset exactly, since the band's round trip is not exact
    // once the capped inverse applies.
    if (delta.x() == 0) {
        next.setX(offset.x());
    }
    if (delta.y() == 0) {
        next.setY(offset.y());
    }
    applyOffset(next);
}

void ScrollView::endDrag(PanGestureRecognizer& pan, bool cancelled) {
    if (!dragging_) {
        return;
    }
    auto keep = weak_from_this().lock();
    // dragging_ is cleared before observers and the delegate hear of the end.
    dragging_ = false;
    changeObservers_.notify(Change::DragEnding);
    // The pan's velocity follows the finger and the offset moves the other way, hence the
    // negation. A cancelled drag releases with no velocity.
    QPointF velocity = cancelled ? QPointF() : -windowVectorToLocal(pan.velocityInView(nullptr));
    if (lock_ == Lock::Vertical || !canMoveHorizontally()) {
        velocity.setX(0);
    }
    if (lock_ == Lock::Horizontal || !canMoveVertically()) {
        velocity.setY(0);
    }
    const QPointF from = contentOffset();
    const QPointF min = minimumContentOffset();
    const QPointF max = maximumContentOffset();
    QPointF natural;
    if (pagingEnabled_) {
        const QSizeF page = bounds().size();
        natural = QPointF(pageAlong(from.x(), velocity.x(), page.width(), min.x(), max.x()),
                          pageAlong(from.y(), velocity.y(), page.height(), min.y(), max.y()));
    } else {
        // Let go past an edge it returns to the edge; otherwise it coasts.
        auto coastEnd = [&](double at, double v, double lo, double hi) {
            if (at < lo || at > hi) {
                return std::clamp(at, lo, hi);
            }
            // Inside the edges the natural end is the start plus the coast distance Deceleration
            // gives for this velocity and rate, clamped to the edges.
            return std::clamp(at + Deceleration::coastDistance(v, decelerationRate_), lo, hi);
        };
        natural = QPointF(coastEnd(from.x(), velocity.x(), min.x(), max.x()),
                          coastEnd(from.y(), velocity.y(), min.y(), max.y()));
    }
    QPointF target = natural;
    if (auto d = delegate()) {
        // The delegate sees the velocity divided by 1000 (per millisecond) and may change the
        // target.
        d->scrollViewWillEndDragging(*this, velocity / 1000, &target);
    }
    // A target moved by the delegate is approached directly. Paging springs onto its page.
    // Otherwise the axis coasts against its edges, bouncing if enabled.
    auto plan = [&](double at, double v, double to, double naturalTo, double lo, double hi) {
        if (to != naturalTo) {
            return Deceleration::approach(at, to, decelerationRate_);
        }
        if (pagingEnabled_) {
            return Deceleration::spring(at, v, to);
        }
        return Deceleration::coast(at, v, decelerationRate_, {lo, hi}, bounces_);
    };
    decelerationX_ = plan(from.x(), velocity.x(), target.x(), natural.x(), min.x(), max.x());
    decelerationY_ = plan(from.y(), velocity.y(), target.y(), natural.y(), min.y(), max.y());
    // Only an unpaged axis whose target the delegate left alone is free, and only free axes are
    // re-planned in stepDeceleration when the edges move.
    freeX_ = !pagingEnabled_ && target.x() == natural.x();
    freeY_ = !pagingEnabled_ && target.y() == natural.y();
    launchDeceleration(true);
}

QPointF ScrollView::restingTarget() const {
    const QPointF offset = contentOffset();
    if (!pagingEnabled_) {
        return clampOffset(offset);
    }
    const QPointF min = minimumContentOffset();
    const QPointF max = maximumContentOffset();
    const QSizeF page = bounds().size();
    // At zero velocity pageAlong picks the nearest page. An axis that cannot move keeps its
    // offset.
    return QPointF(canMoveHorizontally() ? pageAlong(offset.x(), 0, page.width(), min.x(), max.x()) : offset.x(),
                   canMoveVertically() ? pageAlong(offset.y(), 0, page.height(), min.y(), max.y()) : offset.y());
}

void ScrollView::settle() {
    // A scroll caught by a touch and let go without a drag: back inside the
    // edges, or onto a page.
    const QPointF from = contentOffset();
    const QPointF target = restingTarget();
    // Springs from rest, since the touch left no velocity.
    decelerationX_ = Deceleration::spring(from.x(), 0, target.x());
    decelerationY_ = Deceleration::spring(from.y(), 0, target.y());
    freeX_ = freeY_ = false;
    launchDeceleration(false);
}

void ScrollView::launchDeceleration(bool afterDrag) {
    auto keep = weak_from_this().lock();
    // A plan with no duration on either axis is already at its end.
    const bool willDecelerate = decelerationX_.duration() > 0 || decelerationY_.duration() > 0;
    // The generation is taken after the bump, so any stop, new animation or offset set by the
    // delegate below changes it.
    const unsigned generation = ++generation_;
    if (!willDecelerate) {
        // Within a fraction of a point of where it rests: put it there.
        applyOffset(QPointF(decelerationX_.restingPosition(), decelerationY_.restingPosition()));
    }
    if (afterDrag) {
        if (auto d = delegate()) {
            d->scrollViewDidEndDragging(*this, willDecelerate);
        }
    }
    // A change in generation, or a drag begun inside the delegate's callback, means this plan no
    // longer applies.
    if (generation != generation_ || dragging_) {
        return; // the delegate scrolled elsewhere, or a new drag began
    }
    if (!willDecelerate) {
        comeToRest();
        return;
    }
    motion_ = Motion::Decelerating;
    // Each axis keeps its own start time because stepDeceleration may re-plan one axis alone.
    motionStartX_ = motionStartY_ = Scheduler::main().now();
    motionOffset_ = contentOffset();
    // The edges in force when planning, compared each frame to detect content changes.
    plannedMin_ = minimumContentOffset();
    plannedMax_ = maximumContentOffset();
    ensureFrameTimer();
    updateTracking();
    if (auto d = delegate()) {
        d->scrollViewWillBeginDecelerating(*this);
    }
}

// Frames

void ScrollView::ensureFrameTimer() {
    // A live timer is reused, so repeated starts never stack timers.
    if (frameTimer_ && frameTimer_->isValid()) {
        return;
    }
    // Common mode: scrolling must go on while the run loop tracks.
    frameTimer_ = Timer::scheduled(
        kScrollFrameInterval, true, owner(), [this](Timer&) { step(); }, RunLoopMode::Common);
}

void ScrollView::step() {
    auto keep = weak_from_this().lock();
    const double now = Scheduler::main().now();
    switch (motion_) {
    case Motion::Decelerating:
        stepDeceleration(now);
        break;
    case Motion::Animating:
        stepAnimation(now);
        break;
    case Motion::None:
        // Nothing is moving, so the timer stops itself.
        if (frameTimer_) {
            frameTimer_->invalidate();
            frameTimer_.reset();
        }
        break;
    }
}

void ScrollView::stepDeceleration(double now) {
    const QPointF min = minimumContentOffset();
    const QPointF max = maximumContentOffset();
    if (min != plannedMin_ || max != plannedMax_) {
        // The content changed size (rows loaded, say): a free coast runs on
        // against the new edges from where it is, at the speed it has.
        const QPointF at = motionOffset_;
        // Only a free axis whose own edges moved is re-planned, starting from the exact position
        // and the velocity it has now.
        if (freeX_ && (min.x() != plannedMin_.x() || max.x() != plannedMax_.x())) {
            const double v = decelerationX_.velocityAt(now - motionStartX_);
            decelerationX_ = Deceleration::coast(at.x(), v, decelerationRate_, {min.x(), max.x()}, bounces_);
            motionStartX_ = now;
        }
        if (freeY_ && (min.y() != plannedMin_.y() || max.y() != plannedMax_.y())) {
            const double v = decelerationY_.velocityAt(now - motionStartY_);
            decelerationY_ = Deceleration::coast(at.y(), v, decelerationRate_, {min.y(), max.y()}, bounces_);
            motionStartY_ = now;
        }
        plannedMin_ = min;
        plannedMax_ = max;
    }
    const double tx = now - motionStartX_;
    const double ty = now - motionStartY_;
    QPointF next(decelerationX_.positionAt(tx), decelerationY_.positionAt(ty));
    // Without bouncing, a plan that overshoots is held at the edges.
    if (!bounces_) {
        next = clampOffset(next);
    }
    const unsigned generation = generation_;
    // An axis that has finished is exactly where it rests.
    const bool finishedX = decelerationX_.isFinishedAt(tx);
    const bool finishedY = decelerationY_.isFinishedAt(ty);
    // applyMotionOffset calls scrollViewDidScroll, which may stop or restart motion; the
    // generation check below catches that.
    applyMotionOffset(next, !finishedX, !finishedY);
    if (generation != generation_) {
        return;
    }
    if (finishedX && finishedY) {
        finishMotion();
    }
}

void ScrollView::startAnimation(const QPointF& to, double toScale) {
    stopMotion();
    motion_ = Motion::Animating;
    // Invalidates any generation captured before this animation began.
    ++generation_;
    animationFrom_ = contentOffset();
    animationTo_ = to;
    animationFromScale_ = zoomScale_;
    animationToScale_ = toScale;
    animatingZoom_ = toScale != zoomScale_;
    motionStartX_ = motionStartY_ = Scheduler::main().now();
    showIndicators();
    ensureFrameTimer();
}

void ScrollView::stepAnimation(double now) {
    // Only motionStartX_ is used; an animation is never re-planned per axis. Past the end,
    // progress holds at 1, so the exact end values are applied.
    const double progress = std::min(1.0, (now - motionStartX_) / kAnimationDuration);
    const double eased = progress >= 1 ? 1.0 : easeInOut(progress);
    const unsigned generation = generation_;
    if (animatingZoom_) {
        // The scale is applied before the offset because the offset's range depends on the content
        // size the scale sets.
        applyZoomScale(progress >= 1 ? animationToScale_
                                     : animationFromScale_ + (animationToScale_ - animationFromScale_) * eased);
    }
    // A zoom repaints its content whatever the offset: only a plain offset
    // change gains from whole pixels.
    const bool moving = progress < 1 && !animatingZoom_;
    applyMotionOffset(progress >= 1 ? animationTo_ : lerp(animationFrom_, animationTo_, eased),
                      moving && animationFrom_.x() != animationTo_.x(),
                      moving && animationFrom_.y() != animationTo_.y());
    if (generation != generation_) {
        return;
    }
    if (animatingZoom_) {
        if (auto d = delegate()) {
            d->scrollViewDidZoom(*this);
        }
        if (generation != generation_) {
            return;
        }
    }
    if (progress >= 1) {
        finishMotion();
    }
}

void ScrollView::finishMotion() {
    auto keep = weak_from_this().lock();
    const Motion finished = motion_;
    const bool zoom = animatingZoom_;
    // State is cleared before comeToRest and the delegate, so the callbacks see the view at rest
    // and may start new motion.
    motion_ = Motion::None;
    animatingZoom_ = false;
    ++generation_;
    if (frameTimer_) {
        frameTimer_->invalidate();
        frameTimer_.reset();
    }
    comeToRest();
    auto d = delegate();
    if (!d) {
        return;
    }
    // The callback matches the motion kind: a deceleration, a zoom animation, or an offset
    // animation.
    if (finished == Motion::Decelerating) {
        d->scrollViewDidEndDecelerating(*this);
    } else if (zoom) {
        auto view = d->viewForZoomingInScrollView(*this);
        d->scrollViewDidEndZooming(*this, view.get(), zoomScale_);
    } else {
        d->scrollViewDidEndScrollingAnimation(*this);
    }
}

void ScrollView::stopMotion() {
    // Any step or delegate callback already under way sees a new generation and returns.
    ++generation_;
    if (frameTimer_) {
        frameTimer_->invalidate();
        frameTimer_.reset();
    }
    const Motion stopped = motion_;
    motion_ = Motion::None;
    animatingZoom_ = false;
    // Every willBeginDecelerating gets its didEndDecelerating, however the
    // deceleration ends.
    if (stopped == Motion::Decelerating) {
        if (auto d = delegate()) {
            d->scrollViewDidEndDecelerating(*this);
        }
    }
}

void ScrollView::comeToRest() {
    updateTracking();
    // Tracking is updated on every call, but the indicators fade only when there is no drag or
    // motion.
    if (dragging_ || motion_ != Motion::None) {
        return;
    }
    for (const auto& indicator : {verticalIndicator_, horizontalIndicator_}) {
        if (indicator) {
            indicator->scheduleFade();
        }
    }
}

void ScrollView::updateTracking() {
    // An animation alone never holds tracking mode.
    const bool wanted = dragging_ || motion_ == Motion::Decelerating || caught_;
    if (wanted == holdsTracking_) {
        return;
    }
    holdsTracking_ = wanted;
    // holdsTracking_ makes each view add at most one to the shared count and take away only what
    // it added.
    gScrollViewsTracking += wanted ? 1 : -1;
    Scheduler::main().setTracking(gScrollViewsTracking > 0);
}

// Indicators

void ScrollView::setShowsVerticalScrollIndicator(bool shows) {
    showsVertical_ = shows;
    updateIndicators();
}

void ScrollView::setShowsHorizontalScrollIndicator(bool shows) {
    showsHorizontal_ = shows;
    updateIndicators();
}

void ScrollView::flashScrollIndicators() {
    showIndicators();
    // Flashed while at rest, they fade again right away. During motion, the fade waits for
    // comeToRest.
    if (!dragging_ && motion_ == Motion::None) {
        comeToRest();
    }
}

std::shared_ptr<ScrollIndicator> ScrollView::makeIndicator(ScrollIndicator::Axis axis) {
    // addSubview calls didAddSubview, which skips indicators.
    auto indicator = View::create<ScrollIndicator>(axis);
    addSubview(indicator);
    return indicator;
}

void ScrollView::showIndicators() {
    // Indicators are created lazily, and only for an axis that is enabled and can move.
    if (showsVertical_ && canMoveVertically()) {
        if (!verticalIndicator_) {
            verticalIndicator_ = makeIndicator(ScrollIndicator::Axis::Vertical);
        }
        verticalIndicator_->show();
    }
    if (showsHorizontal_ && canMoveHorizontally()) {
        if (!horizontalIndicator_) {
            horizontalIndicator_ = makeIndicator(ScrollIndicator::Axis::Horizontal);
        }
        horizontalIndicator_->show();
    }
    updateIndicators();
}

// This only hides indicators that no longer apply and lays out both; showing happens only in
// showIndicators.
void ScrollView::updateIndicators() {
    const bool vertical = showsVertical_ && canMoveVertically();
    const bool horizontal = showsHorizontal_ && canMoveHorizontally();
    ScrollIndicator::Placement placement{bounds(), contentSize_, contentInset_, indicatorInsets_, false};
    if (verticalIndicator_) {
        if (!vertical) {
            verticalIndicator_->hide();
        }
        // otherShown tells frameFor whether the other indicator is showing. The same placement is
        // reused with this field set per axis.
        placement.otherShown = horizontal && horizontalIndicator_ && horizontalIndicator_->isShowing();
        verticalIndicator_->setFrame(ScrollIndicator::frameFor(ScrollIndicator::Axis::Vertical, placement));
    }
    if (horizontalIndicator_) {
        if (!horizontal) {
            horizontalIndicator_->hide();
        }
        placement.otherShown = vertical && verticalIndicator_ && verticalIndicator_->isShowing();
        horizontalIndicator_->setFrame(ScrollIndicator::frameFor(ScrollIndicator::Axis::Horizontal, placement));
    }
}

// View

void ScrollView::layoutSubviews() {
    // Bounds changes such as scrolling reach here, keeping the indicators placed.
    updateIndicators();
}

void ScrollView::didAddSubview(View* subview) {
    // Content added later goes below the indicators.
    if (dynamic_cast<ScrollIndicator*>(subview)) {
        return;
    }
    // After any other subview is added, both indicators are raised to the top, so content never
    // covers them.
    for (const auto& indicator : {horizontalIndicator_, verticalIndicator_}) {
        if (indicator) {
            bringSubviewToFront(indicator.get());
        }
    }
}

} // namespace platform
