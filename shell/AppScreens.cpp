#include "shell/AppScreens.h"

#include "accounts/AccountScreens.h"
#include "accounts/KYAuthManager.h"
#include "courses/CourseScreens.h"
#include "frame/KYSchemeUrl.h"
#include "home/HomeScreens.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/navigation/NavigationController.h"
#include "shell/KYStartController.h"
#include "shell/KYTabBarController.h"
#include "tasks/TaskScreens.h"
#include "web/WebScreens.h"

void registerAppScreens() {
    registerWebScreens();
    registerAccountScreens();
    registerCourseScreens();
    registerTaskScreens();
    registerHomeScreens();
    KYAuthManager::setRootScreenFactories([] { return std::make_shared<KYStartController>(); },
                                          [] { return std::make_shared<KYTabBarController>(); });
    KYSchemeUrl::sharedInstance().setRootStackProvider([]() -> std::shared_ptr<platform::NavigationController> {
        const platform::Window* window = platform::Window::keyWindow();
        const auto container =
            window ? std::dynamic_pointer_cast<KYTabBarController>(window->rootViewController()) : nullptr;
        return container ? container->navigation() : nullptr;
    });
}
