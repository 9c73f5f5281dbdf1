#pragma once

#include "kit/KYBaseModel.h"

#include "platform/services/ShareClient.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class KYShareResultModel;

// Where a share goes, as the share service numbers it.
using KYSharePlatform = qint64;
namespace KYSharePlatforms {
constexpr KYSharePlatform WechatSession = 1;
constexpr KYSharePlatform WechatTimeline = 2;
constexpr KYSharePlatform Weibo = 3; // never shared
constexpr KYSharePlatform QQ = 4;
constexpr KYSharePlatform QZone = 5;
} // namespace KYSharePlatforms

// What is shared and where. The setters apply the app's defaults and
// limits: an empty title or content becomes the app's own, a long content
// is cut, and an address is marked as coming from the app.
class KYShareModel : public KYBaseModel {
public:
    // A picture: none, pixels, or an address the share client fetches.
    using Image = platform::SharePicture;
    using Completion = std::function<void(const std::shared_ptr<KYShareResultModel>& result)>;

    static constexpr qsizetype kContentLimit = 100;
    static inline const QString kDefaultTitle = QStringLiteral("彩云梯");
    // Longer than the limit, and never cut.
    static inline const QString kDefaultContent = QStringLiteral(
        "彩云梯是一款专注家庭亲子陪伴方法的App工具，由星河工坊研发。彩云梯里提供各种有趣的带娃计划，妈妈可以根据实际情"
        "况进行选择，"
        "并管理爸爸相应的带娃任务。和孩子一起学英语，和孩子一起锻炼，和孩子一起郊游，和孩子一起打发空闲时间，"
        "我们提倡把带娃变成一种有趣且有成就感的生活方式。");
    // The pair that marks an address as shared from the app.
    static inline const QString kFromKey = QStringLiteral("_from");
    static inline const QString kFromValue = QStringLiteral("lum");

    KYShareModel();

    // {"title", "content", "url", "image"}: null counts as missing, and the
    // setters' rules apply. "image" is a stored picture's key (or a full
    // address) and becomes the picture's address. The platform stays 0.
    void initWithJSON(const platform::Json& json) override;

    // 1, 2, 4 and 5, in the order the app offers them.
    static std::vector<KYSharePlatform> supportedPlatforms();
    // "wechatSession", "wechatTimeline", "weibo", "qq", "qzone"; a null
    // text for any other code.
    static QString platformAlias(KYSharePlatform platform);

    KYSharePlatform platform() const { return platform_; }
    void setPlatform(KYSharePlatform platform) { platform_ = platform; }
    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    const QString& content() const { return content_; }
    // At most kContentLimit UTF-16 units; a character outside the BMP at
    // the cut goes whole.
    void setContent(const QString& content);
    const QString& url() const { return url_; }
    // Adds "_from=lum" to the query (before any "#fragment") unless it is
    // already there.
    void setUrl(const QString& url);
    const Image& image() const { return image_; }
    void setImage(Image image) { image_ = std::move(image); }
    bool hasImage() const { return image_.index() != 0; }
    // Called once a share of this model has finished.
    const Completion& completion() const { return completion_; }
    void setCompletion(Completion completion) { completion_ = std::move(completion); }

private:
    KYSharePlatform platform_ = 0;
    QString title_;
    QString content_;
    QString url_;
    Image image_;
    Completion completion_;
};
