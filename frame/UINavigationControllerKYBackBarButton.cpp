/*
 * Sends back-button taps of navigation controllers through shouldPopItem, which lets the top
 * screen veto a tap and otherwise pops the screen later on the main queue.
 */
#include "frame/UINavigationControllerKYBackBarButton.h"

#include "frame/KYBackBarButtonProtocol.h"
#include "platform/foundation/Scheduler.h"
#include "platform/ui/core/Animator.h"
#include "platform/ui/navigation/NavigationBar.h"

using platform::NavigationController;

namespace UINavigationControllerKYBackBarButton {

void install() {
    NavigationController::setShouldPopItemHandler(&shouldPopItem);
}

bool shouldPopItem(NavigationController& controller) {
    const auto top = controller.topViewController();
    if (auto* screen = dynamic_cast<KYBackBarButtonProtocol*>(top.get()); screen && !screen->clickBackBarButton()) {
        // The back button dims as it is tapped and, with no pop to
        // replace it, would stay dimmed.
        const auto bar = controller.navigationBar();
        // The lambda captures bar by reference, which holds because animate is called while bar is
        // still in scope.
        platform::Animator::animate(kRestoreDuration, [&] {
            for (const auto& part : bar->subviews()) {
                // Only parts below full opacity change, so a button left at 0.3 goes back to 1 and
                // the others stay as they are.
                if (part->alpha() < 1) {
                    part->setAlpha(1);
                }
            }
        });
        return false;
    }
    // The pop waits for a later turn and the handler still returns false, so the bar never pops by
    // itself; the weak capture skips the pop if the controller is gone by then.
    auto self = std::static_pointer_cast<NavigationController>(controller.shared_from_this());
    platform::Scheduler::main().async(self, [weak = std::weak_ptr<NavigationController>(self)] {
        if (auto navigation = weak.lock()) {
            navigation->pop(true);
        }
    });
    return false;
}

} // namespace UINavigationControllerKYBackBarButton
