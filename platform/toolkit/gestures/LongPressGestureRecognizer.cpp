/*
 * Recognises a hold. Landing points are recorded while the recogniser is Possible, and once
 * exactly the required number of touches is down, a timer on the main scheduler moves it to Began.
 * Too many touches, moving too far or lifting early fails it first. After Began, every move
 * reports Changed and a lift ends the gesture.
 */
#include "platform/toolkit/gestures/LongPressGestureRecognizer.h"

#include "platform/foundation/Scheduler.h"

#include <QLineF>

#include <algorithm>

namespace platform {

void LongPressGestureRecognizer::fail() {
    timer_.reset();
    setState(State::Failed);
}

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    // Touches that land while a Began waits on the arbiter, or after the press began, are ignored.
    if (state() != State::Possible || pendingState()) {
        return;
    }
    GestureRecognizer::touchesBegan(touches, event);
    for (const auto& touch : touches) {
        landings_.emplace_back(touch.get(), touch->windowLocation());
    }
    // With two required, the first touch waits, the second starts the timer and a third fails the
    // press.
    if (numberOfTouches() > touchesRequired_) {
        fail();
    } else if (numberOfTouches() == touchesRequired_) {
        timer_ = Scheduler::main().scheduleAfter(minimumPressDuration_, [this] {
            // A lift or move may have ended the press before the timer fires.
            if (state() == State::Possible) {
                setState(State::Began);
            }
        });
    }
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    GestureRecognizer::touchesMoved(touches, event);
    if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
        return;
    }
    if (state() != State::Possible) {
        return;
    }
    for (const auto& touch : touches) {
        const auto landing =
            std::find_if(landings_.begin(), landings_.end(), [&](const auto& l) { return l.first == touch.get(); });
        // Each finger is measured from its own landing point: with the allowance at 10, a move
        // from (0,0) to (6,8) is exactly 10 and passes, while (6,9) is about 10.8 and fails.
        if (landing != landings_.end()
            && QLineF(landing->second, touch->windowLocation()).length() > allowableMovement_) {
            fail();
            return;
        }
    }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    GestureRecognizer::touchesEnded(touches, event);
    if (state() == State::Began || state() == State::Changed) {
        setState(State::Ended);
    } else if (state() == State::Possible) {
        fail(); // lifted too soon
    }
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet& touches, const TouchEvent& event) {
    // The timer goes before the base cancels or fails the gesture.
    timer_.reset();
    GestureRecognizer::touchesCancelled(touches, event);
}

void LongPressGestureRecognizer::reset() {
    GestureRecognizer::reset();
    // Landings are cleared so that a touch address reused by the next gesture is not matched
    // against an old landing.
    landings_.clear();
    timer_.reset();
}

} // namespace platform
