/*
 * Ties a refresh strip to the scroll view it sits on. Moving onto one subscribes to its changes
 * and runs the attach hook; moving off drops the subscription and runs the detach hook. A new
 * state marks the layout dirty, so placeSubviews runs again at the next layout. The action is
 * deferred to the main queue and checked again when it runs.
 */
#include "platform/toolkit/scroll/RefreshComponent.h"

#include "platform/foundation/Scheduler.h"

namespace platform {

RefreshComponent::RefreshComponent() = default;

RefreshComponent::~RefreshComponent() = default;

void RefreshComponent::prepare() {
    setAutoresizingMask(FlexibleWidth);
    setBackgroundColor(Color::clear());
}

void RefreshComponent::setState(State state) {
    if (state == state_) {
        return;
    }
    state_ = state;
    setNeedsLayout();
}

ScrollView* RefreshComponent::scrollView() const {
    return dynamic_cast<ScrollView*>(superview().get());
}

void RefreshComponent::sendRefreshingAction() {
    // From the main queue, so the target never runs inside the scroll
    // view's own drag handling or inside the call that began refreshing.
    Scheduler::main().async(owner(), [this] {
        auto target = target_.lock();
        if (!target || !action_ || state_ != State::Refreshing) {
            return;
        }
        // Held strongly until the action returns, as the action may remove this component from its
        // scroll view.
        auto keep = weak_from_this().lock();
        auto action = action_; // the target may replace or drop this component
        action();
    });
}

// View:

void RefreshComponent::layoutSubviews() {
    placeSubviews();
}

void RefreshComponent::willMoveToSuperview(View* newSuperview) {
    // Ends the old subscription before the detach hook, so changes of the old scroll view stop
    // reaching the component.
    changes_.reset();
    if (ScrollView* old = scrollView()) {
        willDetachFromScrollView(*old);
    }
}

void RefreshComponent::didMoveToSuperview() {
    ScrollView* scroll = scrollView();
    if (!scroll) {
        return;
    }
    changes_ = scroll->observeChanges([this](ScrollView::Change change) {
        ScrollView* scroll = scrollView();
        if (scroll && !isHidden()) {
            auto keep = weak_from_this().lock();
            scrollViewDidChange(*scroll, change);
        }
    });
    didAttachToScrollView(*scroll);
}

void RefreshComponent::hiddenDidChange() {
    if (isHidden() && state_ == State::Refreshing) {
        setState(State::Idle);
    }
}

} // namespace platform
