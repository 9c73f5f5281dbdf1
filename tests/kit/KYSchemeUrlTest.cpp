/*
 * Drives KYSchemeUrl, which turns a target given as JSON text, a dictionary, an app-scheme
 * address, a web address or a QUrl into a screen pushed on the caller's navigation stack, a web
 * page, a sign-in screen in a presented stack, a "link not found" toast or nothing. The fixture
 * builds the signed-in layout with a local service and recording analytics, and opens each target
 * from the home screen. After each open, the driver's clock runs past one push and one
 * presentation. The tests then inspect the stack, any presented controller and the heads-up views
 * on screen. Sign-in state is switched with KYUserInfo reset and signInLocally, and changes where
 * login and named screens end up.
 */
#include "kit/KYSchemeUrl.h"

#include "accounts/KYLoginController.h"
#include "courses/KYClassInfoController.h"
#include "kit/KYSchemeMap.h"
#include "shell/KYTabBarController.h"
#include "kit/KYUserInfo.h"
#include "web/KYWebViewController.h"
#include "home/KYHomeController.h"
#include "platform/foundation/Settings.h"
#include "platform/services/Analytics.h"
#include "platform/toolkit/controls/HeadsUpView.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "tasks/KYAccompanyTaskController.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/SignedInUser.h"
#include "platform/testing/RecordingAnalytics.h"
#include "shell/AppScreens.h"
#include "service/server/LocalService.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace ky_scheme_url_test {

using platform::Json;
using platform::NavigationController;
using platform::ViewController;
using testing_support::resetSignedInApp;
using testing_support::signInLocally;
using testing_support::UiDriver;

namespace {

// A bare screen used as filler on the stack and as a route source that sits in no stack.
class KYPlainScreen : public KYViewController {};

// The signed-in layout: the container holding one navigation stack with the
// home screen at its root, the app pointed at a service of the test's own
// (with no address, a page's load would fail before the test could look
// at the page).
class KYSchemeUrlTest : public ::testing::Test {
protected:
    // The base URL is set before anything loads, and a pending login callback left by an earlier
    // test is cleared so it cannot fire here. The stack is embedded with the usual child sequence
    // of add, add its view, then notify. The window is laid out before any test opens a route.
    KYSchemeUrlTest() {
        platform::Settings::shared().set("service_base_url", service.baseUrl());
        platform::Analytics::setShared(analytics);
        KYViewController::resetPendingLoginCallbackForTesting();
        signInLocally();
        nav = std::make_shared<NavigationController>(home);
        container->addChildViewController(nav);
        container->view()->addSubview(nav->view());
        nav->didMoveToParentViewController(container.get());
        driver.window().setRootViewController(container);
        driver.window().layoutIfNeededNow();
    }
    // Undoes signInLocally and the app state shared with other tests.
    ~KYSchemeUrlTest() override { resetSignedInApp(); }

    // Routes from the home screen, then advances past a push plus a presentation so either has
    // finished before the checks; an empty fallback means none.
    void open(const KYSchemeUrl::Target& target, const QString& fallback = QString()) {
        KYSchemeUrl::sharedInstance().openSchemeUrl(target, fallback, home);
        driver.advance(NavigationController::kTransitionDuration + ViewController::kPresentDuration);
    }
    // Only a heads-up view showing exactly kLinkNotFoundToast counts; notices with other texts are
    // ignored.
    bool toastShown() const {
        return driver.find([](const platform::View& view) {
            const auto* hud = dynamic_cast<const platform::HeadsUpView*>(&view);
            return hud && hud->detailsText() == KYSchemeUrl::kLinkNotFoundToast;
        }) != nullptr;
    }
    // Null when nothing is presented or when what is presented is not a navigation stack.
    std::shared_ptr<NavigationController> presentedNavigation() const {
        return std::dynamic_pointer_cast<NavigationController>(nav->presentedViewController());
    }

    // The service the base URL points at; it lives as long as the fixture, so pages loaded during
    // a test reach it.
    LocalService service;
    std::shared_ptr<platform::RecordingAnalytics> analytics = std::make_shared<platform::RecordingAnalytics>();
    UiDriver driver;
    std::shared_ptr<KYHomeController> home = std::make_shared<KYHomeController>();
    std::shared_ptr<KYTabBarController> container = std::make_shared<KYTabBarController>();
    std::shared_ptr<NavigationController> nav;
};

} // namespace

// Three spellings of one target must end the same way: the class page pushed over home, its ids
// parsed as integers, its bottom bar hidden, and its params holding texts.
TEST_F(KYSchemeUrlTest, AJsonTargetPushesTheClassPageWithTextParametersAndTheViewName) {
    struct Case {
        const char* what;
        KYSchemeUrl::Target target;
    };
    const Case cases[] = {
        {"JSON text", QStringLiteral(R"({"view":"course_detail","id":12,"sid":3})")},
        // Numbers of any kind reach the screen as plain decimal texts.
        {"dictionary", Json::object({{"view", "course_detail"}, {"id", 12}, {"sid", 3.0}})},
        {"app-scheme address", QStringLiteral("kylum://course_detail?id=12&sid=3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case pushes, so the stack is brought back to home first and the size check sees
        // only this case's screen.
        nav->popToRoot(false);
        open(c.target);
        ASSERT_EQ(nav->viewControllers().size(), 2u);
        const auto page = std::dynamic_pointer_cast<KYClassInfoController>(nav->topViewController());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->classID(), 12);
        EXPECT_EQ(page->seriesID(), 3);
        EXPECT_TRUE(page->hidesBottomBarWhenPushed());
        // "view" itself is not passed on; its value arrives under "__scheme__", and the numbers 12
        // and 3.0 arrive as "12" and "3".
        EXPECT_EQ(page->params(), Json::object({{"id", "12"}, {"sid", "3"}, {"__scheme__", "course_detail"}}));
    }
}

// A dictionary with a "url" is read back through the web screen; the URL must reach it unchanged,
// with its own query intact.
TEST_F(KYSchemeUrlTest, DictionaryValuesBecomeTheTextsAQueryWouldCarry) {
    // Read back through the web screen, which keeps whatever "url" it gets.
    open(Json::object(
        {{"view", "proxy"}, {"url", "https://example.com/p?a=1&b=2"}, {"n", 1234567890123}, {"flag", true}}));
    const auto web = std::dynamic_pointer_cast<KYWebViewController>(nav->topViewController());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->url(), "https://example.com/p?a=1&b=2");

    // What the router hands on to the screen is the query's decoded texts.
    const QString address =
        KYSchemeUrl::Target(
            Json::object({{"view", "x"}, {"id", 12}, {"d", 2.5}, {"big", 1234567890123}, {"flag", true}}))
            .address();
    // The dictionary becomes an app-scheme address: "view" is the host, the other keys follow in
    // insertion order, 2.5 stays "2.5", the large integer keeps all its digits and true becomes
    // "1".
    EXPECT_EQ(address, "kylum://x?id=12&d=2.5&big=1234567890123&flag=1");
}

TEST_F(KYSchemeUrlTest, TargetsEndInAScreenTheFallbackTheToastOrNothing) {
    // Nothing leaves home alone with no toast; Web pushes a web page at webUrl; Task pushes the
    // accompany-task screen; Screen pushes some other screen.
    enum class Ends { Nothing, Toast, Web, Task, Screen };
    struct Case {
        const char* what;
        KYSchemeUrl::Target target;
        QString fallback;
        Ends ends;
        QString webUrl = {};
    };
    const QString fallback = QStringLiteral("https://example.com/fallback");
    // Traced: unknown kylum views and plain words use an http(s) fallback, and otherwise show the
    // toast; a fallback of another scheme counts as none. A class page without sid, a series of id
    // 0 and a proxy without url open nothing, with no toast. Another app's scheme, an empty text
    // and a bare number do nothing.
    const Case cases[] = {
        {"a class page without its series", QStringLiteral("kylum://course_detail?id=12"), {}, Ends::Nothing},
        {"a series of id 0", QStringLiteral("kylum://course_series?id=0"), {}, Ends::Nothing},
        {"a named screen", QStringLiteral("kylum://accompany_task"), {}, Ends::Task},
        {"an unknown view with a web fallback", QStringLiteral("kylum://nowhere"), fallback, Ends::Web, fallback},
        {"an unknown view without one", QStringLiteral("kylum://nowhere"), {}, Ends::Toast},
        {"an unknown view with a fallback of another scheme", QStringLiteral("kylum://nowhere"),
         QStringLiteral("weixin://x"), Ends::Toast},
        {"the basic-info list by name", QStringLiteral("kylum://profile"), {}, Ends::Screen},
        {"a dictionary without a view", Json::object({{"id", 3}}), {}, Ends::Toast},
        {"a dictionary without a view, with a fallback", Json::object({{"id", 3}}), fallback, Ends::Web, fallback},
        {"a web address",
         QStringLiteral("https://example.com/page?q=1"),
         {},
         Ends::Web,
         "https://example.com/page?q=1"},
        {"a web URL", QUrl(QStringLiteral("http://example.com/u")), {}, Ends::Web, "http://example.com/u"},
        {"a web page by name",
         QStringLiteral("kylum://proxy?url=https%3A%2F%2Fexample.com%2Fx"),
         {},
         Ends::Web,
         "https://example.com/x"},
        {"a web page by name without its address", QStringLiteral("kylum://proxy"), {}, Ends::Nothing},
        {"a plain word", QStringLiteral("hello"), {}, Ends::Toast},
        {"a plain word with a fallback", QStringLiteral("hello"), fallback, Ends::Web, fallback},
        {"braces that are not JSON", QStringLiteral("{not json}"), {}, Ends::Toast},
        {"another app's scheme", QStringLiteral("weixin://dl/business"), {}, Ends::Nothing},
        {"nothing", QString(), {}, Ends::Nothing},
        {"a number", Json(12), {}, Ends::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driver.advance(10); // earlier toasts gone
        nav->popToRoot(false);
        // Guards against a toast from the previous case being mistaken for this one's.
        ASSERT_FALSE(toastShown());

        open(c.target, c.fallback);
        EXPECT_EQ(toastShown(), c.ends == Ends::Toast);
        // Endings that push leave two controllers; the others leave home alone.
        EXPECT_EQ(nav->viewControllers().size(),
                  c.ends == Ends::Web || c.ends == Ends::Task || c.ends == Ends::Screen ? 2u : 1u);
        if (c.ends == Ends::Web) {
            const auto web = std::dynamic_pointer_cast<KYWebViewController>(nav->topViewController());
            ASSERT_TRUE(web);
            EXPECT_EQ(web->url(), c.webUrl);
        } else if (c.ends == Ends::Task) {
            EXPECT_TRUE(std::dynamic_pointer_cast<KYAccompanyTaskController>(nav->topViewController()));
        }
        // Signed in throughout, so no case presents anything.
        EXPECT_FALSE(nav->presentedViewController());
    }
}

// The route is given the top screen, not the stack, so KYSchemeUrl must find the stack that holds
// it; the id parameter is ignored.
TEST_F(KYSchemeUrlTest, HomePopsTheStackToItsRootAnimatedWhateverItsParameters) {
    nav->push(std::make_shared<KYPlainScreen>(), false);
    auto top = std::make_shared<KYPlainScreen>();
    nav->push(top, false);

    // Routed from a screen inside the stack, not the stack itself.
    KYSchemeUrl::sharedInstance().openSchemeUrl(QStringLiteral("kylum://home?id=5"), top);
    // The stack's list already shows the pop while its animation is still running.
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{home}));
    EXPECT_TRUE(nav->isTransitioning());
    driver.advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(nav->topViewController(), home);
    EXPECT_FALSE(toastShown());
}

// Tab root names come from the window's root each time they are asked for.
TEST_F(KYSchemeUrlTest, TabRootNamesFollowTheWindowAsItIsNow) {
    EXPECT_EQ(KYSchemeUrl::sharedInstance().tabBarRootViewControllerNames(*nav), QStringList{"KYHomeController"});

    // Before sign-in the window's root is a bare stack: no tab roots, so
    // "home" is a screen like any other and is not popped to.
    auto signedOutRoot = std::make_shared<KYPlainScreen>();
    auto signedOutStack = std::make_shared<NavigationController>(signedOutRoot);
    driver.window().setRootViewController(signedOutStack);
    driver.window().layoutIfNeededNow();
    EXPECT_TRUE(KYSchemeUrl::sharedInstance().tabBarRootViewControllerNames(*signedOutStack).isEmpty());
    KYSchemeUrl::sharedInstance().openSchemeUrl(QStringLiteral("kylum://home"), signedOutStack);
    driver.advance(NavigationController::kTransitionDuration);
    // With no tab roots, "home" pushed a new home screen over the signed-out root instead of
    // popping.
    EXPECT_TRUE(std::dynamic_pointer_cast<KYHomeController>(signedOutStack->topViewController()));

    // Back to the signed-in container: asked again, not remembered.
    driver.window().setRootViewController(container);
    driver.window().layoutIfNeededNow();
    EXPECT_EQ(KYSchemeUrl::sharedInstance().tabBarRootViewControllerNames(*nav), QStringList{"KYHomeController"});
}

// While signed in, the login route opens nothing. Once signed out, sign-in arrives in a stack of
// its own holding only that screen, and the screen already pushed stays where it was.
TEST_F(KYSchemeUrlTest, LoginIsPresentedInItsOwnStackOnlyWhileSignedOut) {
    open(QStringLiteral("kylum://login"));
    EXPECT_FALSE(nav->presentedViewController());

    KYUserInfo::sharedUserInfo().reset();
    nav->push(std::make_shared<KYPlainScreen>(), false);
    open(QStringLiteral("kylum://login"));
    const auto presented = presentedNavigation();
    ASSERT_TRUE(presented);
    EXPECT_TRUE(std::dynamic_pointer_cast<KYLoginController>(presented->topViewController()));
    EXPECT_EQ(presented->viewControllers().size(), 1u);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

// A plain web page opens while signed out; a named screen presents sign-in instead and pushes
// nothing.
TEST_F(KYSchemeUrlTest, ANamedScreenWaitsForSignInWhileAPageThatNeedsNoneOpensAtOnce) {
    KYUserInfo::sharedUserInfo().reset();
    open(QStringLiteral("https://example.com/open"));
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_FALSE(nav->presentedViewController());

    nav->popToRoot(false);
    open(QStringLiteral("kylum://course_list"));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    const auto presented = presentedNavigation();
    ASSERT_TRUE(presented);
    EXPECT_TRUE(std::dynamic_pointer_cast<KYLoginController>(presented->topViewController()));
}

// A screen outside every stack gets neither a toast nor a page, and the fixture's stack is
// untouched.
TEST_F(KYSchemeUrlTest, NothingOpensWithoutANavigationStack) {
    auto loose = std::make_shared<KYPlainScreen>();
    KYSchemeUrl::sharedInstance().openSchemeUrl(QStringLiteral("hello"), loose);
    KYSchemeUrl::sharedInstance().openSchemeUrl(QStringLiteral("https://example.com"), loose);
    driver.advance(1);
    EXPECT_FALSE(toastShown());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// Walks the whole view-to-class table. Only "login" is modal. Views listed by viewsWithoutScreen
// have no factory, show the toast and leave the filler on top; every other view opens a screen of
// its listed class.
TEST_F(KYSchemeUrlTest, EveryViewOfTheTableOpensAScreenOfItsClassUnlessListedWithoutOne) {
    // Parameters that every screen of the table takes.
    const QString query = QStringLiteral("?id=1&sid=1&url=https%3A%2F%2Fexample.com");
    size_t opened = 0;
    for (const auto& [viewName, className] : KYSchemeMap::maps()) {
        SCOPED_TRACE(viewName.toStdString());
        driver.advance(10); // earlier toasts gone
        nav->popToRoot(false);
        nav->push(std::make_shared<KYPlainScreen>(), false); // so that a pop to the root shows
        const bool modal = viewName == "login";
        EXPECT_EQ(KYSchemeMap::openTypeWithViewName(viewName), modal);
        if (modal) {
            KYUserInfo::sharedUserInfo().reset(); // the sign-in screen opens only then
        }

        open(QStringLiteral("kylum://") + viewName + query);
        const bool withoutScreen = viewsWithoutScreen().contains(viewName);
        EXPECT_EQ(toastShown(), withoutScreen) << "the fallback";
        // A factory exists for a class exactly when its view is not listed without a screen.
        EXPECT_EQ(static_cast<bool>(KYSchemeMap::factoryForClassName(className)), !withoutScreen);
        if (withoutScreen) {
            EXPECT_EQ(nav->viewControllers().size(), 2u);
            continue;
        }
        ++opened;
        // The sign-in screen is looked for in the presented stack, every other screen on the
        // fixture's own.
        const auto stack = modal ? presentedNavigation() : nav;
        ASSERT_TRUE(stack);
        const auto screen = std::dynamic_pointer_cast<KYViewController>(stack->topViewController());
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->className(), className);
        if (modal) {
            // Dismissed and signed in again, so the views after login open as signed in.
            nav->dismissViewController(false);
            signInLocally();
        }
    }
    // The table's size is fixed here, so adding or removing a route means changing this count.
    EXPECT_EQ(KYSchemeMap::maps().size(), 19u);
    EXPECT_EQ(opened, KYSchemeMap::maps().size() - viewsWithoutScreen().size());
}

} // namespace ky_scheme_url_test
