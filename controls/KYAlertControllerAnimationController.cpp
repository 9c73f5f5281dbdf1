#include "controls/KYAlertControllerAnimationController.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/layout/Constraints.h"

using namespace platform;

namespace {

// The dropping card overshoots a little and settles.
constexpr double kDropDamping = 0.6;

std::function<void()> moveCardIn(ViewController& screen) {
    auto* alert = dynamic_cast<KYAlertController*>(&screen);
    if (!alert) {
        return nullptr;
    }
    const auto view = alert->view();
    view->layoutIfNeeded(); // the card waits above the screen
    alert->bindCardToCentre();
    return [view] { view->layoutIfNeeded(); };
}

std::function<void()> moveCardOut(ViewController& screen) {
    auto* alert = dynamic_cast<KYAlertController*>(&screen);
    if (!alert) {
        return nullptr;
    }
    const auto card = alert->alertView();
    const auto close = alert->closeButton();
    // Frames set by hand last only on views out of the constraint layout:
    // any later pass (a pressed button's, say) would put the card back in
    // the centre.
    Constraints::removeAll(card);
    Constraints::removeAll(close);
    QRectF cardFrame = card->frame();
    QRectF closeFrame = close->frame();
    cardFrame.moveTop(-(cardFrame.height() + alert->view()->bounds().height()) / 2);
    closeFrame.moveTop(cardFrame.bottom());
    return [card, close, cardFrame, closeFrame] {
        card->setFrame(cardFrame);
        close->setFrame(closeFrame);
    };
}

std::optional<KYModalTransition::Drop> dropFor(KYAlertControllerStyle alertStyle) {
    if (alertStyle != KYAlertControllerStyle::Closeable) {
        return std::nullopt;
    }
    return KYModalTransition::Drop{KYAlertController::kDimAlpha, kDropDamping, moveCardIn, moveCardOut};
}

} // namespace

KYAlertControllerAnimationController::KYAlertControllerAnimationController(int style, KYAlertControllerStyle alertStyle)
    : KYModalTransition(style, dropFor(alertStyle)) {}
