#pragma once

#include "frame/KYBaseModel.h"

#include <QString>
#include <QtGlobal>

// Where a share goes: the share client's own platform numbers.
enum KYSharePlatform : qint64 {
    KYSharePlatformWechatSession = 1,
    KYSharePlatformWechatTimeline = 2,
    KYSharePlatformWeibo = 3, // never shared
    KYSharePlatformQQ = 4,
    KYSharePlatformQZone = 5,
};

// What is shared and where, with the app's defaults and limits applied by
// the setters: a title and a text are never empty, a text is cut to 100
// UTF-16 units, and an address carries the app's "_from=lum" marker.
class KYShareModel : public KYBaseModel {
public:
    static constexpr int kMaxContentLength = 100;
    static const QString kDefaultTitle;
    static const QString kDefaultContent;

    // A model with the defaults: the default title and text, no address,
    // no picture, platform 0.
    KYShareModel();

    // "title", "content" and "url" through the setters (null counts as
    // absent); a non-empty "image" key becomes the address text of its
    // small picture (a full address passes unchanged). Anything but an
    // object gives the defaults.
    void initWithJSON(const platform::Json& json) override;

    KYSharePlatform platform() const { return platform_; }
    void setPlatform(KYSharePlatform platform) { platform_ = platform; }
    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    const QString& content() const { return content_; }
    void setContent(const QString& content);
    const QString& url() const { return url_; }
    void setUrl(const QString& url);
    // The picture's address; empty for none.
    const QString& image() const { return image_; }
    void setImage(const QString& image) { image_ = image; }

private:
    KYSharePlatform platform_ = KYSharePlatform(0);
    QString title_;
    QString content_;
    QString url_;
    QString image_;
};
