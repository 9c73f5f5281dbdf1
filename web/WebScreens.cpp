#include "web/WebScreens.h"

#include "web/KYWebViewController.h"
#include "frame/KYSchemeUrl.h"
#include "frame/KYSchemeMap.h"

void registerWebScreens() {
    KYSchemeMap::registerFactory(QStringLiteral("KYWebViewController"), &KYWebViewController::initWithParams);
    KYSchemeUrl::sharedInstance().setWebPageFactory(
        [](const QString& url) -> std::shared_ptr<KYViewController> { return KYWebViewController::initWithURL(url); });
}
