#include "shell/AppScreens.h"

#include "accounts/AccountScreens.h"
#include "accounts/KYAuthManager.h"
#include "courses/CourseScreens.h"
#include "frame/KYSchemeMap.h"
#include "frame/KYSchemeUrl.h"
#include "home/HomeScreens.h"
#include "home/KYHomeController.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/navigation/NavigationController.h"
#include "shell/KYAPNS.h"
#include "shell/KYAPNSController.h"
#include "shell/KYStartController.h"
#include "shell/KYTabBarController.h"
#include "tasks/TaskScreens.h"
#include "web/WebScreens.h"

#include <QtDebug>

#include <cassert>

namespace {

// A view whose name and screen class disagree, or a screen that never
// registered, would show only when someone follows a link to it.
void checkEveryViewReachesAScreen() {
    const QStringList without = KYSchemeMap::viewNamesWithoutScreen();
    bool agreed = true;
    for (const QString& viewName : without) {
        if (!viewsWithoutScreen().contains(viewName)) {
            qCritical().noquote() << "router: no screen registered for the view" << viewName << "(class"
                                  << KYSchemeMap::maps().at(viewName) + ')';
            agreed = false;
        }
    }
    for (const QString& viewName : viewsWithoutScreen()) {
        if (!without.contains(viewName)) {
            qCritical().noquote() << "router: the view" << viewName
                                  << "is listed as one without a screen, but it opens or the table has no such view";
            agreed = false;
        }
    }
    assert(agreed && "the router's view table and the registered screens disagree");
}

} // namespace

const QStringList& viewsWithoutScreen() {
    static const QStringList names;
    return names;
}

void registerAppScreens() {
    registerWebScreens();
    registerAccountScreens();
    registerCourseScreens();
    registerTaskScreens();
    registerHomeScreens();
    // The home guide ends on the push prompt, until the user has accepted it.
    KYHomeController::setNotificationPrompt([](KYViewController& presenter) {
        if (KYAPNS::initStatus() == KYAPNS::NotAsked) {
            presenter.presentViewController(KYAPNSController::create(), true);
        }
    });
    KYAuthManager::setRootScreenFactories([] { return std::make_shared<KYStartController>(); },
                                          [] { return std::make_shared<KYTabBarController>(); });
    KYSchemeUrl::sharedInstance().setRootStackProvider([]() -> std::shared_ptr<platform::NavigationController> {
        const platform::Window* window = platform::Window::keyWindow();
        const auto container =
            window ? std::dynamic_pointer_cast<KYTabBarController>(window->rootViewController()) : nullptr;
        return container ? container->navigation() : nullptr;
    });
    checkEveryViewReachesAScreen();
}
