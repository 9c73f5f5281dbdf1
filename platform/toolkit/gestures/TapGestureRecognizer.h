#pragma once

#include "platform/toolkit/gestures/GestureRecognizer.h"

#include "platform/foundation/Lifetime.h"

#include <vector>

namespace platform {

// Recognises one or more taps in a row: every finger of a tap lifts within
// kMaximumTapDuration of landing, having moved no more than
// kAllowableMovement; the next tap lands within kMaximumTapInterval of the
// last lift and within kMaximumTapSeparation of the first tap. Discrete: it
// goes straight to Recognized (Ended) when the last tap lifts.
class TapGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kAllowableMovement = 10;
    // Longest press that still counts as a tap, and longest wait for the
    // next tap of a multiple tap (both seconds on the scheduler's clock).
    static constexpr double kMaximumTapDuration = 0.75;
    static constexpr double kMaximumTapInterval = 0.35;
    // Fingers never land twice on the same spot: how far apart the taps of
    // a multiple tap may land.
    static constexpr double kMaximumTapSeparation = 45;

    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int taps) { tapsRequired_ = taps; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int touches) { touchesRequired_ = touches; }

    // Where the tap was: the middle of its fingers as they lifted.
    QPointF locationInView(const View* view) const override;

    // GestureRecognizer:
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void reset() override;

private:
    void fail();

    int tapsRequired_ = 1;
    int touchesRequired_ = 1;
    int tapsSoFar_ = 0;
    int touchesThisTap_ = 0;
    struct Finger {
        const Touch* touch;
        QPointF landing; // window coordinates
        QPointF last;
    };
    Finger* finger(const Touch& touch);

    QPointF firstLocation_;       // window coordinates, where the first tap landed
    QPointF tapLocation_;         // window coordinates, where the last tap lifted
    std::vector<Finger> fingers_; // this tap's
    Subscription timeout_;
};

} // namespace platform
