/*
 * Runs the catalogue sheet's entrance and exit. It finds the sheet on whichever side of the
 * transition is moving, puts the view in the container, and sets the card's start frame and a
 * clear background when presenting. It then hands the card frame and the black dim to the platform
 * animator as one block. The duration reported to the system comes from its own constants,
 * separate from the spring duration and delay the animation actually runs with.
 */
#include "courses/KYClassSectionControllerAnimationController.h"

#include "courses/KYClassPageLook.h"
#include "courses/KYClassSectionController.h"

#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/scroll/TableView.h"

using namespace platform;
namespace Look = KYClassPageLook::Catalogue;

double KYClassSectionControllerAnimationController::transitionDuration(const TransitionContext&) const {
    return animationStyle_ == Dismissing ? Look::kDismissReportedDuration : Look::kPresentReportedDuration;
}

void KYClassSectionControllerAnimationController::animateTransition(const std::shared_ptr<TransitionContext>& context) {
    const bool presenting = animationStyle_ == Presenting;
    const auto screen = presenting ? context->toViewController() : context->fromViewController();
    // Only the catalogue sheet has a card to move; any other controller ends the transition at
    // once, with nothing animated.
    auto* sheet = dynamic_cast<KYClassSectionController*>(screen.get());
    if (!sheet) {
        // A transition left open would block every later presentation.
        context->completeTransition(true);
        return;
    }
    const auto view = sheet->view();
    const auto card = sheet->tableView();
    QRectF target;
    if (presenting) {
        const auto container = context->containerView();
        view->setFrame(container->bounds());
        container->addSubview(view);
        // Up from below the screen.
        card->setFrame(KYClassSectionController::cardFrame(view->bounds(), KYClassSectionController::CardPlace::Below));
        target = KYClassSectionController::cardFrame(view->bounds(), KYClassSectionController::CardPlace::Shown);
        // The background starts fully clear, so the block below fades the dim in from zero to
        // kDimAlpha rather than jumping to it.
        view->setBackgroundColor(Color::black().withAlpha(0));
    } else {
        target = KYClassSectionController::cardFrame(view->bounds(), KYClassSectionController::CardPlace::Below);
    }
    AnimationOptions options;
    options.duration = Look::kSpringDuration;
    // Only dismissal waits kDismissDelay before the card sinks; the reported duration above is not
    // derived from this delay or the spring duration.
    options.delay = presenting ? 0 : Look::kDismissDelay;
    options.spring = SpringParameters{1.0, 0};
    options.curve = AnimationCurve::EaseIn;
    const double alpha = presenting ? Look::kDimAlpha : 0;
    Animator::animateTransition(context, options, [view, card, target, alpha] {
        view->setBackgroundColor(Color::black().withAlpha(alpha));
        card->setFrame(target);
    });
}
