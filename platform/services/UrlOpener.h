#pragma once

#include <QUrl>

#include <functional>
#include <memory>

namespace platform {

// Opens addresses outside the app (the system browser, another app) and
// says which ones could be opened. Main thread only.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // What the app talks to: a DesktopUrlOpener unless one was set.
    static UrlOpener& shared();
    // Null goes back to the default.
    static void setShared(std::shared_ptr<UrlOpener> opener);

    // Whether something on this machine would open the address.
    virtual bool canOpenURL(const QUrl& url) const = 0;
    // Hands the address over; false when nothing takes it.
    virtual bool openURL(const QUrl& url) = 0;
};

// No other app is installed here: web addresses (http, https) go to the
// desktop's handler of them, the person's browser, and every other scheme
// is refused. A web address counts as openable before it is tried; whether
// the desktop has a handler shows when one is handed over.
class DesktopUrlOpener : public UrlOpener {
public:
    // Starts the handler of a web address, without waiting for it; false
    // when the desktop has none.
    using Launcher = std::function<bool(const QUrl& url)>;

    // With the desktop's own launcher.
    DesktopUrlOpener();
    explicit DesktopUrlOpener(Launcher launcher);

    // UrlOpener:
    bool canOpenURL(const QUrl& url) const override;
    bool openURL(const QUrl& url) override;

    // The desktop's own launcher (QDesktopServices, which runs the handler
    // as a program of its own, with the address as its argument).
    static bool launchWithDesktop(const QUrl& url);

private:
    Launcher launcher_;
};

} // namespace platform
