/*
 * Answers the task-list request. It checks that the asked-for parent is the user or the linked
 * spouse, then reads that parent's tasks from one snapshot of the store. It groups the tasks' days
 * into service weeks and picks one page of those weeks. weekJson then turns each week's tasks into
 * days with their classes and finished and pending counts. The answer is set inside the snapshot
 * callback, and when none is set the request ends as a store failure.
 */
#include "service/tasks/TaskEndpoints.h"

#include "service/accounts/AccountEndpoints.h"
#include "service/ServiceDays.h"
#include "service/server/Endpoint.h"

#include <limits>
#include <map>
#include <optional>
#include <set>

using endpoint::answerOf;
using endpoint::numberField;
using endpoint::refusal;
using endpoint::storeFailure;
using endpoint::successBody;
using platform::Json;

namespace task_endpoints {

namespace {

constexpr qint64 kWeek = 7 * service_days::kDay;
// Far outside any plan, and far inside every integer type the days pass
// through.
constexpr quint64 kLatestTimeLine = quint64(1) << 40;

// A field of decimal digits only, no longer than a 64-bit number's and at
// most kLatestTimeLine: absent gives 0, anything else nothing.
constexpr endpoint::NumberRule kNumber{.digitsOnly = true, .maxLength = 20, .largest = kLatestTimeLine};

// Expects `tasks` already ordered by day, as PlanStore::tasks returns them: each outer pass takes
// one run of equal days. A task whose class is missing from `classes` is skipped and left out of
// both counts, and a day left with no courses is dropped.
Json weekJson(qint64 weekStart, const std::vector<PlanStore::Task>& tasks,
              const std::map<quint64, CourseStore::Course>& classes, const CourseAnswers& answers) {
    Json days = Json::array();
    qint64 finished = 0;
    qint64 pending = 0;
    for (std::size_t next = 0; next < tasks.size();) {
        const qint64 day = tasks[next].day;
        Json courses = Json::array();
        for (; next < tasks.size() && tasks[next].day == day; ++next) {
            const PlanStore::Task& task = tasks[next];
            const auto found = classes.find(task.classId);
            if (found == classes.end()) {
                continue;
            }
            (task.finished ? finished : pending) += 1;
            Json item = answers.course(found->second, false);
            item.set(QStringLiteral("task"),
                     Json::object({{QStringLiteral("id"), task.id},
                                   {QStringLiteral("assigned_by"), task.assignedBy},
                                   {QStringLiteral("assigned_to"), task.assignedTo},
                                   {QStringLiteral("task_status"),
                                    task.finished ? QStringLiteral("finished") : QStringLiteral("pending")}}));
            courses.append(std::move(item));
        }
        if (!courses.isEmpty()) {
            Json dayJson = Json::object({{QStringLiteral("time_line"), day}});
            dayJson.set(QStringLiteral("courses"), std::move(courses));
            days.append(std::move(dayJson));
        }
    }
    // The end is the week's last second, so both bounds are inclusive.
    Json week = Json::object({{QStringLiteral("start_time_line"), weekStart},
                              {QStringLiteral("end_time_line"), weekStart + kWeek - 1},
                              {QStringLiteral("finished_task_count"), finished},
                              {QStringLiteral("pending_task_count"), pending}});
    week.set(QStringLiteral("task_courses"), std::move(days));
    return week;
}

} // namespace

LocalService::Answer taskList(const LocalService::Request& request, quint64 userId, ServiceStore& store,
                              const CourseAnswers& answers, double now) {
    const std::optional<quint64> parentId = numberField(request, "user_id", kNumber);
    const std::optional<quint64> before = numberField(request, "start_time_line", kNumber);
    const std::optional<quint64> after = numberField(request, "end_time_line", kNumber);
    // An absent start or end parses to 0, which the paging below reads as "not given"; a user_id
    // of 0 is refused like a malformed one.
    if (!parentId || *parentId == 0 || !before || !after) {
        return refusal(AccountEndpoints::kBadParameterCode, "参数错误");
    }
    std::optional<LocalService::Answer> answer;
    // The weeks and their tasks from one state of the store.
    store.snapshot([&] {
        const PlanStore::Place place = store.plan().placeOf(userId);
        // Only the user or the spouse recorded in the user's family place may be asked for.
        if (*parentId != userId && (place.spouseId == 0 || *parentId != place.spouseId)) {
            answer = refusal(kNotFamilyMemberCode, "只能查看自己或另一半的任务");
            return;
        }
        // The spouse is in the user's family: both parents' tasks are there.
        std::vector<PlanStore::Task> tasks;
        if (place.familyId != 0) {
            // The whole span of days is read and narrowed to the one parent by assignedTo, because
            // the family's list holds both parents' tasks.
            for (PlanStore::Task& task : store.plan().tasks(place.familyId, std::numeric_limits<qint64>::min(),
                                                            std::numeric_limits<qint64>::max())) {
                if (task.assignedTo == *parentId) {
                    tasks.push_back(std::move(task));
                }
            }
        }
        std::set<qint64> weekStarts;
        for (const PlanStore::Task& task : tasks) {
            weekStarts.insert(service_days::weekStart(double(task.day)));
        }
        std::vector<qint64> page;
        // Paging backward walks week starts newest first and keeps those whose last second lies
        // before start_time_line. Inserting at the front leaves the page oldest first. With weeks
        // A<B<C<D<E and the limit inside E, it takes D, C, B, A and yields A, B, C, D.
        if (*before != 0) {
            const qint64 limit = qint64(*before);
            for (auto it = weekStarts.rbegin(); it != weekStarts.rend() && int(page.size()) < kWeeksPerPage; ++it) {
                if (*it + kWeek - 1 < limit) {
                    page.insert(page.begin(), *it);
                }
            }
        } else {
            // end_time_line is a week's last second, so +1 lands on the next week's start. With no
            // end given, paging starts at the current week.
            const qint64 from = *after != 0 ? qint64(*after) + 1 : service_days::weekStart(now);
            for (auto it = weekStarts.lower_bound(from); it != weekStarts.end() && int(page.size()) < kWeeksPerPage;
                 ++it) {
                page.push_back(*it);
            }
        }
        // A page with no weeks means nothing further in that direction, not an error of the store.
        if (page.empty()) {
            answer = refusal(kNoMoreWeeksCode, "没有更多任务了");
            return;
        }
        std::set<quint64> classIds;
        for (const PlanStore::Task& task : tasks) {
            classIds.insert(task.classId);
        }
        // One lookup covers the classes of every task the parent has, including tasks outside the
        // page.
        const auto classes = store.courses().classes(std::vector<quint64>(classIds.begin(), classIds.end()));
        Json weeks = Json::array();
        for (const qint64 weekStart : page) {
            std::vector<PlanStore::Task> ofWeek;
            for (const PlanStore::Task& task : tasks) {
                // Days are compared against the week's half-open span, so a task on the next
                // Monday belongs to the next week.
                if (task.day >= weekStart && task.day < weekStart + kWeek) {
                    ofWeek.push_back(task);
                }
            }
            weeks.append(weekJson(weekStart, ofWeek, classes, answers));
        }
        Json body = successBody();
        body.set(QStringLiteral("tasks"), std::move(weeks));
        answer = answerOf(body);
    });
    // No answer means the snapshot callback never ran.
    return answer ? std::move(*answer) : storeFailure();
}

} // namespace task_endpoints
