#pragma once

#include "platform/toolkit/gestures/GestureRecognizer.h"

#include <vector>

namespace platform {

// Recognises two fingers moving apart or together: begins once their
// distance has changed by kHysteresis, then reports the scale (the
// distance over the distance when the second finger landed) until a finger
// lifts. Further fingers are ignored.
class PinchGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kHysteresis = 8;
    // Velocity comes from the change over the last kVelocityWindow seconds.
    static constexpr double kVelocityWindow = 0.1;

    double scale() const { return scale_; }
    // Makes the current scale read `scale`, from which it goes on (set 1
    // on every change to get the change since the last one).
    void setScale(double scale);
    // Scale factor per second.
    double velocity() const;
    // The middle of the two fingers (as they were when one lifted).
    QPointF locationInView(const View* view) const override;

    // GestureRecognizer:
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void reset() override;

private:
    struct Sample {
        double scale;
        double time;
    };

    double fingerDistance() const;
    void addSample(double time);

    double initialDistance_ = 0;
    // scale = referenceScale_ * distance / referenceDistance_
    double referenceDistance_ = 0;
    double referenceScale_ = 1;
    double scale_ = 1;
    QPointF middle_; // window coordinates
    std::vector<Sample> samples_;
};

} // namespace platform
