#pragma once

#include "kit/KYAppEvents.h"
#include "kit/KYPalette.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/navigation/ViewController.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <typeinfo>

// The base of the app's screens. Every screen gets the app's navigation-bar
// look when it loads its view, reports a page view named by its class to
// the analytics client while it is on screen, knows whether it is visible,
// and can gate work behind a sign-in: run it now when signed in, or open the
// sign-in screen and run it after the next sign-in otherwise.
//
// Screens are held by shared_ptr (make them with std::make_shared): the
// gate's callbacks hold the screen weakly.
class KYViewController : public platform::ViewController {
public:
    // The look of the app's navigation bars.
    static constexpr quint32 kTitleColor = KYPalette::kBodyText;
    static constexpr quint32 kAccent = KYPalette::kAccent;
    static constexpr quint32 kBackgroundColor = KYPalette::kWhite;
    static constexpr double kNavigationTitleFontSize = KYPalette::kNavigationTitleFontSize;
    // The named image of the navigation bar's back arrow.
    static inline const QString kBackImageName = QStringLiteral("icon_back");

    // Work run by the login gate, at once or after a sign-in.
    using LoginCallback = std::function<void()>;

    // Needs login, no custom navigation bar.
    KYViewController();
    ~KYViewController() override;

    // Routing: the router makes a screen from a view name and its
    // parameters through the screen class's own static initWithParams. The
    // base opens nothing; a screen that can be opened by name declares its
    // own with the same signature and registers it.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json& params);
    // Parameters for a screen that is already open. Nothing calls it with a
    // single navigation stack; kept for the router's interface.
    virtual void awakeWithParams(const platform::Json& params) {}

    // The screen's class name, as page views and the router name it
    // ("KYHomeController").
    QString className() const;
    // The same name for a class, without a screen of it.
    static QString classNameOf(const std::type_info& type);

    // Between viewDidAppear and viewDidDisappear.
    bool isVisible() const { return isVisible_; }
    // Whether the navigation bar was hidden when this screen last started
    // to disappear while visible.
    bool navigationBarHiddenOnDisappear() const { return navigationBarHiddenOnDisappear_; }
    void setNavigationBarHiddenOnDisappear(bool hidden) { navigationBarHiddenOnDisappear_ = hidden; }
    // Pushing or presenting this screen through the gate needs a signed-in
    // user. Yes by default.
    bool isNeedLogin() const { return isNeedLogin_; }
    void setIsNeedLogin(bool needLogin) { isNeedLogin_ = needLogin; }
    // Whether the screen runs without the system navigation bar: the flag,
    // or a bar that was hidden as the screen last left. A screen that hides
    // the bar restores it as it disappears unless the screen coming on top
    // answers yes here.
    virtual bool customNavigationBar() const;
    void setCustomNavigationBar(bool custom) { customNavigationBar_ = custom; }

    // The login gate. `force`: gate whatever the target; otherwise only a
    // target that is a KYViewController needing login is gated. Ungated, or
    // signed in: the callback runs before the call returns. Gated and
    // signed out: the callback becomes the one pending callback of the
    // process (dropping any earlier one uncalled), the sign-in screen is
    // presented, and the callback runs at the next sign-in notification; a
    // sign-out notification drops it. It runs only while some screen that
    // used the gate is alive to hear the notification.
    void loginWithCallback(LoginCallback callback);
    void loginWithViewController(const std::shared_ptr<platform::ViewController>& target, LoginCallback callback,
                                 bool force = false);
    // Presents a new sign-in screen in its own navigation controller.
    virtual void presentLoginController();
    // Runs (then forgets) the callback given to this screen's last gate
    // call, unless it went to the pending slot: a callback is held in one
    // place only, so that it ends (with what it holds) once it has run.
    void fireInnerCallback();
    const LoginCallback& loginCallback() const { return loginCallback_; }
    bool isLoginNotificationInited() const { return loginStatusSubscription_.active(); }

    // Login-gated navigation from this screen: a push (animated, bottom bar
    // hidden) on this screen's navigation controller, or an animated
    // present. Neither happens when this screen is gone by the time the
    // gate lets it through.
    void pushViewController(const std::shared_ptr<platform::ViewController>& controller);
    using platform::ViewController::presentViewController;
    void presentViewController(const std::shared_ptr<platform::ViewController>& controller);

    // Puts `replacement` in the place of `controller` in this screen's
    // navigation stack, or takes `controller` out when `replacement` is
    // null. A screen not in the stack changes nothing (the stack is still
    // set again); a stack left with one screen hides its back button. No
    // animation.
    void replaceFromNavigationController(const std::shared_ptr<platform::ViewController>& controller,
                                         const std::shared_ptr<platform::ViewController>& replacement);
    void removeFromNavigationController(const std::shared_ptr<platform::ViewController>& controller);

    // Whether a gated callback waits for a sign-in.
    static bool hasPendingLoginCallback();
    // Tests start with no pending callback.
    static void resetPendingLoginCallbackForTesting();

    // ViewController:
    // The back button asks a screen that adopts KYBackBarButtonProtocol;
    // any other screen lets it pop.
    bool shouldPopOnBackButton() override;
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void fireCallbackOnLoginStatusChange(const KYAppEvents::LoginStatusChange& change);
    void applyNavigationBarLook();

    LoginCallback loginCallback_;
    platform::Subscription loginStatusSubscription_;
    bool isVisible_ = false;
    bool navigationBarHiddenOnDisappear_ = false;
    bool isNeedLogin_ = true;
    bool customNavigationBar_ = false;
};
