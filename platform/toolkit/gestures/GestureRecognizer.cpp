/*
 * Moves a recogniser's state and keeps track of its touches. setState runs each request through
 * effectiveMove and asks the arbiter before a Possible recogniser begins or recognises. It then
 * stores the new state and runs the actions between the arbiter's two notifications. A Defer
 * verdict parks the move in pending_ until retryPendingState replays it. setView(null) and
 * setEnabled(false) stop a gesture through stopGesture. addTouches, removeTouches and touchesMoved
 * keep touches_ free of duplicates and refresh lastLocation_, so the location can still be read
 * once the fingers lift.
 */
#include "platform/toolkit/gestures/GestureRecognizer.h"

#include "platform/toolkit/core/View.h"

#include <algorithm>

namespace platform {

namespace {

using State = GestureRecognizer::State;

// The move a request really makes from `from`, or nullopt when it makes
// none. Cancelling what never began is a failure and the reverse.
std::optional<State> effectiveMove(State from, State to) {
    if (isFinished(from)) {
        return std::nullopt; // only reset() leaves a finished state
    }
    // From Possible, a cancel turns into Failed because nothing began, and Changed is dropped
    // because a gesture must begin before it can change.
    if (from == State::Possible) {
        switch (to) {
        case State::Began:
        case State::Ended:
        case State::Failed:
            return to;
        case State::Cancelled:
            return State::Failed;
        case State::Possible:
        case State::Changed:
            return std::nullopt;
        }
    }
    // Began or Changed.
    switch (to) {
    // From Began or Changed, a failure turns into Cancelled because the gesture was already
    // reported; a second Began is dropped.
    case State::Changed:
    case State::Ended:
    case State::Cancelled:
        return to;
    case State::Failed:
        return State::Cancelled;
    case State::Possible:
    case State::Began:
        return std::nullopt;
    }
    // Reached only by a value outside the enum, since both switches name every enumerator.
    return std::nullopt;
}

} // namespace

void GestureRecognizer::setState(State requested) {
    const State from = state_;
    // Changed to Changed is not a move, so neither effectiveMove nor the arbiter sees it; each
    // such call runs the actions once.
    if (requested == State::Changed && from == State::Changed) {
        runActions(); // another change to report, no move
        return;
    }
    std::optional<State> move = effectiveMove(from, requested);
    if (!move) {
        return;
    }
    // Actions and the arbiter may drop the last other reference.
    auto keep = weak_from_this().lock();
    auto arbiter = arbiter_.lock();
    State to = *move;
    // Only a leap out of Possible to Began or Ended asks for a verdict; Possible to Failed and
    // moves within a gesture do not.
    if (arbiter && from == State::Possible && (to == State::Began || to == State::Ended)) {
        switch (arbiter->recognizerWantsToBegin(*this, to)) {
        case GestureArbiter::Verdict::Allow:
            break;
        case GestureArbiter::Verdict::Defer:
            // While deferred, the state stays Possible and nobody is notified; retryPendingState
            // later feeds this value back through setState and every check.
            pending_ = to;
            return;
        case GestureArbiter::Verdict::Fail:
            to = State::Failed;
            break;
        }
        if (state_ != from) {
            return; // a delegate asked on the way moved us itself
        }
    }
    pending_.reset();
    state_ = to;
    if (arbiter) {
        arbiter->recognizerDidChangeState(*this, from);
    }
    // The arbiter's first notification may move this recogniser itself, so the actions run only if
    // the state is still `to`; Failed never runs them.
    if (state_ == to && to != State::Failed) {
        runActions();
    }
    // The second call of the pair comes even when the actions were skipped.
    if (arbiter) {
        arbiter->recognizerDidFinishStateChange(*this);
    }
}

void GestureRecognizer::retryPendingState() {
    // pending_ is cleared before the retry, so a retry that is deferred again stores its own
    // value.
    if (auto pending = std::exchange(pending_, std::nullopt)) {
        setState(*pending);
    }
}

void GestureRecognizer::runActions() {
    auto keep = weak_from_this().lock();
    // The loop runs over a copy of the list, so an action may add or remove targets while it runs.
    // The shared pointers keep each action alive until it returns.
    for (const auto& action : std::vector<std::shared_ptr<Action>>(actions_)) {
        (*action)(*this);
    }
}

void GestureRecognizer::stopGesture() {
    // An idle Possible recogniser, with no touches and no pending move, is left alone rather than
    // failed.
    if (state_ == State::Began || state_ == State::Changed) {
        setState(State::Cancelled);
    } else if (state_ == State::Possible && (pending_ || !touches_.empty())) {
        setState(State::Failed);
    }
}

std::shared_ptr<View> GestureRecognizer::view() const {
    // The view may not be owned by a shared_ptr yet (it can add recognisers in its constructor);
    // weak_from_this then gives an empty pointer, so this returns null.
    return view_ ? view_->weak_from_this().lock() : nullptr;
}

void GestureRecognizer::setView(View* view) {
    view_ = view;
    if (!view_) {
        stopGesture();
    }
}

void GestureRecognizer::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) {
        stopGesture();
    }
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    // Null, this recogniser and one already required are ignored; expired entries never match.
    if (other && other.get() != this && !requiresToFail(*other)) {
        mustFail_.push_back(other);
    }
}

bool GestureRecognizer::requiresToFail(const GestureRecognizer& other) const {
    return std::any_of(mustFail_.begin(), mustFail_.end(),
                       [&](const auto& weak) { return weak.lock().get() == &other; });
}

QPointF GestureRecognizer::centroid() const {
    // With no touches, the centroid last stored by add, remove or move stands.
    if (touches_.empty()) {
        return lastLocation_;
    }
    QPointF sum;
    for (const auto& touch : touches_) {
        sum += touch->windowLocation();
    }
    // A plain average: touches at (0,0) and (10,20) give (5,10).
    return sum / double(touches_.size());
}

QPointF GestureRecognizer::locationInView(const View* view) const {
    const QPointF point = centroid();
    return view ? view->convertPointFrom(point, nullptr) : point;
}

bool GestureRecognizer::hasTouch(const Touch& touch) const {
    return std::any_of(touches_.begin(), touches_.end(), [&](const auto& t) { return t.get() == &touch; });
}

void GestureRecognizer::addTouches(const TouchSet& touches) {
    for (const auto& touch : touches) {
        // Touches are compared by address, so each finger weighs once in the centroid.
        if (!hasTouch(*touch)) {
            touches_.push_back(touch);
        }
    }
    lastLocation_ = centroid();
}

void GestureRecognizer::removeTouches(const TouchSet& touches) {
    // Where the fingers were as they lifted stays the gesture's location.
    lastLocation_ = centroid();
    for (const auto& touch : touches) {
        std::erase(touches_, touch);
    }
}

void GestureRecognizer::touchesBegan(const TouchSet& touches, const TouchEvent&) {
    addTouches(touches);
}

// Only the location is refreshed; the set of moved touches is not used here.
void GestureRecognizer::touchesMoved(const TouchSet&, const TouchEvent&) {
    lastLocation_ = centroid();
}

void GestureRecognizer::touchesEnded(const TouchSet& touches, const TouchEvent&) {
    removeTouches(touches);
}

void GestureRecognizer::touchesCancelled(const TouchSet& touches, const TouchEvent&) {
    removeTouches(touches);
    // Once the base has dropped the touches, a gesture under way is cancelled and a possible one
    // fails; a finished one stays as it is.
    if (state_ == State::Began || state_ == State::Changed) {
        setState(State::Cancelled);
    } else if (state_ == State::Possible) {
        setState(State::Failed);
    }
}

void GestureRecognizer::reset() {
    // lastLocation_, targets, view and requirements survive a reset.
    state_ = State::Possible;
    pending_.reset();
    touches_.clear();
}

} // namespace platform
