/*
 * Builds the task list's models from the service's JSON and asks the service for weeks. A week
 * flattens its days into one row list, each day followed by its tasks, and stamps each task with
 * whether the week is past. Titles, the current week's open state and the future and past flags
 * are all decided once, at build time, against the server clock. queryTasksWithType chooses whose
 * weeks and which direction, then turns the answer's "tasks" into weeks for the success callback.
 */
#include "tasks/KYAccompanyTaskListModel.h"

#include "kit/KYRequest.h"
#include "kit/KYCommonData.h"
#include "kit/KYUserInfo.h"
#include "kit/NSDateKYAdditions.h"
#include "kit/NSURLKYAdditions.h"

#include <cmath>
#include <limits>

using platform::Json;

namespace {

// The only task_status value that counts as completed.
constexpr QLatin1StringView kFinishedStatus("finished");
constexpr int kPictureSize = 0;

// The server clock in whole seconds, read once per model.
quint64 serverNow() {
    // Whole seconds: the fraction is dropped before comparing or formatting.
    const double now = std::floor(KYCommonData::serverTimestamp());
    // Zero, negative or NaN readings (NaN fails every comparison) all give 0.
    if (!(now > 0)) {
        return 0;
    }
    constexpr double kLargest = double(std::numeric_limits<quint64>::max());
    // Readings past the largest quint64 are clamped rather than converted out of range.
    return now >= kLargest ? std::numeric_limits<quint64>::max() : quint64(now);
}

QString format(quint64 seconds, const char* pattern) {
    return NSDateKYAdditions::dateFormat(platform::Date::fromTimeIntervalSince1970(double(seconds)),
                                         QString::fromUtf8(pattern));
}

template <class Model>
std::vector<std::shared_ptr<Model>> modelsOf(const Json& value) {
    std::vector<std::shared_ptr<Model>> models;
    const Json list = KYBaseModel::checkForNull(value);
    list.forEach([&models](const Json& item) { models.push_back(KYBaseModel::withJSON<Model>(item)); });
    return models;
}

} // namespace

void KYAccompanyTaskModel::initWithJSON(const Json& json) {
    KYBaseModel::initWithJSON(json);
    courseID = unsignedForJSON(json["id"]);
    suiteID = unsignedForJSON(json["suite_id"]);
    title = textForJSON(json["suite_name"]);
    subtitle = textForJSON(json["course_name"]);
    picture = NSURLKYAdditions::imageURLWithUUID(checkForNull(json["share_picture_uuid"]), kPictureSize);
    const Json task = checkForNull(json["task"]);
    // Without a nested task object the task fields stay at their defaults, including an empty
    // iconName and distributor, so the row shows neither.
    if (!task.isObject()) {
        return;
    }
    taskID = unsignedForJSON(task["id"]);
    completed = task["task_status"].isText(kFinishedStatus);
    assignedBy = unsignedForJSON(task["assigned_by"]);
    assignedTo = unsignedForJSON(task["assigned_to"]);
    const KYUserInfo& user = KYUserInfo::sharedUserInfo();
    // Named from the user's own role: the user's task names the user's
    // role, anyone else's the other one.
    const bool userIsFather = user.gender() == KYGenderMale;
    // A male user's own assignment reads as by father, anyone else's as by mother; for a female
    // user it is the other way round.
    const bool byFather = assignedBy == user.userID() ? userIsFather : !userIsFather;
    iconName = byFather ? kDadIcon : kMumIcon;
    distributor = byFather ? kByDad : kByMum;
}

void KYAccompanyTaskDayModel::initWithJSON(const Json& json) {
    KYBaseModel::initWithJSON(json);
    const quint64 day = unsignedForJSON(json["time_line"]);
    // Compared as yyyyMMdd strings, so any moment of the server's calendar day counts as today.
    const QString dayText = format(day, "M月d日");
    title =
        format(day, "yyyyMMdd") == format(serverNow(), "yyyyMMdd") ? QStringLiteral("今天 (%1)").arg(dayText) : dayText;
    taskList = modelsOf<KYAccompanyTaskModel>(json["courses"]);
}

void KYAccompanyTaskListModel::initWithJSON(const Json& json) {
    KYBaseModel::initWithJSON(json);
    startTimeline = unsignedForJSON(json["start_time_line"]);
    endTimeline = unsignedForJSON(json["end_time_line"]);
    const QString start = format(startTimeline, "M/d");
    const QString end = format(endTimeline, "M/d");
    const quint64 now = serverNow();
    // Inclusive at both ends: a week whose endTimeline equals now is still current.
    const bool current = startTimeline <= now && now <= endTimeline;
    title = current ? QStringLiteral("本周 (%1-%2)").arg(start, end) : QStringLiteral("%1-%2").arg(start, end);
    expand = current;
    completedCount = unsignedForJSON(json["finished_task_count"]);
    uncompletedCount = unsignedForJSON(json["pending_task_count"]);
    // If the clock reads 0, every week with a nonzero start counts as future and none as current.
    futureWeek = startTimeline > now;
    const bool passed = endTimeline < now;
    taskList.clear();
    for (auto& day : modelsOf<KYAccompanyTaskDayModel>(json["task_courses"])) {
        // The tasks are copied before the day pointer is moved out, since the moved-from pointer
        // is null afterwards.
        const KYAccompanyTaskDayModel::Tasks tasks = day->taskList;
        taskList.emplace_back(std::move(day));
        for (const auto& task : tasks) {
            // Every task row of a week carries the week's passed flag.
            task->isPassWeek = passed;
            taskList.emplace_back(task);
        }
    }
}

KYAccompanyTaskListModel::Weeks KYAccompanyTaskListModel::weeksWithArray(const Json& array) {
    return modelsOf<KYAccompanyTaskListModel>(array);
}

KYHttpClient::DataTask KYAccompanyTaskListModel::queryTasksWithType(qint64 type, quint64 startTimeline,
                                                                    quint64 endTimeline, Success success,
                                                                    Failure failure) {
    const KYUserInfo& user = KYUserInfo::sharedUserInfo();
    // Type 0 asks for the user's own weeks; any other value asks for the spouse's.
    Json parameters = Json::object({{QStringLiteral("user_id"), type != 0 ? user.spouseUserID() : user.userID()}});
    // The start is checked first, so when both bounds are given only start_time_line is sent.
    if (startTimeline != 0) {
        parameters.set(QStringLiteral("start_time_line"), startTimeline);
    } else if (endTimeline != 0) {
        parameters.set(QStringLiteral("end_time_line"), endTimeline);
    }
    return KYRequest::send(
        api::taskList, parameters,
        [success = std::move(success)](const Json& answer) {
            // An empty success callback is tolerated; the parsed weeks are then dropped.
            if (success) {
                success(weeksWithArray(answer["tasks"]));
            }
        },
        std::move(failure));
}
