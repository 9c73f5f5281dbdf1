#include "shell/KYTabBarController.h"

#include "accounts/KYAuthManager.h"
#include "kit/KYHttpClient.h"
#include "kit/KYSchemeMap.h"
#include "kit/KYSchemeUrl.h"
#include "kit/KYUserActivity.h"
#include "kit/KYUserInfo.h"
#include "kit/KYUserInfoRequests.h"
#include "kit/KYViewController.h"
#include "kit/NSDictionaryKYSafeObjectForKey.h"
#include "kit/UIColorKYAdditions.h"
#include "kit/KYOutcome.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/services/ApplicationState.h"
#include "platform/services/PushClient.h"
#include "platform/toolkit/navigation/NavigationBar.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/core/Window.h"
#include "controls/KYAlertController.h"

#include <QUrl>

#include <cassert>
#include <optional>

using NSDictionaryKYSafeObjectForKey::safeObjectForKey;
using platform::Json;
using platform::NavigationController;
using platform::Scheduler;
using platform::ViewController;
using UIColorKYAdditions::colorWithHex;

namespace {

// The in-app push alert on screen, by number (0: none). The flag is set as
// the presentation begins, not when it completes, so that a push arriving
// during the presentation is dropped rather than stacking a second alert.
// It is cleared whenever that alert goes away by any path: one of its
// buttons, a root replacement that releases it, a refused presentation, or
// any other end of the alert. A later push is then never dropped for good.
quint64 shownPushAlert = 0;
quint64 lastPushAlert = 0;

void pushAlertGone(quint64 alert) {
    if (shownPushAlert == alert) {
        shownPushAlert = 0;
    }
}

// Held by the alert's button handlers, so it ends with the alert itself.
struct PushAlertMark {
    explicit PushAlertMark(quint64 alert) : alert(alert) {}
    ~PushAlertMark() { pushAlertGone(alert); }
    PushAlertMark(const PushAlertMark&) = delete;
    PushAlertMark& operator=(const PushAlertMark&) = delete;
    const quint64 alert;
};

bool isEmptyTarget(const Json& target) {
    return KYSchemeUrl::Target(target).address().isEmpty();
}

// A notification's object as an address, whichever way the poster wrapped it.
} // namespace

KYTabBarController::KYTabBarController() = default;

KYTabBarController::~KYTabBarController() = default;

bool KYTabBarController::pushAlertShown() {
    return shownPushAlert != 0;
}

std::shared_ptr<NavigationController> KYTabBarController::navigation() const {
    const auto& children = childViewControllers();
    return children.empty() ? nullptr : std::dynamic_pointer_cast<NavigationController>(children.front());
}

// Set-up

void KYTabBarController::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setBackgroundColor(colorWithHex(KYViewController::kBackgroundColor));
    configNavigationBar();

    if (KYAuthManager::isFromAuth()) {
        // A sign-in just now: the tokens are fresh and the record is new.
        setupAllChildViewControllers();
    } else if (KYAuthManager::shouldRefreshToken()) {
        // Nothing shows until the tokens are fresh, so that the home
        // screen's first requests carry a token that still works.
        // The refresh is never cut short (the service spends the old
        // refresh token as it answers), so the overlay is held around it.
        tokenRefresh_.hold();
        KYAuthManager::authWithRefreshToken(owner(), tokenRefresh_.done([this] {
            // Whatever the outcome: a failed refresh is the auth manager's
            // to handle; the user still gets the app.
            setupAllChildViewControllers();
        }));
    } else {
        setupAllChildViewControllers();
        // Dies with this screen: a root that replaced it within the second
        // (a sign-out, say) has no use for the old user's record.
        Scheduler::main().after(kUserRefreshDelay, owner(),
                                [] { KYUserInfoRequests::refreshUserInfo(KYUserInfo::sharedUserInfo()); });
    }

    observeAppWideEvents();
}

void KYTabBarController::configNavigationBar() {
    // Every bar is made after this (the only stack is made below), so new
    // bars taking the look is enough.
    auto& look = platform::NavigationBar::appearanceDefaults();
    look.barTintColor = colorWithHex(KYViewController::kBackgroundColor);
    look.tintColor = colorWithHex(KYViewController::kAccent);
    look.titleTextAttributes = {platform::Font::system(KYViewController::kNavigationTitleFontSize),
                                colorWithHex(KYViewController::kTitleColor)};
}

void KYTabBarController::setupAllChildViewControllers() {
    if (navigation()) {
        return;
    }
    auto home = KYSchemeMap::make(KYRoutes::Home{});
    assert(home && "the home screen is registered before the signed-in container is made");
    const auto stack = std::make_shared<NavigationController>(std::move(home));
    addChildViewController(stack);
    const auto stackView = stack->view();
    stackView->setFrame(view()->bounds());
    stackView->setAutoresizingMask(platform::View::FlexibleWidth | platform::View::FlexibleHeight);

    // A stack added after this screen began to appear misses the forwarded
    // appearance callbacks; the home screen counts on them (bar look, page
    // views), so they are driven here.
    const Appearance state = appearance();
    const bool onScreen = state == Appearance::Appearing || state == Appearance::Appeared;
    if (onScreen) {
        stack->beginAppearanceTransition(true, false);
    }
    view()->addSubview(stackView);
    stack->didMoveToParentViewController(this);
    if (state == Appearance::Appeared) {
        stack->endAppearanceTransition();
    }
}

void KYTabBarController::observeAppWideEvents() {
    // The subscriptions are members: they end with this screen, and a
    // handler never outlives it.
    const auto observe = [this](const auto& event, auto handler) {
        using Payload = typename std::decay_t<decltype(event)>::PayloadType;
        observers_.push_back(event.observe([this, handler](const Payload& payload) { (this->*handler)(payload); }));
    };
    observe(KYAppEvents::pushReceived(), &KYTabBarController::pushNotificationHandler);
    observe(KYAppEvents::openedURL(), &KYTabBarController::openURLHandler);
    observe(KYAppEvents::universalLink(), &KYTabBarController::universalLinkNotification);
    observe(KYAppEvents::apiError(), &KYTabBarController::apiErrorHandler);
    observe(KYAppEvents::loginStatusChange(), &KYTabBarController::loginStatusChangeNotification);
    observe(KYAppEvents::pushEvent(), &KYTabBarController::APNSEventNotification);
}

// Pushes

void KYTabBarController::pushNotificationHandler(const KYAppEvents::PushReceived& push) {
    const Json& payload = push.payload;
    if (!payload[QStringLiteral("aps")].isObject() || pushAlertShown()) {
        return;
    }
    const bool launch = push.launch;
    const bool active = platform::ApplicationState::shared().state() == platform::ApplicationState::State::Active;
    const Json target = safeObjectForKey(payload, QStringLiteral("vp"));

    if (!active || launch) {
        // The user tapped the push outside the app: take them there.
        pushNotificationParams_ = target;
        openPush();
    } else {
        const Json alert = payload[QStringLiteral("aps")][QStringLiteral("alert")];
        const QString body = alert.isObject() ? alert[QStringLiteral("body")].stringValue() : QString();
        if (!body.isEmpty()) {
            showPushAlertWithTitle(QString(), body, target);
        }
    }

    platform::PushClient::shared().handleClicked(payload);
    const QString event = safeObjectForKey(payload, QStringLiteral("lum_event")).stringValue();
    if (!event.isEmpty()) {
        KYAppEvents::pushEvent().post({event});
    }
}

void KYTabBarController::showPushAlertWithTitle(const QString& title, const QString& content, const Json& url) {
    pushNotificationParams_ = url;
    if (pushAlertShown()) {
        return;
    }
    const auto alert = KYAlertController::alertControllerWithTitle(title, KYAlertControllerStyle::Alert);
    alert->setMessage(content);

    const auto mark = std::make_shared<PushAlertMark>(++lastPushAlert);
    const bool hasTarget = !isEmptyTarget(url);
    alert->addAction(KYAlertAction::actionWithTitle(hasTarget ? kIgnoreButtonTitle : kOKButtonTitle,
                                                    KYAlertActionStyle::Cancel,
                                                    [mark](KYAlertAction&) { pushAlertGone(mark->alert); }));
    if (hasTarget) {
        // "查看" opens the target this alert was built with: no later push
        // can change it, since every push is dropped while the alert shows.
        alert->addAction(KYAlertAction::actionWithTitle(
            kViewButtonTitle, KYAlertActionStyle::Default,
            [mark, url, open = platform::guarded(owner(), [this](const platform::Json& target) {
                            pushNotificationParams_ = target;
                            openPush();
                        })](KYAlertAction&) {
                pushAlertGone(mark->alert);
                open(url);
            }));
    }

    shownPushAlert = mark->alert;
    presentViewController(alert, true);
}

void KYTabBarController::openPush() {
    route(pushNotificationParams_);
}

void KYTabBarController::route(const KYSchemeUrl::Target& target) {
    if (const auto stack = navigation()) {
        KYSchemeUrl::sharedInstance().openSchemeUrl(target, stack);
    }
}

// Opened URLs and universal links

void KYTabBarController::openURLHandler(const KYAppEvents::OpenedURL& opened) {
    if (!opened.url.isValid()) {
        return;
    }
    const QString& source = opened.sourceApplication;
    const auto& settings = platform::Settings::shared();
    for (const QString& prefix : {settings.string(kAlipayAppPrefixSetting, kDefaultAlipayAppPrefix),
                                  settings.string(kTencentAppPrefixSetting, kDefaultTencentAppPrefix)}) {
        if (!prefix.isEmpty() && source.contains(prefix)) {
            return;
        }
    }
    route(KYSchemeUrl::Target(opened.url));
}

void KYTabBarController::universalLinkNotification(const KYAppEvents::UniversalLink& link) {
    const QString appScheme = safeObjectForKey(link.params, kAppSchemeKey).stringValue();
    std::optional<KYSchemeUrl::Target> target;
    if (appScheme == kOpenLinkItself) {
        if (link.activity && link.activity->webpageURL.isValid()) {
            target = KYSchemeUrl::Target(link.activity->webpageURL);
        }
    } else {
        target = KYSchemeUrl::Target(appScheme);
    }
    if (!target) {
        return;
    }
    Scheduler::main().after(kUniversalLinkDelay, owner(), [this, target = *target] { route(target); });
}

// API errors, sign-in changes, push events

void KYTabBarController::apiErrorHandler(const KYAppEvents::APIError& error) {
    if (error.code == kTransportFailureCode) {
        KYOutcome::toast(error.msg).show(*this);
        return;
    }
    // The sign-out before an invalid-token broadcast has usually replaced the
    // root already; then this screen is gone and nothing happens.
    Scheduler::main().after(kRootReevaluationDelay, owner(), [this] { updateRootViewController(); });
}

void KYTabBarController::loginStatusChangeNotification(const KYAppEvents::LoginStatusChange&) {
    updateRootViewController();
}

void KYTabBarController::APNSEventNotification(const KYAppEvents::PushEvent& event) {
    if (event.name == kMatchRequestAcceptedEvent) {
        // The other parent accepted: the record now has a spouse.
        KYUserInfoRequests::refreshUserInfo(KYUserInfo::sharedUserInfo());
    }
}

void KYTabBarController::updateRootViewController() {
    platform::Window* window = isViewLoaded() ? view()->window() : nullptr;
    if (!window) {
        return;
    }
    // The window lets go of this screen only on its next turn; until then
    // the events of this turn belong to the new root, not to this one.
    observers_.clear();
    window->setRootViewController(KYAuthManager::rootViewController());
}

// ViewController

bool KYTabBarController::prefersStatusBarHidden() const {
    return false;
}

std::shared_ptr<ViewController> KYTabBarController::childViewControllerForStatusBarHidden() const {
    const auto& children = childViewControllers();
    return children.empty() ? nullptr : children.front();
}

std::shared_ptr<ViewController> KYTabBarController::childViewControllerForOrientation() const {
    const auto& children = childViewControllers();
    return children.empty() ? nullptr : children.back();
}

bool KYTabBarController::shouldAutorotate() const {
    const auto child = childViewControllerForOrientation();
    return child ? child->shouldAutorotate() : ViewController::shouldAutorotate();
}

int KYTabBarController::supportedInterfaceOrientations() const {
    const auto child = childViewControllerForOrientation();
    return child ? child->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}
