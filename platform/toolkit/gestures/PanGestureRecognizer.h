#pragma once

#include "platform/toolkit/gestures/GestureRecognizer.h"

#include <vector>

namespace platform {

// Recognises a drag: begins once the touches have moved past a small
// threshold, then reports changes until they lift.
class PanGestureRecognizer : public GestureRecognizer {
public:
    // Points the touches must move before a pan begins.
    static constexpr double kHysteresis = 10;
    // Velocity comes from the movement of the last kVelocityWindow seconds;
    // a touch that rested longer than kVelocityStaleAfter has none.
    static constexpr double kVelocityWindow = 0.1;
    static constexpr double kVelocityStaleAfter = 0.3;

    int minimumNumberOfTouches() const { return minimumTouches_; }
    void setMinimumNumberOfTouches(int count) { minimumTouches_ = count; }
    // Touches beyond the maximum are ignored.
    int maximumNumberOfTouches() const { return maximumTouches_; }
    void setMaximumNumberOfTouches(int count) { maximumTouches_ = count; }

    // Movement of the touches' centroid since they landed (or since the
    // last setTranslation), along the axes of `view` (the window's for
    // null): a view scaled by 2 sees half the movement. The hysteresis is
    // part of it, so it is not zero when the pan begins.
    QPointF translationInView(const View* view) const;
    // Makes the current translation read `translation`; the velocity is
    // unaffected.
    void setTranslation(const QPointF& translation, const View* view);
    // Points per second along the axes of `view`, from the recent movement.
    QPointF velocityInView(const View* view) const;

    // GestureRecognizer:
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) override;
    void reset() override;

private:
    struct Sample {
        QPointF point; // window coordinates
        double time;
    };

    void addSample(const QPointF& point, double time);
    // The touch set changed: keeps translation and velocity from jumping
    // with the centroid.
    void shiftReference(const QPointF& shift);

    int minimumTouches_ = 1;
    int maximumTouches_ = 1 << 30;
    QPointF start_;   // window coordinates, where the hysteresis is measured from
    QPointF origin_;  // window coordinates, where the translation is measured from
    QPointF current_; // window coordinates, the centroid as last seen
    std::vector<Sample> samples_;
};

} // namespace platform
