#pragma once

#include "courses/KYCourseModel.h"
#include "kit/KYBaseModel.h"
#include "kit/KYHttpClient.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Json.h"

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// One planned task of a home day: the course, the task's id, who assigned
// it, to whom, and whether it is done.
class KYHomeParentsTaskModel : public KYCourseModel {
public:
    // The course keys, then those of the nested "task" object; without one
    // the task is a pending one with id 0.
    void initWithJSON(const platform::Json& json) override;

    quint64 taskID() const { return taskID_; }
    void setTaskID(quint64 value) { taskID_ = value; }
    quint64 taskAssignedBy() const { return taskAssignedBy_; }
    void setTaskAssignedBy(quint64 value) { taskAssignedBy_ = value; }
    quint64 taskAssignedTo() const { return taskAssignedTo_; }
    void setTaskAssignedTo(quint64 value) { taskAssignedTo_ = value; }
    bool finished() const { return finished_; }
    void setFinished(bool value) { finished_ = value; }

private:
    quint64 taskID_ = 0;
    quint64 taskAssignedBy_ = 0;
    quint64 taskAssignedTo_ = 0;
    bool finished_ = false;
};

// One day of the home day map.
class KYHomeTaskDayModel : public KYBaseModel {
public:
    using Tasks = std::vector<std::shared_ptr<KYHomeParentsTaskModel>>;

    // Every task of the day is done.
    bool finished() const { return finished_; }
    void setFinished(bool value) { finished_ = value; }
    const Tasks& tasks() const { return tasks_; }
    void setTasks(Tasks tasks) { tasks_ = std::move(tasks); }

private:
    bool finished_ = false;
    Tasks tasks_;
};

// One parent's figures for the week, with their display texts. The texts
// follow the numbers: each number's setter rebuilds its text.
class KYHomeHeaderModel : public KYBaseModel {
public:
    // A statistics object; anything else gives 0 in all three figures.
    void initWithJSON(const platform::Json& json) override;

    const QString& timeString() const { return timeString_; }
    const QString& timesString() const { return timesString_; }
    const QString& unfinishedString() const { return unfinishedString_; }
    const QUrl& avatar() const { return avatar_; }
    void setAvatar(const QUrl& value) { avatar_ = value; }
    // Minutes of companionship this week: "45分钟".
    quint64 time() const { return time_; }
    void setTime(quint64 value);
    // Companionship sessions: "3次".
    quint64 times() const { return times_; }
    void setTimes(quint64 value);
    // Pending tasks: "2个".
    quint64 unfinished() const { return unfinished_; }
    void setUnfinished(quint64 value);

private:
    QString timeString_;
    QString timesString_;
    QString unfinishedString_;
    QUrl avatar_;
    quint64 time_ = 0;
    quint64 times_ = 0;
    quint64 unfinished_ = 0;
};

// The home screen's one answer, GET "/api/course/home", and its two
// follow-up requests. Building it merges the answer's user record into the
// current user (tokens left out), so the user's observers run during the
// parse, whether the JSON came from the service or from the cache.
class KYHomeModel : public KYBaseModel {
public:
    using Course = std::shared_ptr<KYCourseModel>;
    using Courses = std::vector<Course>;
    // "yyyy-MM-dd" in the app's zone -> the day.
    using TaskDays = std::map<QString, std::shared_ptr<KYHomeTaskDayModel>>;
    using Failure = KYCourseModel::Failure;

    // Collected plans come ten to a page.
    static constexpr quint64 kCollectionPageSize = 10;

    void initWithJSON(const platform::Json& json) override;
    // An answer to a request that started while the user store was in
    // `startedIn`: after a sign-out in between it merges nothing.
    void initWithJSON(const platform::Json& json, std::optional<quint64> startedIn);

    quint64 systemMessageCount() const { return systemMessageCount_; }
    void setSystemMessageCount(quint64 value) { systemMessageCount_ = value; }
    // Absent when the answer had no statistics object.
    const std::shared_ptr<KYHomeHeaderModel>& myHeaderModel() const { return myHeaderModel_; }
    const std::shared_ptr<KYHomeHeaderModel>& spouseHeaderModel() const { return spouseHeaderModel_; }
    // Absent when the answer had no day map.
    std::optional<TaskDays>& taskCourse() { return taskCourse_; }
    const std::optional<TaskDays>& taskCourse() const { return taskCourse_; }
    // Absent when the answer had no list.
    const std::optional<Courses>& recommendCourse() const { return recommendCourse_; }
    std::optional<Courses>& collectionCourse() { return collectionCourse_; }
    const std::optional<Courses>& collectionCourse() const { return collectionCourse_; }
    bool moreCollectionCourse() const { return moreCollectionCourse_; }
    void setMoreCollectionCourse(bool value) { moreCollectionCourse_ = value; }

    // Appends a further page of collected plans, leaving out every plan
    // already loaded (same series id and course id): a plan uncollected
    // here shifts the service's pages, so a page can repeat the last plans
    // of the one before.
    void appendCollectionCourse(const Courses& page);
    // The page to ask for after `loaded` collected plans: 0 -> 1, 25 -> 3.
    static quint64 collectionPageAfter(quint64 loaded) { return loaded / kCollectionPageSize + 1; }

    // The day map of a "task_courses" value; nothing when it is not an
    // object. Keys are seconds since 1970 as decimal texts; a day whose
    // "courses" is not a list is left out.
    static std::optional<TaskDays> parseTaskCourse(const platform::Json& value);

    // GET "/api/course/home"; ignoreError keeps a failure quiet. On code 0,
    // success(the model, the whole answer).
    static KYHttpClient::DataTask queryInfoWithIgnore(
        bool ignoreError,
        std::function<void(const std::shared_ptr<KYHomeModel>& model, const platform::Json& answer)> success,
        Failure failure);
    // GET "/api/course/weekly_tasks" for the week of `date` (the screen
    // passes its Monday). On code 0, success(the day map, or nothing).
    static KYHttpClient::DataTask queryWeekTaskWithDate(platform::Date date,
                                                        std::function<void(std::optional<TaskDays> days)> success,
                                                        Failure failure);
    // GET "/api/course/list" on the collection tab. On code 0,
    // success(the page's plans, whether more exist).
    static KYHttpClient::DataTask
    queryCollectionCourseWithPage(quint64 page, std::function<void(Courses courses, bool hasMore)> success,
                                  Failure failure);

private:
    quint64 systemMessageCount_ = 0;
    std::shared_ptr<KYHomeHeaderModel> myHeaderModel_;
    std::shared_ptr<KYHomeHeaderModel> spouseHeaderModel_;
    std::optional<TaskDays> taskCourse_;
    std::optional<Courses> recommendCourse_;
    std::optional<Courses> collectionCourse_;
    bool moreCollectionCourse_ = false;
};
