/*
 * Keeps one process-wide UrlOpener and provides the desktop one. The first shared() call with
 * nothing installed makes a DesktopUrlOpener. That opener passes only addresses its canOpenURL
 * accepts to the launcher, and the launcher's result is the answer.
 */
#include "platform/services/UrlOpener.h"

#include "platform/net/Origin.h"

#include <QDesktopServices>
#include <QtDebug>

#include <cassert>
#include <utility>

namespace platform {

namespace {

std::shared_ptr<UrlOpener>& installedUrlOpener() {
    static std::shared_ptr<UrlOpener> opener;
    return opener;
}

} // namespace

UrlOpener& UrlOpener::shared() {
    auto& opener = installedUrlOpener();
    // An empty slot, whether never set or cleared by setShared(nullptr), is refilled here, so the
    // returned reference is never to null.
    if (!opener) {
        opener = std::make_shared<DesktopUrlOpener>();
    }
    return *opener;
}

void UrlOpener::setShared(std::shared_ptr<UrlOpener> opener) {
    installedUrlOpener() = std::move(opener);
}

DesktopUrlOpener::DesktopUrlOpener() : DesktopUrlOpener(&DesktopUrlOpener::launchWithDesktop) {}

DesktopUrlOpener::DesktopUrlOpener(Launcher launcher) : launcher_(std::move(launcher)) {
    assert(launcher_);
}

bool DesktopUrlOpener::canOpenURL(const QUrl& url) const {
    return net::isHttpUrl(url);
}

bool DesktopUrlOpener::openURL(const QUrl& url) {
    if (!canOpenURL(url)) {
        return false;
    }
    // A false result here means no desktop handler was found; an address with a refused scheme
    // already returned above.
    if (!launcher_(url)) {
        // The address may carry what a page put in it: not logged.
        qWarning("url opener: nothing on this desktop opens web addresses");
        return false;
    }
    return true;
}

bool DesktopUrlOpener::launchWithDesktop(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

} // namespace platform
