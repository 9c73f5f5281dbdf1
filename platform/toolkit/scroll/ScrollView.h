#pragma once

#include "platform/foundation/ObserverList.h"
#include "platform/foundation/Timer.h"
#include "platform/toolkit/scroll/Deceleration.h"
#include "platform/toolkit/scroll/ScrollIndicator.h"
#include "platform/toolkit/core/View.h"

#include <memory>

namespace platform {

class PanGestureRecognizer;
class RefreshFooter;
class RefreshHeader;
class ScrollView;

// What a scroll view tells about its scrolling and asks about zooming.
// Every method has an empty default. Callbacks come in this order for a
// drag: willBeginDragging, didScroll..., willEndDragging, didEndDragging,
// then, if it goes on moving, willBeginDecelerating, didScroll...,
// didEndDecelerating.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;

    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    // `velocity` in points per millisecond, positive where the offset grows.
    // `targetContentOffset` is where the scroll view will come to rest; the
    // delegate may move it.
    virtual void scrollViewWillEndDragging(ScrollView&, QPointF velocity, QPointF* targetContentOffset) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    // After an animated offset change (not after a drag).
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}

    // The view that zooming scales; none means the scroll view does not zoom.
    virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewWillBeginZooming(ScrollView&, View* view) {}
    virtual void scrollViewDidZoom(ScrollView&) {}
    virtual void scrollViewDidEndZooming(ScrollView&, View* view, double scale) {}
};

// A view whose content is larger than itself, scrolled by dragging (its own
// pan recogniser), by the wheel or from code. The bounds origin is the
// content offset, so subviews placed in content coordinates scroll with it.
// Clips to its bounds by default.
class ScrollView : public View {
public:
    // Share of its speed a decelerating scroll keeps each millisecond.
    static constexpr double kDecelerationNormal = 0.998;
    static constexpr double kDecelerationFast = 0.99;
    // Length of an animated offset or zoom change.
    static constexpr double kAnimationDuration = 0.3;

    explicit ScrollView(const QRectF& frame = QRectF());
    ~ScrollView() override;

    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }

    // Content geometry.
    QSizeF contentSize() const { return contentSize_; }
    void setContentSize(const QSizeF& size);
    // Extra room around the content: the offset runs from
    // (-left, -top) to contentSize - bounds size + (right, bottom).
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& inset);
    EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(const EdgeInsets& insets);

    // The offset is not limited to the scrollable range when set from code.
    QPointF contentOffset() const { return bounds().topLeft(); }
    // Jumps there, stopping any scrolling under way.
    void setContentOffset(const QPointF& offset);
    // Moves there over kAnimationDuration, then calls
    // scrollViewDidEndScrollingAnimation.
    void animateContentOffset(const QPointF& offset);
    // Where the offset comes to rest when nothing else moves it: the end of
    // the animation or deceleration under way, else where it is now.
    QPointF restingContentOffset() const;
    // The range a drag or deceleration comes to rest in.
    QPointF minimumContentOffset() const;
    QPointF maximumContentOffset() const;

    // Behaviour.
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    // Comes to rest on multiples of the bounds size.
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
    // Off: the offset stops at the edges. On: dragging past an edge moves
    // at a falling rate and springs back on release.
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    // Lets a drag along the axis bounce even when the content fits.
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool always) { alwaysBounceVertical_ = always; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool always) { alwaysBounceHorizontal_ = always; }
    // A drag that starts mostly along one axis moves along that axis only.
    bool isDirectionalLockEnabled() const { return directionalLock_; }
    void setDirectionalLockEnabled(bool enabled) { directionalLock_ = enabled; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool scrolls) { scrollsToTop_ = scrolls; }
    double decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(double rate);

    // Indicators.
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool shows);
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool shows);
    // Shows the indicators for a moment.
    void flashScrollIndicators();
    // Null until first shown.
    std::shared_ptr<ScrollIndicator> verticalScrollIndicator() const { return verticalIndicator_; }
    std::shared_ptr<ScrollIndicator> horizontalScrollIndicator() const { return horizontalIndicator_; }

    // Dragging. The pan recogniser lives on the scroll view itself, from
    // its making on.
    std::shared_ptr<PanGestureRecognizer> panGestureRecognizer() const;
    // A finger is on the content (from touch-down until it lifts).
    bool isTracking() const { return touchDown_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return motion_ == Motion::Decelerating; }

    // Zoom. The delegate's zooming view gets a scale transform and the
    // content size follows its scaled size.
    double minimumZoomScale() const { return minimumZoomScale_; }
    void setMinimumZoomScale(double scale);
    double maximumZoomScale() const { return maximumZoomScale_; }
    void setMaximumZoomScale(double scale);
    double zoomScale() const { return zoomScale_; }
    // Scales about the middle of what shows, clamped to min..max.
    void setZoomScale(double scale);
    void animateZoomScale(double scale);
    // Zooms so that `rect` (in the zooming view's own coordinates) fills the
    // bounds as far as the scale limits allow, centred.
    void zoomToRect(const QRectF& rect);
    void animateZoomToRect(const QRectF& rect);

    // Pull-to-refresh: a header above the content that asks for a reload
    // when pulled down and let go, and a footer below the content that asks
    // for more when the list is scrolled to its end. The scroll view owns
    // them; setting one removes the one before. Null: none.
    const std::shared_ptr<RefreshHeader>& refreshHeader() const { return refreshHeader_; }
    void setRefreshHeader(std::shared_ptr<RefreshHeader> header);
    const std::shared_ptr<RefreshFooter>& refreshFooter() const { return refreshFooter_; }
    void setRefreshFooter(std::shared_ptr<RefreshFooter> footer);

    // What views that ride on the scroll view (a refresh header and footer)
    // hear besides the delegate. DragEnding comes as the finger lifts,
    // before the scroll view plans where it comes to rest, so a change of
    // the content inset made then counts for that rest.
    enum class Change { ContentOffset, ContentSize, DragEnding };
    Subscription observeChanges(std::function<void(Change)> observer);

    // A wheel or touchpad turn, in points of offset (positive scrolls toward
    // the content's end). Clamped to the scrollable range, no bounce.
    // Returns whether the offset moved, so the host can pass the rest on.
    bool scrollByWheel(const QPointF& deltaPoints);

    // View:
    void layoutSubviews() override;
    void didAddSubview(View* subview) override;
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
    // While it decelerates, a touch lands on the scroll view itself: it
    // stops the scroll and does not press the content.
    std::shared_ptr<View> hitTest(const QPointF& point, const TouchEvent* event) override;

protected:
    // The content size has just changed (from code, a zoom or a subclass's
    // own layout): for a subclass that places its content after it.
    virtual void contentSizeDidChange(const QSizeF& oldSize) {}

private:
    class DragRecognizer;
    enum class Motion { None, Decelerating, Animating };
    enum class Lock { None, Horizontal, Vertical };

    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    // Can scroll, or bounces along the axis even so.
    bool canMoveHorizontally() const;
    bool canMoveVertically() const;
    QPointF clampOffset(const QPointF& offset) const;
    QPointF windowVectorToLocal(const QPointF& vector) const;

    // Changes the offset, moves the indicators, tells the delegate.
    void applyOffset(const QPointF& offset);
    // A motion's frame: the view goes to the nearest whole device pixel
    // (so the window moves what it painted instead of repainting it) on
    // each axis still `moving`, while the motion goes on from `exact`.
    void applyMotionOffset(const QPointF& exact, bool movingX, bool movingY);
    // `offset` on whole device pixels of the window; unchanged with no
    // window. Kept within min..max when it was within them.
    double toDevicePixels(double offset, double min, double max) const;
    std::shared_ptr<View> zoomingView();
    // Scales the zooming view; false when there is none.
    bool applyZoomScale(double scale);
    // The offset that centres a point of the zooming view at a scale,
    // within the range the content has at that scale.
    QPointF zoomedOffset(const QPointF& pointInZoomingView, double scale);
    QPointF visibleCentreInZoomingView();
    // Zooms to the scale and offset at once, reporting didZoom.
    void zoomNow(double scale, const QPointF& offset);
    double scaleFitting(const QRectF& rect) const;
    void startZoomAnimation(double scale, const QPointF& offset);
    void startAnimation(const QPointF& to, double toScale);

    // Touch and pan, from the drag recogniser.
    void touchWentDown(const QPointF& windowPoint);
    void touchesLifted();
    void panChanged(PanGestureRecognizer& pan);
    void beginDrag(PanGestureRecognizer& pan);
    void continueDrag(PanGestureRecognizer& pan);
    void endDrag(PanGestureRecognizer& pan, bool cancelled);
    bool panMayBegin(const QPointF& windowMovement) const;

    // Deceleration: the planned axes run from now, after the delegate has
    // heard the drag ended (when it was one).
    QPointF restingTarget() const;
    void settle();
    void launchDeceleration(bool afterDrag);
    void ensureFrameTimer();
    void step();
    void stepDeceleration(double now);
    void stepAnimation(double now);
    // Ends a motion on its own terms (with its delegate call) or stops it.
    void finishMotion();
    void stopMotion();
    void comeToRest();
    void updateTracking();

    void updateIndicators();
    void showIndicators();
    std::shared_ptr<ScrollIndicator> makeIndicator(ScrollIndicator::Axis axis);

    std::weak_ptr<ScrollViewDelegate> delegate_;
    QSizeF contentSize_;
    EdgeInsets contentInset_;
    EdgeInsets indicatorInsets_;
    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool directionalLock_ = false;
    bool scrollsToTop_ = true;
    double decelerationRate_ = kDecelerationNormal;
    bool showsVertical_ = true;
    bool showsHorizontal_ = true;
    std::shared_ptr<ScrollIndicator> verticalIndicator_;
    std::shared_ptr<ScrollIndicator> horizontalIndicator_;
    std::shared_ptr<RefreshHeader> refreshHeader_;
    std::shared_ptr<RefreshFooter> refreshFooter_;
    ObserverList<Change> changeObservers_;

    double minimumZoomScale_ = 1;
    double maximumZoomScale_ = 1;
    double zoomScale_ = 1;

    std::shared_ptr<DragRecognizer> pan_;
    bool touchDown_ = false;
    QPointF touchDownPoint_; // window coordinates
    bool caught_ = false;    // a touch-down stopped a scroll that was moving
    bool dragging_ = false;
    Lock lock_ = Lock::None;
    QPointF lastTranslation_; // window coordinates

    Motion motion_ = Motion::None;
    unsigned generation_ = 0; // counts motions, so a callback can tell it was superseded
    double motionStartX_ = 0; // an axis may be replanned on its own
    double motionStartY_ = 0;
    std::shared_ptr<Timer> frameTimer_;
    QPointF motionOffset_; // where the motion is, unrounded
    // Decelerating.
    Deceleration decelerationX_ = Deceleration::rest(0);
    Deceleration decelerationY_ = Deceleration::rest(0);
    bool freeX_ = false; // the axis coasts freely (no chosen target)
    bool freeY_ = false;
    QPointF plannedMin_; // the edges the axes were planned against
    QPointF plannedMax_;
    // Animating.
    QPointF animationFrom_;
    QPointF animationTo_;
    double animationFromScale_ = 1;
    double animationToScale_ = 1;
    bool animatingZoom_ = false;

    bool holdsTracking_ = false;
    // Vouches for this scroll view in its pan's and its timer's callbacks,
    // which it sets up in its constructor. Last, so it ends first.
};

} // namespace platform
