#pragma once

#include "kit/KYAppEvents.h"
#include "kit/KYSchemeUrl.h"
#include "kit/KYScreenRequest.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/navigation/ViewController.h"

#include <QString>

#include <memory>
#include <vector>

namespace platform {
class NavigationController;
} // namespace platform

// The window's root screen while a user with a filled-in profile is signed
// in. Despite its name a plain container, not a tab bar: it holds one
// navigation controller with the home screen at its root, and every other
// screen is pushed on that stack or presented from it.
//
// It sets the look of every navigation bar of the app, refreshes the access
// token at half-life before it shows anything, and is the hub of app-wide
// events while it lives: push payloads, URLs that opened the app, universal
// links, API errors, sign-in changes and push events. Targets go to the
// in-app router with the navigation controller as the stack.
//
// Held by shared_ptr (the window holds it); replacing the window's root
// releases it with its whole stack, and with it every observer and pending
// delay. Main thread only.
class KYTabBarController : public platform::ViewController {
public:
    // App-wide notifications heard (or posted) here.
    static inline const QString kAPNSNotification = KYAppEvents::pushReceived().name();
    static inline const QString kAPNSEventNotification = KYAppEvents::pushEvent().name();
    static inline const QString kHandleOpenURLNotification = KYAppEvents::openedURL().name();
    static inline const QString kUniversalLinkNotification = KYAppEvents::universalLink().name();

    // The push event of the other parent accepting a link request.
    static inline const QString kMatchRequestAcceptedEvent = QStringLiteral("match_request_accepted");

    // The in-app push alert's buttons.
    static inline const QString kViewButtonTitle = QStringLiteral("查看");
    static inline const QString kIgnoreButtonTitle = QStringLiteral("忽略");
    static inline const QString kOKButtonTitle = QStringLiteral("确定");

    // URLs opened by apps whose identifier contains one of these prefixes
    // are theirs to handle (payment and sign-in answers), never routed.
    static inline const QString kAlipayAppPrefixSetting = QStringLiteral("alipay_app_prefix");
    static inline const QString kTencentAppPrefixSetting = QStringLiteral("tencent_app_prefix");
    static inline const QString kDefaultAlipayAppPrefix = QStringLiteral("com.alipay");
    static inline const QString kDefaultTencentAppPrefix = QStringLiteral("com.tencent");

    // A universal link whose "__appScheme" is this opens the link itself.
    static inline const QString kAppSchemeKey = QStringLiteral("__appScheme");
    static inline const QString kOpenLinkItself = QStringLiteral("1");

    // The API error code of a transport failure.
    static constexpr int kTransportFailureCode = -1;

    // Fixed delays, in seconds.
    static constexpr double kUserRefreshDelay = 1.0;
    static constexpr double kUniversalLinkDelay = 0.5;
    static constexpr double kRootReevaluationDelay = 2.0;

    KYTabBarController();
    ~KYTabBarController() override;

    // The router target of the push being handled (its "vp").
    const platform::Json& pushNotificationParams() const { return pushNotificationParams_; }

    // Whether an in-app push alert is on screen, for the whole process:
    // while it is, every further push is dropped.
    static bool pushAlertShown();

    // The navigation controller, once the children exist.
    std::shared_ptr<platform::NavigationController> navigation() const;

    // The app-wide navigation-bar look, for every bar made from now on.
    void configNavigationBar();
    // Makes the navigation stack with a new home screen and shows it.
    void setupAllChildViewControllers();

    // The push path: an alert while the app is in front, else the target
    // at once; every push handled is reported as clicked and its event
    // posted.
    void pushNotificationHandler(const KYAppEvents::PushReceived& push);
    // An empty title means none; a target that is not empty adds "查看".
    void showPushAlertWithTitle(const QString& title, const QString& content, const platform::Json& url);
    // Routes pushNotificationParams on the navigation controller.
    void openPush();

    void openURLHandler(const KYAppEvents::OpenedURL& opened);
    void universalLinkNotification(const KYAppEvents::UniversalLink& link);
    void apiErrorHandler(const KYAppEvents::APIError& error);
    void loginStatusChangeNotification(const KYAppEvents::LoginStatusChange& change);
    void APNSEventNotification(const KYAppEvents::PushEvent& event);

    // Gives this screen's window a new root screen chosen by the sign-in
    // state; nothing when this screen is in no window.
    void updateRootViewController();

    // ViewController:
    void viewDidLoad() override;
    bool prefersStatusBarHidden() const override;
    std::shared_ptr<platform::ViewController> childViewControllerForStatusBarHidden() const override;
    std::shared_ptr<platform::ViewController> childViewControllerForOrientation() const override;
    bool shouldAutorotate() const override;
    int supportedInterfaceOrientations() const override;

private:
    void observeAppWideEvents();
    // Routes `target` on the navigation controller (nothing before the
    // children exist).
    void route(const KYSchemeUrl::Target& target);

    platform::Json pushNotificationParams_;
    // The start-up token refresh, which nothing shows before.
    KYScreenRequest tokenRefresh_{*this, KYScreenRequest::Overlay::Screen};
    std::vector<platform::Subscription> observers_;
};
