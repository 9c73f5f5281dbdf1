#include "shell/KYAPNSControllerAnimationController.h"

#include "shell/KYAPNSController.h"
#include "platform/foundation/AppInfo.h"
#include "platform/ui/core/Animator.h"
#include "platform/ui/core/Color.h"

using namespace platform;

namespace {

AnimationOptions dropOptions() {
    AnimationOptions options;
    options.duration = KYAPNSControllerAnimationController::kDuration;
    options.delay = KYAPNSControllerAnimationController::kDelay;
    options.curve = AnimationCurve::EaseIn;
    options.spring = SpringParameters{1.0, 0};
    return options;
}

} // namespace

void KYAPNSControllerAnimationController::animateTransition(const std::shared_ptr<TransitionContext>& context) {
    const bool presenting = animationStyle_ == Presenting;
    const auto prompt = std::dynamic_pointer_cast<KYAPNSController>(presenting ? context->toViewController()
                                                                               : context->fromViewController());
    if (!prompt || (animationStyle_ != Presenting && animationStyle_ != Dismissing)) {
        // Nothing of ours to move; a transition left open would block every
        // later presentation in the window.
        context->completeTransition(true);
        return;
    }
    const auto view = prompt->view();
    const auto popView = prompt->popView();

    if (presenting) {
        const auto container = context->containerView();
        view->setFrame(container->bounds());
        container->addSubview(view);
        view->setBackgroundColor(Color::black().withAlpha(0));
        QRectF target = popView->frame();
        target.moveTop((AppInfo::shared().screen().height - target.height()) / 2);
        Animator::animateTransition(context, dropOptions(), [view, popView, target] {
            view->setBackgroundColor(Color::black().withAlpha(KYAPNSController::kDimAlpha));
            popView->setFrame(target);
        });
        return;
    }

    // The card keeps its width and column and leaves straight up, a whole
    // screen's height above the top edge.
    QRectF target = popView->frame();
    target.moveTop(-view->frame().height());
    Animator::animateTransition(context, dropOptions(), [view, popView, target] {
        view->setBackgroundColor(Color::black().withAlpha(0));
        popView->setFrame(target);
    });
}
