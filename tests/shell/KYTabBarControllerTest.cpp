/*
 * Tests KYTabBarController as the window's root, run against a local service. Each test starts
 * from a fixture that points settings at that service and installs recording push and analytics
 * clients. The fixture then signs in by phone at a fixed scheduler time and records the name of
 * every push event posted through the notification center. showContainer moves the clock to a
 * chosen fraction of the token's lifetime before building the container, so tests can check which
 * refresh, if any, runs at set-up. The remaining tests post app events such as pushes, opened
 * URLs, universal links, API errors and sign-in changes. They advance the driver's clock by the
 * container's named delays and transition durations, then check the stack, the presented alert and
 * the service's recorded requests.
 */
#include "api/KYEndpoints.h"
#include "kit/KYAppEvents.h"
#include "kit/KYRequest.h"
#include "shell/KYTabBarController.h"

#include "accounts/KYAuthManager.h"
#include "accounts/KYLoginController.h"
#include "courses/KYClassInfoController.h"
#include "kit/KYCommonData.h"
#include "kit/KYHttpClient.h"
#include "kit/KYLoading.h"
#include "kit/KYUserActivity.h"
#include "kit/KYUserInfo.h"
#include "kit/KYViewController.h"
#include "web/KYWebViewController.h"
#include "kit/UIColorKYAdditions.h"
#include "home/KYHomeController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/services/Analytics.h"
#include "platform/services/ApplicationState.h"
#include "platform/testing/RecordingPushClient.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/HeadsUpView.h"
#include "platform/toolkit/navigation/NavigationBar.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "service/accounts/AccountEndpoints.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/ScreenFixture.h"
#include "tests/support/app/SignedInUser.h"
#include "controls/KYAlertController.h"
#include "platform/testing/RecordingAnalytics.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace ky_tab_bar_controller_test {

using platform::ApplicationState;
using platform::Json;
using platform::NavigationController;
using platform::Notification;
using platform::NotificationCenter;
using platform::Scheduler;
using platform::ViewController;
using testing_support::resetSignedInApp;
using testing_support::UiDriver;
using testing_support::userStore;
using testing_support::waitUntil;
using UIColorKYAdditions::colorWithHex;

namespace {

// The same secret goes both to the app's settings and to the local account endpoints, so the app
// and the service agree on it.
const QString kSecret = QStringLiteral("0123456789abcdefghijABCDEFGHIJ0123456789");
// The scheduler is reset to this time before each sign-in, giving showContainer a fixed base for
// its arithmetic.
constexpr double kSignInTime = 1000;
// In seconds. Half-life is 3600 s, so a fraction of 0.6 lands 4320 s after sign-in (past
// half-life) and 0.4 lands 2880 s after (before it).
constexpr qint64 kTokenLifetime = 7200;
// The alert's delayed spring, a navigation push, and a frame to spare.
constexpr double kAlertTransition = 0.4 + 0.02;
// The container's navigation push plus one spare frame, added after the alert transition wherever
// a tap routes once an alert has gone.
constexpr double kPushTransition = NavigationController::kTransitionDuration + 0.02;
// A class page link; its id of 12 is what the routed KYClassInfoController reports as classID.
const QString kClassPage = QStringLiteral("kylum://course_detail?id=12&sid=3");
// A web link; routing it puts a KYWebViewController whose url equals this string on top of the
// stack.
const QString kWebPage = QStringLiteral("https://example.com/news?id=1");

// Builds a push with the alert under aps, the routing target under vp and the event name under
// lum_event. An empty Json target or event stands for a push without one.
Json pushPayload(const Json& alert, const Json& target = Json(), const Json& event = Json()) {
    return Json::object(
        {{"aps", Json::object({{"alert", alert}, {"sound", "default"}})}, {"vp", target}, {"lum_event", event}});
}

// An alert object with a fixed title; the tests expect the container to show only the body, as the
// message of an alert with an empty title.
Json bodyAlert(const QString& body) {
    return Json::object({{"title", "宝宝成长"}, {"body", body}});
}

class KYTabBarControllerTest : public ::testing::Test {
protected:
    // Shared singletons keep their state between tests, so each is set or reset here before
    // KYAuthManager::install. The event observer is added before the sign-in, so nothing posted
    // later is missed.
    KYTabBarControllerTest() {
        auto& settings = platform::Settings::shared();
        settings.set("service_base_url", service.baseUrl());
        settings.set(KYAuthManager::kClientSecretSetting, kSecret);
        accounts->setClientSecret(kSecret);
        accounts->setTokenLifetime(kTokenLifetime);
        // Reported as on WiFi so that no request the tests expect is held back by reachability.
        platform::net::Reachability::shared().setStatusForTesting(
            platform::net::Reachability::Status::ReachableViaWiFi);
        KYCommonData::shareInstance().setServerTimestampOffset(0);
        platform::UserDefaults::standard().setBool(true, KYAuthManager::kStartInitedKey);
        platform::PushClient::setShared(push);
        platform::Analytics::setShared(analytics);
        ApplicationState::shared().setStateForTesting(ApplicationState::State::Active);
        // Clears a pending login callback and the from-sign-in flag, which are static and could
        // otherwise leak in from an earlier test.
        KYViewController::resetPendingLoginCallbackForTesting();
        KYAuthManager::resetFromAuthForTesting();
        KYAuthManager::install();
        userStore().reset();
        // The subscription lives in `events` for the fixture's lifetime. A note whose payload is
        // not a push event is recorded as "?", so it still shows up in comparisons.
        events = NotificationCenter::defaultCenter().addObserver(
            KYTabBarController::kAPNSEventNotification, [this](const Notification& note) {
                const auto* event = KYAppEvents::pushEvent().payloadOf(note);
                postedEvents.push_back(event ? event->name : QStringLiteral("?"));
            });
        signInAtKnownTime();
    }
    // Undoes what tests change: the app state (some cases go inactive or background) and the
    // navigation bar appearance defaults that the container installs.
    ~KYTabBarControllerTest() override {
        resetSignedInApp();
        ApplicationState::shared().setStateForTesting(ApplicationState::State::Active);
        platform::NavigationBar::appearanceDefaults() = {};
    }

    // A real phone sign-in at kSignInTime on the wall clock, saved as the
    // sign-in screen would.
    void signInAtKnownTime() {
        // signedInAt is read after the sign-in finishes, so any clock time the sign-in itself uses
        // counts toward the token's age.
        Scheduler::main().resetForTesting(kSignInTime);
        const Json record = testing_support::signInByPhone(service, *accounts, AccountEndpoints::kMotherPhone);
        ASSERT_TRUE(record.isObject());
        ASSERT_TRUE(userStore().isLogin());
        signedInAt = Scheduler::main().now();
        // Clears the sign-in's own requests so later checks see only those the container sends.
        service.clearRequests();
    }

    // The container as the window's root, `fraction` of the token's life
    // after the sign-in.
    std::shared_ptr<KYTabBarController> showContainer(double fraction) {
        // The root of an earlier case goes first, with its observers.
        driver.window().setRootViewController(std::make_shared<ViewController>());
        // Lets the previous root's release and its pending work finish before the clock moves.
        Scheduler::main().runUntilIdle();
        // Example: signedInAt 1000 and fraction 0.6 give a target of 1000 + 4320. If the clock is
        // already past the target, as in a later loop case with fraction 0, max clamps the advance
        // to zero.
        const double due = signedInAt + kTokenLifetime * fraction - Scheduler::main().now();
        Scheduler::main().advance(std::max(0.0, due));
        // Built only after the clock moves, so the container judges the token's age at its chosen
        // point.
        auto container = std::make_shared<KYTabBarController>();
        driver.window().setRootViewController(container);
        driver.window().layoutIfNeededNow();
        return container;
    }
    // Right after a sign-in from the sign-in screen: no refresh of any kind.
    std::shared_ptr<KYTabBarController> showContainerAfterSignIn() {
        // Marks the sign-in as coming from the sign-in screen; the first test shows this
        // suppresses every refresh, even past half-life.
        KYAuthManager::setFromAuth();
        return showContainer(0);
    }

    // A true `launch` stands for a push the user tapped or that launched the app; it defaults to
    // false.
    static void postPush(const Json& payload, const Json& launch = false) {
        KYAppEvents::pushReceived().post({payload, launch.boolValue()});
    }
    static std::vector<QString> titlesOf(const std::vector<std::shared_ptr<platform::Button>>& buttons) {
        std::vector<QString> titles;
        for (const auto& button : buttons) {
            titles.push_back(button->currentTitle());
        }
        return titles;
    }
    // Null when nothing is presented or when the presented controller is not a KYAlertController.
    static std::shared_ptr<KYAlertController> alertOf(const KYTabBarController& container) {
        return std::dynamic_pointer_cast<KYAlertController>(container.presentedViewController());
    }
    // Empty when no heads-up view is on screen.
    QString toastText() const {
        const auto hud = driver.findByType<platform::HeadsUpView>();
        return hud ? hud->detailsText() : QString();
    }
    // The loading overlay is one shared instance; it covers the container when its superview is
    // the container's view.
    bool overlayCovers(KYTabBarController& container) const {
        return KYLoading::sharedInstance()->superview() == container.view();
    }

    LocalService service;
    // Declared after `service`, so members initialise in that order and install receives a
    // constructed service.
    std::shared_ptr<AccountEndpoints> accounts = AccountEndpoints::install(service);
    std::shared_ptr<platform::RecordingPushClient> push = std::make_shared<platform::RecordingPushClient>();
    std::shared_ptr<platform::RecordingAnalytics> analytics = std::make_shared<platform::RecordingAnalytics>();
    double signedInAt = 0;
    // Tests clear this before posting, because the observer collects events for the fixture's
    // whole lifetime.
    std::vector<QString> postedEvents;
    platform::Subscription events;
    UiDriver driver;
};

} // namespace

// Set-up by the token's age

TEST_F(KYTabBarControllerTest, AfterASignInTheHomeStackIsThereAtOnceWithNoRefreshOfAnyKind) {
    // The from-sign-in flag is set before the container is built, which is the order a real
    // sign-in produces.
    KYAuthManager::setFromAuth();
    // Past half-life, which would otherwise refresh first.
    const auto container = showContainer(0.6);
    const auto stack = container->navigation();
    ASSERT_TRUE(stack);
    ASSERT_EQ(stack->viewControllers().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<KYHomeController>(stack->viewControllers().front()));
    EXPECT_FALSE(overlayCovers(*container));

    // Goes past the user refresh delay and flushes requests, so any delayed refresh would already
    // have been sent.
    driver.advance(KYTabBarController::kUserRefreshDelay + 0.1);
    testing_support::flushAppRequests(AccountEndpoints::kMotherPhone);
    EXPECT_TRUE(service.requestsTo(KYRequest::path(api::token)).empty());
    EXPECT_TRUE(service.requestsTo(KYRequest::path(api::userInfo)).empty());
}

// At 0.6 of the lifetime the container refreshes the token before building its stack.
TEST_F(KYTabBarControllerTest, PastHalfLifeTheOverlayCoversAnEmptyContainerUntilTheRefreshEnds) {
    const QString oldToken = userStore().accessToken();
    const auto container = showContainer(0.6);
    // With no stack yet, there is no child to answer the status bar question.
    EXPECT_TRUE(container->childViewControllers().empty());
    EXPECT_TRUE(overlayCovers(*container));
    EXPECT_EQ(container->childViewControllerForStatusBarHidden(), nullptr);

    // The stack appears once the refresh completes.
    ASSERT_TRUE(waitUntil([&] { return container->navigation() != nullptr; }));
    const auto refresh = service.requestsTo(KYRequest::path(api::token));
    ASSERT_EQ(refresh.size(), 1u);
    // Exactly one token request, using the refresh grant, and it replaced the stored access token.
    EXPECT_EQ(refresh[0]->formField("grant_type"), "refresh_token");
    EXPECT_NE(userStore().accessToken(), oldToken);
    // The overlay's removal takes a moment after the refresh, so the clock is advanced by one
    // second first.
    driver.advance(1);
    EXPECT_FALSE(overlayCovers(*container));

    // Added after the container appeared, the home screen still appears.
    const auto stack = container->navigation();
    const auto home = std::dynamic_pointer_cast<KYHomeController>(stack->viewControllers().front());
    ASSERT_TRUE(home);
    EXPECT_EQ(home->appearance(), ViewController::Appearance::Appeared);
    EXPECT_TRUE(home->isVisible());
    EXPECT_TRUE(stack->view()->isDescendantOf(container->view().get()));
    // The stack's view fills the container's bounds.
    EXPECT_EQ(stack->view()->frame(), container->view()->bounds());

    // The system's questions go to the stack.
    EXPECT_EQ(container->childViewControllerForStatusBarHidden(), stack);
    EXPECT_EQ(container->childViewControllerForOrientation(), stack);
    EXPECT_FALSE(driver.window().prefersStatusBarHidden());
    EXPECT_EQ(container->supportedInterfaceOrientations(), stack->supportedInterfaceOrientations());
}

// At 0.4 of the lifetime (2880 s, before half-life) there is no token refresh; only the user
// record is reloaded, after kUserRefreshDelay.
TEST_F(KYTabBarControllerTest, BeforeHalfLifeTheHomeStackIsThereAtOnceAndTheUserRefreshesOneSecondLater) {
    const auto container = showContainer(0.4);
    ASSERT_TRUE(container->navigation());
    EXPECT_FALSE(overlayCovers(*container));

    // 0.01 s before the delay nothing has been sent; 0.01 s later the request goes out.
    driver.advance(KYTabBarController::kUserRefreshDelay - 0.01);
    testing_support::flushAppRequests(AccountEndpoints::kMotherPhone);
    EXPECT_TRUE(service.requestsTo(KYRequest::path(api::userInfo)).empty());
    driver.advance(0.01);
    EXPECT_TRUE(waitUntil([&] { return !service.requestsTo(KYRequest::path(api::userInfo)).empty(); }));
    EXPECT_TRUE(service.requestsTo(KYRequest::path(api::token)).empty());
}

// The container sets the appearance defaults at set-up, and the fixture's destructor resets them.
TEST_F(KYTabBarControllerTest, EveryNewNavigationBarTakesTheAppLook) {
    showContainerAfterSignIn();
    // A bar made later, under a screen that sets no look of its own.
    const auto bar = std::make_shared<NavigationController>(std::make_shared<ViewController>())->navigationBar();
    EXPECT_EQ(bar->barTintColor(), colorWithHex(0xFFFFFF));
    EXPECT_EQ(bar->tintColor(), colorWithHex(0x6ADDC0));
    ASSERT_TRUE(bar->titleTextAttributes().font && bar->titleTextAttributes().color);
    EXPECT_EQ(bar->titleTextAttributes().font->pointSize(), 16);
    EXPECT_EQ(*bar->titleTextAttributes().color, colorWithHex(0x323332));
}

// Pushes

TEST_F(KYTabBarControllerTest, APushInFrontOffersViewAndIgnoreWithATargetAndOKWithout) {
    struct Case {
        const char* what;
        Json target;
        std::vector<QString> titles;
    };
    // A non-empty target gives two buttons, the last of which is "查看". An empty string and no
    // target both give a single button.
    const Case cases[] = {
        {"target", kWebPage, {"忽略", "查看"}},
        {"empty target", "", {"确定"}},
        {"no target", Json(), {"确定"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds a fresh container; showContainer replaces the previous case's root.
        const auto container = showContainerAfterSignIn();
        const Json payload = pushPayload(bodyAlert("爸爸接受了你的邀请"), c.target, "invite");
        // The push client persists across cases, so the clicked count is compared relative to its
        // value before this push.
        const size_t reported = push->clicked().size();
        postedEvents.clear();

        postPush(payload);
        driver.advance(kAlertTransition);
        const auto alert = alertOf(*container);
        ASSERT_TRUE(alert);
        EXPECT_TRUE(KYTabBarController::pushAlertShown());
        EXPECT_EQ(alert->title(), "");
        EXPECT_EQ(alert->message(), "爸爸接受了你的邀请");
        const auto buttons = testing_support::alertButtons(*alert);
        EXPECT_EQ(titlesOf(buttons), c.titles);
        // The push is reported as clicked as soon as its alert shows, before any button is tapped.
        ASSERT_EQ(push->clicked().size(), reported + 1);
        EXPECT_EQ(push->clicked().back(), payload);
        EXPECT_EQ(postedEvents, std::vector<QString>{"invite"});

        // The last button: "查看" routes, but only once the alert has gone.
        driver.tap(*buttons.back());
        // Nothing is routed while the alert is still dismissing.
        EXPECT_EQ(container->navigation()->viewControllers().size(), 1u);
        driver.advance(kAlertTransition + kPushTransition);
        EXPECT_EQ(container->presentedViewController(), nullptr);
        EXPECT_FALSE(KYTabBarController::pushAlertShown());
        const auto web = std::dynamic_pointer_cast<KYWebViewController>(container->navigation()->topViewController());
        // A web page is on top only in the case with a target and two buttons.
        EXPECT_EQ(web != nullptr, c.titles.size() == 2);
        if (web) {
            EXPECT_EQ(web->url(), kWebPage);
        }
    }
}

// Only the first push counts. The second comes in during the presentation (and is marked as
// tapped), and the third arrives while the alert is up.
TEST_F(KYTabBarControllerTest, WhileAPushAlertIsUpFurtherPushesAreDroppedEntirely) {
    const auto container = showContainerAfterSignIn();
    postPush(pushPayload(bodyAlert("第一条"), kClassPage));
    // During the presentation already, and even a push the user tapped.
    postPush(pushPayload(bodyAlert("第二条"), kWebPage, "second"), true);
    driver.advance(kAlertTransition);
    postPush(pushPayload(bodyAlert("第三条"), kWebPage, "third"));
    driver.advance(kAlertTransition + kPushTransition);

    const auto alert = alertOf(*container);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "第一条");
    // One report, and no events: the first push had no event, and the pushes that had events were
    // dropped.
    EXPECT_EQ(push->clicked().size(), 1u);
    EXPECT_TRUE(postedEvents.empty());
    EXPECT_EQ(container->navigation()->viewControllers().size(), 1u);
    // The container keeps the first push's target to route when "查看" is tapped.
    EXPECT_EQ(container->pushNotificationParams(), Json(kClassPage));

    // "查看" opens the first push's target, and pushes are heard again.
    driver.tap(*testing_support::alertButtons(*alert).back());
    driver.advance(kAlertTransition + kPushTransition);
    EXPECT_TRUE(std::dynamic_pointer_cast<KYClassInfoController>(container->navigation()->topViewController()));
    // After routing, the alert has gone, so a fourth push shows an alert again and becomes the
    // second report.
    postPush(pushPayload(bodyAlert("第四条")));
    driver.advance(kAlertTransition);
    EXPECT_TRUE(alertOf(*container));
    EXPECT_EQ(push->clicked().size(), 2u);
}

TEST_F(KYTabBarControllerTest, APushAlertThatGoesWithItsRootNoLongerHoldsBackPushes) {
    auto container = showContainerAfterSignIn();
    postPush(pushPayload(bodyAlert("第一条"), kClassPage));
    driver.advance(kAlertTransition);
    ASSERT_TRUE(KYTabBarController::pushAlertShown());

    // Drops the test's own reference, then replaces the root. The short advance lets the old
    // container and its alert be released.
    container.reset();
    driver.window().setRootViewController(std::make_shared<ViewController>());
    driver.advance(0.01);
    EXPECT_FALSE(KYTabBarController::pushAlertShown());

    // A new container shows a new push, so the shown flag did not stay set from the released
    // alert.
    const auto next = showContainerAfterSignIn();
    postPush(pushPayload(bodyAlert("第二条")));
    driver.advance(kAlertTransition);
    ASSERT_TRUE(alertOf(*next));
    EXPECT_EQ(alertOf(*next)->message(), "第二条");
}

// An inactive or background app, or a launch from the push, routes straight to the target with no
// alert.
TEST_F(KYTabBarControllerTest, APushTappedOutsideTheAppIsRoutedAtOnceWithoutAnAlert) {
    struct Case {
        const char* what;
        ApplicationState::State state;
        Json launch;
    };
    const Case cases[] = {
        {"inactive", ApplicationState::State::Inactive, false},
        {"in the background", ApplicationState::State::Background, false},
        {"launched by it", ApplicationState::State::Active, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto container = showContainerAfterSignIn();
        // Set after the container is shown, and restored to Active at the end of each case.
        ApplicationState::shared().setStateForTesting(c.state);
        const Json payload = pushPayload(bodyAlert("今天的任务完成了吗？"), kClassPage);

        postPush(payload, c.launch);
        driver.advance(kPushTransition);
        EXPECT_EQ(container->presentedViewController(), nullptr);
        EXPECT_FALSE(KYTabBarController::pushAlertShown());
        const auto page =
            std::dynamic_pointer_cast<KYClassInfoController>(container->navigation()->topViewController());
        ASSERT_TRUE(page);
        // The id of 12 in kClassPage reaches the routed page.
        EXPECT_EQ(page->classID(), 12);
        ASSERT_FALSE(push->clicked().empty());
        EXPECT_EQ(push->clicked().back(), payload);
        ApplicationState::shared().setStateForTesting(ApplicationState::State::Active);
    }
}

TEST_F(KYTabBarControllerTest, APushWithoutABodyShowsNothingButIsStillReportedAndItsEventPosted) {
    struct Case {
        const char* what;
        Json payload;
        bool reported;
    };
    // A plain-string alert and an empty body are reported and post their event without an alert. A
    // payload without aps does neither.
    const Case cases[] = {
        {"plain-text alert", pushPayload("爸爸接受了你的邀请", kClassPage, "match_request_accepted"), true},
        {"empty body", pushPayload(bodyAlert(""), kClassPage, "match_request_accepted"), true},
        {"no aps", Json::object({{"vp", kClassPage}, {"lum_event", "match_request_accepted"}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto container = showContainerAfterSignIn();
        postedEvents.clear();
        const size_t reported = push->clicked().size();
        service.clearRequests();

        postPush(c.payload);
        driver.advance(kAlertTransition + kPushTransition);
        EXPECT_EQ(container->presentedViewController(), nullptr);
        EXPECT_EQ(container->navigation()->viewControllers().size(), 1u);
        EXPECT_EQ(push->clicked().size(), reported + (c.reported ? 1 : 0));
        EXPECT_EQ(postedEvents, c.reported ? std::vector<QString>{"match_request_accepted"} : std::vector<QString>{});
        // The other parent accepted the link: the user record is reloaded.
        if (c.reported) {
            // The accepted-link event reloads the user record; waitUntil allows for the request
            // being sent asynchronously.
            EXPECT_TRUE(waitUntil([&] { return !service.requestsTo(KYRequest::path(api::userInfo)).empty(); }));
        } else {
            // Flushing first means a request sent late would still be caught by the emptiness
            // check.
            testing_support::flushAppRequests(AccountEndpoints::kMotherPhone);
            EXPECT_TRUE(service.requestsTo(KYRequest::path(api::userInfo)).empty());
        }
    }
}

// Opened URLs and universal links

TEST_F(KYTabBarControllerTest, URLsOpenedByPaymentOrSignInAppsAreNotRouted) {
    struct Case {
        const char* source;
        bool routed;
    };
    // The first three sources, payment or sign-in apps, are ignored. Any other source, including
    // an empty one, is routed.
    const Case cases[] = {
        {"com.alipay.iphoneclient", false},
        {"com.tencent.xin", false},
        {"com.tencent.mqq", false},
        {"com.example.reader", true},
        {"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const auto container = showContainerAfterSignIn();
        KYAppEvents::openedURL().post({QUrl(kClassPage), c.source});
        driver.advance(kPushTransition);
        // A routed URL pushes the class page over home, giving two screens.
        EXPECT_EQ(container->navigation()->viewControllers().size(), c.routed ? 2u : 1u);
    }
}

TEST_F(KYTabBarControllerTest, AUniversalLinkOpensHalfASecondLater) {
    struct Case {
        const char* appScheme;
        bool web;
    };
    // An __appScheme of "1" opens the link itself in a web view; an app-scheme link opens the
    // class page instead.
    const Case cases[] = {{"1", true}, {"kylum://course_detail?id=12&sid=3", false}};
    const QUrl link(QStringLiteral("https://www.example.com/share/course?id=12&__appScheme=1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appScheme);
        const auto container = showContainerAfterSignIn();
        KYAppEvents::universalLink().post({std::make_shared<KYUserActivity>(KYUserActivity::browsingWeb(link)),
                                           Json::object({{"id", "12"}, {"__appScheme", c.appScheme}})});
        // 0.01 s before the delay nothing is routed; the remainder, plus the push transition,
        // completes the route.
        driver.advance(KYTabBarController::kUniversalLinkDelay - 0.01);
        EXPECT_EQ(container->navigation()->viewControllers().size(), 1u);
        driver.advance(0.01 + kPushTransition);
        const auto top = container->navigation()->topViewController();
        if (c.web) {
            const auto web = std::dynamic_pointer_cast<KYWebViewController>(top);
            ASSERT_TRUE(web);
            // The web view receives the link in its fully encoded form.
            EXPECT_EQ(web->url(), link.toString(QUrl::FullyEncoded));
        } else {
            EXPECT_TRUE(std::dynamic_pointer_cast<KYClassInfoController>(top));
        }
    }
}

// API errors and sign-in changes

TEST_F(KYTabBarControllerTest, ATransportFailureIsAToastAndOtherErrorsReEvaluateTheRootTwoSecondsLater) {
    const auto container = showContainerAfterSignIn();
    // A transport failure shows its message as a toast and leaves the root in place, even after
    // the re-evaluation delay.
    KYAppEvents::apiError().post({KYAppEvents::APIError::kTransportFailure, "网络不给力", std::nullopt});
    EXPECT_EQ(toastText(), "网络不给力");
    driver.advance(KYTabBarController::kRootReevaluationDelay + 1);
    EXPECT_EQ(driver.window().rootViewController(), container);

    // Signed out quietly: only the re-evaluation can bring the sign-in screen.
    userStore().reset();
    // With the store already reset, only the delayed re-evaluation notices the sign-out and swaps
    // in the sign-in stack.
    KYAppEvents::apiError().post({KYHttpClient::kInvalidTokenCode, "登录已失效", std::nullopt});
    driver.advance(KYTabBarController::kRootReevaluationDelay - 0.01);
    EXPECT_EQ(driver.window().rootViewController(), container);
    driver.advance(0.01);
    // The new root is a navigation controller whose first screen is the sign-in screen.
    const auto root = std::dynamic_pointer_cast<NavigationController>(driver.window().rootViewController());
    ASSERT_TRUE(root);
    EXPECT_TRUE(std::dynamic_pointer_cast<KYLoginController>(root->viewControllers().front()));
}

TEST_F(KYTabBarControllerTest, APendingReEvaluationDoesNothingOnceTheContainerIsGone) {
    // A weak reference, so the test itself does not keep the container alive once the root is
    // replaced.
    std::weak_ptr<KYTabBarController> container = showContainerAfterSignIn();
    userStore().reset();
    KYAppEvents::apiError().post({KYHttpClient::kInvalidTokenCode, "登录已失效", std::nullopt});
    const auto other = std::make_shared<ViewController>();
    driver.window().setRootViewController(other);
    driver.advance(0.01);
    EXPECT_TRUE(container.expired());
    // The re-evaluation timer fires after the container has expired and leaves the new root
    // untouched.
    driver.advance(KYTabBarController::kRootReevaluationDelay);
    EXPECT_EQ(driver.window().rootViewController(), other);
}

TEST_F(KYTabBarControllerTest, ASignInChangeReplacesTheRootOnlyWhileTheContainerIsInAWindow) {
    const auto container = showContainerAfterSignIn();
    userStore().reset();
    // A sign-out posted while the container is the window's root replaces the root with the
    // sign-in stack.
    KYAppEvents::loginStatusChange().post({false});
    const auto login = std::dynamic_pointer_cast<NavigationController>(driver.window().rootViewController());
    ASSERT_TRUE(login);
    EXPECT_TRUE(std::dynamic_pointer_cast<KYLoginController>(login->viewControllers().front()));

    // A container that is in no window changes nothing.
    const auto elsewhere = std::make_shared<KYTabBarController>();
    // Loading the view without adding it to a window; the next sign-out must not touch the window.
    elsewhere->view();
    KYAppEvents::loginStatusChange().post({false});
    EXPECT_EQ(driver.window().rootViewController(), login);
}

TEST_F(KYTabBarControllerTest, ReplacingTheRootReleasesTheContainerWithItsStackAlertAndDelays) {
    std::weak_ptr<KYTabBarController> container;
    std::weak_ptr<ViewController> home;
    {
        // At 0.4 a delayed user refresh is pending. A push alert is then shown, and a universal
        // link is queued behind it.
        const auto shown = showContainer(0.4);
        container = shown;
        home = shown->navigation()->topViewController();
        postPush(pushPayload(bodyAlert("第一条"), kClassPage));
        KYAppEvents::universalLink().post(
            {std::make_shared<KYUserActivity>(KYUserActivity::browsingWeb(QUrl(kWebPage))),
             Json::object({{"__appScheme", kClassPage}})});
        driver.advance(kAlertTransition);
        ASSERT_TRUE(alertOf(*shown));
    }
    // Once the scope's references are gone, replacing the root releases the container, its home
    // screen and the alert.
    driver.window().setRootViewController(std::make_shared<ViewController>());
    driver.advance(0.01);
    EXPECT_TRUE(container.expired());
    EXPECT_TRUE(home.expired());
    // The delayed user refresh went with it.
    driver.advance(KYTabBarController::kUserRefreshDelay);
    testing_support::flushAppRequests(AccountEndpoints::kMotherPhone);
    EXPECT_TRUE(service.requestsTo(KYRequest::path(api::userInfo)).empty());
}

TEST_F(KYTabBarControllerTest, RendersTheHomeStackWithAPushAlertOverIt) {
    const auto container = showContainerAfterSignIn();
    postPush(pushPayload(bodyAlert("爸爸接受了你的邀请，快去看看今天的亲子任务吧"), kClassPage));
    // The extra half second lets the alert settle before the snapshot.
    driver.advance(kAlertTransition + 0.5);
    ASSERT_TRUE(alertOf(*container));
    const QString path = driver.snapshotPng(QStringLiteral("KYTabBarController-push-alert.png"));
    const QImage image(path);
    // The snapshot is in device pixels: the window's bounds multiplied by its scale.
    EXPECT_EQ(image.size(), (driver.window().bounds().size() * driver.window().scale()).toSize());
    // Prints the snapshot's path for a person to inspect.
    std::printf("snapshot: %s\n", qPrintable(path));
}

} // namespace ky_tab_bar_controller_test
