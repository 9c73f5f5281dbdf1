/*
 * Parses course list entries from JSON and requests pages of the course list for the collection
 * tab or the all-plans tab. initWithJSON adds the collected flag and tags to the base course
 * parse, and listWithArray turns a JSON array into entries. Both queries send the same endpoint
 * with only the tab parameter different and pass parsed lists and the has_more flag to the success
 * callback.
 */
#include "courses/KYClassListModel.h"

#include "kit/KYRequest.h"

using platform::Json;

// A null or non-array field gives nullopt, which differs from an empty list for an empty array;
// tags whose display value parses to a null string are skipped.
std::optional<QStringList> KYCourseTagsForJSON(const Json& value) {
    const Json tags = KYBaseModel::checkForNull(value);
    if (!tags.isArray()) {
        return std::nullopt;
    }
    QStringList texts;
    tags.forEach([&texts](const Json& tag) {
        const QString text = KYBaseModel::textForJSON(tag["display_value"]);
        if (!text.isNull()) {
            texts.append(text);
        }
    });
    return texts;
}

void KYClassListModel::initWithJSON(const Json& json) {
    KYCourseModel::initWithJSON(json);
    collected_ = flagForJSON(json["has_collected"]);
    tags_ = KYCourseTagsForJSON(json["tags"]);
}

// A non-array gives an empty list, and items that are not objects are skipped.
KYClassListModel::List KYClassListModel::listWithArray(const Json& array) {
    List list;
    const Json items = checkForNull(array);
    if (!items.isArray()) {
        return list;
    }
    items.forEach([&list](const Json& item) {
        if (item.isObject()) {
            list.push_back(withJSON<KYClassListModel>(item));
        }
    });
    return list;
}

namespace {

// Every page request asks for kPageSize entries; only the tab and page number vary.
Json pageParameters(const char* tab, quint64 page) {
    return Json::object({{QStringLiteral("tab"), QString::fromLatin1(tab)},
                         {QStringLiteral("page"), page},
                         {QStringLiteral("page_size"), KYClassListModel::kPageSize}});
}

} // namespace

KYHttpClient::DataTask KYClassListModel::queryCollectionWithPage(quint64 page, CollectionSuccess success,
                                                                 Failure failure) {
    return KYRequest::send(
        api::courseList, pageParameters("collection", page),
        [success = std::move(success)](const Json& answer) {
            // With no success handler the parsed answer is dropped.
            if (success) {
                success(listWithArray(answer["collection"]), flagForJSON(answer["has_more"]));
            }
        },
        KYRequest::messageOnly(std::move(failure)));
}

KYHttpClient::DataTask KYClassListModel::queryCourseWithPage(quint64 page, CourseSuccess success, Failure failure) {
    return KYRequest::send(
        api::courseList, pageParameters("more", page),
        [success = std::move(success)](const Json& answer) {
            if (success) {
                success(listWithArray(answer["recommend"]), listWithArray(answer["other"]),
                        flagForJSON(answer["has_more"]));
            }
        },
        KYRequest::messageOnly(std::move(failure)));
}
