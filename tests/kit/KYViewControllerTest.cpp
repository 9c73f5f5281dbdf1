/*
 * Exercises KYViewController inside a navigation stack shown in a UiDriver window. It checks
 * page-view analytics as screens appear and leave, the bar styling applied on load, and the login
 * gate that either runs a callback at once or keeps one pending until the next announced sign-in.
 * It also covers gated push and present, back-button vetoes through KYBackBarButtonProtocol, and
 * in-place edits of the stack. Before building the stack, the fixture installs a
 * RecordingAnalytics as the shared sink and clears the pending login callback and the shared user
 * info, so each test starts signed out with nothing waiting. The destructor resets the signed-in
 * app. The helpers push plain screens without animation, and close the presented sign-in screen
 * only after its presentation has run out.
 */
#include "kit/KYViewController.h"

#include "accounts/KYLoginController.h"
#include "kit/KYBackBarButtonProtocol.h"
#include "kit/KYUserInfo.h"
#include "kit/UIColorKYAdditions.h"
#include "platform/services/Analytics.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/navigation/NavigationBar.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/core/Window.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/SignedInUser.h"
#include "platform/testing/RecordingAnalytics.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ky_view_controller_test {

using platform::Json;
using platform::NavigationController;
using platform::ViewController;
using testing_support::resetSignedInApp;
using testing_support::signInLocally;
using testing_support::signOutLocally;
using testing_support::UiDriver;
using UIColorKYAdditions::colorWithHex;

namespace {

// The default local sign-in, announced to observers.
testing_support::LocalSignIn announcedSignIn() {
    // Every sign-in in these tests goes through this, with notify set, so that the sign-in reaches
    // the screens' login observers and can fire a pending callback.
    testing_support::LocalSignIn person;
    person.notify = true;
    return person;
}

// Two distinct subclasses, so that page-view names and stack positions can be told apart by class
// name.
class KYSampleController : public KYViewController {};
class KYOtherController : public KYViewController {};

// A screen that takes the back button's tap itself when told to.
class KYVetoingController : public KYViewController, public KYBackBarButtonProtocol {
public:
    // The answer handed back to the back button: false keeps the screen on top, true lets the tap
    // pop it.
    bool allows = false;
    // Counts how many times the back button consulted this screen, so a test can tell a tap from a
    // pop made in code.
    int asked = 0;

    bool clickBackBarButton() override {
        ++asked;
        return allows;
    }
};

class KYViewControllerTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order before this body runs, so analytics, driver and
    // root already exist here. The shared sink is installed before the stack is built, so the
    // root's first "begin" event is recorded.
    KYViewControllerTest() {
        platform::Analytics::setShared(analytics);
        KYViewController::resetPendingLoginCallbackForTesting();
        // Clearing the shared user info leaves every test signed out at the start.
        KYUserInfo::sharedUserInfo().reset();
        nav = std::make_shared<NavigationController>(root);
        driver.window().setRootViewController(nav);
        // Laying out now makes the root appear synchronously, which is why the first page-view
        // test already sees its begin event.
        driver.window().layoutIfNeededNow();
    }
    // Undoes any sign-in a test made, so a signed-in state never carries into the next test.
    ~KYViewControllerTest() override { resetSignedInApp(); }

    // The sign-in screen presented over the stack, if any.
    std::shared_ptr<KYLoginController> shownLogin() const {
        // The sign-in screen is presented wrapped in its own NavigationController, so the check
        // unwraps it. The result is null when nothing is presented or the top screen is not a
        // KYLoginController.
        auto presented = std::dynamic_pointer_cast<NavigationController>(nav->presentedViewController());
        return presented ? std::dynamic_pointer_cast<KYLoginController>(presented->topViewController()) : nullptr;
    }
    // Lets the sign-in screen finish coming up, then closes it.
    void closeLogin() {
        // Dismissing only after the presentation duration has passed. The second advance lets the
        // dismissal finish, so nothing is still presented when the test goes on.
        driver.advance(ViewController::kPresentDuration);
        nav->presentedViewController()->dismissViewController(true);
        driver.advance(ViewController::kPresentDuration);
    }
    std::shared_ptr<KYOtherController> push() {
        auto screen = std::make_shared<KYOtherController>();
        // An unanimated push followed by an immediate layout makes the old top disappear and the
        // new screen appear before this returns.
        nav->push(screen, false);
        driver.window().layoutIfNeededNow();
        return screen;
    }

    std::shared_ptr<platform::RecordingAnalytics> analytics = std::make_shared<platform::RecordingAnalytics>();
    UiDriver driver;
    std::shared_ptr<KYSampleController> root = std::make_shared<KYSampleController>();
    std::shared_ptr<NavigationController> nav;
};

using Views = std::vector<QString>;

} // namespace

TEST_F(KYViewControllerTest, PageViewsBeginAndEndUnderTheClassNameAndVisibilityFollows) {
    EXPECT_EQ(root->className(), "KYSampleController");
    // takePageViews hands back only the events since the last call, so each expectation sees just
    // the events caused by the step before it.
    EXPECT_EQ(analytics->takePageViews(), (Views{"begin KYSampleController"}));
    EXPECT_TRUE(root->isVisible());

    auto other = push();
    // A push records the leaving screen's end before the arriving screen's begin, and visibility
    // moves with the top of the stack.
    EXPECT_EQ(analytics->takePageViews(), (Views{"end KYSampleController", "begin KYOtherController"}));
    EXPECT_FALSE(root->isVisible());
    EXPECT_TRUE(other->isVisible());

    nav->pop(false);
    EXPECT_EQ(analytics->takePageViews(), (Views{"end KYOtherController", "begin KYSampleController"}));
}

TEST_F(KYViewControllerTest, LoadingGivesTheBarItsLookAndTheScreenAnEmptyBackTitle) {
    // Everything checked here comes from the look applied when the root loads; the back item has
    // an empty title rather than none at all.
    const auto& bar = *nav->navigationBar();
    EXPECT_EQ(bar.barTintColor(), colorWithHex(0xFFFFFF));
    EXPECT_EQ(bar.tintColor(), colorWithHex(0x6ADDC0));
    EXPECT_EQ(bar.titleTextAttributes().color, colorWithHex(0x323332));
    ASSERT_TRUE(bar.titleTextAttributes().font);
    EXPECT_EQ(bar.titleTextAttributes().font->pointSize(), 16);
    EXPECT_FALSE(bar.backIndicatorImage().isNull());
    EXPECT_EQ(root->view()->backgroundColor(), colorWithHex(0xFFFFFF));
    ASSERT_TRUE(root->navigationItem().backBarButtonItem());
    EXPECT_EQ(root->navigationItem().backBarButtonItem()->title(), "");
}

TEST_F(KYViewControllerTest, ABarHiddenAsTheScreenLeavesCountsAsACustomBar) {
    // The flag is read from the state of the bar at the moment the screen leaves. It is false here
    // because root has not left yet.
    EXPECT_FALSE(root->customNavigationBar());
    nav->setNavigationBarHidden(true, false);
    // Root leaves while the bar is hidden, so the leave records a hidden bar and the flag turns
    // true.
    push();
    EXPECT_TRUE(root->navigationBarHiddenOnDisappear());
    EXPECT_TRUE(root->customNavigationBar());

    // Refreshed every time the visible screen leaves.
    nav->pop(false);
    nav->setNavigationBarHidden(false, false);
    push();
    // The bar was shown again before this leave, so the refresh clears the flag. The setter that
    // follows can still force it back on.
    EXPECT_FALSE(root->customNavigationBar());
    root->setCustomNavigationBar(true);
    EXPECT_TRUE(root->customNavigationBar());
}

// The callback runs at once unless the user is signed out and either the call is forced or the
// target is a KYViewController that needs login. When it does not run, it stays pending and a
// sign-in screen is presented over the stack.
TEST_F(KYViewControllerTest, TheGateRunsAtOnceUnlessGatedWhileSignedOut) {
    enum class Target { None, NeedsLogin, NoLoginNeeded, PlainScreen };
    struct Case {
        const char* what;
        bool signedIn;
        Target target;
        bool force;
        bool runsNow;
    };
    const Case cases[] = {
        {"forced, signed out", false, Target::None, true, false},
        {"forced, signed in", true, Target::None, true, true},
        {"a screen needing login, signed out", false, Target::NeedsLogin, false, false},
        {"a screen needing login, signed in", true, Target::NeedsLogin, false, true},
        {"a screen needing no login, signed out", false, Target::NoLoginNeeded, false, true},
        {"a screen that is no KYViewController, signed out", false, Target::PlainScreen, false, true},
        {"no target, not forced, signed out", false, Target::None, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto screen = std::make_shared<KYSampleController>();
        // Each case gets a fresh stack as the window root, so a sign-in screen presented by an
        // earlier case does not affect this one.
        auto gate = std::make_shared<NavigationController>(screen);
        driver.window().setRootViewController(gate);
        driver.window().layoutIfNeededNow();
        // Cleared for every case, so hasPendingLoginCallback reflects only this case's call.
        KYViewController::resetPendingLoginCallbackForTesting();
        if (c.signedIn) {
            signInLocally(announcedSignIn());
        } else {
            KYUserInfo::sharedUserInfo().reset();
        }

        std::shared_ptr<ViewController> target;
        if (c.target == Target::NeedsLogin) {
            target = std::make_shared<KYOtherController>();
        } else if (c.target == Target::NoLoginNeeded) {
            auto relaxed = std::make_shared<KYOtherController>();
            // A KYOtherController needs login unless told otherwise, as the NeedsLogin case shows;
            // turning that off lets the call through while signed out.
            relaxed->setIsNeedLogin(false);
            target = relaxed;
        } else if (c.target == Target::PlainScreen) {
            target = std::make_shared<ViewController>();
        }
        int runs = 0;
        screen->loginWithViewController(
            target, [&runs] { ++runs; }, c.force);

        EXPECT_EQ(runs, c.runsNow ? 1 : 0);
        EXPECT_EQ(KYViewController::hasPendingLoginCallback(), !c.runsNow);
        EXPECT_EQ(gate->presentedViewController() != nullptr, !c.runsNow);
        // Whether or not the callback ran, the calling screen has set up its sign-in observation
        // by now.
        EXPECT_TRUE(screen->isLoginNotificationInited());
    }
}

TEST_F(KYViewControllerTest, APendingCallbackRunsOnceAtTheNextSignInEvenAfterTheSignInScreenWasClosed) {
    int runs = 0;
    root->loginWithCallback([&runs] { ++runs; });
    ASSERT_TRUE(shownLogin());
    // Closing the sign-in screen neither runs the callback nor drops it.
    closeLogin();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(KYViewController::hasPendingLoginCallback());

    signInLocally(announcedSignIn());
    // The pending callback runs on the announced sign-in and is then cleared. That is why the
    // later sign-out and second sign-in leave the count at one.
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(KYViewController::hasPendingLoginCallback());
    signOutLocally(true);
    signInLocally(announcedSignIn());
    EXPECT_EQ(runs, 1);
}

// There is a single waiting slot: a second gated call replaces the first, and a sign-out empties
// the slot.
TEST_F(KYViewControllerTest, OnlyTheLastGatedCallbackWaitsAndASignOutDropsIt) {
    std::vector<std::string> ran;
    root->loginWithCallback([&ran] { ran.push_back("first"); });
    closeLogin();
    auto other = push();
    other->loginWithCallback([&ran] { ran.push_back("second"); });
    closeLogin();
    signInLocally(announcedSignIn());
    // Only "second" runs, because the later call from the pushed screen displaced "first" from the
    // slot.
    EXPECT_EQ(ran, (std::vector<std::string>{"second"}));

    signOutLocally(true);
    ran.clear();
    // This call is made while signed out, so "third" waits; the sign-out that follows discards it
    // before any sign-in.
    other->loginWithCallback([&ran] { ran.push_back("third"); });
    signOutLocally(true);
    EXPECT_FALSE(KYViewController::hasPendingLoginCallback());
    signInLocally(announcedSignIn());
    EXPECT_TRUE(ran.empty());
}

// While signed out, the push leaves the stack at one screen and presents the sign-in screen. After
// the sign-in and one transition, the target is on top, marked to hide the bottom bar.
TEST_F(KYViewControllerTest, AGatedPushWaitsForTheSignInThenPushesWithTheBottomBarHidden) {
    auto target = std::make_shared<KYOtherController>();
    root->pushViewController(target);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    ASSERT_TRUE(shownLogin());
    // Letting the sign-in screen finish coming up before the sign-in that dismisses it.
    driver.advance(ViewController::kPresentDuration);

    signInLocally(announcedSignIn());
    driver.advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(nav->topViewController(), target);
    EXPECT_TRUE(target->hidesBottomBarWhenPushed());
}

// Both paths must leave the stack as the sole owner of the pushed screen. The gate keeps no copy
// of the callback, so popping the screen frees it.
TEST_F(KYViewControllerTest, AScreenPushedThroughTheGateIsDestroyedOncePopped) {
    struct Case {
        const char* what;
        bool signedInFirst;
    };
    const Case cases[] = {
        {"pushed after a sign-in", false},
        {"pushed at once, signed in", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset on every case so the first case really starts signed out, whatever the previous
        // case did.
        KYUserInfo::sharedUserInfo().reset();
        if (c.signedInFirst) {
            signInLocally(announcedSignIn());
        }
        auto target = std::make_shared<KYOtherController>();
        const std::weak_ptr<KYOtherController> weakTarget = target;
        root->pushViewController(target);
        // Dropping the test's own reference means only the gate or the stack can keep the screen
        // alive from here.
        target.reset();
        if (!c.signedInFirst) {
            ASSERT_TRUE(shownLogin());
            closeLogin();
            signInLocally(announcedSignIn());
        }
        driver.advance(NavigationController::kTransitionDuration);
        // While the screen is on the stack it must still exist; this separates "held by the stack"
        // from "never pushed".
        ASSERT_FALSE(weakTarget.expired());
        ASSERT_EQ(nav->topViewController(), weakTarget.lock());
        EXPECT_FALSE(root->loginCallback()) << "the gate holds no copy of what it ran";
        EXPECT_FALSE(KYViewController::hasPendingLoginCallback());

        nav->pop(true);
        driver.advance(NavigationController::kTransitionDuration);
        EXPECT_EQ(nav->topViewController(), root);
        EXPECT_TRUE(weakTarget.expired()) << "nothing keeps a popped screen";
    }
}

// A screen that adopts the protocol is asked once per tap, and its answer decides whether the tap
// pops it; a screen that does not adopt it is always popped.
TEST_F(KYViewControllerTest, TheBackButtonAsksAScreenThatTakesItsTapItself) {
    struct Case {
        const char* what;
        bool adopts;
        bool allows;
        bool pops;
    };
    const Case cases[] = {
        {"vetoes", true, false, false},
        {"allows", true, true, true},
        {"does not take the tap", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<KYViewController> screen;
        std::shared_ptr<KYVetoingController> vetoing;
        if (c.adopts) {
            vetoing = std::make_shared<KYVetoingController>();
            vetoing->allows = c.allows;
            screen = vetoing;
        } else {
            screen = std::make_shared<KYOtherController>();
        }
        nav->push(screen, false);
        driver.window().layoutIfNeededNow();
        const auto back = nav->navigationBar()->backButton();
        ASSERT_TRUE(back);
        driver.tap(*back);
        // Advancing slightly past the transition duration, so that any pop started by the tap has
        // surely finished.
        driver.advance(NavigationController::kTransitionDuration + 0.05);
        if (vetoing) {
            EXPECT_EQ(vetoing->asked, 1);
        }
        EXPECT_EQ(nav->topViewController(), c.pops ? std::shared_ptr<ViewController>(root) : screen);
        if (!c.pops) {
            // A pop in code is the screen's own doing: never asked.
            nav->pop(true);
            driver.advance(NavigationController::kTransitionDuration + 0.05);
            EXPECT_EQ(nav->topViewController(), root);
            // Only the vetoing case reaches here, so vetoing is set. The count is unchanged
            // because a pop made in code does not ask the screen.
            EXPECT_EQ(vetoing->asked, 1);
        }
    }
}

TEST_F(KYViewControllerTest, SignedInAGatedPresentHappensAtOnce) {
    signInLocally(announcedSignIn());
    auto target = std::make_shared<KYOtherController>();
    // When signed in, a gated present happens directly, with no sign-in screen in between.
    root->presentViewController(target);
    EXPECT_EQ(nav->presentedViewController(), target);
}

TEST_F(KYViewControllerTest, AWaitingPushHoldsItsScreenWeaklyAndPoppingDestroysTheScreen) {
    root->loginWithCallback([] {}); // the root listens too
    closeLogin();
    auto pusher = push();
    const auto target = std::make_shared<KYOtherController>();
    // Made while signed out, so this push waits for a sign-in instead of happening.
    pusher->pushViewController(target);
    std::weak_ptr<KYOtherController> weakPusher = pusher;
    // After this the stack is the only owner of the pusher, and popping it should destroy it.
    pusher.reset();

    nav->pop(true);
    driver.advance(NavigationController::kTransitionDuration);
    EXPECT_TRUE(weakPusher.expired());

    // The pending push belonged to a screen that no longer exists, so this sign-in pushes nothing
    // and the stack stays at root alone.
    signInLocally(announcedSignIn());
    driver.advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{root}));
}

TEST_F(KYViewControllerTest, ReplacingAndRemovingEditTheStackInPlace) {
    auto second = push();
    auto third = push();
    auto replacement = std::make_shared<KYOtherController>();
    // The replacement takes the replaced screen's position and gets the same setup as a gated
    // push: a hidden bottom bar and an empty back title.
    root->replaceFromNavigationController(second, replacement);
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{root, replacement, third}));
    EXPECT_TRUE(replacement->hidesBottomBarWhenPushed());
    ASSERT_TRUE(replacement->navigationItem().backBarButtonItem());
    EXPECT_EQ(replacement->navigationItem().backBarButtonItem()->title(), "");

    // Not in the stack: nothing changes.
    root->removeFromNavigationController(second);
    EXPECT_EQ(nav->viewControllers().size(), 3u);

    root->removeFromNavigationController(replacement);
    // A screen can remove itself. Once root is alone, it hides its back button.
    third->removeFromNavigationController(third);
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{root}));
    EXPECT_TRUE(root->navigationItem().hidesBackButton());
}

TEST_F(KYViewControllerTest, TheBaseOpensNothingByName) {
    // The base class builds no screen from a params object.
    EXPECT_EQ(KYViewController::initWithParams(Json::object({{"id", 1}})), nullptr);
}

} // namespace ky_view_controller_test
