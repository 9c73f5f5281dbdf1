#include "controls/KYCalendarPickerControllerAnimationController.h"

#include "controls/KYCalendarPickerController.h"
#include "controls/KYCalendarPickerLook.h"

#include "platform/toolkit/core/View.h"

using namespace platform;

namespace {

// The panel comes up from just below the screen to rest on its bottom edge,
// the screen's full width.
std::function<void()> movePanelIn(ViewController& screen) {
    auto* sheet = dynamic_cast<KYCalendarPickerController*>(&screen);
    if (!sheet) {
        return nullptr;
    }
    const auto panel = sheet->pickView();
    const QSizeF screenSize = sheet->view()->bounds().size();
    panel->setFrame(KYCalendarPickerController::panelFrame(screenSize, KYCalendarPickerController::PanelPlace::Below));
    const QRectF target =
        KYCalendarPickerController::panelFrame(screenSize, KYCalendarPickerController::PanelPlace::Shown);
    return [panel, target] { panel->setFrame(target); };
}

// The panel keeps its column and size and goes down just below the edge.
std::function<void()> movePanelOut(ViewController& screen) {
    auto* sheet = dynamic_cast<KYCalendarPickerController*>(&screen);
    if (!sheet) {
        return nullptr;
    }
    const auto panel = sheet->pickView();
    const QRectF target = KYCalendarPickerController::panelFrame(sheet->view()->bounds().size(),
                                                                 KYCalendarPickerController::PanelPlace::Below);
    return [panel, target] { panel->setFrame(target); };
}

} // namespace

KYCalendarPickerControllerAnimationController::KYCalendarPickerControllerAnimationController(int style)
    : KYModalTransition(style, Drop{0, 1.0, movePanelIn, movePanelOut}) {}
