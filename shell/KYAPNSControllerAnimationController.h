#pragma once

#include "platform/ui/navigation/ViewControllerTransitioning.h"

// The notification prompt's transition: after a short delay the dim comes
// up and the card drops to the centre of the screen; dismissing clears the
// dim and sends the card back up through the top edge.
class KYAPNSControllerAnimationController : public platform::AnimatedTransitioning {
public:
    enum AnimationStyle { Presenting = 0, Dismissing = 1 };

    // What the transition reports as its length: the animation's, without
    // the delay.
    static constexpr double kDuration = 0.3;
    static constexpr double kDelay = 0.1;

    explicit KYAPNSControllerAnimationController(int style) : animationStyle_(style) {}

    int animationStyle() const { return animationStyle_; }
    void setAnimationStyle(int style) { animationStyle_ = style; }

    // AnimatedTransitioning:
    double transitionDuration(const platform::TransitionContext& context) const override { return kDuration; }
    void animateTransition(const std::shared_ptr<platform::TransitionContext>& context) override;

private:
    int animationStyle_;
};
