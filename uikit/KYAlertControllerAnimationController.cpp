/*
 * Animates the presenting and dismissing of a screen. A KYAlertController in the Closeable style
 * drops its card in from above with a slight overshoot while the background darkens. On dismissal
 * it sends the card and its close button back up while the background clears. Any other screen
 * fades its alpha in or out. When the context has no screen, the transition is completed at once
 * without animation.
 */
#include "uikit/KYAlertControllerAnimationController.h"

#include "uikit/KYAlertController.h"

#include "platform/foundation/AppInfo.h"
#include "platform/ui/core/Animator.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/navigation/ViewController.h"
#include "platform/ui/layout/Constraints.h"

using namespace platform;

namespace {

// The dropping card overshoots a little and settles.
constexpr double kDropDamping = 0.6;

AnimationOptions springOptions(double damping, double velocity) {
    AnimationOptions options;
    options.duration = KYAlertControllerAnimationController::kDuration;
    options.delay = KYAlertControllerAnimationController::kDelay;
    options.spring = SpringParameters{damping, velocity};
    return options;
}

// The fade of every style but Closeable.
AnimationOptions fadeOptions() {
    // Damping 1 gives no overshoot. Beginning from the current state lets a fade that interrupts
    // another start from the alpha reached so far.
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

} // namespace

void KYAlertControllerAnimationController::animateTransition(const std::shared_ptr<TransitionContext>& context) {
    const bool presenting = animationStyle_ == Presenting;
    const auto screen = presenting ? context->toViewController() : context->fromViewController();
    if (!screen) {
        context->completeTransition(true);
        return;
    }
    const auto view = screen->view();
    const auto alert = std::dynamic_pointer_cast<KYAlertController>(screen);
    // Any other screen, an alert of another style included, takes the fade.
    const bool drops = alert && alert->preferredStyle() == KYAlertControllerStyle::Closeable;

    switch (animationStyle_) {
    case Presenting: {
        const auto container = context->containerView();
        view->setFrame(container->bounds());
        container->addSubview(view);
        if (drops) {
            view->setBackgroundColor(Color::black().withAlpha(0));
            view->layoutIfNeeded(); // the card waits above the screen
            // The card is bound to the centre before the animation starts, so the layoutIfNeeded
            // inside the animation block moves it there as part of the drop.
            alert->bindCardToCentre();
            Animator::animateTransition(context, dropOptions(kDropDamping), [view] {
                view->setBackgroundColor(Color::black().withAlpha(KYAlertController::kDimAlpha));
                view->layoutIfNeeded();
            });
        } else {
            view->setAlpha(0);
            Animator::animateTransition(context, fadeOptions(), [view] { view->setAlpha(1); });
        }
        break;
    }
    case Dismissing:
        if (drops) {
            const auto card = alert->alertView();
            const auto close = alert->closeButton();
            // Frames set by hand last only on views out of the constraint
            // layout: any later pass (a pressed button's, say) would put
            // the card back in the centre.
            Constraints::removeAll(card);
            Constraints::removeAll(close);
            QRectF cardFrame = card->frame();
            QRectF closeFrame = close->frame();
            // Moves the card's centre from half a screen below the top to half a screen above it,
            // a full screen height up. Example: a card 300 high on a screen 800 high gets its top
            // at -(300 + 800) / 2 = -550 and its centre at -400.
            cardFrame.moveTop(-(cardFrame.height() + AppInfo::shared().screen().height) / 2);
            // The close button stays just under the card, its top at the card's new bottom.
            closeFrame.moveTop(cardFrame.bottom());
            Animator::animateTransition(context, dropOptions(1.0), [view, card, close, cardFrame, closeFrame] {
                view->setBackgroundColor(Color::black().withAlpha(0));
                card->setFrame(cardFrame);
                close->setFrame(closeFrame);
            });
        } else {
            Animator::animateTransition(context, fadeOptions(), [view] { view->setAlpha(0); });
        }
        break;
    }
}
