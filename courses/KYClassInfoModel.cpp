/*
 * Parses the class-detail and guide answers into models and sends their requests. Each
 * initWithJSON runs the base parse first, then reads its keys through the base helpers.
 * KYClassInfoModel reads "course_info" only when it is an object, and "video_id" decides which
 * kind's fields are filled, so the other kind's stay absent. Records are worded from the signed-in
 * user's gender and id at parse time. Each queryWithCourseID sends "id" and "suite_id" and hands
 * success a model built from the whole answer.
 */
#include "courses/KYClassInfoModel.h"

#include "courses/KYCourseModel.h"
#include "kit/KYRequest.h"
#include "kit/KYUserInfo.h"
#include "kit/NSDateKYAdditions.h"
#include "kit/NSURLKYAdditions.h"

using platform::Json;

namespace {

// A list of structured items; an empty one when the value is not a list.
KYStructureList itemsOf(const Json& value) {
    return KYStructureModel::dataWithArray(KYBaseModel::checkForNull(value));
}

// An address given in full; empty when absent or not a text.
QUrl addressOf(const Json& value) {
    const QString text = KYBaseModel::textForJSON(value);
    // Surrounding whitespace is trimmed and the text is parsed in Qt's tolerant mode.
    return text.isEmpty() ? QUrl() : QUrl(text.trimmed(), QUrl::TolerantMode);
}

} // namespace

// --- Detail photo --------------------------------------------------------------

void KYClassInfoDetailImageModel::initWithJSON(const Json& json) {
    KYBaseModel::initWithJSON(json);
    UUID_ = textForJSON(json["photo_uuid"]);
    // The picture's address is derived from the photo key and size code 1, not read from the
    // answer.
    imageURL_ = NSURLKYAdditions::imageURLWithUUID(Json(UUID_), kImageSizeCode);
    title_ = textForJSON(json["photo_desc"]);
}

// --- Record ----------------------------------------------------------------------

void KYClassInfoRecordModel::initWithJSON(const Json& json) {
    KYBaseModel::initWithJSON(json);
    taskID_ = unsignedForJSON(json["id"]);
    courseID_ = unsignedForJSON(json["course_id"]);
    // "schedule_date" is read as whole seconds since 1970, turned into a date and formatted as
    // month/day.
    date_ = NSDateKYAdditions::dateFormat(
        platform::Date::fromTimeIntervalSince1970(double(unsignedForJSON(json["schedule_date"]))),
        QStringLiteral("MM/dd"));
    accompanyTime_ = QStringLiteral("陪伴时长%1分钟").arg(unsignedForJSON(json["consumed_minutes"]));
    // Worded from the user's side: the user's own role when the user did
    // it, the other role when the spouse did. No gender reads as a mother.
    const KYUserInfo& user = KYUserInfo::sharedUserInfo();
    // Example: a father whose own id is in "assigned_to" gives true == true, "爸爸完成"; a mother
    // whose spouse did it gives false == false, also "爸爸完成".
    const bool father = user.gender() == KYGenderMale;
    const bool byUser = unsignedForJSON(json["assigned_to"]) == user.userID();
    parentsTask_ = father == byUser ? QStringLiteral("爸爸完成") : QStringLiteral("妈妈完成");
}

const platform::Event<KYClassInfoRecordModel::Pointer>& KYClassInfoRecordModel::taskFinishNotification() {
    // A function-local static: one event for the process, made on first call, so the posting form
    // and every observing page share it.
    static const platform::Event<Pointer> event{kTaskFinishNotification};
    return event;
}

// --- Class detail ----------------------------------------------------------------

KYClassInfoModel::KYClassInfoModel() : shareData_(std::make_shared<KYShareModel>()) {}

// Sets the text and the parsed role together so they always agree.
void KYClassInfoModel::setTaskRoleString(const QString& text) {
    taskRoleString_ = text;
    taskRole_ = KYCourseModel::roleForString(text);
}

void KYClassInfoModel::initWithJSON(const Json& json) {
    KYBaseModel::initWithJSON(json);
    // Read from the top level of the answer, not from "course_info".
    isCollection_ = flagForJSON(json["has_collected"]);
    // A missing or non-object "course_info" leaves the ids, title and every body field at their
    // defaults.
    const Json info = checkForNull(json["course_info"]);
    if (info.isObject()) {
        courseID_ = unsignedForJSON(info["id"]);
        suiteID_ = unsignedForJSON(info["suite_id"]);
        setTaskRoleString(textForJSON(info["player_role"]));
        title_ = textForJSON(info["course_name"]);
        accompanyTime_ = QStringLiteral("陪伴时长约%1分钟").arg(unsignedForJSON(info["duration"]));
        learnCount_ = unsignedForJSON(info["studied_num"]);
        const Json avatars = checkForNull(info["studied_avatar"]);
        // A face without a key is left out rather than asked of the image
        // service's root.
        avatars.forEach([this](const Json& key) {
            const QString uuid = textForJSON(key);
            if (!uuid.isEmpty()) {
                learners_.push_back(NSURLKYAdditions::imageURLWithUUID(Json(uuid), kLearnerSizeCode));
            }
        });
        // A nonzero "video_id" makes a video class: the cover, video and four sections are filled,
        // and the photo list is made present even if "photo_albums" yields nothing; structureData
        // then stays absent. Otherwise only structureData is set.
        isVideoCourse_ = unsignedForJSON(info["video_id"]) != 0;
        if (isVideoCourse_) {
            videoCoverURL_ = addressOf(info["cover"]);
            videoURL_ = addressOf(info["resource_url"]);
            classTool_ = itemsOf(info["single_tool"]);
            classPurpose_ = itemsOf(info["single_target"]);
            classPoint_ = itemsOf(info["single_key"]);
            classExpert_ = itemsOf(info["single_expert"]);
            classPicture_.emplace();
            // Entries that are not objects are skipped.
            checkForNull(info["photo_albums"]).forEach([this](const Json& photo) {
                if (photo.isObject()) {
                    classPicture_->push_back(withJSON<KYClassInfoDetailImageModel>(photo));
                }
            });
        } else {
            structureData_ = itemsOf(info["single_detail"]);
        }
    }
    // Without "rank_info" as an object, the count and position both stay 0.
    const Json rank = checkForNull(json["rank_info"]);
    if (rank.isObject()) {
        classCount_ = integerForJSON(rank["amount"]);
        currentClass_ = integerForJSON(rank["rank"]);
    }
    // Always replaced by the model parsed from "share_info"; the constructor's empty one only
    // covers a model never parsed.
    shareData_ = withJSON<KYShareModel>(json["share_info"]);
    const Json history = checkForNull(json["task_history"]);
    // Records are present only when "task_history" is a list; an empty list gives a present but
    // empty Records, and non-object entries are skipped.
    if (history.isArray()) {
        records_.emplace();
        history.forEach([this](const Json& record) {
            if (record.isObject()) {
                records_->push_back(withJSON<KYClassInfoRecordModel>(record));
            }
        });
    }
}

// A null record is ignored. The list is created when absent, so a page whose answer had no history
// can still show a new record; new records go to the front.
void KYClassInfoModel::insertRecord(KYClassInfoRecordModel::Pointer record) {
    if (!record) {
        return;
    }
    if (!records_) {
        records_.emplace();
    }
    records_->insert(records_->begin(), std::move(record));
}

KYHttpClient::DataTask KYClassInfoModel::queryWithCourseID(quint64 courseID, quint64 suiteID, Success success,
                                                           Failure failure) {
    // The answer is turned into a model only when success was given; failure is wrapped by
    // messageOnly.
    return KYRequest::send(
        api::classDetail, Json::object({{QStringLiteral("id"), courseID}, {QStringLiteral("suite_id"), suiteID}}),
        [success = std::move(success)](const Json& answer) {
            if (success) {
                success(withJSON<KYClassInfoModel>(answer));
            }
        },
        KYRequest::messageOnly(std::move(failure)));
}

// --- Guide -----------------------------------------------------------------------

KYClassInfoGuideModel::KYClassInfoGuideModel() : shareData_(std::make_shared<KYShareModel>()) {}

// Unlike the detail model, structureData here is a plain list, never absent.
void KYClassInfoGuideModel::initWithJSON(const Json& json) {
    KYBaseModel::initWithJSON(json);
    const Json info = checkForNull(json["course_info"]);
    courseID_ = unsignedForJSON(info["id"]);
    title_ = textForJSON(info["guide_course_name"]);
    structureData_ = itemsOf(info["guide_course_detail"]);
    shareData_ = withJSON<KYShareModel>(json["share_info"]);
}

KYHttpClient::DataTask KYClassInfoGuideModel::queryWithCourseID(quint64 courseID, quint64 suiteID, Success success,
                                                                Failure failure) {
    // Same shape as the detail query, but on the guide endpoint and building a guide model.
    return KYRequest::send(
        api::guideDetail, Json::object({{QStringLiteral("id"), courseID}, {QStringLiteral("suite_id"), suiteID}}),
        [success = std::move(success)](const Json& answer) {
            if (success) {
                success(withJSON<KYClassInfoGuideModel>(answer));
            }
        },
        KYRequest::messageOnly(std::move(failure)));
}
