#include "web/KYWebViewController.h"

#include "frame/NSDictionaryKYSafeObjectForKey.h"
#include "frame/NSURLKYAdditions.h"

namespace {

const QString kAppLoginParameter = QStringLiteral("__appLogin");

} // namespace

KYWebViewController::KYWebViewController() {
    setIsNeedLogin(false);
}

KYWebViewController::KYWebViewController(const QString& url) : url_(url) {
    setIsNeedLogin(NSURLKYAdditions::paramsWithURL(url)[kAppLoginParameter].intValue() == 1);
}

std::shared_ptr<KYWebViewController> KYWebViewController::initWithURL(const QString& url) {
    return std::make_shared<KYWebViewController>(url);
}

std::shared_ptr<KYViewController> KYWebViewController::initWithParams(const platform::Json& params) {
    const QString url = NSDictionaryKYSafeObjectForKey::safeObjectForKey(params, QStringLiteral("url")).stringValue();
    if (url.isEmpty()) {
        return nullptr;
    }
    return initWithURL(url);
}
