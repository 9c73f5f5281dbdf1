#include "shell/KYAPNSControllerAnimationController.h"

#include "shell/KYAPNSController.h"
#include "platform/foundation/AppInfo.h"
#include "platform/ui/core/View.h"

using namespace platform;

namespace {

// The card comes down to the vertical centre of the screen, keeping its
// column and size.
std::function<void()> moveCardIn(ViewController& screen) {
    auto* prompt = dynamic_cast<KYAPNSController*>(&screen);
    if (!prompt) {
        return nullptr;
    }
    const auto popView = prompt->popView();
    QRectF target = popView->frame();
    target.moveTop((AppInfo::shared().screen().height - target.height()) / 2);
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
    QRectF target = popView->frame();
    target.moveTop(-prompt->view()->frame().height());
    return [popView, target] { popView->setFrame(target); };
}

} // namespace

KYAPNSControllerAnimationController::KYAPNSControllerAnimationController(int style)
    : KYModalTransition(style, Drop{KYAPNSController::kDimAlpha, 1.0, moveCardIn, moveCardOut}) {}
