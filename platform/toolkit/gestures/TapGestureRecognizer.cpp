/*
 * Counts fingers per tap and taps per sequence. Each finger of the current tap keeps where it
 * landed and where it was last seen. When every finger has lifted, the tap's location is their
 * average and the finger count is checked against the requirement. Then it either recognises or
 * waits kMaximumTapInterval for the next tap. One subscription serves both the press-length
 * timeout and the wait between taps, and fail() drops it.
 */
#include "platform/toolkit/gestures/TapGestureRecognizer.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/core/View.h"

#include <QLineF>

#include <algorithm>
#include <utility>

namespace platform {

QPointF TapGestureRecognizer::locationInView(const View* view) const {
    // While fingers are down the base class gives their location; after the lift it gives the
    // stored average.
    if (numberOfTouches() > 0) {
        return GestureRecognizer::locationInView(view);
    }
    return view ? view->convertPointFrom(tapLocation_, nullptr) : tapLocation_;
}

TapGestureRecognizer::Finger* TapGestureRecognizer::finger(const Touch& touch) {
    const auto it = std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.touch == &touch; });
    return it == fingers_.end() ? nullptr : &*it;
}

void TapGestureRecognizer::fail() {
    timeout_.reset();
    setState(State::Failed);
}

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    if (state() != State::Possible || pendingState()) {
        return;
    }
    // Read before the base class adds the new touches, so it is true only for the first finger(s)
    // of a tap.
    const bool tapStarts = numberOfTouches() == 0;
    GestureRecognizer::touchesBegan(touches, event);
    for (const auto& touch : touches) {
        const QPointF at = touch->windowLocation();
        // Only the first finger of a later tap is checked against the first tap's landing point;
        // the other fingers of that tap are not.
        if (fingers_.empty()) { // the first finger of this tap
            if (tapsSoFar_ == 0) {
                firstLocation_ = at;
            } else if (QLineF(firstLocation_, at).length() > kMaximumTapSeparation) {
                fail();
                return;
            }
        }
        fingers_.push_back(Finger{touch.get(), at, at});
    }
    // Keeps the peak number of fingers down at once during this tap. Example: with one finger
    // required, a second landing before the first lifts makes 2 and fails.
    touchesThisTap_ = std::max(touchesThisTap_, numberOfTouches());
    if (touchesThisTap_ > touchesRequired_) {
        fail();
        return;
    }
    // Replacing timeout_ also cancels the wait timer left by the previous tap's lift.
    if (tapStarts) {
        // A press held too long is not a tap (and this also ends the wait
        // for this tap, when it is not the first).
        timeout_ = Scheduler::main().scheduleAfter(kMaximumTapDuration, [this] {
            if (state() == State::Possible) {
                setState(State::Failed);
            }
        });
    }
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    GestureRecognizer::touchesMoved(touches, event);
    if (state() != State::Possible) {
        return;
    }
    for (const auto& touch : touches) {
        Finger* f = finger(*touch);
        if (!f) {
            continue;
        }
        f->last = touch->windowLocation();
        // Measured from each finger's own landing point.
        if (QLineF(f->landing, f->last).length() > kAllowableMovement) {
            fail();
            return;
        }
    }
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    for (const auto& touch : touches) {
        // Records the lift position before the base class forgets the touch.
        if (Finger* f = finger(*touch)) {
            f->last = touch->windowLocation();
        }
    }
    GestureRecognizer::touchesEnded(touches, event);
    if (state() != State::Possible || pendingState() || numberOfTouches() > 0) {
        return; // the tap is over once every finger has lifted
    }
    timeout_.reset();
    QPointF sum;
    for (const Finger& f : fingers_) {
        sum += f.last;
    }
    // Example: fingers lifting at (0,0) and (10,20) give (5,10).
    tapLocation_ = fingers_.empty() ? sum : sum / double(fingers_.size());
    fingers_.clear();
    // Resets the count for the next tap while comparing. Fewer fingers than required fails here;
    // more already failed in touchesBegan.
    if (std::exchange(touchesThisTap_, 0) != touchesRequired_) {
        fail();
        return;
    }
    if (++tapsSoFar_ >= tapsRequired_) {
        setState(Recognized);
        return;
    }
    // Waits for the next tap; a landing replaces this timer with the press-length one.
    timeout_ = Scheduler::main().scheduleAfter(kMaximumTapInterval, [this] {
        if (state() == State::Possible) {
            setState(State::Failed);
        }
    });
}

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    tapsSoFar_ = 0;
    touchesThisTap_ = 0;
    fingers_.clear();
    timeout_.reset();
}

} // namespace platform
