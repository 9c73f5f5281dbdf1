/*
 * Turns a join request into tasks of the caller's family plan. itemsOf checks only the body's
 * shape and stops at the first fault. addToTask then checks what needs the store (the caller's
 * family, each class and its series, the assignee and each parent's count per day) and writes, all
 * in one store transaction. A refusal met inside it is kept in an optional while the lambda
 * returns false, so the answer is that refusal and no task is added.
 */
#include "service/tasks/JoinEndpoints.h"

#include "service/courses/CourseEndpoints.h"
#include "service/ServiceDays.h"
#include "service/server/Endpoint.h"

#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

using endpoint::refusal;
using endpoint::storeFailure;
using endpoint::success;
using platform::Json;

namespace {

// A JSON whole number of at least 1; anything else (a text, a fraction, a
// negative number) is no id.
std::optional<quint64> idOf(const Json& value) {
    // A text, a fraction or any non-number stops here.
    if (!value.isInteger()) {
        return std::nullopt;
    }
    // A value held as UInt is past the signed range, so only other whole numbers are tested for
    // being below 1; a negative never reaches the unsigned read.
    if (value.type() != Json::Type::UInt && value.intValue() < 1) {
        return std::nullopt;
    }
    const quint64 id = value.uint64Value();
    return id == 0 ? std::nullopt : std::optional<quint64>(id);
}

// One item as sent, before it is checked against the store.
struct Item {
    quint64 classId = 0;
    std::optional<quint64> suiteId;
    quint64 assignedTo = 0;
    qint64 day = 0;
};

// The items of the body, or the refusal of its shape.
std::variant<std::vector<Item>, LocalService::Answer> itemsOf(const LocalService::Request& request, qint64 today) {
    using join_endpoints::kMaxBodyBytes;
    using join_endpoints::kMaxItems;
    constexpr int kBad = CourseEndpoints::kBadParameterCode;
    if (request.body.size() > kMaxBodyBytes) {
        return refusal(kBad, "请求内容过大");
    }
    // Case, blanks and parameters after the type are accepted: "Application/JSON; charset=utf-8"
    // passes.
    if (!request.header("content-type").trimmed().toLower().startsWith("application/json")) {
        return refusal(kBad, "请求内容须为JSON");
    }
    const auto parsed = Json::parse(request.body);
    if (!parsed.ok() || !parsed.value().isObject()) {
        return refusal(kBad, "请求内容不是有效的JSON对象");
    }
    const Json tasks = parsed.value().value(QStringLiteral("tasks"));
    if (!tasks.isArray()) {
        return refusal(kBad, "tasks须为列表");
    }
    // Counted before any item is read, so an over-long list is refused whole.
    if (tasks.size() > kMaxItems) {
        return refusal(kBad, "一次最多加入100个任务");
    }
    std::vector<Item> items;
    items.reserve(tasks.size());
    for (const Json& task : tasks.toArray()) {
        if (!task.isObject()) {
            return refusal(kBad, "任务格式错误");
        }
        Item item;
        const auto classId = idOf(task.value(QStringLiteral("course_id")));
        const auto assignedTo = idOf(task.value(QStringLiteral("assigned_to")));
        if (!classId || !assignedTo) {
            return refusal(kBad, "任务格式错误");
        }
        item.classId = *classId;
        item.assignedTo = *assignedTo;
        if (const Json suite = task.value(QStringLiteral("suite_course_id")); !suite.isMissing()) {
            item.suiteId = idOf(suite);
            if (!item.suiteId) {
                return refusal(kBad, "任务格式错误");
            }
        }
        const Json dayText = task.value(QStringLiteral("schedule_date"));
        // Exactly "yyyy-MM-dd": no blanks, signs or times around the day.
        const std::optional<qint64> day = dayText.isString() && dayText.stringValue().size() == 10
                                              ? service_days::dayFromText(dayText.stringValue())
                                              : std::nullopt;
        if (!day) {
            return refusal(kBad, "任务日期无效");
        }
        // A day equal to today passes. One day earlier refuses the whole request, as any bad item
        // does.
        if (*day < today) {
            return refusal(kBad, "不能把任务加入今天以前的日子");
        }
        item.day = *day;
        items.push_back(item);
    }
    return items;
}

} // namespace

namespace join_endpoints {

LocalService::Answer addToTask(const LocalService::Request& request, quint64 userId, ServiceStore& store, double now) {
    // The start of the service's current day, which each item's day is compared to.
    auto read = itemsOf(request, service_days::dayStart(now));
    if (auto* refused = std::get_if<LocalService::Answer>(&read)) {
        return std::move(*refused);
    }
    const std::vector<Item> items = std::get<std::vector<Item>>(std::move(read));
    if (items.empty()) {
        return success("success");
    }
    std::optional<LocalService::Answer> refused;
    // Checked and written over one state of the store: a parallel join
    // cannot slip an eleventh task in between the count and the write.
    const bool written = store.transaction([&] {
        // Read inside the transaction, so the family and spouse every check uses are those the
        // write sees.
        const PlanStore::Place place = store.plan().placeOf(userId);
        if (place.familyId == 0) {
            refused = refusal(CourseEndpoints::kNotFamilyMemberCode, "请先完善家庭信息");
            return false;
        }
        std::vector<PlanStore::Task> tasks;
        // Keyed by (parent, day): three new items for one parent on one day add 3 to that day's
        // stored count.
        std::map<std::pair<quint64, qint64>, qint64> perDay;
        for (const Item& item : items) {
            if (store.courses().kindOf(item.classId) != CourseStore::Kind::Class) {
                refused = refusal(CourseEndpoints::kNoSuchCourseCode, "课程不存在");
                return false;
            }
            const quint64 seriesId = store.courses().seriesOfClass(item.classId);
            if (item.suiteId && *item.suiteId != seriesId) {
                refused = refusal(CourseEndpoints::kNoSuchCourseCode, "课程不属于该计划");
                return false;
            }
            // Only the caller or their spouse may be given a task. With no spouse the refusal uses
            // the no-spouse code, otherwise the not-member code.
            if (item.assignedTo != userId && (place.spouseId == 0 || item.assignedTo != place.spouseId)) {
                refused = place.spouseId == 0
                              ? refusal(CourseEndpoints::kNoSpouseCode, "请先邀请另一半加入")
                              : refusal(CourseEndpoints::kNotFamilyMemberCode, "只能分配给自己或另一半");
                return false;
            }
            ++perDay[{item.assignedTo, item.day}];
            // Id 0 and not finished: addTasks inserts each as pending and lets the store give the
            // id.
            tasks.push_back(
                PlanStore::Task{0, place.familyId, item.classId, seriesId, item.day, userId, item.assignedTo, false});
        }
        for (const auto& [parentDay, count] : perDay) {
            // E.g. 8 stored and 3 new gives 11 > 10, which is refused; 8 stored and 2 new gives
            // exactly 10, which is allowed.
            if (store.plan().taskCountOf(parentDay.first, parentDay.second) + count > kMaxTasksPerDay) {
                refused = refusal(kTooManyTasksCode, "当天任务超过10个，请前往任务管理优化");
                return false;
            }
        }
        // The write's own result ends the transaction: true only when every insert went in.
        return store.plan().addTasks(tasks, now);
    });
    // Tested before written, since a refusal also leaves written false and must not come back as a
    // store failure.
    if (refused) {
        return std::move(*refused);
    }
    if (!written) {
        return storeFailure();
    }
    return success("success");
}

} // namespace join_endpoints
