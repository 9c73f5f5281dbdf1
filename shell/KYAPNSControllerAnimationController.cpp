#include "shell/KYAPNSControllerAnimationController.h"

#include "shell/KYAPNSController.h"
#include "platform/toolkit/core/View.h"

using namespace platform;

namespace {

// The card comes down from just above the screen to its centre, in the
// screen's middle column.
std::function<void()> moveCardIn(ViewController& screen) {
    auto* prompt = dynamic_cast<KYAPNSController*>(&screen);
    if (!prompt) {
        return nullptr;
    }
    const auto popView = prompt->popView();
    const QSizeF screenSize = prompt->view()->bounds().size();
    popView->setFrame(prompt->popFrame(screenSize, KYAPNSController::PopPlace::Waiting));
    const QRectF target = prompt->popFrame(screenSize, KYAPNSController::PopPlace::Shown);
    return [popView, target] { popView->setFrame(target); };
}

// The card keeps its width and column and leaves straight up, a whole
// screen's height above the top edge.
std::function<void()> moveCardOut(ViewController& screen) {
    auto* prompt = dynamic_cast<KYAPNSController*>(&screen);
    if (!prompt) {
        return nullptr;
    }
    const auto popView = prompt->popView();
    const QRectF target = prompt->popFrame(prompt->view()->bounds().size(), KYAPNSController::PopPlace::Gone);
    return [popView, target] { popView->setFrame(target); };
}

} // namespace

KYAPNSControllerAnimationController::KYAPNSControllerAnimationController(int style)
    : KYModalTransition(style, Drop{KYAPNSController::kDimAlpha, 1.0, moveCardIn, moveCardOut}) {}
