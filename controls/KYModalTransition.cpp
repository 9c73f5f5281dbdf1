/*
 * Animates a modal screen in or out in one of two ways: a fade of the whole screen's alpha when no
 * drop is set, or a drop that animates the screen's black backdrop to the configured alpha while
 * the screen's own move runs in the same block. Both share the class's duration, delay and spring
 * settings.
 */
#include "controls/KYModalTransition.h"

#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/navigation/ViewController.h"

using namespace platform;

namespace {

AnimationOptions springOptions(double damping, double velocity) {
    AnimationOptions options;
    options.duration = KYModalTransition::kDuration;
    options.delay = KYModalTransition::kDelay;
    options.spring = SpringParameters{damping, velocity};
    return options;
}

// A fade may be taken over half way: a tap on a fading alert still lands,
// and a dismissal starts from what shows.
AnimationOptions fadeOptions() {
    AnimationOptions options = springOptions(1.0, 1.0);
    options.allowUserInteraction = true;
    options.beginFromCurrentState = true;
    return options;
}

AnimationOptions dropOptions(double damping) {
    AnimationOptions options = springOptions(damping, 0);
    options.curve = AnimationCurve::EaseIn;
    return options;
}

Color dim(double alpha) {
    return Color::black().withAlpha(alpha);
}

} // namespace

void KYModalTransition::animateTransition(const std::shared_ptr<TransitionContext>& context) {
    const bool presenting = animationStyle_ == Presenting;
    const auto screen = presenting ? context->toViewController() : context->fromViewController();
    // A missing screen or an unknown style completes at once, without animation, so the context is
    // still completed.
    if (!screen || (animationStyle_ != Presenting && animationStyle_ != Dismissing)) {
        context->completeTransition(true);
        return;
    }
    const auto view = screen->view();
    if (presenting) {
        const auto container = context->containerView();
        view->setFrame(container->bounds());
        container->addSubview(view);
    }

    if (!drop_) {
        if (presenting) {
            view->setAlpha(0);
        }
        const double alpha = presenting ? 1 : 0;
        Animator::animateTransition(context, fadeOptions(), [view, alpha] { view->setAlpha(alpha); });
        return;
    }

    if (presenting) {
        view->setBackgroundColor(dim(0));
    }
    const CardMove& move = presenting ? drop_->moveIn : drop_->moveOut;
    // The move is asked for before animating, so it can place the card at its starting frame
    // outside the animation; only the closure it returns is animated.
    std::function<void()> moveCard = move ? move(*screen) : nullptr;
    const double alpha = presenting ? drop_->dimAlpha : 0;
    // Dismissal uses full damping, so only the way in can bounce.
    const double damping = presenting ? drop_->inDampingRatio : 1.0;
    Animator::animateTransition(context, dropOptions(damping), [view, alpha, moveCard = std::move(moveCard)] {
        view->setBackgroundColor(dim(alpha));
        if (moveCard) {
            moveCard();
        }
    });
}
