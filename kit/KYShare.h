#pragma once

#include "kit/KYShareModel.h"

#include "platform/foundation/Json.h"

#include <QString>

#include <memory>
#include <vector>

namespace platform {
class ViewController;
}

// Shares one model to its platform through the share client: checks that
// the platform's app is installed, builds the message (a web page when the
// model has an address, else a picture when it has one, else a text) and
// reports the outcome: "分享成功" on the screen in front, then the model's
// completion. No state of its own.
namespace KYShare {

// The toast for a platform whose app is missing ("%1": the app's name).
inline const QString kNotInstalledFormat = QStringLiteral("尚未安装%1客户端");
inline const QString kSuccessText = QStringLiteral("分享成功");

// The app a platform needs, as the toast names it: "微信", "QQ", "QQ空间";
// empty for any other code.
QString appName(KYSharePlatform platform);
// Whether the app the platform needs is installed; false for codes no
// share goes to.
bool isPlatformInstalled(KYSharePlatform platform);

// Starts the share from `controller`. A platform whose app is missing, or
// one no share goes to, ends at once with a toast there, and nobody hears
// of it. Otherwise the outcome arrives through the model's completion.
void shareWithData(const std::shared_ptr<KYShareModel>& model,
                   const std::shared_ptr<platform::ViewController>& controller);

// A page's share data, alias -> {"title", "content", "url", "image"}: one
// model per key, in the dictionary's order; an unknown alias shares to
// WeChat moments, and "image" is taken as an address as it is. Anything
// but a dictionary gives none.
std::vector<std::shared_ptr<KYShareModel>> parseShareData(const platform::Json& data);

} // namespace KYShare
