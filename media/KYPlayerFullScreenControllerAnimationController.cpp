/*
 * Animates the full-screen screen in and out, as the style given at construction selects. Every
 * path ends with completeTransition(true), also when the expected screen or container is missing.
 */
#include "media/KYPlayerFullScreenControllerAnimationController.h"

#include "media/KYPlayerFullScreenController.h"
#include "media/KYPlayerView.h"
#include "platform/toolkit/core/Animator.h"

using namespace platform;

double KYPlayerFullScreenControllerAnimationController::transitionDuration(const TransitionContext&) const {
    // Present reports kOrientationAnimationDuration; any other style value reports
    // kDismissDuration.
    return animationStyle_ == Present ? kOrientationAnimationDuration : kDismissDuration;
}

void KYPlayerFullScreenControllerAnimationController::animateTransition(
    const std::shared_ptr<TransitionContext>& context) {
    const auto complete = [context](bool) { context->completeTransition(true); };
    if (animationStyle_ == Present) {
        auto screen = std::dynamic_pointer_cast<KYPlayerFullScreenController>(context->toViewController());
        const auto container = context->containerView();
        if (!screen || !container) {
            context->completeTransition(true);
            return;
        }
        const auto view = screen->view();
        container->addSubview(view);
        const auto playerView = screen->playerView();
        if (playerView) {
            // Recorded in window coordinates (nullptr target) before the player view grows, so the
            // dismissal can send it back to where it sat on the page.
            screen->setContainerRect(playerView->convertRectTo(playerView->bounds(), nullptr));
        }
        // Out to the whole screen, turned as the container already is.
        const QRectF screenRect = container->bounds();
        Animator::animate(
            kOrientationAnimationDuration,
            [&] {
                view->setFrame(screenRect);
                if (playerView) {
                    playerView->setFrame(screenRect);
                }
            },
            complete);
        return;
    }
    // Any style other than Present takes the dismissal path.
    auto screen = std::dynamic_pointer_cast<KYPlayerFullScreenController>(context->fromViewController());
    if (!screen) {
        context->completeTransition(true);
        return;
    }
    const auto view = screen->view();
    const auto playerView = screen->playerView();
    const QRectF back = screen->containerRect();
    Animator::animate(
        kOrientationAnimationDuration,
        [&] {
            if (playerView && playerView->superview()) {
                // The saved window rectangle is converted into the player view's current
                // superview, so the view lands on its page position whatever view holds it at that
                // moment.
                playerView->setFrame(playerView->superview()->convertRectFrom(back, nullptr));
            }
            // The screen fades out in place instead of moving.
            view->setAlpha(0);
        },
        complete);
}
