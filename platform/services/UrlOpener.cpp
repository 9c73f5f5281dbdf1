#include "platform/services/UrlOpener.h"

#include "platform/net/Origin.h"

#include <QtDebug>

namespace platform {

namespace {

std::shared_ptr<UrlOpener>& installedUrlOpener() {
    static std::shared_ptr<UrlOpener> opener;
    return opener;
}

} // namespace

UrlOpener& UrlOpener::shared() {
    auto& opener = installedUrlOpener();
    if (!opener) {
        opener = std::make_shared<LocalUrlOpener>();
    }
    return *opener;
}

void UrlOpener::setShared(std::shared_ptr<UrlOpener> opener) {
    installedUrlOpener() = std::move(opener);
}

bool LocalUrlOpener::canOpenURL(const QUrl& url) const {
    return net::isHttpUrl(url);
}

bool LocalUrlOpener::openURL(const QUrl& url) {
    if (!canOpenURL(url)) {
        return false;
    }
    opened_.push_back(url);
    qInfo().noquote() << "opened outside the app:" << url.toString(QUrl::FullyEncoded);
    return true;
}

} // namespace platform
