#pragma once

#include "platform/toolkit/navigation/ViewControllerTransitioning.h"

#include <QtGlobal>

// The full-screen player's transition. Presenting (style 0), the screen's
// view comes into the container and grows to the whole (landscape) screen
// while the player view grows to the main screen's bounds; dismissing
// (style 1), the player view goes back to the rectangle it had on the
// page and the screen fades out.
class KYPlayerFullScreenControllerAnimationController : public platform::AnimatedTransitioning {
public:
    enum AnimationStyle : qint64 { Present = 0, Dismiss = 1 };

    // As long as the interface takes to turn.
    static constexpr double kOrientationAnimationDuration = 0.4;
    // What a dismissal reports as its length.
    static constexpr double kDismissDuration = 0.3;

    explicit KYPlayerFullScreenControllerAnimationController(qint64 style) : animationStyle_(style) {}
    qint64 animationStyle() const { return animationStyle_; }

    // AnimatedTransitioning:
    double transitionDuration(const platform::TransitionContext& context) const override;
    void animateTransition(const std::shared_ptr<platform::TransitionContext>& context) override;

private:
    qint64 animationStyle_;
};
