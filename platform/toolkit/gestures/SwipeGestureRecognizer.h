#pragma once

#include "platform/toolkit/gestures/GestureRecognizer.h"

#include "platform/foundation/Lifetime.h"

namespace platform {

// Recognises a quick stroke of one finger in one of the allowed directions.
// Discrete: it recognises as soon as the stroke is long enough, while the
// finger is still down.
class SwipeGestureRecognizer : public GestureRecognizer {
public:
    enum Direction { Right = 1 << 0, Left = 1 << 1, Up = 1 << 2, Down = 1 << 3 };
    // The stroke must cover kMinimumDistance within kMaximumDuration of
    // landing, and stay within kMaximumDeviation of its main axis. Moving
    // more than kMaximumBacktrack against every allowed direction fails it.
    static constexpr double kMinimumDistance = 30;
    static constexpr double kMaximumDuration = 0.5;
    static constexpr double kMaximumDeviation = 40;
    static constexpr double kMaximumBacktrack = 10;

    // A mask of Direction values.
    int direction() const { return direction_; }
    void setDirection(int directions) { direction_ = directions; }

    // Where the stroke started.
    QPointF locationInView(const View* view) const override;

    // GestureRecognizer:
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void reset() override;

private:
    // Recognises or fails once the stroke has reached `point`.
    void follow(const QPointF& point, double time);
    void fail();

    int direction_ = Right;
    QPointF start_; // window coordinates
    double startTime_ = 0;
    Subscription timeout_;
};

} // namespace platform
