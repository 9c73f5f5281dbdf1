/*
 * Builds fallback share content for a web page. kScript runs in the page and answers its title,
 * address, description and first picture. shareModels turns that answer into one KYShareModel per
 * requested platform, filling each missing field from the others.
 */
#include "web/KYWebPageShareInfo.h"

#include "kit/NSStringKYAdditions.h"
#include "kit/NSURLKYAdditions.h"

#include "platform/toolkit/core/Image.h"

namespace KYWebPageShareInfo {

const QString kScript = QStringLiteral(R"((function () {
    var meta = document.querySelector('meta[name="description"]') || document.querySelector('meta[name="Description"]');
    var image = document.querySelector('img');
    var src = image ? (image.getAttribute('src') || '') : '';
    if (src) {
        var anchor = document.createElement('a');
        anchor.href = src;
        src = anchor.href;
    }
    return {
        title: document.title || '',
        href: location.href,
        description: meta ? (meta.getAttribute('content') || '') : '',
        image: src
    };
})())");

std::vector<std::shared_ptr<KYShareModel>> shareModels(const platform::Json& info,
                                                       const std::vector<KYSharePlatform>& platforms) {
    // A key that is missing or not a text reads as a null text.
    const auto text = [&info](const char* key) {
        const platform::Json value = info[key];
        return value.isString() ? value.stringValue() : QString();
    };
    const QString title = NSStringKYAdditions::trim(text("title"));
    const QString description = NSStringKYAdditions::trim(text("description"));
    const QString image = text("image");
    const QString address = NSURLKYAdditions::pureURL(text("href"));
    // The fallbacks chain: with neither a description nor a title, both the content and the shared
    // title become the address.
    const QString content = description.isEmpty() ? address : description;
    const QString shareTitle = title.isEmpty() ? content : title;
    KYShareModel::Image picture;
    // A picture address from the page is shared as it is. Otherwise a named image is used, chosen
    // by whether isKYDomainURL accepts the address.
    if (!image.isEmpty()) {
        picture = image;
    } else {
        picture =
            platform::Image::named(NSURLKYAdditions::isKYDomainURL(address) ? kOwnPagePicture : kOtherPagePicture);
    }
    std::vector<std::shared_ptr<KYShareModel>> models;
    for (KYSharePlatform platform : platforms) {
        auto model = std::make_shared<KYShareModel>();
        model->setPlatform(platform);
        model->setTitle(shareTitle);
        model->setUrl(address);
        model->setImage(picture);
        if (platform == KYSharePlatforms::WechatTimeline) {
            // For example, a page with a title but no description gets its title as content here,
            // where other platforms get the address.
            model->setContent(description.isEmpty() ? shareTitle : description);
        } else {
            model->setContent(content);
        }
        models.push_back(std::move(model));
    }
    return models;
}

} // namespace KYWebPageShareInfo
