#include "tasks/KYTaskFlow.h"

#include "platform/ui/core/Window.h"
#include "platform/ui/navigation/NavigationController.h"

namespace KYTaskFlow {

std::shared_ptr<platform::NavigationController> present(const std::shared_ptr<platform::ViewController>& screen) {
    platform::Window* const window = platform::Window::keyWindow();
    const auto root = window ? window->rootViewController() : nullptr;
    if (!root) {
        return nullptr;
    }
    auto navigation = std::make_shared<platform::NavigationController>(screen);
    root->presentViewController(navigation, true);
    return navigation;
}

void dismiss(platform::ViewController& screen) {
    if (const auto navigation = screen.navigationController()) {
        navigation->dismissViewController(true);
    } else {
        screen.dismissViewController(true);
    }
}

} // namespace KYTaskFlow
