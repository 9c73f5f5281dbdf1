#include "controls/KYPanelControllerAnimationController.h"

#include "controls/KYPanelController.h"

#include "platform/toolkit/core/View.h"

using namespace platform;

namespace {

// The panel is moved through its constraints, not its frame alone, so that
// where it rests survives every later layout pass of the sheet.
KYModalTransition::CardMove movePanel(bool raised) {
    return [raised](ViewController& screen) -> std::function<void()> {
        auto* sheet = dynamic_cast<KYPanelController*>(&screen);
        if (!sheet) {
            return nullptr;
        }
        const auto view = sheet->view();
        view->layoutIfNeeded(); // starts from where it is now
        sheet->setPanelRaised(raised);
        return [view] { view->layoutIfNeeded(); };
    };
}

} // namespace

KYPanelControllerAnimationController::KYPanelControllerAnimationController(int style)
    : KYModalTransition(style, Drop{kDimAlpha, 1.0, movePanel(true), movePanel(false)}) {}
