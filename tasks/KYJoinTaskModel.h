#pragma once

#include "kit/KYBaseModel.h"
#include "kit/KYHttpClient.h"
#include "kit/KYRequest.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Event.h"
#include "platform/foundation/Json.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What "JoinTaskNotification" carries: nothing but the fact that classes
// were joined into the plan.
struct KYJoinTaskNotificationModel {};

// One class to put into the family plan: a task on one day for one parent.
// Each setter keeps its field and writes the item's key into taskDict, the
// item as the service is sent it. Never built from JSON.
class KYJoinTaskModel : public KYBaseModel {
public:
    using Success = std::function<void()>;
    // The service's code and message; -1 and no message after a transport
    // failure, which the client has already broadcast.
    using Failure = KYRequest::Failed;
    // A day would hold more than ten tasks of one parent; nothing was added.
    static constexpr int kTooManyTasksCode = 200401;
    static constexpr int kTransportFailureCode = KYRequest::kTransport;
    static inline const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

    const platform::Json& taskDict() const { return taskDict_; }
    quint64 courseID() const { return courseID_; }
    void setCourseID(quint64 courseID);
    quint64 suiteID() const { return suiteID_; }
    // A zero (a class outside any series) writes nothing.
    void setSuiteID(quint64 suiteID);
    quint64 assignedTo() const { return assignedTo_; }
    void setAssignedTo(quint64 userID);
    const std::optional<platform::Date>& scheduleDate() const { return scheduleDate_; }
    // Written as the day in the app's zone (UTC+8), whatever the host's.
    void setScheduleDate(platform::Date date);

    // The body {"tasks": [taskDict, ...]} in the order given.
    static platform::Json bodyWithCourses(const std::vector<std::shared_ptr<KYJoinTaskModel>>& courses);
    // Sends the items as one JSON request. On code 0 posts
    // "JoinTaskNotification", then calls success; exactly one block runs,
    // once, unless the task is ended first.
    static KYHttpClient::DataTask joinTaskWithCourses(const std::vector<std::shared_ptr<KYJoinTaskModel>>& courses,
                                                      Success success, Failure failure);

    static const platform::Event<KYJoinTaskNotificationModel>& joinTaskNotification();
    static inline const QString kJoinTaskNotification = QStringLiteral("JoinTaskNotification");

private:
    platform::Json taskDict_ = platform::Json::object();
    quint64 courseID_ = 0;
    quint64 suiteID_ = 0;
    quint64 assignedTo_ = 0;
    std::optional<platform::Date> scheduleDate_;
};
