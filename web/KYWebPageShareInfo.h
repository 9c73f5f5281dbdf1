#pragma once

#include "kit/KYShareModel.h"

#include "platform/foundation/Json.h"

#include <QString>

#include <memory>
#include <vector>

// What a page offers for sharing when it gives nothing itself: its title,
// description, first picture and address, read by one script in the page
// and made into one share model per platform.
namespace KYWebPageShareInfo {

// The pictures shared with a page that shows none: the app's logo for its
// own pages, a neutral one for others.
inline const QString kOwnPagePicture = QStringLiteral("icon_logo");
inline const QString kOtherPagePicture = QStringLiteral("image_share");

// Answers {"title", "href", "description" (the first meta "description",
// else "Description"), "image" (the first picture's address, made
// absolute against the page)}, each a text.
extern const QString kScript;

// One model per platform code from what kScript answered: the trimmed
// title (else the text), the address without the app's markers, the text
// (the trimmed description, else the address) and the picture (else the
// logo or the neutral picture). WeChat moments show no title of their own:
// their content is the description, else the title.
std::vector<std::shared_ptr<KYShareModel>> shareModels(const platform::Json& info,
                                                       const std::vector<KYSharePlatform>& platforms);

} // namespace KYWebPageShareInfo
