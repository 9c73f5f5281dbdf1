/*
 * Handles the two finish endpoints. subjectOf first settles what a request is about: either a task
 * of the caller's family, found by accompany_task_id, or a class, found by course_id and
 * optionally checked against suite_course_id. A refusal comes back in the variant in place of the
 * subject. courseDuration only answers that class's duration. completeTask also checks the day,
 * minutes, feeling and photo before FinishStore::record writes the record. It then reads the
 * caller's week figures for the poster.
 */
#include "service/finish/FinishEndpoints.h"

#include "service/courses/CourseAnswers.h"
#include "service/courses/CourseEndpoints.h"
#include "service/ServiceDays.h"
#include "service/server/Endpoint.h"

#include <variant>

using endpoint::field;
using endpoint::numberField;
using endpoint::refusal;
using endpoint::storeFailure;
using endpoint::success;
using platform::Json;

namespace {

// A whole number of decimal digits (blanks around allowed); nothing for
// anything else, a sign included, and for an absent field.
constexpr endpoint::NumberRule kNumber{.absent = std::nullopt, .digitsOnly = true};

// What a record is about: a pending task of the caller's family, or a
// class named with its series.
struct Subject {
    quint64 taskId = 0;
    FinishStore::ClassFacts facts;
};

std::variant<Subject, LocalService::Answer> subjectOf(const LocalService::Request& request, quint64 userId,
                                                      ServiceStore& store, bool needsPending) {
    // Sending the task field at all picks the task path. A malformed or zero id is refused here
    // and never falls back to course_id.
    if (field(request, "accompany_task_id")) {
        const std::optional<quint64> taskId = numberField(request, "accompany_task_id", kNumber);
        if (!taskId || *taskId == 0) {
            return refusal(CourseEndpoints::kBadParameterCode, "参数错误");
        }
        const std::optional<PlanStore::Task> task = store.plan().task(*taskId);
        // A family id of 0 means the caller has no family, so every task is refused as missing.
        const quint64 familyId = store.plan().familyOf(userId);
        // Another family's task is as good as none to this user.
        if (!task || familyId == 0 || task->familyId != familyId) {
            return refusal(CourseEndpoints::kNoSuchTaskCode, "任务不存在");
        }
        // Only completeTask asks for a pending task. courseDuration still proposes minutes for a
        // task that is already finished.
        if (needsPending && task->finished) {
            return refusal(CourseEndpoints::kTaskFinishedCode, "任务已完成");
        }
        const std::optional<FinishStore::ClassFacts> facts = store.finishes().classFacts(task->classId);
        if (!facts) {
            return refusal(CourseEndpoints::kNoSuchCourseCode, "课程不存在");
        }
        return Subject{task->id, *facts};
    }
    const std::optional<quint64> classId = numberField(request, "course_id", kNumber);
    const bool suiteNamed = field(request, "suite_course_id").has_value();
    // An absent suite_course_id reads as 0 and is not checked. A given one must equal the class's
    // series, and classFacts reports a class without a series as series 0. A non-numeric value is
    // refused as a bad parameter.
    const std::optional<quint64> suiteId = numberField(request, "suite_course_id", {.absent = 0, .digitsOnly = true});
    if (!classId || *classId == 0 || !suiteId) {
        return refusal(CourseEndpoints::kBadParameterCode, "参数错误");
    }
    const std::optional<FinishStore::ClassFacts> facts = store.finishes().classFacts(*classId);
    // The proposal needs the class alone; a record names its series too.
    if (!facts || (suiteNamed && facts->suiteId != *suiteId)) {
        return refusal(CourseEndpoints::kNoSuchCourseCode, "课程不存在");
    }
    return Subject{0, *facts};
}

} // namespace

LocalService::Answer FinishEndpoints::courseDuration(const Request& request, quint64 userId, ServiceStore& store) {
    const auto subject = subjectOf(request, userId, store, false);
    if (const auto* refused = std::get_if<Answer>(&subject)) {
        return *refused;
    }
    return success("success", Json::object({{QStringLiteral("duration"), std::get<Subject>(subject).facts.duration}}));
}

LocalService::Answer FinishEndpoints::completeTask(const Request& request, quint64 userId, ServiceStore& store,
                                                   double now, const QString& serviceBase) {
    const auto found = subjectOf(request, userId, store, true);
    if (const auto* refused = std::get_if<Answer>(&found)) {
        return *refused;
    }
    const Subject& subject = std::get<Subject>(found);

    // A day that does not parse is refused before any range check.
    const std::optional<qint64> day = service_days::dayFromText(field(request, "schedule_date").value_or(QString()));
    if (!day) {
        return refusal(kBadDayCode, "陪伴日期不正确");
    }
    const qint64 today = service_days::dayStart(now);
    // The accepted days run from kMaxPastDays days before the start of today up to the start of
    // today, both ends included.
    if (*day > today) {
        return refusal(kBadDayCode, "陪伴日期不能晚于今天");
    }
    if (*day < today - kMaxPastDays * service_days::kDay) {
        return refusal(kBadDayCode, "陪伴日期不能早于一年前");
    }

    const std::optional<quint64> minutes = numberField(request, "consumed_minutes", kNumber);
    // Zero minutes is refused, and so is a sign or any other non-digit text.
    if (!minutes || *minutes < 1 || *minutes > quint64(kMaxMinutes)) {
        return refusal(kBadMinutesCode, "陪伴时长须在1到1440分钟之间");
    }

    std::optional<QString> text = field(request, "text_log");
    // An empty feeling or photo counts as not given, so it is stored as NULL.
    if (text && text->isEmpty()) {
        text.reset();
    }
    // The length is counted in code points, not UTF-16 units. Ten thousand characters outside the
    // Basic Multilingual Plane pass, even though they take twenty thousand units.
    if (text && text->toUcs4().size() > kMaxTextCharacters) {
        return refusal(kBadTextCode, "陪伴感受不能超过10000字");
    }

    std::optional<QString> image = field(request, "image_log");
    if (image && image->isEmpty()) {
        image.reset();
    }
    if (image) {
        // Only a photo this user uploaded for a task record: any other text
        // (a path, someone else's key) names nothing of theirs.
        const std::optional<UploadStore::Upload> upload = store.uploads().storedUpload(*image);
        if (!upload || upload->userId != userId || upload->kind != QLatin1String("task_record")) {
            return refusal(kBadImageCode, "照片无效，请重新上传");
        }
    }

    const FinishStore::Record record{
        subject.taskId, subject.facts.classId, subject.facts.suiteId, userId, *day, qint64(*minutes), text, image, now};
    // The store checks again inside its transaction that the task is still pending. A second save
    // of the same task can therefore still end as TaskNotPending after the check above passed.
    switch (store.finishes().record(record)) {
    case FinishStore::Outcome::Recorded:
        break;
    case FinishStore::Outcome::TaskNotPending:
        return refusal(CourseEndpoints::kTaskFinishedCode, "任务已完成");
    case FinishStore::Outcome::Failed:
        return storeFailure();
    }

    // The caller's week as the home header shows it.
    const qint64 weekStart = service_days::weekStart(now);
    Json payload = Json::object();
    // These figures are read after the record is written, so they can include it. They are read in
    // one snapshot so they agree with each other. A caller with no entry in the week figures gets
    // 0 minutes.
    store.snapshot([&] {
        const auto figures = store.plan().weekFigures(userId, 0, weekStart);
        const auto mine = figures.find(userId);
        const FinishStore::WeekTasks tasks = store.finishes().weekTasks(userId, weekStart);
        payload.set(QStringLiteral("course_name"), subject.facts.seriesName.value_or(subject.facts.name));
        payload.set(QStringLiteral("consumed_minutes"), mine != figures.end() ? mine->second.minutes : 0);
        // With 3 of 4 tasks finished this gives 0.75. A week with no tasks gives 0 rather than
        // dividing by zero.
        payload.set(QStringLiteral("finish_rate"),
                    tasks.total > 0 ? double(tasks.finished) / double(tasks.total) : 0.0);
    });
    // Thirty minutes recorded answers 120 here.
    payload.set(QStringLiteral("equivalence_consumed_minutes"), qint64(*minutes) * kEquivalenceFactor);
    // The share address is the class's own, or else its series's. When neither exists, course_url
    // is left out.
    if (subject.facts.shareUrl) {
        payload.set(QStringLiteral("course_url"), CourseAnswers::shareAddress(serviceBase, *subject.facts.shareUrl));
    }
    return success("记录成功", payload);
}
