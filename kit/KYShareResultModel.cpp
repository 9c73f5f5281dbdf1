/*
 * Turns a share outcome into the page's answer; an error with code 7 gives "code": "7" and
 * "message": "[7] 分享失败".
 */
#include "kit/KYShareResultModel.h"

platform::Json KYShareResultModel::dictionary() const {
    const QString code = QString::number(error_ ? error_->code : 0);
    return platform::Json::object({
        {"platform", KYShareModel::platformAlias(platform_)},
        {"type", error_ ? QStringLiteral("error") : QStringLiteral("success")},
        {"code", code},
        {"message", error_ ? QStringLiteral("[%1] 分享失败").arg(code) : QString()},
    });
}
