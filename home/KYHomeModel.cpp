/*
 * Parses the home screen's JSON into the home model, the per-parent header figures, a map of days
 * to tasks and two course lists, and sends the three GETs whose answers feed them.
 * queryInfoWithIgnore builds a whole KYHomeModel from its answer, and that parse merges any user
 * record into the shared user before the header models copy their avatars from it. The two
 * follow-up requests hand back only a day map or one page of collected plans, which the caller
 * folds in, for example through appendCollectionCourse. All three go through one helper that picks
 * quiet or broadcast error reporting.
 */
#include "home/KYHomeModel.h"

#include "kit/KYRequest.h"
#include "kit/KYUserInfo.h"
#include "kit/NSDateKYAdditions.h"
#include "kit/NSDictionaryKYSafeObjectForKey.h"

#include <set>
#include <utility>

using platform::Json;

namespace {

const QString kDayPattern = QStringLiteral("yyyy-MM-dd");
constexpr QLatin1StringView kFinishedStatus("finished");

// A GET of the home screen's, answered as the course requests are.
KYHttpClient::DataTask query(const api::Endpoint& endpoint, bool ignoreError, const Json& parameters,
                             std::function<void(const Json& answer)> answered, KYHomeModel::Failure failure) {
    // ignoreError only chooses between Quiet and Broadcast error reporting; the endpoint,
    // parameters and callbacks are passed on as given.
    return KYRequest::send(endpoint, parameters, std::move(answered), KYRequest::messageOnly(std::move(failure)),
                           ignoreError ? KYRequest::Errors::Quiet : KYRequest::Errors::Broadcast);
}

// One model per item through withJSON, in the list's order.
template <class Model>
std::vector<std::shared_ptr<Model>> modelsOf(const Json& list) {
    std::vector<std::shared_ptr<Model>> models;
    models.reserve(static_cast<std::size_t>(list.size()));
    list.forEach([&models](const Json& item) { models.push_back(KYBaseModel::withJSON<Model>(item)); });
    return models;
}

} // namespace

// The course fields are parsed first; on a new model, a missing or non-object "task" leaves all
// three ids at 0 and finished false.
void KYHomeParentsTaskModel::initWithJSON(const Json& json) {
    KYCourseModel::initWithJSON(json);
    const Json task = checkForNull(json["task"]);
    if (!task.isObject()) {
        return;
    }
    taskID_ = unsignedForJSON(task["id"]);
    taskAssignedBy_ = unsignedForJSON(task["assigned_by"]);
    taskAssignedTo_ = unsignedForJSON(task["assigned_to"]);
    // Only the status text "finished" marks the task done; any other text or a non-text value
    // reads as not done.
    finished_ = task["task_status"].isText(kFinishedStatus);
}

void KYHomeHeaderModel::initWithJSON(const Json& json) {
    KYBaseModel::initWithJSON(json);
    // Lookups in anything but an object find nothing: all three read 0.
    setTime(unsignedForJSON(json["consumed_minutes"]));
    setTimes(unsignedForJSON(json["accompany_times"]));
    setUnfinished(unsignedForJSON(json["pending_tasks_count"]));
}

// Each setter rebuilds its text, so a number and its text cannot drift apart: setTime(0), which is
// what an absent key gives, shows "0分钟".
void KYHomeHeaderModel::setTime(quint64 value) {
    time_ = value;
    timeString_ = QStringLiteral("%1分钟").arg(value);
}

void KYHomeHeaderModel::setTimes(quint64 value) {
    times_ = value;
    timesString_ = QStringLiteral("%1次").arg(value);
}

void KYHomeHeaderModel::setUnfinished(quint64 value) {
    unfinished_ = value;
    unfinishedString_ = QStringLiteral("%1个").arg(value);
}

void KYHomeModel::initWithJSON(const Json& json) {
    initWithJSON(json, std::nullopt);
}

void KYHomeModel::initWithJSON(const Json& json, std::optional<quint64> startedIn) {
    KYBaseModel::initWithJSON(json);
    KYUserInfo& user = KYUserInfo::sharedUserInfo();
    const Json userInfo = checkForNull(json["user_info"]);
    if (userInfo.isObject()) {
        user.updateProfileWithDict(userInfo, startedIn);
    }
    systemMessageCount_ = unsignedForJSON(json["system_message_count"]);
    const Json statistics = checkForNull(json["task_statistic"]);
    if (statistics.isObject()) {
        // Read after the merge, so the avatars are this answer's.
        myHeaderModel_ = withJSON<KYHomeHeaderModel>(statistics["mine"]);
        myHeaderModel_->setAvatar(user.userAvatar());
        // A missing "mate" inside the statistics object still gives a model, with all three
        // figures 0 and the spouse's avatar.
        spouseHeaderModel_ = withJSON<KYHomeHeaderModel>(statistics["mate"]);
        spouseHeaderModel_->setAvatar(user.spouseUserAvatar());
    }
    // Unlike the two lists below, the day map is always assigned, and becomes empty-optional when
    // the answer has no object there.
    taskCourse_ = parseTaskCourse(json["task_courses"]);
    const Json recommended = json["recommend_courses"];
    if (recommended.isArray()) {
        recommendCourse_ = modelsOf<KYCourseModel>(recommended);
    }
    const Json collected = json["collection_courses"];
    if (collected.isArray()) {
        collectionCourse_ = modelsOf<KYCourseModel>(collected);
        // has_more is read only together with the list; without the list the flag keeps its
        // default false.
        moreCollectionCourse_ = flagForJSON(json["has_more"]);
    }
}

std::optional<KYHomeModel::TaskDays> KYHomeModel::parseTaskCourse(const Json& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    TaskDays days;
    for (const auto& [key, day] : value.members()) {
        if (!day.isObject()) {
            continue;
        }
        const Json courses = day["courses"];
        if (!courses.isArray()) {
            continue;
        }
        bool isNumber = false;
        // A key that is not a decimal integer counts as 0 seconds. Two keys that format to the
        // same day leave only the one met later, because the assignment overwrites.
        const qint64 seconds = key.toLongLong(&isNumber);
        const QString dayText = NSDateKYAdditions::dateFormat(
            platform::Date::fromTimeIntervalSince1970(isNumber ? static_cast<double>(seconds) : 0), kDayPattern);
        auto model = std::make_shared<KYHomeTaskDayModel>();
        model->setFinished(
            flagForJSON(NSDictionaryKYSafeObjectForKey::safeObjectForKey(day, QStringLiteral("has_completed"))));
        model->setTasks(modelsOf<KYHomeParentsTaskModel>(courses));
        days[dayText] = std::move(model);
    }
    return days;
}

void KYHomeModel::appendCollectionCourse(const Courses& page) {
    // A model whose answer had no collection list gets an empty one here, so the page still lands.
    if (!collectionCourse_) {
        collectionCourse_.emplace();
    }
    std::set<std::pair<quint64, quint64>> loaded;
    for (const Course& course : *collectionCourse_) {
        loaded.emplace(course->suiteID(), course->courseID());
    }
    for (const Course& course : page) {
        // The pair is added as each plan is accepted, so null entries are skipped and repeats
        // inside the page itself are dropped too. With (1,5) and (1,6) loaded, a page of (1,6),
        // (2,6), (2,6) appends one (2,6).
        if (course && loaded.emplace(course->suiteID(), course->courseID()).second) {
            collectionCourse_->push_back(course);
        }
    }
}

KYHttpClient::DataTask KYHomeModel::queryInfoWithIgnore(
    bool ignoreError, std::function<void(const std::shared_ptr<KYHomeModel>&, const Json&)> success, Failure failure) {
    // The generation is read when the request is sent, not when it is answered, so a sign-out in
    // between is noticed by the parse.
    const quint64 generation = KYUserInfo::sharedUserInfo().generation();
    return query(
        api::courseHome, ignoreError, Json(),
        [generation, success = std::move(success)](const Json& answer) {
            auto model = std::make_shared<KYHomeModel>();
            // The model is parsed even when success is empty, so the user merge still happens.
            model->initWithJSON(answer, generation);
            if (success) {
                success(model, answer);
            }
        },
        std::move(failure));
}

KYHttpClient::DataTask KYHomeModel::queryWeekTaskWithDate(platform::Date date,
                                                          std::function<void(std::optional<TaskDays>)> success,
                                                          Failure failure) {
    const Json parameters =
        Json::object({{QStringLiteral("current_date"), NSDateKYAdditions::dateFormat(date, kDayPattern)}});
    return query(
        api::weeklyTasks, false, parameters,
        [success = std::move(success)](const Json& answer) {
            if (success) {
                // A missing or non-object "task_courses" reaches success as an empty optional, not
                // an empty map.
                success(parseTaskCourse(answer["task_courses"]));
            }
        },
        std::move(failure));
}

KYHttpClient::DataTask
KYHomeModel::queryCollectionCourseWithPage(quint64 page, std::function<void(Courses, bool)> success, Failure failure) {
    // page is sent as given; collectionPageAfter gives the page to ask for next.
    const Json parameters = Json::object({{QStringLiteral("tab"), QStringLiteral("collection")},
                                          {QStringLiteral("page"), page},
                                          {QStringLiteral("page_size"), kCollectionPageSize}});
    return query(
        api::courseList, false, parameters,
        [success = std::move(success)](const Json& answer) {
            if (success) {
                success(modelsOf<KYCourseModel>(answer["collection"]), flagForJSON(answer["has_more"]));
            }
        },
        std::move(failure));
}
