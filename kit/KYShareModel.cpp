/*
 * Keeps the share model's fields and applies their rules in the setters. Both the constructor and
 * initWithJSON() go through those setters, so the defaults, the content limit and the from-marker
 * hold however a model is filled. Only the image skips a setter in initWithJSON(), where its key
 * is turned into a picture address.
 */
#include "kit/KYShareModel.h"

#include "kit/NSURLKYAdditions.h"

#include "platform/foundation/TextUtil.h"

KYShareModel::KYShareModel() {
    // Running the setters with empty text stores the default title and content.
    setTitle(QString());
    setContent(QString());
}

void KYShareModel::initWithJSON(const platform::Json& json) {
    KYBaseModel::initWithJSON(json);
    setTitle(textForJSON(json["title"]));
    setContent(textForJSON(json["content"]));
    setUrl(textForJSON(json["url"]));
    const QString key = textForJSON(json["image"]);
    if (key.isEmpty()) {
        // An empty key leaves no picture, so hasImage() is false.
        image_ = {};
    } else {
        image_ = NSURLKYAdditions::imageURLWithUUID(platform::Json(key), 0).toString();
    }
}

std::vector<KYSharePlatform> KYShareModel::supportedPlatforms() {
    using namespace KYSharePlatforms;
    return {WechatSession, WechatTimeline, QQ, QZone};
}

QString KYShareModel::platformAlias(KYSharePlatform platform) {
    switch (platform) {
    case KYSharePlatforms::WechatSession:
        return QStringLiteral("wechatSession");
    case KYSharePlatforms::WechatTimeline:
        return QStringLiteral("wechatTimeline");
    case KYSharePlatforms::Weibo:
        return QStringLiteral("weibo");
    case KYSharePlatforms::QQ:
        return QStringLiteral("qq");
    case KYSharePlatforms::QZone:
        return QStringLiteral("qzone");
    default:
        return QString();
    }
}

void KYShareModel::setTitle(const QString& title) {
    title_ = title.isEmpty() ? kDefaultTitle : title;
}

void KYShareModel::setContent(const QString& content) {
    if (content.isEmpty()) {
        content_ = kDefaultContent;
    } else if (platform::text::utf16Length(content) > kContentLimit) {
        // A content of 150 UTF-16 units keeps its first 100.
        content_ = platform::text::cutUtf16(content, kContentLimit);
    } else {
        content_ = content;
    }
}

void KYShareModel::setUrl(const QString& url) {
    // An empty address stays empty, without the pair.
    if (url.isEmpty()) {
        url_ = url;
        return;
    }
    // The pair belongs to the query, so it goes before any fragment.
    const qsizetype hash = url.indexOf('#');
    const QString base = hash < 0 ? url : url.left(hash);
    const QString fragment = hash < 0 ? QString() : url.mid(hash);
    const platform::Json from = NSURLKYAdditions::paramsWithURL(base)[kFromKey];
    // An address that already carries _from=lum is kept as given, so calling setUrl twice adds the
    // pair only once.
    if (from.isString() && from.stringValue() == kFromValue) {
        url_ = url;
        return;
    }
    const QString pair = kFromKey + "=" + kFromValue;
    url_ = base + (base.contains('?') ? QStringLiteral("&") : QStringLiteral("?")) + pair + fragment;
}
