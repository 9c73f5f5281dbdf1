/*
 * Opens and closes the task layer's modal flows: presenting hands the screen to the routes layer,
 * and closing dismisses the stack around it.
 */
#include "tasks/KYTaskFlow.h"

#include "kit/KYRoutes.h"
#include "platform/toolkit/navigation/NavigationController.h"

namespace KYTaskFlow {

std::shared_ptr<platform::NavigationController> present(const std::shared_ptr<platform::ViewController>& screen) {
    return KYRoutes::presentFlow(screen);
}

void dismiss(platform::ViewController& screen) {
    // Outside a navigation stack, the dismissal goes through the screen itself.
    if (const auto navigation = screen.navigationController()) {
        navigation->dismissViewController(true);
    } else {
        screen.dismissViewController(true);
    }
}

} // namespace KYTaskFlow
