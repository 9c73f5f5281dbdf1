/*
 * Tracks one touch from press to release, builds the highlighted, disabled and selected state
 * bits, and delivers control events to registered actions. Each touch handler calls the
 * beginTracking, continueTracking, endTracking or cancelTracking hook, then sendActions. On end
 * and cancel, stopTracking clears the tracked touch and the highlight before the targets run.
 * Targets sit in a shared list, so a Subscription can still remove one after the control is gone,
 * and a target bound to an owner is dropped once that owner has expired. A disabled control
 * refuses hit tests and new tracking.
 */
#include "platform/toolkit/controls/Control.h"

#include "platform/toolkit/gestures/TapGestureRecognizer.h"

#include <algorithm>

namespace platform {

Control::Control(const QRectF& frame) : View(frame), targets_(std::make_shared<Targets>()) {}

Control::~Control() {
    // Subscriptions that outlive the control find nothing left to cancel.
    for (auto& target : *targets_) {
        target->removed = true;
    }
}

// State

void Control::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    // Disabling mid-press drops the touch at once. The state is updated before TouchCancel is
    // sent, so targets see the control disabled and no longer highlighted.
    if (!enabled && tracking_) {
        // The finger is still down, but a disabled control lets go of it.
        tracking_.reset();
        touchInside_ = false;
        highlighted_ = false;
        // There is no touch event at hand here, so the hook gets null.
        cancelTracking(nullptr);
        stateDidChange();
        setNeedsDisplay();
        sendActions(ControlEvent::TouchCancel);
        return;
    }
    stateDidChange();
    setNeedsDisplay();
}

void Control::setSelected(bool selected) {
    if (selected != selected_) {
        selected_ = selected;
        stateDidChange();
        setNeedsDisplay();
    }
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted != highlighted_) {
        highlighted_ = highlighted;
        stateDidChange();
        setNeedsDisplay();
    }
}

ControlStates Control::state() const {
    // The flags combine, so pressing a selected control gives Highlighted|Selected, which Button
    // looks up as a single key.
    ControlStates states = ControlState::Normal;
    if (highlighted_) {
        states |= ControlState::Highlighted;
    }
    if (!enabled_) {
        states |= ControlState::Disabled;
    }
    if (selected_) {
        states |= ControlState::Selected;
    }
    return states;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment alignment) {
    if (alignment != horizontalAlignment_) {
        horizontalAlignment_ = alignment;
        setNeedsLayout();
    }
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment alignment) {
    if (alignment != verticalAlignment_) {
        verticalAlignment_ = alignment;
        setNeedsLayout();
    }
}

// Target-action

Subscription Control::addTarget(ControlEvents events, Action action) {
    // A target added this way has no owner. It goes only through its Subscription or
    // removeAllTargets.
    auto target = std::make_shared<Target>(Target{events, std::move(action), std::nullopt, false});
    targets_->push_back(target);
    // Only weak pointers are captured, so the Subscription keeps neither the list nor the target
    // alive. Cancelling after the control or the target is gone does nothing.
    return Subscription([targets = std::weak_ptr<Targets>(targets_), weakTarget = std::weak_ptr<Target>(target)] {
        auto list = targets.lock();
        auto entry = weakTarget.lock();
        if (!list || !entry) {
            return;
        }
        // Flagging the target as well makes a dispatch already under way, iterating its own
        // snapshot, skip it.
        entry->removed = true;
        list->erase(std::remove(list->begin(), list->end(), entry), list->end());
    });
}

void Control::addTarget(const Owner& owner, ControlEvents events, Action action) {
    expectOwner(owner);
    // An owner-bound target has no Subscription. It is dropped by the first sendActions that
    // reaches it after its owner has expired.
    targets_->push_back(std::make_shared<Target>(Target{events, std::move(action), owner, false}));
}

void Control::removeAllTargets() {
    for (auto& target : *targets_) {
        target->removed = true;
    }
    targets_->clear();
}

ControlEvents Control::allControlEvents() const {
    ControlEvents all;
    for (const auto& target : *targets_) {
        // Targets whose owner has expired are left out here even before sendActions prunes them.
        if (!target->removed && (!target->owner || !target->owner->expired())) {
            all |= target->events;
        }
    }
    return all;
}

void Control::sendActions(ControlEvents events) {
    // An action may pop the screen that holds this control: keep it (and
    // the list) alive until every target has had its turn.
    const auto keep = weak_from_this().lock();
    const auto targets = targets_;
    // Actions may add or remove targets while dispatch runs, so iteration uses a copy. Removals
    // still show through the shared `removed` flag.
    const Targets snapshot = *targets;
    bool pruned = false;
    for (const auto& target : snapshot) {
        if (target->removed || !(target->events & events)) {
            continue;
        }
        std::shared_ptr<const void> ownerAlive;
        if (target->owner) {
            // The owner is locked for the length of the call, so it cannot be destroyed while its
            // action runs.
            ownerAlive = target->owner->lock();
            if (!ownerAlive) {
                target->removed = true;
                pruned = true;
                continue;
            }
        }
        target->action(*this);
    }
    // Pruning touches the live list only after every action has run.
    if (pruned) {
        targets->erase(std::remove_if(targets->begin(), targets->end(), [](const auto& t) { return t->removed; }),
                       targets->end());
    }
}

// Tracking

bool Control::isInsideTrackingArea(const QPointF& point) const {
    // The tolerance grows the bounds on every side, so a finger drifting slightly outside still
    // counts as inside.
    return bounds()
        .adjusted(-kTrackingTolerance, -kTrackingTolerance, kTrackingTolerance, kTrackingTolerance)
        .contains(point);
}

std::shared_ptr<Touch> Control::trackedTouch(const TouchSet& touches) const {
    if (!tracking_) {
        return nullptr;
    }
    const auto it = std::find(touches.begin(), touches.end(), tracking_);
    return it == touches.end() ? nullptr : *it;
}

void Control::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    // Only one touch is tracked at a time: the first of the set. Other touches are ignored while
    // one is being tracked.
    if (!enabled_ || tracking_ || touches.empty()) {
        return;
    }
    const auto touch = touches.front();
    if (!beginTracking(*touch, event)) {
        return;
    }
    // Highlighting and the actions can release the last owner of this control. The extra reference
    // keeps it alive until the handler returns.
    const auto keep = weak_from_this().lock();
    tracking_ = touch;
    touchInside_ = true;
    setHighlighted(true);
    ControlEvents events = ControlEvent::TouchDown;
    if (touch->tapCount() > 1) {
        events |= ControlEvent::TouchDownRepeat;
    }
    sendActions(events);
}

void Control::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    const auto touch = trackedTouch(touches);
    if (!touch) {
        return;
    }
    const auto keep = weak_from_this().lock();
    const bool wasInside = touchInside_;
    // The highlight follows the finger in and out of the tracking area.
    touchInside_ = isInsideTrackingArea(touch->locationIn(this));
    setHighlighted(touchInside_);
    // If the subclass stops tracking, the press ends with no touch-up event and no drag events.
    if (!continueTracking(*touch, event)) {
        stopTracking();
        endTracking(touch.get(), &event);
        return;
    }
    ControlEvents events = touchInside_ ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
    // Enter and exit are added only on the move that crosses the edge. Every move also sends the
    // plain inside or outside drag event.
    if (touchInside_ != wasInside) {
        events |= touchInside_ ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit;
    }
    sendActions(events);
}

void Control::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    const auto touch = trackedTouch(touches);
    if (!touch) {
        return;
    }
    const auto keep = weak_from_this().lock();
    // Measured before stopTracking, which clears the tracked touch and the inside flag.
    const bool inside = isInsideTrackingArea(touch->locationIn(this));
    // Targets see the control as it rests, no longer highlighted.
    stopTracking();
    endTracking(touch.get(), &event);
    sendActions(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Control::touchesCancelled(const TouchSet& touches, const TouchEvent& event) {
    if (!trackedTouch(touches)) {
        return;
    }
    const auto keep = weak_from_this().lock();
    stopTracking();
    cancelTracking(&event);
    sendActions(ControlEvent::TouchCancel);
}

void Control::stopTracking() {
    tracking_.reset();
    touchInside_ = false;
    setHighlighted(false);
}

// View

std::shared_ptr<View> Control::hitTest(const QPointF& point, const TouchEvent* event) {
    // A disabled control hides itself and all its subviews from hit testing.
    if (!enabled_) {
        return nullptr;
    }
    return View::hitTest(point, event);
}

bool Control::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    // Recognizers attached to this control, and any recognizer while the control is disabled,
    // follow the default rule.
    if (!enabled_ || recognizer.view().get() == this) {
        return View::gestureRecognizerShouldBegin(recognizer);
    }
    // A single-finger single-tap recognizer on another view is kept from beginning, so the
    // control's own tracking receives the tap.
    if (const auto* tap = dynamic_cast<const TapGestureRecognizer*>(&recognizer);
        tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1) {
        return false;
    }
    return View::gestureRecognizerShouldBegin(recognizer);
}

} // namespace platform
