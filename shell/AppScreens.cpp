/*
 * Fills the screen registry at start-up. Each subsystem registers its screens in turn, then the
 * shell adds its intro, signed-in container and push prompt. The router is then given a way to
 * find the signed-in navigation stack. Last, the router's view table is checked against what
 * registered.
 */
#include "shell/AppScreens.h"

#include "accounts/AccountScreens.h"
#include "courses/CourseScreens.h"
#include "kit/KYSchemeMap.h"
#include "kit/KYSchemeUrl.h"
#include "home/HomeScreens.h"
#include "media/MediaScreens.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/NavigationController.h"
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
    // The table's views that no registration reached. Each must be listed in viewsWithoutScreen(),
    // and each listed name must be among them. So registering a screen for a listed view also
    // makes the check fail until the name is taken off the list.
    const QStringList without = KYSchemeMap::viewNamesWithoutScreen();
    [[maybe_unused]] bool agreed = true; // read by the assert alone
    // Both loops keep going after a miss, so every disagreement is logged before the assert fires.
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

// The shell's own screens, which the accounts' root choice and the home
// guide open.
void registerShellScreens() {
    KYSchemeMap::registerScreen<KYStartController>(
        [](const KYRoutes::Intro&) { return std::make_shared<KYStartController>(); }, [] { return KYRoutes::Intro{}; });
    KYSchemeMap::registerScreen<KYTabBarController>(
        [](const KYRoutes::SignedIn&) { return std::make_shared<KYTabBarController>(); },
        [] { return KYRoutes::SignedIn{}; });
    // Until the person has answered it.
    KYSchemeMap::registerScreen<KYAPNSController>(
        [](const KYRoutes::PushPrompt&) {
            // Gives null once KYAPNS reports any status other than NotAsked, so the prompt is only
            // built while the question is still open.
            return KYAPNS::initStatus() == KYAPNS::NotAsked ? KYAPNSController::create() : nullptr;
        },
        [] { return KYRoutes::PushPrompt{}; });
}

} // namespace

const QStringList& viewsWithoutScreen() {
    // Empty, so every view of the table must reach a registered screen or the start-up check logs
    // it and asserts.
    static const QStringList names;
    return names;
}

void registerAppScreens() {
    registerMediaScreens();
    registerWebScreens();
    registerAccountScreens();
    registerCourseScreens();
    registerTaskScreens();
    registerHomeScreens();
    registerShellScreens();
    // The provider reads the key window each time it runs, so it follows whatever root is current.
    // A missing window, or a root that is not a KYTabBarController, gives null.
    KYSchemeUrl::sharedInstance().setRootStackProvider([]() -> std::shared_ptr<platform::NavigationController> {
        const platform::Window* window = platform::Window::keyWindow();
        const auto container =
            window ? std::dynamic_pointer_cast<KYTabBarController>(window->rootViewController()) : nullptr;
        return container ? container->navigation() : nullptr;
    });
    // Runs after every registration so the table is compared against the complete set of screens.
    checkEveryViewReachesAScreen();
}
