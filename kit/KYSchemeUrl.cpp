/*
 * Opens a link target inside the app. A Target holds a URL or JSON (a dictionary with a "view"
 * key, or text that may itself be such a dictionary), and address() flattens it to one text. An
 * http address opens the web screen through its route. An address in the app's scheme is parsed
 * into a view name and made through the registry's name factories. Anything else falls back to the
 * fallback web address or to the not-found toast. The controller must be a navigation stack or sit
 * inside one.
 */
#include "kit/KYSchemeUrl.h"

#include "kit/KYOutcome.h"
#include "kit/KYSchemeMap.h"
#include "kit/KYViewController.h"
#include "kit/NSURLKYAdditions.h"
#include "kit/KYOutcome.h"
#include "platform/foundation/TypeName.h"
#include "platform/services/UrlOpener.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/core/Window.h"

#include <QtDebug>

#include <typeinfo>

using platform::Json;
using platform::NavigationController;
using platform::ViewController;

const QString KYSchemeUrl::kLinkNotFoundToast = QStringLiteral("呜呜，链接找不到～");
const QString KYSchemeUrl::kNoBrowserToast = QStringLiteral("没有找到可以打开链接的浏览器");
const QString KYSchemeUrl::kSchemeParameter = QStringLiteral("__scheme__");

namespace {

const QString kViewKey = QStringLiteral("view");

// App screens report their own class name and other controllers their demangled type name, so any
// stack's root yields a name.
QString classNameOf(const ViewController& controller) {
    if (const auto* screen = dynamic_cast<const KYViewController*>(&controller)) {
        return screen->className();
    }
    return platform::demangledTypeName(typeid(controller));
}

// For example, {"view": "me", "x": "1"} gives the app scheme, "://me?", and the query made from
// {"x": "1"}.
QString addressOfDictionary(const Json& dictionary) {
    Json query = dictionary;
    query.remove(kViewKey);
    // The "?" stays even with nothing after it: the query parser expects
    // nothing else.
    return NSURLKYAdditions::appScheme() + QLatin1String("://") + dictionary[kViewKey].stringValue() + '?'
           + NSURLKYAdditions::queryStringWithDict(query);
}

QString addressOfText(const QString& text) {
    // Only text wrapped in braces is tried as JSON. Text that does not parse, or is not an object,
    // is returned unchanged.
    if (text.startsWith('{') && text.endsWith('}')) {
        const auto parsed = Json::parse(text.toUtf8());
        if (parsed && parsed->isObject()) {
            return addressOfDictionary(*parsed);
        }
    }
    return text;
}

} // namespace

QString KYSchemeUrl::Target::address() const {
    if (const auto* url = std::get_if<QUrl>(&value_)) {
        return url->toString(QUrl::FullyEncoded);
    }
    const Json& json = std::get<Json>(value_);
    if (json.isObject()) {
        return addressOfDictionary(json);
    }
    if (json.isString()) {
        return addressOfText(json.stringValue());
    }
    // Null, numbers and arrays give an empty address, for which openSchemeUrl never shows the
    // toast.
    return QString();
}

KYSchemeUrl& KYSchemeUrl::sharedInstance() {
    static KYSchemeUrl router;
    return router;
}

void KYSchemeUrl::openSchemeUrl(const Target& target, const std::shared_ptr<ViewController>& controller) {
    openSchemeUrl(target, QString(), controller);
}

void KYSchemeUrl::openSchemeUrl(const Target& target, const QString& fallbackUrl,
                                const std::shared_ptr<ViewController>& controller) {
    if (!controller) {
        return;
    }
    // Without a stack, nothing opens at all, not even the fallback.
    auto stack = std::dynamic_pointer_cast<NavigationController>(controller);
    if (!stack) {
        stack = controller->navigationController();
    }
    if (!stack) {
        return;
    }

    const QString address = target.address();
    // The order is http first, then the app's scheme, then the fallback. An http target therefore
    // opens in the app even when a fallback is given.
    if (NSURLKYAdditions::isHttpURL(address)) {
        openUrl(address, controller);
        return;
    }
    if (NSURLKYAdditions::isKYScheme(address)) {
        openView(address, fallbackUrl, stack, controller);
        return;
    }
    if (NSURLKYAdditions::isHttpURL(fallbackUrl)) {
        openUrl(fallbackUrl, controller);
        return;
    }
    // A word that was meant as a link; an address of another app's scheme
    // is not ours to complain about.
    if (!address.isEmpty() && !address.contains(QLatin1String("://"))) {
        if (const auto top = stack->topViewController()) {
            KYOutcome::toast(kLinkNotFoundToast).show(*top);
        }
    }
}

void KYSchemeUrl::openView(const QString& address, const QString& fallbackUrl,
                           const std::shared_ptr<NavigationController>& stack,
                           const std::shared_ptr<ViewController>& controller) {
    const Json description = NSURLKYAdditions::parseSchemeURL(address);
    const QString viewName = description[QStringLiteral("viewName")].stringValue();
    const auto found = KYSchemeMap::maps().find(viewName);
    if (found == KYSchemeMap::maps().end()) {
        openFallback(fallbackUrl, stack, controller);
        return;
    }
    const QString& className = found->second;
    Json params = description[QStringLiteral("params")];
    // The screen made by name can read which view name opened it.
    params.set(kSchemeParameter, viewName);

    // The class at the root of the provider's stack is not made a second time: the current stack
    // pops back to its root instead.
    if (tabBarRootViewControllerNames(*stack).contains(className)) {
        stack->popToRoot(true);
        return;
    }
    const KYSchemeMap::Factory factory = KYSchemeMap::factoryForClassName(className);
    if (!factory) {
        openFallback(fallbackUrl, stack, controller);
        return;
    }
    const std::shared_ptr<KYViewController> screen = factory(params);
    if (!screen) {
        return; // the screen refused its parameters
    }

    if (KYSchemeMap::openTypeWithViewName(viewName)) {
        // A navigation controller is never held back by the login gate, so
        // this is the animated present the root screen would make. It is
        // made by the stack itself: the root screen's own view is out of the
        // window while another screen is on top of it.
        stack->presentViewController(std::make_shared<NavigationController>(screen), true);
        return;
    }
    // Pushed from whichever screen is on top now, not from controller, which may sit lower in the
    // stack or be the stack itself.
    if (const auto top = std::dynamic_pointer_cast<KYViewController>(stack->topViewController())) {
        top->pushViewController(screen);
    } else {
        qWarning() << "KYSchemeUrl: no screen of the app on top of the stack to push" << className;
    }
}

void KYSchemeUrl::openFallback(const QString& fallbackUrl, const std::shared_ptr<NavigationController>& stack,
                               const std::shared_ptr<ViewController>& controller) {
    // A top that is not one of the app's screens gets no toast.
    if (NSURLKYAdditions::isHttpURL(fallbackUrl)) {
        openUrl(fallbackUrl, controller);
        return;
    }
    if (const auto top = std::dynamic_pointer_cast<KYViewController>(stack->topViewController())) {
        KYOutcome::toast(kLinkNotFoundToast).show(*top);
    }
}

void KYSchemeUrl::openUrl(const QString& address, const std::shared_ptr<ViewController>& controller) {
    if (address.isEmpty() || !controller) {
        return;
    }
    // The web screen belongs to the web subsystem, above the kit: made by its route.
    auto web = KYSchemeMap::make(KYRoutes::WebPage{address});
    // The route's factory may decline; then nothing opens.
    if (!web) {
        return;
    }
    web->setHidesBottomBarWhenPushed(true);
    // A screen pushes only while it sits in a stack. Any other controller opens nothing.
    if (const auto navigation = std::dynamic_pointer_cast<NavigationController>(controller)) {
        navigation->push(web, true);
    } else if (const auto screen = std::dynamic_pointer_cast<KYViewController>(controller);
               screen && screen->navigationController()) {
        screen->pushViewController(web);
    }
}

void KYSchemeUrl::openUrl(const QUrl& address, const std::shared_ptr<ViewController>& controller) {
    openUrl(address.toString(QUrl::FullyEncoded), controller);
}

void KYSchemeUrl::openOutsideApp(const QUrl& address, ViewController& screen) {
    auto& opener = platform::UrlOpener::shared();
    // A URL the opener cannot open does nothing. The toast shows only when opening was possible
    // but failed.
    if (opener.canOpenURL(address) && !opener.openURL(address)) {
        KYOutcome::toast(kNoBrowserToast).show(screen);
    }
}

QStringList KYSchemeUrl::tabBarRootViewControllerNames(const NavigationController&) const {
    // At most one name, the class of the root stack's first screen. The list is empty when no
    // provider is set or its stack is empty.
    const auto stack = rootStackProvider_ ? rootStackProvider_() : nullptr;
    if (!stack || stack->viewControllers().empty()) {
        return {};
    }
    return {classNameOf(*stack->viewControllers().front())};
}
