/*
 * Turns one system-message JSON object into a model, and fetches pages of those models for the
 * message centre. queryWithLastID sends the page size and the last seen id, builds a model from
 * each element of "messages" and hands the page and the "has_more" flag to the success callback;
 * failures go through KYRequest::messageOnly. rowHeight keeps one cached height per list width,
 * and initWithJSON clears that cache so re-parsed content is measured again.
 */
#include "accounts/KYMessageCenterModel.h"

#include "kit/NSDateKYAdditions.h"
#include "kit/NSDictionaryKYSafeObjectForKey.h"
#include "kit/NSStringKYAdditions.h"

#include "platform/foundation/Date.h"
#include "platform/toolkit/text/Font.h"

using platform::Json;

void KYMessageCenterModel::initWithJSON(const Json& json) {
    KYBaseModel::initWithJSON(json);
    messageID_ = unsignedForJSON(json["id"]);
    // "created_at" is read as whole seconds since 1970 and formatted with kTimeFormat, so the
    // string is fixed once at parse time.
    time_ = NSDateKYAdditions::dateFormat(
        platform::Date::fromTimeIntervalSince1970(double(unsignedForJSON(json["created_at"]))), kTimeFormat);
    title_ = textForJSON(json["title"]);
    content_ = textForJSON(json["content"]);
    link_ = textForJSON(json["link"]);
    // Without this reset, a model parsed again would keep the height measured for its old content.
    measuredWidth_.reset();
}

double KYMessageCenterModel::rowHeight(double listWidth) const {
    // The list asks for every row's height whenever it reloads: the text is
    // measured again only at another width.
    if (measuredWidth_ != listWidth) {
        measuredWidth_ = listWidth;
        // For a 375-wide list the content is measured 295 wide in the 12-point system font; text
        // 30 tall gives 30 + 138 = 168.
        measuredHeight_ = NSStringKYAdditions::heightWithFont(content_, platform::Font::system(kContentFontSize),
                                                              listWidth - kContentInset)
                          + kRowExtra;
    }
    return measuredHeight_;
}

KYHttpClient::DataTask KYMessageCenterModel::queryWithLastID(quint64 lastID,
                                                             std::function<void(Page, bool hasMore)> success,
                                                             Failure failure) {
    const Json parameters =
        Json::object({{QStringLiteral("page_size"), kPageSize},
                      {QStringLiteral("last_id"), lastID == 0 ? QString() : QString::number(lastID)}});
    return KYRequest::send(
        api::systemMessage, parameters,
        [success = std::move(success)](const Json& answer) {
            Page page;
            const Json messages = answer["messages"];
            // A missing or non-array "messages" yields an empty page, and success is still called
            // with it.
            if (messages.isArray()) {
                messages.forEach([&page](const Json& message) {
                    page.push_back(KYBaseModel::withJSON<KYMessageCenterModel>(message));
                });
            }
            success(std::move(page),
                    NSDictionaryKYSafeObjectForKey::safeObjectForKey(answer, QStringLiteral("has_more")).boolValue());
        },
        KYRequest::messageOnly(std::move(failure)));
}
