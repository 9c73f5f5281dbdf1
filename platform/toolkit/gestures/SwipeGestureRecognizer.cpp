/*
 * Follows one finger from where it lands, splitting its offset from the start into progress along
 * and across each allowed direction. It recognises as soon as an allowed direction reaches
 * kMinimumDistance. It fails on a second finger, when no allowed direction is left, when more than
 * kMaximumDuration passes (checked on each move and by a scheduled callback), or when the finger
 * lifts short. The timeout subscription is dropped whenever it recognises or fails.
 */
#include "platform/toolkit/gestures/SwipeGestureRecognizer.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/core/View.h"

#include <cmath>

namespace platform {

namespace {

// How far `delta` goes along a direction, and how far it strays across it.
struct Progress {
    double along;
    double across;
};

// Example: delta (25, -12) gives along 25 and across 12 toward Right, and along -25 toward Left.
// Screen y grows downward, so Up uses -y.
Progress progressTowards(SwipeGestureRecognizer::Direction direction, const QPointF& delta) {
    switch (direction) {
    case SwipeGestureRecognizer::Right:
        return {delta.x(), std::abs(delta.y())};
    case SwipeGestureRecognizer::Left:
        return {-delta.x(), std::abs(delta.y())};
    case SwipeGestureRecognizer::Up:
        return {-delta.y(), std::abs(delta.x())};
    case SwipeGestureRecognizer::Down:
        return {delta.y(), std::abs(delta.x())};
    }
    // Only reached for values other than the four single directions.
    return {0, 0};
}

constexpr SwipeGestureRecognizer::Direction kAllDirections[] = {
    SwipeGestureRecognizer::Right, SwipeGestureRecognizer::Left, SwipeGestureRecognizer::Up,
    SwipeGestureRecognizer::Down};

} // namespace

QPointF SwipeGestureRecognizer::locationInView(const View* view) const {
    return view ? view->convertPointFrom(start_, nullptr) : start_;
}

void SwipeGestureRecognizer::fail() {
    // Dropping the subscription first keeps the scheduled callback from firing after this.
    timeout_.reset();
    setState(State::Failed);
}

void SwipeGestureRecognizer::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    if (state() != State::Possible || pendingState()) {
        return;
    }
    GestureRecognizer::touchesBegan(touches, event);
    // Counted after the base class adds the new touches, so a second finger landing fails the
    // swipe.
    if (numberOfTouches() > 1) {
        fail();
        return;
    }
    start_ = touches.front()->windowLocation();
    startTime_ = event.timestamp;
    // A finger that rests is not swiping, even if it never moves again.
    timeout_ = Scheduler::main().scheduleAfter(kMaximumDuration, [this] {
        if (state() == State::Possible) {
            setState(State::Failed);
        }
    });
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    GestureRecognizer::touchesMoved(touches, event);
    // Only moves of the touch this recogniser holds are followed.
    if (state() == State::Possible && !touches.empty() && hasTouch(*touches.front())) {
        follow(touches.front()->windowLocation(), event.timestamp);
    }
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    GestureRecognizer::touchesEnded(touches, event);
    // Recognised or failed during the moves, or waiting on another recogniser: the lift changes
    // nothing.
    if (state() != State::Possible || pendingState()) {
        return;
    }
    // The lift point may itself complete the stroke.
    follow(touches.front()->windowLocation(), event.timestamp);
    if (state() == State::Possible && !pendingState()) {
        fail(); // lifted before the stroke was long enough
    }
}

void SwipeGestureRecognizer::follow(const QPointF& point, double time) {
    if (time - startTime_ > kMaximumDuration) {
        fail();
        return;
    }
    const QPointF delta = point - start_;
    bool stillPossible = false;
    for (Direction direction : kAllDirections) {
        if (!(direction_ & direction)) {
            continue;
        }
        const Progress progress = progressTowards(direction, delta);
        // A direction drops out once the finger strays or backtracks too far. Example: across 41 >
        // 40, or along -11 < -10.
        if (progress.across > kMaximumDeviation || progress.along < -kMaximumBacktrack) {
            continue;
        }
        // Directions are tried in the order Right, Left, Up, Down, and the first that is long
        // enough wins.
        if (progress.along >= kMinimumDistance) {
            timeout_.reset();
            setState(Recognized);
            return;
        }
        stillPossible = true;
    }
    // Fails only when every allowed direction has dropped out. An empty mask fails on the first
    // move.
    if (!stillPossible) {
        fail();
    }
}

void SwipeGestureRecognizer::reset() {
    GestureRecognizer::reset();
    timeout_.reset();
    start_ = QPointF();
    startTime_ = 0;
}

} // namespace platform
