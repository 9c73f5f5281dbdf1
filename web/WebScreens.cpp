#include "web/WebScreens.h"

#include "web/KYWebViewController.h"
#include "frame/KYSchemeUrl.h"
#include "frame/KYSchemeMap.h"

void registerWebScreens() {
    KYSchemeMap::registerScreen<KYWebViewController>();
    KYSchemeUrl::sharedInstance().setWebPageFactory(
        [](const QString& url) -> std::shared_ptr<KYViewController> { return KYWebViewController::initWithURL(url); });
}
