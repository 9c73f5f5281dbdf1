/*
 * Fills a share from the service's JSON through the same setters used by hand. These setters apply
 * the default title and text, the length cut and the address marker.
 */
#include "frame/KYShareModel.h"

#include "frame/NSURLKYAdditions.h"

using platform::Json;

namespace {

const QString kFromKey = QStringLiteral("_from");
const QString kFromValue = QStringLiteral("lum");
// The size code of a shared picture: the small one, as the share client
// wants a thumbnail.
constexpr int kImageSizeCode = 0;

} // namespace

const QString KYShareModel::kDefaultTitle = QStringLiteral("彩云梯");
const QString KYShareModel::kDefaultContent = QStringLiteral(
    "彩云梯是一款专注家庭亲子陪伴方法的App工具，由星河工坊研发。彩云梯里提供各种有趣的带娃计划，妈妈可以根据实际情况进行"
    "选择，并管理爸爸相应的带娃任务。和孩子一起学英语，和孩子一起锻炼，和孩子一起郊游，和孩子一起打发空闲时间，我们提倡把"
    "带娃变成一种有趣且有成就感的生活方式。");

KYShareModel::KYShareModel() : title_(kDefaultTitle), content_(kDefaultContent) {}

void KYShareModel::initWithJSON(const Json& json) {
    KYBaseModel::initWithJSON(json);
    setTitle(textForJSON(json["title"]));
    setContent(textForJSON(json["content"]));
    setUrl(textForJSON(json["url"]));
    const QString key = textForJSON(json["image"]);
    // An empty or absent image key clears any picture set earlier.
    image_ = key.isEmpty() ? QString() : NSURLKYAdditions::imageURLWithUUID(Json(key), kImageSizeCode).toString();
}

void KYShareModel::setTitle(const QString& title) {
    title_ = title.isEmpty() ? kDefaultTitle : title;
}

void KYShareModel::setContent(const QString& content) {
    if (content.isEmpty()) {
        content_ = kDefaultContent;
    } else {
        // left counts UTF-16 units, so a 150-unit text keeps its first 100.
        content_ = content.size() > kMaxContentLength ? content.left(kMaxContentLength) : content;
    }
}

void KYShareModel::setUrl(const QString& url) {
    // An address that already carries the marker with that value is kept as is, so setting it
    // again adds nothing.
    if (url.isEmpty() || NSURLKYAdditions::paramsWithURL(url)[kFromKey] == Json(kFromValue)) {
        url_ = url;
        return;
    }
    url_ = url + (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + kFromKey +
           QLatin1Char('=') + kFromValue;
}
