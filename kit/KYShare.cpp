/*
 * Shares a KYShareModel through the platform share client and turns a page's share data into
 * models. shareWithData() first checks that the platform's app is installed, and toasts on the
 * given screen when it is not. It then hands the client a message built by messageFor() and a
 * block that holds the model until the client answers. On success that block shows the success
 * toast on whatever screen is in front at that moment, and on either outcome it calls the model's
 * completion with a KYShareResultModel. parseShareData() maps each alias key back to a platform
 * code through KYShareModel::platformAlias().
 */
#include "kit/KYShare.h"

#include "kit/KYShareResultModel.h"
#include "kit/NSDictionaryKYSafeObjectForKey.h"
#include "kit/KYOutcome.h"

#include "platform/services/ShareClient.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/ViewController.h"

namespace KYShare {

namespace {

// The screen in front: what the key window's root presents, or the root.
std::shared_ptr<platform::ViewController> frontScreen() {
    // With no key window or no root this gives null, and the success toast is skipped.
    platform::Window* window = platform::Window::keyWindow();
    if (!window) {
        return nullptr;
    }
    auto root = window->rootViewController();
    if (!root) {
        return nullptr;
    }
    auto presented = root->presentedViewController();
    return presented ? presented : root;
}

platform::ShareMessage messageFor(const KYShareModel& model) {
    // An address wins over a picture: a model with both shares a web page that uses the picture as
    // its image.
    if (!model.url().isEmpty()) {
        return platform::ShareMessage::webPage(model.title(), model.content(), model.image(), model.url());
    }
    if (model.hasImage()) {
        return platform::ShareMessage::picture(model.title(), model.content(), model.image(), model.image());
    }
    return platform::ShareMessage::withText(model.content().isEmpty() ? model.title() : model.content());
}

KYSharePlatform platformForAlias(const QString& alias) {
    using namespace KYSharePlatforms;
    // Weibo is looked up too, so "weibo" gives its own code, which shareWithData() then stops at
    // as not installed.
    for (KYSharePlatform code : {WechatSession, WechatTimeline, Weibo, QQ, QZone}) {
        if (KYShareModel::platformAlias(code) == alias) {
            return code;
        }
    }
    return WechatTimeline;
}

} // namespace

QString appName(KYSharePlatform platform) {
    switch (platform) {
    case KYSharePlatforms::WechatSession:
    case KYSharePlatforms::WechatTimeline:
        return QStringLiteral("微信");
    case KYSharePlatforms::QQ:
        return QStringLiteral("QQ");
    case KYSharePlatforms::QZone:
        return QStringLiteral("QQ空间");
    default:
        // Weibo and unknown codes give an empty name, so their toast reads "尚未安装客户端".
        return QString();
    }
}

bool isPlatformInstalled(KYSharePlatform platform) {
    const auto& client = platform::ShareClient::shared();
    switch (platform) {
    case KYSharePlatforms::WechatSession:
    case KYSharePlatforms::WechatTimeline:
        return client.isWeChatInstalled();
    case KYSharePlatforms::QQ:
    case KYSharePlatforms::QZone:
        return client.isQQInstalled();
    default:
        return false;
    }
}

void shareWithData(const std::shared_ptr<KYShareModel>& model,
                   const std::shared_ptr<platform::ViewController>& controller) {
    // A null model starts nothing and shows nothing.
    if (!model) {
        return;
    }
    const KYSharePlatform platform = model->platform();
    if (!isPlatformInstalled(platform)) {
        if (controller) {
            KYOutcome::toast(kNotInstalledFormat.arg(appName(platform))).show(*controller);
        }
        return;
    }
    platform::ShareClient::shared().share(
        int(platform), messageFor(*model), controller, [model](const std::optional<platform::Error>& error) {
            if (!error) {
                if (auto front = frontScreen()) {
                    KYOutcome::success(kSuccessText).show(*front);
                }
            }
            // The completion runs after a failure too, and its result carries the client's error.
            if (const auto& completion = model->completion()) {
                completion(std::make_shared<KYShareResultModel>(model->platform(), error));
            }
        });
}

std::vector<std::shared_ptr<KYShareModel>> parseShareData(const platform::Json& data) {
    std::vector<std::shared_ptr<KYShareModel>> models;
    if (!data.isObject()) {
        return models;
    }
    for (const auto& [alias, value] : data.members()) {
        const platform::Json& item = value;
        auto model = std::make_shared<KYShareModel>();
        model->setPlatform(platformForAlias(alias));
        const auto field = [&item](const char* key) {
            // A missing or non-text value gives empty text, which the setters turn into the
            // default title and content, or keep as no address.
            const platform::Json value = NSDictionaryKYSafeObjectForKey::safeObjectForKey(item, key);
            return value.isString() ? value.stringValue() : QString();
        };
        model->setTitle(field("title"));
        model->setContent(field("content"));
        model->setUrl(field("url"));
        model->setImage(field("image"));
        models.push_back(std::move(model));
    }
    return models;
}

} // namespace KYShare
