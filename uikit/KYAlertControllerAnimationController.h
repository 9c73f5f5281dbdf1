#pragma once

#include "platform/ui/navigation/ViewControllerTransitioning.h"

// The transition of the app's own modal components: after a short delay a
// spring brings the component in (or takes it away). A KYAlertController
// of the Closeable style drops its card from above the screen and sends it
// back up; anything else fades.
class KYAlertControllerAnimationController : public platform::AnimatedTransitioning {
public:
    enum AnimationStyle { Presenting = 0, Dismissing = 1 };

    // What the transition reports as its length: the spring's, without the delay.
    static constexpr double kDuration = 0.3;
    static constexpr double kDelay = 0.1;

    explicit KYAlertControllerAnimationController(AnimationStyle style) : animationStyle_(style) {}

    AnimationStyle animationStyle() const { return animationStyle_; }
    void setAnimationStyle(AnimationStyle style) { animationStyle_ = style; }

    // AnimatedTransitioning:
    double transitionDuration(const platform::TransitionContext& context) const override { return kDuration; }
    void animateTransition(const std::shared_ptr<platform::TransitionContext>& context) override;

private:
    AnimationStyle animationStyle_;
};
