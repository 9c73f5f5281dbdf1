/*
 * Fills a course model from the service's course object and sends the course actions. initWithJSON
 * reads each key in turn, going through the string setters so the type, role and picture fields
 * stay in step with their texts. Each picture keeps its key and builds its address only when first
 * read, caching it until a new non-empty key arrives. The three requests all go through
 * postAction, which on code 0 runs the caller's success block and then an optional announcement,
 * and hands any other code's message to the failure block; collect changes are announced through
 * one shared event.
 */
#include "courses/KYCourseModel.h"

#include "kit/KYRequest.h"
#include "kit/KYUserInfo.h"
#include "kit/NSURLKYAdditions.h"
#include "platform/foundation/Scheduler.h"

#include <memory>
#include <utility>

using platform::Json;

namespace {

// Matched exactly: any other text, the empty one included, falls to the single class or the
// unknown role.
const QString kSeriesType = QStringLiteral("suite");
const QString kFatherRole = QStringLiteral("male");
const QString kMotherRole = QStringLiteral("female");

// A form POST of one of the course actions. On code 0 the success block
// runs, then `announce` (when given); any other code gives the message.
KYHttpClient::DataTask postAction(const api::Endpoint& endpoint, const Json& parameters, KYCourseModel::Success success,
                                  KYCourseModel::Failure failure, std::function<void()> announce = nullptr) {
    // The success block runs before the announcement, so observers hear of a change only after the
    // caller has handled it.
    return KYRequest::send(
        endpoint, parameters,
        [success = std::move(success), announce = std::move(announce)](const Json&) {
            if (success) {
                success();
            }
            if (announce) {
                announce();
            }
        },
        KYRequest::messageOnly(std::move(failure)));
}

} // namespace

void KYCourseModel::initWithJSON(const Json& json) {
    KYBaseModel::initWithJSON(json);
    // Through the setters, so the type and role follow their texts: "suite" gives
    // KYCourseTypeSeries.
    setCourseTypeString(textForJSON(json["course_type"]));
    setTaskRoleString(textForJSON(json["player_role"]));
    courseID_ = unsignedForJSON(json["id"]);
    suiteID_ = unsignedForJSON(json["suite_id"]);
    title_ = textForJSON(json["course_name"]);
    // An empty uuid is stored as the text, yet its Picture keeps its earlier key and address.
    setSharePictureUUID(textForJSON(json["share_picture_uuid"]));
    setListPictureUUID(textForJSON(json["list_picture_uuid"]));
    setPictureUUID(textForJSON(json["picture_uuid"]));
    duration_ = unsignedForJSON(json["duration"]);
    // The address means a video only when the course names one.
    if (unsignedForJSON(json["video_id"]) != 0) {
        videoURL_ = textForJSON(json["resource_url"]);
    }
    seriesCourseName_ = textForJSON(json["suite_name"]);
    guideCourseID_ = unsignedForJSON(json["guide_course_id"]);
}

void KYCourseModel::setCourseTypeString(const QString& text) {
    courseTypeString_ = text;
    courseType_ = text == kSeriesType ? KYCourseTypeSeries : KYCourseTypeSingle;
}

void KYCourseModel::setTaskRoleString(const QString& text) {
    taskRoleString_ = text;
    taskRole_ = roleForString(text);
}

KYGender KYCourseModel::roleForString(const QString& text) {
    return text == kFatherRole ? KYGenderMale : text == kMotherRole ? KYGenderFemale : KYGenderUnknown;
}

void KYCourseModel::setSharePictureUUID(const QString& key) {
    sharePictureUUID_ = key;
    sharePicture_.setKey(key);
}

void KYCourseModel::setListPictureUUID(const QString& key) {
    listPictureUUID_ = key;
    listPicture_.setKey(key);
}

void KYCourseModel::setPictureUUID(const QString& key) {
    pictureUUID_ = key;
    picture_.setKey(key);
}

// A new non-empty key drops the cached address so the next read rebuilds it; an empty key changes
// neither.
void KYCourseModel::Picture::setKey(const QString& key) {
    if (!key.isEmpty()) {
        key_ = key;
        address_.reset();
    }
}

// The size counts only when the address is built; later reads return the cached one. An empty key
// caches an empty QUrl.
const QUrl& KYCourseModel::Picture::address(int size) const {
    if (!address_) {
        address_ = key_.isEmpty() ? QUrl() : NSURLKYAdditions::imageURLWithUUID(key_, size);
    }
    return *address_;
}

// A function-local static, made once on first call and shared by every poster and observer.
const platform::Event<KYCourseCollectionNotificationModel>& KYCourseModel::courseCollectionNotification() {
    static const platform::Event<KYCourseCollectionNotificationModel> event{kCourseCollectionNotification};
    return event;
}

KYHttpClient::DataTask KYCourseModel::courseWithCollected(bool collected, quint64 courseID, quint64 suiteID,
                                                          Success success, Failure failure) {
    // For example, course 5 with series 0 sends only id 5.
    Json parameters = Json::object({{QStringLiteral("id"), courseID}});
    if (suiteID != 0) {
        parameters.set(QStringLiteral("suite_id"), suiteID);
    }
    // Copied into the announcement, which posts it only after code 0.
    KYCourseCollectionNotificationModel change;
    change.collect = collected;
    change.courseID = courseID;
    change.suiteID = suiteID;
    return postAction(collected ? api::collect : api::uncollect, parameters, std::move(success), std::move(failure),
                      [change] { courseCollectionNotification().post(change); });
}

KYHttpClient::DataTask KYCourseModel::deleteTaskWithID(quint64 taskID, Success success, Failure failure) {
    return postAction(api::removeTask, Json::object({{QStringLiteral("accompany_task_id"), taskID}}),
                      std::move(success), std::move(failure));
}

KYHttpClient::DataTask KYCourseModel::assignTaskWithID(quint64 taskID, bool spouse, Success success, Failure failure) {
    const KYUserInfo& user = KYUserInfo::sharedUserInfo();
    const quint64 assignee = spouse ? user.spouseUserID() : user.userID();
    if (spouse && assignee == 0) {
        // Refused as the service would refuse it, and as late: callers
        // expect the outcome on the main queue, never inside their call.
        platform::Scheduler::main().async(platform::noOwner, [failure = std::move(failure)] {
            if (failure) {
                failure(kNoSpouseMessage);
            }
        });
        return {};
    }
    return postAction(
        api::assignTask,
        Json::object({{QStringLiteral("accompany_task_id"), taskID}, {QStringLiteral("assigned_to"), assignee}}),
        std::move(success), std::move(failure));
}
