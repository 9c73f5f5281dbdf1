#include "tasks/KYJoinTaskModel.h"

#include "frame/NSDateKYAdditions.h"
#include "frame/NSURLKYAdditions.h"

#include <utility>

using platform::Json;

void KYJoinTaskModel::setCourseID(quint64 courseID) {
    courseID_ = courseID;
    taskDict_.set(QStringLiteral("course_id"), Json(courseID));
}

void KYJoinTaskModel::setSuiteID(quint64 suiteID) {
    suiteID_ = suiteID;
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
    taskDict_.set(QStringLiteral("schedule_date"), NSDateKYAdditions::dateFormat(date, kDayFormat));
}

Json KYJoinTaskModel::bodyWithCourses(const std::vector<std::shared_ptr<KYJoinTaskModel>>& courses) {
    Json tasks = Json::array();
    for (const auto& course : courses) {
        tasks.append(course->taskDict());
    }
    return Json::object({{QStringLiteral("tasks"), std::move(tasks)}});
}

KYHttpClient::DataTask KYJoinTaskModel::joinTaskWithCourses(const std::vector<std::shared_ptr<KYJoinTaskModel>>& courses,
                                                            Success success, Failure failure) {
    // Held until the answer and released with it, so exactly one runs.
    auto blocks = std::make_shared<std::pair<Success, Failure>>(std::move(success), std::move(failure));
    return KYHttpClient::sharedClient().requestWithJSON(
        bodyWithCourses(courses), NSURLKYAdditions::apiURLWithPath(kPath),
        [blocks](int code, const QString& msg, const Json&) {
            auto [done, failed] = std::exchange(*blocks, {});
            if (code != 0) {
                if (failed) {
                    failed(code, msg);
                }
                return;
            }
            // The home screen reloads before the calling screen reacts.
            joinTaskNotification().post(KYJoinTaskNotificationModel{});
            if (done) {
                done();
            }
        },
        [blocks](const platform::Error&) {
            auto failed = std::exchange(*blocks, {}).second;
            if (failed) {
                failed(kTransportFailureCode, std::nullopt);
            }
        });
}

const platform::Event<KYJoinTaskNotificationModel>& KYJoinTaskModel::joinTaskNotification() {
    static const platform::Event<KYJoinTaskNotificationModel> event{kJoinTaskNotification};
    return event;
}
