// Every screen the registry lists, made from its registration's sample and
// shown as its route shows it, and every screen only another screen opens,
// shown as that screen shows it, in a real window with the mother signed in
// against the local service; once left, nothing of it stays alive. The
// registered screens come from the registry, so a screen registered the
// usual way is walked as soon as it is registered.
#include "kit/KYLoading.h"
#include "kit/KYRoutes.h"
#include "kit/KYSchemeMap.h"
#include "kit/KYViewController.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/testing/RecordingAnalytics.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "shell/AppScreens.h"
#include "shell/KYAPNS.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/ScreenFixture.h"
#include "tests/support/app/ScreensOpenedByScreens.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

namespace every_screen_test {

using KYRoutes::Show;
using platform::NavigationController;
using platform::ViewController;

namespace {

// The screen the others open over.
class RootScreen : public KYViewController {
public:
    RootScreen() { setIsNeedLogin(false); }
};

// Long enough for pushes, presentations, their animations and what a
// screen loads as it opens to come to an end, a tenth of a second a step.
constexpr double kSettleTime = 2.0;
constexpr int kSettleSteps = 20;

class EveryScreenTest : public testing_support::ScreenFixture {
protected:
    void SetUp() override {
        useAppDays();
        ScreenFixture::SetUp();
        platform::Analytics::setShared(std::make_shared<platform::RecordingAnalytics>());
        // The push prompt shows only to a person who has not answered it.
        platform::UserDefaults::standard().removeObjectForKey(KYAPNS::kInitedKey);
        placeRoot();
    }
    void releaseScreens() override {
        navigation.reset();
        root.reset();
    }

    void placeRoot() {
        root = std::make_shared<RootScreen>();
        navigation = std::make_shared<NavigationController>(root);
        driver.window().setRootViewController(navigation);
        driver.window().layoutIfNeededNow();
    }
    // Shows `screen` as its route does, from the root screen.
    void show(Show how, const std::shared_ptr<ViewController>& screen) {
        switch (how) {
        case Show::Push:
            root->pushViewController(screen);
            break;
        case Show::OwnStack:
            root->platform::ViewController::presentViewController(std::make_shared<NavigationController>(screen), true);
            break;
        case Show::Flow:
            KYRoutes::presentFlow(screen);
            break;
        case Show::Presented:
            root->platform::ViewController::presentViewController(screen, true);
            break;
        case Show::Placed:
            // An app's screen goes in at the root of a stack, as the home
            // screen does; a container goes in as it is.
            driver.window().setRootViewController(std::dynamic_pointer_cast<KYViewController>(screen)
                                                      ? std::make_shared<NavigationController>(screen)
                                                      : screen);
            break;
        }
    }

    // Back to the root screen alone.
    void leave() {
        if (driver.window().rootViewController() != navigation) {
            placeRoot();
        }
        if (navigation->presentedViewController()) {
            navigation->dismissViewController(false);
        }
        navigation->popToRoot(false);
        driver.advanceInStepsAndLayOut(kSettleTime, kSettleSteps);
        KYLoading::hideLoading();
        platform::Scheduler::main().runUntilIdle();
    }

    // Shows the screen as `how` says, and leaves it: it was on screen, and
    // nothing keeps it afterwards.
    void walk(Show how, std::shared_ptr<ViewController> screen) {
        ASSERT_TRUE(screen) << "made";
        const std::weak_ptr<ViewController> gone = screen;
        show(how, screen);
        driver.advanceInStepsAndLayOut(kSettleTime, kSettleSteps);
        EXPECT_TRUE(screen->isViewLoaded() && screen->view()->window()) << "on screen";
        screen.reset();
        leave();
        EXPECT_TRUE(gone.expired()) << "nothing keeps it once left";
    }

    std::shared_ptr<RootScreen> root;
    std::shared_ptr<NavigationController> navigation;
};

} // namespace

TEST_F(EveryScreenTest, EveryRegisteredScreenShowsAsItsRouteSaysAndIsGoneOnceLeft) {
    QStringList walked;
    for (const KYSchemeMap::Registration& registration : KYSchemeMap::registrations()) {
        SCOPED_TRACE(registration.route.toStdString());
        std::shared_ptr<ViewController> screen = registration.makeSample();
        ASSERT_TRUE(screen) << "made from its sample";
        const ViewController& made = *screen;
        EXPECT_EQ(KYViewController::classNameOf(typeid(made)), registration.className);
        walk(registration.show, std::move(screen));
        walked << registration.className;
    }
    // Every view of the router's table opens one of them.
    for (const auto& [viewName, className] : KYSchemeMap::maps()) {
        if (!viewsWithoutScreen().contains(viewName)) {
            EXPECT_TRUE(walked.contains(className)) << viewName.toStdString();
        }
    }
}

TEST_F(EveryScreenTest, EveryScreenOnlyAnotherOpensShowsAsItsOpenerShowsItAndIsGoneOnceLeft) {
    for (const testing_support::ScreenOpenedByAScreen& opened : testing_support::screensOpenedByScreens()) {
        SCOPED_TRACE(opened.name.toStdString());
        std::shared_ptr<ViewController> screen = opened.make();
        ASSERT_TRUE(screen);
        const ViewController& made = *screen;
        EXPECT_EQ(KYViewController::classNameOf(typeid(made)), opened.className);
        walk(opened.show, std::move(screen));
        if (opened.playsMedia) {
            EXPECT_TRUE(testing_support::waitForMediaEngine());
        }
    }
}

} // namespace every_screen_test
