#pragma once

#include <functional>
#include <memory>

namespace platform {

class View;
class ViewController;

// What an animator gets to run a presentation or dismissal.
class TransitionContext {
public:
    virtual ~TransitionContext() = default;
    // The view the transition happens in (above the presenter).
    virtual std::shared_ptr<View> containerView() const = 0;
    virtual std::shared_ptr<ViewController> fromViewController() const = 0;
    virtual std::shared_ptr<ViewController> toViewController() const = 0;
    virtual bool isAnimated() const = 0;
    // The animator calls this once when its animation is over; only then
    // does the presentation (and its completion) finish.
    virtual void completeTransition(bool didComplete) = 0;
};

class AnimatedTransitioning {
public:
    virtual ~AnimatedTransitioning() = default;
    virtual double transitionDuration(const TransitionContext& context) const = 0;
    virtual void animateTransition(const std::shared_ptr<TransitionContext>& context) = 0;
};

// Supplies the animators of a screen's custom presentation and dismissal.
class ViewControllerTransitioning {
public:
    virtual ~ViewControllerTransitioning() = default;
    virtual std::shared_ptr<AnimatedTransitioning> animationControllerForPresented(ViewController& presented,
                                                                                   ViewController& presenting) {
        return nullptr;
    }
    virtual std::shared_ptr<AnimatedTransitioning> animationControllerForDismissed(ViewController& dismissed) {
        return nullptr;
    }
};

} // namespace platform
