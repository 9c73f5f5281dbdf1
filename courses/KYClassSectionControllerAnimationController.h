#pragma once

#include "platform/toolkit/navigation/ViewControllerTransitioning.h"

#include <memory>

// The catalogue's transition: on the way in the card rises from just below
// the screen to its vertical centre while the screen behind darkens; on the
// way out, after a short pause, it sinks below the screen again and the dim
// clears. A spring without overshoot, easing in, both ways.
class KYClassSectionControllerAnimationController : public platform::AnimatedTransitioning {
public:
    enum AnimationStyle { Presenting = 0, Dismissing = 1 };

    explicit KYClassSectionControllerAnimationController(int style) : animationStyle_(style) {}

    int animationStyle() const { return animationStyle_; }
    void setAnimationStyle(int style) { animationStyle_ = style; }

    // AnimatedTransitioning:
    double transitionDuration(const platform::TransitionContext& context) const override;
    void animateTransition(const std::shared_ptr<platform::TransitionContext>& context) override;

private:
    int animationStyle_;
};
