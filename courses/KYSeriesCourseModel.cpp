/*
 * Parses series answers into models and sends the two series requests. KYSeriesRowsForAnswer turns
 * an answer into the ordered row list. It serves both KYSeriesCourseModel::initWithJSON, for the
 * full series detail, and KYClassSectionModel::queryWithSuiteID, for the catalogue alone. Each
 * query builds its result inside the answer callback and calls success only when one was given;
 * failures pass through KYRequest::messageOnly.
 */
#include "courses/KYSeriesCourseModel.h"

#include "courses/KYClassListModel.h"
#include "kit/KYRequest.h"
#include "courses/KYStructureTextModel.h"

using platform::Json;

void KYCourseListItemModel::initWithJSON(const Json& json) {
    KYBaseModel::initWithJSON(json);
    courseID_ = unsignedForJSON(json["id"]);
    // Only whether video_id is non-zero is kept; the number itself is dropped.
    isVideoCourse_ = unsignedForJSON(json["video_id"]) != 0;
    title_ = textForJSON(json["course_name"]);
    section_ = textForJSON(json["course_pre"]);
    duration_ = unsignedForJSON(json["duration"]);
    setTaskRoleString(textForJSON(json["player_role"]));
}

// The raw string and the role derived from it are set together, so both stay in step when the role
// is set later.
void KYCourseListItemModel::setTaskRoleString(const QString& text) {
    taskRoleString_ = text;
    taskRole_ = KYCourseModel::roleForString(text);
}

void KYGuideCourseListItemModel::initWithJSON(const Json& json) {
    KYBaseModel::initWithJSON(json);
    courseID_ = unsignedForJSON(json["id"]);
    title_ = textForJSON(json["guide_course_name"]);
}

KYSeriesRows KYSeriesRowsForAnswer(const Json& answer) {
    KYSeriesRows rows;
    // The guide row is pushed first, so it heads the list. A null or non-object guide_course adds
    // no guide row.
    const Json guide = KYBaseModel::checkForNull(answer["guide_course"]);
    if (guide.isObject()) {
        rows.push_back(KYBaseModel::withJSON<KYGuideCourseListItemModel>(guide));
    }
    const Json classes = KYBaseModel::checkForNull(answer["sub_courses"]);
    if (classes.isArray()) {
        // Entries that are not objects are skipped, so there can be fewer rows than array items.
        classes.forEach([&rows](const Json& item) {
            if (item.isObject()) {
                rows.push_back(KYBaseModel::withJSON<KYCourseListItemModel>(item));
            }
        });
    }
    return rows;
}

// shareData_ starts as an empty share model, so a series that was never read from an answer still
// has one.
KYSeriesCourseModel::KYSeriesCourseModel() : shareData_(std::make_shared<KYShareModel>()) {}

void KYSeriesCourseModel::initWithJSON(const Json& json) {
    const Json info = checkForNull(json["course_info"]);
    // A missing or non-object course_info passes a default Json, leaving the base course fields at
    // their defaults.
    KYCourseModel::initWithJSON(info.isObject() ? info : Json());
    collected_ = flagForJSON(json["has_collected"]);
    tags_ = KYCourseTagsForJSON(json["tags"]);
    // Every paragraph of the summary reads as text, whatever its kind.
    const Json brief = checkForNull(info["suite_brief"]);
    if (brief.isArray()) {
        QStringList paragraphs;
        brief.forEach([&paragraphs](const Json& item) {
            if (!item.isObject()) {
                return;
            }
            const auto paragraph = withJSON<KYStructureTextModel>(item);
            if (!paragraph->content().isNull()) {
                paragraphs.append(paragraph->content());
            }
        });
        // The join can give a null string, for example when no paragraph had text. It is turned
        // into an empty string so that a null summary keeps meaning only that suite_brief was not
        // a list.
        summary_ = paragraphs.join(QLatin1Char('\n'));
        if (summary_.isNull()) {
            summary_ = QLatin1String("");
        }
    } else {
        summary_ = QString();
    }
    // The rows come from the whole answer, not from course_info.
    subCourses_ = KYSeriesRowsForAnswer(json);
    shareData_ = withJSON<KYShareModel>(json["share_info"]);
}

KYHttpClient::DataTask KYSeriesCourseModel::querySeriesCourseWithID(quint64 seriesID, Success success,
                                                                    Failure failure) {
    return KYRequest::send(
        api::seriesDetail, Json::object({{QStringLiteral("id"), seriesID}}),
        [success = std::move(success)](const Json& answer) {
            if (success) {
                success(withJSON<KYSeriesCourseModel>(answer));
            }
        },
        KYRequest::messageOnly(std::move(failure)));
}

// Only the rows are built here, from the catalogue answer, with no series fields.
KYHttpClient::DataTask KYClassSectionModel::queryWithSuiteID(quint64 seriesID, Success success, Failure failure) {
    return KYRequest::send(
        api::seriesClasses, Json::object({{QStringLiteral("suite_id"), seriesID}}),
        [success = std::move(success)](const Json& answer) {
            if (success) {
                success(KYSeriesRowsForAnswer(answer));
            }
        },
        KYRequest::messageOnly(std::move(failure)));
}
