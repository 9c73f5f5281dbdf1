#include "kit/KYViewController.h"

#include "kit/KYAppEvents.h"
#include "kit/KYBackBarButtonProtocol.h"
#include "kit/KYSchemeMap.h"
#include "kit/KYUserInfo.h"
#include "kit/UIColorKYAdditions.h"
#include "platform/foundation/TypeName.h"
#include "platform/services/Analytics.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/navigation/NavigationBar.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"

#include <QtDebug>

#include <algorithm>
#include <typeinfo>
#include <utility>

using UIColorKYAdditions::colorWithHex;

namespace {

// The one gated callback of the whole app waiting for a sign-in: a later
// gated call replaces it, whichever screen makes it.
KYViewController::LoginCallback& pendingLoginCallback() {
    static KYViewController::LoginCallback callback;
    return callback;
}

// "(anonymous namespace)::Foo" or "ns::Foo" -> "Foo"; template arguments
// are kept as they are.
QString unqualified(const QString& name) {
    int depth = 0;
    int start = 0;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c == u'<') {
            ++depth;
        } else if (c == u'>') {
            --depth;
        } else if (depth == 0 && c == u':' && i + 1 < name.size() && name.at(i + 1) == u':') {
            start = i + 2;
            ++i;
        }
    }
    return name.mid(start);
}

std::shared_ptr<platform::BarButtonItem> emptyBackItem() {
    return platform::BarButtonItem::withTitle(QString());
}

} // namespace

KYViewController::KYViewController() = default;

KYViewController::~KYViewController() = default;

std::shared_ptr<KYViewController> KYViewController::initWithParams(const platform::Json&) {
    return nullptr;
}

QString KYViewController::className() const {
    return classNameOf(typeid(*this));
}

QString KYViewController::classNameOf(const std::type_info& type) {
    return unqualified(platform::demangledTypeName(type));
}

bool KYViewController::customNavigationBar() const {
    return customNavigationBar_ || navigationBarHiddenOnDisappear_;
}

// ViewController:

bool KYViewController::shouldPopOnBackButton() {
    auto* screen = dynamic_cast<KYBackBarButtonProtocol*>(this);
    return !screen || screen->clickBackBarButton();
}

void KYViewController::loadView() {
    platform::ViewController::loadView();
    applyNavigationBarLook();
    navigationItem().setBackBarButtonItem(emptyBackItem());
    view()->setBackgroundColor(colorWithHex(kBackgroundColor));
}

void KYViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    platform::Analytics::shared().beginLogPageView(className());
}

void KYViewController::viewDidAppear(bool animated) {
    platform::ViewController::viewDidAppear(animated);
    isVisible_ = true;
}

void KYViewController::viewWillDisappear(bool animated) {
    platform::ViewController::viewWillDisappear(animated);
    if (isVisible_) {
        const auto navigation = navigationController();
        navigationBarHiddenOnDisappear_ = navigation && navigation->isNavigationBarHidden();
    }
    platform::Analytics::shared().endLogPageView(className());
}

void KYViewController::viewDidDisappear(bool animated) {
    platform::ViewController::viewDidDisappear(animated);
    isVisible_ = false;
}

void KYViewController::applyNavigationBarLook() {
    const auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    // The bar is never translucent here: the navigation controller always
    // lays screens out below it.
    platform::NavigationBar& bar = *navigation->navigationBar();
    bar.setBarTintColor(colorWithHex(kBackgroundColor));
    bar.setTintColor(colorWithHex(kAccent));
    bar.setTitleTextAttributes({platform::Font::system(kNavigationTitleFontSize), colorWithHex(kTitleColor)});
    bar.setBackIndicatorImageNamed(kBackImageName);
}

// The login gate.

void KYViewController::loginWithCallback(LoginCallback callback) {
    loginWithViewController(nullptr, std::move(callback), true);
}

void KYViewController::loginWithViewController(const std::shared_ptr<platform::ViewController>& target,
                                               LoginCallback callback, bool force) {
    loginCallback_ = std::move(callback);
    if (!loginStatusSubscription_.active()) {
        // The subscription is a member, so the observer ends with the screen.
        loginStatusSubscription_ = KYAppEvents::loginStatusChange().observe(
            [this](const KYAppEvents::LoginStatusChange& change) { fireCallbackOnLoginStatusChange(change); });
    }

    bool gated = force;
    if (!gated) {
        const auto* screen = dynamic_cast<const KYViewController*>(target.get());
        gated = screen && screen->isNeedLogin();
    }
    if (gated && !KYUserInfo::sharedUserInfo().isLogin()) {
        // Moved, not copied: the pending slot is the callback's only home
        // now. A copy left here would keep whatever it holds (a pushed
        // screen) alive as long as this screen, long after it ran.
        pendingLoginCallback() = std::exchange(loginCallback_, nullptr);
        presentLoginController();
        return;
    }
    fireInnerCallback();
}

void KYViewController::presentLoginController() {
    // The sign-in screen belongs to the accounts, above the kit: opened by its route.
    KYSchemeMap::open(KYRoutes::Login{}, *this);
}

void KYViewController::fireInnerCallback() {
    // Taken first: the callback may gate again, or close this screen.
    if (auto callback = std::exchange(loginCallback_, nullptr)) {
        callback();
    }
}

void KYViewController::fireCallbackOnLoginStatusChange(const KYAppEvents::LoginStatusChange& change) {
    // Whatever the change, the waiting work is settled now. It runs only
    // for a sign-in: after a sign-out it would open a screen that needs a
    // signed-in user without one.
    auto callback = std::exchange(pendingLoginCallback(), nullptr);
    if (callback && change.isLogin) {
        callback();
    }
}

bool KYViewController::hasPendingLoginCallback() {
    return static_cast<bool>(pendingLoginCallback());
}

void KYViewController::resetPendingLoginCallbackForTesting() {
    pendingLoginCallback() = nullptr;
}

// Login-gated navigation.

void KYViewController::pushViewController(const std::shared_ptr<platform::ViewController>& controller) {
    loginWithViewController(controller, platform::guarded(owner(), [this, controller] {
                                controller->setHidesBottomBarWhenPushed(true);
                                if (const auto navigation = navigationController()) {
                                    navigation->push(controller, true);
                                }
                            }));
}

void KYViewController::presentViewController(const std::shared_ptr<platform::ViewController>& controller) {
    loginWithViewController(
        controller, platform::guarded(owner(), [this, controller] { presentViewController(controller, true); }));
}

// The navigation stack.

void KYViewController::replaceFromNavigationController(const std::shared_ptr<platform::ViewController>& controller,
                                                       const std::shared_ptr<platform::ViewController>& replacement) {
    const auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    auto stack = navigation->viewControllers();
    const auto found = std::find(stack.rbegin(), stack.rend(), controller);
    if (found != stack.rend()) {
        if (replacement) {
            if (stack.size() > 1) {
                replacement->setHidesBottomBarWhenPushed(true);
                replacement->navigationItem().setBackBarButtonItem(emptyBackItem());
            }
            *found = replacement;
        } else {
            stack.erase(std::next(found).base());
        }
    }
    if (stack.size() == 1) {
        stack.front()->navigationItem().setHidesBackButton(true);
    }
    navigation->setViewControllers(std::move(stack), false);
}

void KYViewController::removeFromNavigationController(const std::shared_ptr<platform::ViewController>& controller) {
    replaceFromNavigationController(controller, nullptr);
}
