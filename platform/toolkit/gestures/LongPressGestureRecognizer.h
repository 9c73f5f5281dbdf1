#pragma once

#include "platform/toolkit/gestures/GestureRecognizer.h"

#include "platform/foundation/Lifetime.h"

#include <utility>
#include <vector>

namespace platform {

// Recognises fingers held still: begins after minimumPressDuration (on the
// scheduler's clock) if they moved no more than allowableMovement, then
// reports every move as a change and ends when a finger lifts.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
    double allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(double points) { allowableMovement_ = points; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int touches) { touchesRequired_ = touches; }

    // GestureRecognizer:
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) override;
    void reset() override;

private:
    void fail();

    double minimumPressDuration_ = 0.5;
    double allowableMovement_ = 10;
    int touchesRequired_ = 1;
    std::vector<std::pair<const Touch*, QPointF>> landings_; // window coordinates
    Subscription timer_;
};

} // namespace platform
