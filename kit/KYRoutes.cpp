/*
 * Presents a flow screen wrapped in a new navigation controller from the key window's root screen.
 * It returns that navigation controller, or null when there is no key window or root screen to
 * present from.
 */
#include "kit/KYRoutes.h"

#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/NavigationController.h"

namespace KYRoutes {

std::shared_ptr<platform::NavigationController> presentFlow(const std::shared_ptr<platform::ViewController>& screen) {
    platform::Window* const window = platform::Window::keyWindow();
    const auto root = window ? window->rootViewController() : nullptr;
    if (!root) {
        return nullptr;
    }
    auto navigation = std::make_shared<platform::NavigationController>(screen);
    root->presentViewController(navigation, true);
    return navigation;
}

} // namespace KYRoutes
