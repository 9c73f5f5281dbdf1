#pragma once

#include "platform/foundation/Json.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <variant>

namespace platform {
class NavigationController;
class ViewController;
} // namespace platform

// The in-app router: opens a screen for a target that comes from outside
// the screen showing it (a push payload, a URL that opened the app, a web
// page through the bridge, a message, a link in lesson content).
//
// A target names a view of the app, as an app-scheme address
// ("kylum://course_detail?id=12&sid=3") or as a dictionary with "view"
// (also given as JSON text), or is a web address, which opens the web
// screen. Named screens are made by their class's initWithParams with the
// query values as texts plus "__scheme__" = the view name; the sign-in
// screen is presented in a navigation controller of its own, every other
// screen is pushed, both through the login gate of the app's screens. An
// unknown view opens the fallback web address or tells the user the link
// leads nowhere.
//
// Main thread only. The router keeps no screen it opens.
class KYSchemeUrl {
public:
    // What the router accepts: text or a dictionary (any other JSON kind
    // opens nothing), or a URL.
    class Target {
    public:
        Target(platform::Json json) : value_(std::move(json)) {}
        Target(const QString& text) : value_(platform::Json(text)) {}
        Target(const char* utf8) : value_(platform::Json(utf8)) {}
        Target(const QUrl& url) : value_(url) {}

        // The target as one address: a dictionary becomes an app-scheme
        // address of its "view" with its other entries as the query; JSON
        // text of an object counts as that object. Empty when there is
        // nothing to open.
        QString address() const;

    private:
        std::variant<platform::Json, QUrl> value_;
    };

    static const QString kLinkNotFoundToast;
    // Said when the desktop has nothing that opens a web address.
    static const QString kNoBrowserToast;
    // The parameter every named screen gets, holding its view name.
    static const QString kSchemeParameter;

    static KYSchemeUrl& sharedInstance();

    // `controller` is a navigation controller or a screen inside one;
    // without a navigation stack nothing opens.
    void openSchemeUrl(const Target& target, const std::shared_ptr<platform::ViewController>& controller);
    // `fallbackUrl`, when it is a web address, opens instead of a view the
    // app does not know.
    void openSchemeUrl(const Target& target, const QString& fallbackUrl,
                       const std::shared_ptr<platform::ViewController>& controller);
    // Pushes a web screen for the address: on `controller` when it is a
    // navigation controller, else through the gated push of the app's
    // screen `controller`. An empty address opens nothing.
    void openUrl(const QString& address, const std::shared_ptr<platform::ViewController>& controller);
    void openUrl(const QUrl& address, const std::shared_ptr<platform::ViewController>& controller);
    // Hands a web address to the desktop, the person's browser; when
    // nothing there takes it, `screen` says so. Other addresses open
    // nothing.
    void openOutsideApp(const QUrl& address, platform::ViewController& screen);

    // Class names of the root screens of the signed-in container's stacks
    // (the home screen), from the key window as it is now: the root changes
    // with sign-in, so this is never kept. Empty while the key window's root
    // is not the signed-in container. The navigation controller asking does
    // not change the answer.
    QStringList tabBarRootViewControllerNames(const platform::NavigationController& navigationController) const;

    // Start-up: the shell says where the signed-in container's stack is
    // (none while the signed-in container is not the key window's root).
    using RootStackProvider = std::function<std::shared_ptr<platform::NavigationController>()>;
    void setRootStackProvider(RootStackProvider provider) { rootStackProvider_ = std::move(provider); }

private:
    KYSchemeUrl() = default;

    RootStackProvider rootStackProvider_;

    void openView(const QString& address, const QString& fallbackUrl,
                  const std::shared_ptr<platform::NavigationController>& stack,
                  const std::shared_ptr<platform::ViewController>& controller);
    void openFallback(const QString& fallbackUrl, const std::shared_ptr<platform::NavigationController>& stack,
                      const std::shared_ptr<platform::ViewController>& controller);
};
