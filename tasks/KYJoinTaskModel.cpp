/*
 * Turns the join screen's choices into the add-to-task request. Each setter keeps its value and
 * writes the matching key into the item's JSON. bodyWithCourses wraps the items in order under
 * "tasks", and joinTaskWithCourses sends that body, posting the join event before any caller
 * callback.
 */
#include "tasks/KYJoinTaskModel.h"

#include "kit/KYRequest.h"
#include "kit/NSDateKYAdditions.h"
#include "kit/NSURLKYAdditions.h"

#include <utility>

using platform::Json;

// The key is written on every call, so a later call overwrites the earlier value.
void KYJoinTaskModel::setCourseID(quint64 courseID) {
    courseID_ = courseID;
    taskDict_.set(QStringLiteral("course_id"), Json(courseID));
}

void KYJoinTaskModel::setSuiteID(quint64 suiteID) {
    suiteID_ = suiteID;
    // A zero never adds the key, but a key written by an earlier non-zero call stays in place.
    if (suiteID != 0) {
        taskDict_.set(QStringLiteral("suite_course_id"), Json(suiteID));
    }
}

void KYJoinTaskModel::setAssignedTo(quint64 userID) {
    assignedTo_ = userID;
    taskDict_.set(QStringLiteral("assigned_to"), Json(userID));
}

void KYJoinTaskModel::setScheduleDate(platform::Date date) {
    scheduleDate_ = date;
    // The day is stored as text in kDayFormat, not as a timestamp.
    taskDict_.set(QStringLiteral("schedule_date"), NSDateKYAdditions::dateFormat(date, kDayFormat));
}

Json KYJoinTaskModel::bodyWithCourses(const std::vector<std::shared_ptr<KYJoinTaskModel>>& courses) {
    // An empty list still yields a body, {"tasks": []}.
    Json tasks = Json::array();
    for (const auto& course : courses) {
        tasks.append(course->taskDict());
    }
    return Json::object({{QStringLiteral("tasks"), std::move(tasks)}});
}

KYHttpClient::DataTask
KYJoinTaskModel::joinTaskWithCourses(const std::vector<std::shared_ptr<KYJoinTaskModel>>& courses, Success success,
                                     Failure failure) {
    return KYRequest::send(
        api::addToTask, bodyWithCourses(courses),
        [success = std::move(success)](const Json&) {
            // The home screen reloads before the calling screen reacts.
            joinTaskNotification().post(KYJoinTaskNotificationModel{});
            // A null success callback is allowed; the event has already been posted by then.
            if (success) {
                success();
            }
        },
        std::move(failure));
}

const platform::Event<KYJoinTaskNotificationModel>& KYJoinTaskModel::joinTaskNotification() {
    // A function-local static is made on the first call, and every later call returns that same
    // event.
    static const platform::Event<KYJoinTaskNotificationModel> event{kJoinTaskNotification};
    return event;
}
