// Typed routes: a screen opened by its route shows where the route says,
// made by what was registered for it; a route no screen registered, or
// whose screen declines, opens nothing; a test's stand-in for a route lasts
// as long as its subscription.
#include "kit/KYSchemeMap.h"

#include "kit/KYRoutes.h"
#include "kit/KYViewController.h"
#include "platform/services/Analytics.h"
#include "platform/testing/RecordingAnalytics.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/SignedInUser.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ky_scheme_map_test {

using KYRoutes::Show;
using platform::NavigationController;
using platform::ViewController;
using testing_support::UiDriver;

namespace {

// Routes of this test's own, one per way of showing.
struct PushedRoute {
    static constexpr Show kShow = Show::Push;
    int number = 0;
};
struct OwnStackRoute {
    static constexpr Show kShow = Show::OwnStack;
    int number = 0;
};
struct FlowRoute {
    static constexpr Show kShow = Show::Flow;
    int number = 0;
};
struct PresentedRoute {
    static constexpr Show kShow = Show::Presented;
    int number = 0;
};
// Makes its screen for positive numbers only.
struct PickyRoute {
    static constexpr Show kShow = Show::Push;
    int number = 0;
};
struct UnregisteredRoute {
    static constexpr Show kShow = Show::Push;
};

class KYNumberedScreen : public KYViewController {
public:
    explicit KYNumberedScreen(int number) : number(number) { setIsNeedLogin(false); }
    const int number;
};

class KYPlainScreen : public KYViewController {
public:
    KYPlainScreen() { setIsNeedLogin(false); }
};

template <class Route>
void registerNumbered() {
    KYSchemeMap::registerScreen<KYNumberedScreen>(
        [](const Route& route) { return std::make_shared<KYNumberedScreen>(route.number); }, [] { return Route{1}; });
}

// Where a screen ended up after an open.
struct Place {
    int pushed = 0;         // the number on top of the stack, over the root
    int ownStack = 0;       // the number on top of a stack presented over the window's
    int presentedAlone = 0; // the number presented as it is
};

class KYSchemeMapTest : public ::testing::Test {
protected:
    KYSchemeMapTest() {
        platform::Analytics::setShared(analytics);
        registerNumbered<PushedRoute>();
        registerNumbered<OwnStackRoute>();
        registerNumbered<FlowRoute>();
        registerNumbered<PresentedRoute>();
        KYSchemeMap::registerScreen<KYNumberedScreen>(
            [](const PickyRoute& route) {
                return route.number > 0 ? std::make_shared<KYNumberedScreen>(route.number) : nullptr;
            },
            [] { return PickyRoute{1}; });
        nav = std::make_shared<NavigationController>(root);
        driver.window().setRootViewController(nav);
        driver.window().layoutIfNeededNow();
    }
    ~KYSchemeMapTest() override {
        driver.window().setRootViewController(std::make_shared<ViewController>());
        testing_support::resetSignedInApp();
    }

    Place place() const {
        Place here;
        if (nav->viewControllers().size() > 1) {
            if (const auto top = std::dynamic_pointer_cast<KYNumberedScreen>(nav->topViewController())) {
                here.pushed = top->number;
            }
        }
        const auto presented = nav->presentedViewController();
        if (const auto stack = std::dynamic_pointer_cast<NavigationController>(presented)) {
            if (const auto top = std::dynamic_pointer_cast<KYNumberedScreen>(stack->topViewController())) {
                here.ownStack = top->number;
            }
        } else if (const auto alone = std::dynamic_pointer_cast<KYNumberedScreen>(presented)) {
            here.presentedAlone = alone->number;
        }
        return here;
    }

    std::shared_ptr<platform::RecordingAnalytics> analytics = std::make_shared<platform::RecordingAnalytics>();
    UiDriver driver;
    std::shared_ptr<KYPlainScreen> root = std::make_shared<KYPlainScreen>();
    std::shared_ptr<NavigationController> nav;
};

} // namespace

TEST_F(KYSchemeMapTest, AScreenOpensWhereItsRouteSaysOrNotAtAll) {
    // A screen out of every window presents nothing, but a flow shows over
    // whatever the key window shows wherever it was asked for.
    const auto loose = std::make_shared<KYPlainScreen>();
    struct Case {
        const char* what;
        std::function<void()> open;
        int pushed;
        int ownStack;
        int presentedAlone;
    };
    const Case cases[] = {
        {"pushed", [&] { KYSchemeMap::open(PushedRoute{2}, *root); }, 2, 0, 0},
        {"in a stack of its own", [&] { KYSchemeMap::open(OwnStackRoute{3}, *root); }, 0, 3, 0},
        {"a flow", [&] { KYSchemeMap::open(FlowRoute{4}, *loose); }, 0, 4, 0},
        {"presented", [&] { KYSchemeMap::open(PresentedRoute{5}, *root); }, 0, 0, 5},
        {"declined by its screen", [&] { KYSchemeMap::open(PickyRoute{0}, *root); }, 0, 0, 0},
        {"made by nothing registered", [&] { KYSchemeMap::open(UnregisteredRoute{}, *root); }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        driver.advance(NavigationController::kTransitionDuration + ViewController::kPresentDuration);
        const Place here = place();
        EXPECT_EQ(here.pushed, c.pushed);
        EXPECT_EQ(here.ownStack, c.ownStack);
        EXPECT_EQ(here.presentedAlone, c.presentedAlone);
        if (nav->presentedViewController()) {
            nav->dismissViewController(false);
        }
        nav->popToRoot(false);
        driver.advance(ViewController::kPresentDuration);
    }
}

TEST_F(KYSchemeMapTest, ATestsStandInMakesTheScreensOfARouteUntilItsSubscriptionEnds) {
    std::vector<int> asked;
    {
        const platform::Subscription standIn = KYSchemeMap::replaceForTesting<PushedRoute>(
            [&](const PushedRoute& route) -> std::shared_ptr<ViewController> {
                asked.push_back(route.number);
                return std::make_shared<KYNumberedScreen>(-route.number);
            });
        const auto made = std::dynamic_pointer_cast<KYNumberedScreen>(KYSchemeMap::make(PushedRoute{6}));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->number, -6);
    }
    const auto made = std::dynamic_pointer_cast<KYNumberedScreen>(KYSchemeMap::make(PushedRoute{7}));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->number, 7) << "what was registered makes it again";
    EXPECT_EQ(asked, std::vector<int>{6});
}

} // namespace ky_scheme_map_test
