#include "uikit/KYCalendarPickerControllerAnimationController.h"

#include "uikit/KYCalendarPickerController.h"
#include "uikit/KYCalendarPickerLook.h"

#include "platform/foundation/AppInfo.h"
#include "platform/ui/core/View.h"

using namespace platform;

namespace {

// The panel comes up to rest on the bottom edge, the screen's full width.
std::function<void()> movePanelIn(ViewController& screen) {
    auto* sheet = dynamic_cast<KYCalendarPickerController*>(&screen);
    if (!sheet) {
        return nullptr;
    }
    const auto panel = sheet->pickView();
    const ScreenMetrics metrics = AppInfo::shared().screen();
    const QRectF target(0, metrics.height - KYCalendarPickerLook::kPanelHeight, metrics.width,
                        KYCalendarPickerLook::kPanelHeight);
    return [panel, target] { panel->setFrame(target); };
}

// The panel keeps its column and size and goes down just below the edge.
std::function<void()> movePanelOut(ViewController& screen) {
    auto* sheet = dynamic_cast<KYCalendarPickerController*>(&screen);
    if (!sheet) {
        return nullptr;
    }
    const auto panel = sheet->pickView();
    QRectF target = panel->frame();
    target.moveTop(AppInfo::shared().screen().height);
    return [panel, target] { panel->setFrame(target); };
}

} // namespace

KYCalendarPickerControllerAnimationController::KYCalendarPickerControllerAnimationController(int style)
    : KYModalTransition(style, Drop{0, 1.0, movePanelIn, movePanelOut}) {}
