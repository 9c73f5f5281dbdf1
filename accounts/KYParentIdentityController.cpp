/*
 * Shows the parent-role view over the controller's whole view, hides the system navigation bar
 * while on screen, and pushes the baby-stage screen when the view reports its next button with the
 * chosen role. The view is created on first use and holds the controller only weakly as its
 * delegate.
 */
#include "accounts/KYParentIdentityController.h"

#include "accounts/KYBabyIdentityController.h"
#include "kit/KYPalette.h"
#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/navigation/NavigationController.h"

KYParentIdentityController::KYParentIdentityController() = default;

KYParentIdentityController::~KYParentIdentityController() = default;

const std::shared_ptr<KYParentIdentityView>& KYParentIdentityController::identityView() {
    if (!identityView_) {
        // Made at the controller view's current frame, then kept in step with it by the flexible
        // width and height mask.
        identityView_ = std::make_shared<KYParentIdentityView>(view()->frame());
        identityView_->setAutoresizingMask(platform::View::FlexibleWidth | platform::View::FlexibleHeight);
        // The aliasing pointer shares the controller's ownership, so the controller must already
        // be held by a shared_ptr; the view keeps it as a weak_ptr, which avoids a cycle.
        identityView_->setDelegate(std::shared_ptr<KYParentIdentityViewDelegate>(
            shared_from_this(), static_cast<KYParentIdentityViewDelegate*>(this)));
    }
    return identityView_;
}

void KYParentIdentityController::KYParentIdentityViewNextButtonDidClick(KYParentIdentityView&, platform::Button&,
                                                                        qint64 parentType) {
    pushViewController(KYBabyIdentityController::initWithParentType(parentType));
}

void KYParentIdentityController::viewDidLoad() {
    KYViewController::viewDidLoad();
    view()->setBackgroundColor(UIColorKYAdditions::colorWithHex(KYPalette::kWhite));
    view()->addSubview(identityView());
}

void KYParentIdentityController::viewWillAppear(bool animated) {
    KYViewController::viewWillAppear(animated);
    if (const auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(true, animated);
    }
}

void KYParentIdentityController::viewWillDisappear(bool animated) {
    KYViewController::viewWillDisappear(animated);
    const auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    // A next screen that runs without the system bar keeps it hidden.
    const auto top = std::dynamic_pointer_cast<KYViewController>(navigation->topViewController());
    // If the screen pushed on top has its own custom bar, the system bar stays hidden; any other
    // case, including this screen being popped, shows it again.
    const bool nextHasOwnBar = top && top.get() != this && top->customNavigationBar();
    if (!nextHasOwnBar) {
        navigation->setNavigationBarHidden(false, animated);
    }
}
