/*
 * Tests how one week's task JSON becomes a KYAccompanyTaskListModel of day and task rows, and how
 * the task-list request turns a service answer into weeks or a failure code. SetUp fixes the
 * default zone at UTC+8, sets a zero server time offset and signs in kMe, and TearDown restores
 * both the app and the zone. setNow moves the main scheduler's manual clock so the week's current,
 * future or past state is known in advance. The shared week() JSON feeds the parse tests directly
 * and the request tests through a LocalService answer, while query() turns the request's two
 * callbacks into one variant.
 */
#include "tasks/KYAccompanyTaskListModel.h"
#include "kit/KYRequest.h"

#include "kit/KYCommonData.h"
#include "kit/KYUserInfo.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/TimeZone.h"
#include "platform/net/Reachability.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/app/SignedInUser.h"

#include <gtest/gtest.h>

#include <optional>

namespace ky_accompany_task_list_model_test {

using platform::Json;
using platform::TimeZone;
using testing_support::waitUntil;
using Day = std::shared_ptr<KYAccompanyTaskDayModel>;
using Task = std::shared_ptr<KYAccompanyTaskModel>;

namespace {

// Monday 2017-03-06 00:00 at UTC+8; its week ends on Sunday the 12th at
// 23:59:59.
constexpr quint64 kStart = 1488729600;
// The last second of the week: kStart + 604800 - 1, so a week covers 604800 seconds with both ends
// included.
constexpr quint64 kEnd = kStart + 7 * 86400 - 1;
constexpr quint64 kDay = 86400;
// User IDs, compared with each task's assigned_by to decide which parent assigned it.
constexpr quint64 kMe = 7;
constexpr quint64 kSpouse = 8;

// One course entry whose nested task is always assigned to kMe. Its status defaults to pending,
// and share_picture_uuid is an explicit JSON null.
Json task(quint64 courseID, quint64 taskID, quint64 assignedBy, const char* status = "pending") {
    Json item = Json::object({{"id", courseID},
                              {"suite_id", "3"},
                              {"suite_name", "亲子阅读"},
                              {"course_name", "读绘本"},
                              {"share_picture_uuid", nullptr}});
    item.set("task", Json::object(
                         {{"id", taskID}, {"assigned_by", assignedBy}, {"assigned_to", kMe}, {"task_status", status}}));
    return item;
}

// A week with a day of two tasks (the Wednesday, the 8th), a day of none
// and a day of one.
Json week() {
    // The end time and the pending count are strings while the other values are numbers, and the
    // tests expect both forms to parse (uncompletedCount 2). The days fall on kStart plus 2, 3 and
    // 4 days.
    return Json::object(
        {{"start_time_line", kStart},
         {"end_time_line", QString::number(kEnd)},
         {"finished_task_count", 1},
         {"pending_task_count", "2"},
         {"task_courses",
          Json::array(
              {Json::object({{"time_line", kStart + 2 * kDay},
                             {"courses", Json::array({task(11, 101, kMe, "finished"), task(12, 102, kSpouse)})}}),
               Json::object({{"time_line", kStart + 3 * kDay}, {"courses", Json::array()}}),
               Json::object(
                   {{"time_line", kStart + 4 * kDay}, {"courses", Json::array({task(13, 103, kSpouse)})}})})}});
}

class KYAccompanyTaskListModelTest : public ::testing::Test {
protected:
    // The fixed zone makes day boundaries and titles fall at UTC+8. The zero offset makes the
    // server time equal the manual clock that setNow sets.
    void SetUp() override {
        // Saved before it is replaced so that TearDown can put it back.
        savedZone_ = TimeZone::defaultZone();
        TimeZone::setDefaultZone(TimeZone::fixed(8 * 3600));
        KYCommonData::shareInstance().setServerTimestampOffset(0);
        KYUserInfo::sharedUserInfo().setUserID(kMe);
    }
    void TearDown() override {
        testing_support::resetSignedInApp();
        TimeZone::setDefaultZone(savedZone_);
    }
    // Tests call this before building a model, because the expected title, expand flag and week
    // flags depend on the time at parse.
    static void setNow(quint64 now) { platform::Scheduler::main().useManualClock(double(now)); }
    // taskList holds either Day or Task pointers. This keeps only the Task rows, in their order.
    static std::vector<Task> tasksOf(const KYAccompanyTaskListModel& week) {
        std::vector<Task> tasks;
        for (const auto& row : week.taskList) {
            if (const auto* task = std::get_if<Task>(&row)) {
                tasks.push_back(*task);
            }
        }
        return tasks;
    }

    // Only a placeholder value; SetUp overwrites it before any test runs.
    TimeZone savedZone_ = TimeZone::fixed(0);
};

} // namespace

// Both ends of the week count as current: now = kEnd is still current, and kEnd + 1 is past. Only
// a time before kStart makes a future week. The counts never depend on the time.
TEST_F(KYAccompanyTaskListModelTest, DateAWeekIsCurrentFutureOrPastByTheServerClock) {
    struct Case {
        const char* name;
        quint64 now;
        bool current;
        bool future;
        bool passed;
    };
    const Case cases[] = {
        {"now at the start", kStart, true, false, false},
        {"now at the end", kEnd, true, false, false},
        {"a second before the start", kStart - 1, false, true, false},
        {"a second after the end", kEnd + 1, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setNow(c.now);
        const auto model = KYBaseModel::withJSON<KYAccompanyTaskListModel>(week());
        // Only the current week gets the prefix in its title.
        EXPECT_EQ(model->title, c.current ? QStringLiteral("本周 (3/6-3/12)") : QStringLiteral("3/6-3/12"));
        EXPECT_EQ(model->expand, c.current);
        EXPECT_EQ(model->futureWeek, c.future);
        EXPECT_EQ(model->completedCount, 1u);
        EXPECT_EQ(model->uncompletedCount, 2u);
        // Every task row carries isPassWeek, and it is true only once the week has ended.
        for (const Task& task : tasksOf(*model)) {
            EXPECT_EQ(task->isPassWeek, c.passed);
        }
    }
}

TEST_F(KYAccompanyTaskListModelTest, DateRowsFollowTheDaysInOrderWithTodayMarked) {
    // kStart + 2*86400 + 3600 lands on the same day as the first day entry, so that day's title
    // gets the today prefix.
    setNow(kStart + 2 * kDay + 3600); // Wednesday the 8th, 01:00 at UTC+8
    const auto model = KYBaseModel::withJSON<KYAccompanyTaskListModel>(week());
    // Six rows: three day rows plus 2 + 0 + 1 task rows.
    ASSERT_EQ(model->taskList.size(), 6u);
    // std::get throws std::bad_variant_access if the row is a Task, so each call also checks the
    // row's kind.
    const auto dayTitle = [&](std::size_t i) { return std::get<Day>(model->taskList[i])->title; };
    EXPECT_EQ(dayTitle(0), "今天 (3月8日)");
    EXPECT_EQ(std::get<Task>(model->taskList[1])->taskID, 101u);
    EXPECT_EQ(std::get<Task>(model->taskList[2])->taskID, 102u);
    // A day without tasks keeps its row, with nothing after it.
    EXPECT_EQ(dayTitle(3), "3月9日");
    // The empty Thursday is followed directly by Friday's day row.
    EXPECT_EQ(dayTitle(4), "3月10日");
    EXPECT_EQ(std::get<Task>(model->taskList[5])->taskID, 103u);

    const Task done = std::get<Task>(model->taskList[1]);
    EXPECT_TRUE(done->completed);
    EXPECT_EQ(done->courseID, 11u);
    EXPECT_EQ(done->suiteID, 3u);
    EXPECT_EQ(done->title, "亲子阅读");
    EXPECT_EQ(done->subtitle, "读绘本");
    // The picture address is not empty even though share_picture_uuid was null.
    EXPECT_FALSE(done->picture.isEmpty()) << "an absent picture key still gives an address";
    EXPECT_FALSE(std::get<Task>(model->taskList[2])->completed);
}

// From the cases: a task assigned by kMe names the father for a male user, and the mother for a
// female or unknown user. A task assigned by the spouse names the opposite. An unknown gender
// therefore behaves as female.
TEST_F(KYAccompanyTaskListModelTest, TheAssignerIsNamedFromTheUsersRole) {
    struct Case {
        quint64 assignedBy;
        KYGender gender;
        const char* icon;
        const char* distributor;
    };
    const Case cases[] = {
        {kMe, KYGenderMale, "icon_dad", "由爸爸分配"},       {kMe, KYGenderFemale, "icon_mum", "由妈妈分配"},
        {kMe, KYGenderUnknown, "icon_mum", "由妈妈分配"},    {kSpouse, KYGenderMale, "icon_mum", "由妈妈分配"},
        {kSpouse, KYGenderFemale, "icon_dad", "由爸爸分配"}, {kSpouse, KYGenderUnknown, "icon_dad", "由爸爸分配"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "by " << c.assignedBy << ", gender " << int(c.gender));
        // The gender lives on the shared user info, so each case sets it before parsing.
        KYUserInfo::sharedUserInfo().setGender(c.gender);
        const auto row = KYBaseModel::withJSON<KYAccompanyTaskModel>(task(1, 2, c.assignedBy));
        EXPECT_EQ(row->iconName, c.icon);
        EXPECT_EQ(row->distributor, c.distributor);
    }
    // Without its task a row names nobody and is not done.
    Json bare = task(1, 2, kMe, "finished");
    // Replaces the nested task object with a plain string. The row then keeps its course fields
    // but loses the task ID, the status and the assigner.
    bare.set("task", "finished");
    const auto row = KYBaseModel::withJSON<KYAccompanyTaskModel>(bare);
    EXPECT_EQ(row->taskID, 0u);
    EXPECT_FALSE(row->completed);
    EXPECT_TRUE(row->iconName.isEmpty());
    EXPECT_TRUE(row->distributor.isEmpty());
}

// Each key has the wrong type. The test expects zeros and an empty list rather than a failed
// parse.
TEST_F(KYAccompanyTaskListModelTest, MistypedKeysNeverFailTheParse) {
    setNow(kStart);
    Json odd = Json::object({{"start_time_line", "soon"},
                             {"end_time_line", -5},
                             {"finished_task_count", Json::array({1})},
                             {"task_courses", Json::object({{"time_line", 1}})}});
    const auto model = KYBaseModel::withJSON<KYAccompanyTaskListModel>(odd);
    EXPECT_EQ(model->startTimeline, 0u);
    EXPECT_EQ(model->endTimeline, 0u);
    EXPECT_EQ(model->completedCount, 0u);
    EXPECT_TRUE(model->taskList.empty());
    // A string instead of an array yields no weeks.
    EXPECT_TRUE(KYAccompanyTaskListModel::weeksWithArray(Json("tasks")).empty());

    // A week that ends before it starts, with ten thousand days.
    Json days = Json::array();
    // Ten thousand days, each with one pending task. The start and end are also swapped below.
    for (int i = 0; i < 10000; ++i) {
        days.append(
            Json::object({{"time_line", kStart + quint64(i) * kDay}, {"courses", Json::array({task(1, 2, kMe)})}}));
    }
    Json huge =
        Json::object({{"start_time_line", kEnd}, {"end_time_line", kStart}, {"pending_task_count", Json::object()}});
    huge.set("task_courses", days);
    const auto backwards = KYBaseModel::withJSON<KYAccompanyTaskListModel>(huge);
    // 20000 rows means one day row plus one task row for every day, even though no day falls
    // inside the reversed range.
    EXPECT_EQ(backwards->taskList.size(), 20000u);
    // now is kStart, which is earlier than the reversed start (kEnd), so the week is not treated
    // as current.
    EXPECT_FALSE(backwards->expand);
    // A pending count given as an object reads as 0.
    EXPECT_EQ(backwards->uncompletedCount, 0u);
}

namespace {

// The request against a service that records what it was asked.
class KYAccompanyTaskRequestTest : public KYAccompanyTaskListModelTest {
protected:
    // Points requests at the local service and reports WiFi reachability. The route's lambda reads
    // the answer member at request time, so each test can change the answer between queries.
    void SetUp() override {
        KYAccompanyTaskListModelTest::SetUp();
        platform::Settings::shared().set("service_base_url", service.baseUrl());
        platform::net::Reachability::shared().setStatusForTesting(
            platform::net::Reachability::Status::ReachableViaWiFi);
        service.route(KYRequest::path(api::taskList), [this](const LocalService::Request&) { return answer; });
        KYUserInfo::sharedUserInfo().setSpouseUserID(kSpouse);
    }

    // Runs one request; the weeks, or the failure's code.
    std::variant<KYAccompanyTaskListModel::Weeks, int> query(qint64 type, quint64 start, quint64 end) {
        std::optional<std::variant<KYAccompanyTaskListModel::Weeks, int>> outcome;
        // The returned handle is kept in a local for as long as the wait lasts.
        auto task = KYAccompanyTaskListModel::queryTasksWithType(
            type, start, end, [&](KYAccompanyTaskListModel::Weeks weeks) { outcome = std::move(weeks); },
            [&](const KYRequest::Failure& failure) { outcome = failure.code; });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        // -2 stands for neither callback arriving before waitUntil gave up. waitUntil's own EXPECT
        // has already failed in that case.
        return outcome.value_or(-2);
    }

    LocalService service;
    // The default answer is an envelope with code 0, "ok" and no data.
    LocalService::Answer answer = LocalService::envelope(0, "ok");
};

} // namespace

// From the cases: type 0 sends kMe's ID and any other type sends the spouse's ID (type 5 sends
// "8"). A nonzero start is sent on its own even when an end is given. The end is sent only when
// the start is 0.
TEST_F(KYAccompanyTaskRequestTest, SendsTheParentAndAtMostOneTimeLine) {
    struct Case {
        qint64 type;
        quint64 start;
        quint64 end;
        const char* userID;
        const char* startSent; // nullptr: not sent
        const char* endSent;
    };
    const Case cases[] = {
        {0, 0, 0, "7", nullptr, nullptr},
        {1, 0, 0, "8", nullptr, nullptr},
        {0, 100, 200, "7", "100", nullptr},
        {5, 0, 200, "8", nullptr, "200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.start << " " << c.end);
        // The service keeps every request across cases, so the count before each case is needed to
        // find the new request.
        const auto before = service.requestsTo(KYRequest::path(api::taskList)).size();
        query(c.type, c.start, c.end);
        const auto requests = service.requestsTo(KYRequest::path(api::taskList));
        ASSERT_EQ(requests.size(), before + 1);
        const auto fields = requests.back()->formFields();
        // Returns the value of the first form field with that name, or nullopt if there is none.
        const auto sent = [&](const char* name) -> std::optional<QString> {
            for (const auto& [key, value] : fields) {
                if (key == QLatin1String(name)) {
                    return value;
                }
            }
            return std::nullopt;
        };
        EXPECT_EQ(requests.back()->method, "GET");
        EXPECT_EQ(sent("user_id"), QString::fromLatin1(c.userID));
        EXPECT_EQ(sent("start_time_line"), c.startSent ? std::optional<QString>(c.startSent) : std::nullopt);
        EXPECT_EQ(sent("end_time_line"), c.endSent ? std::optional<QString>(c.endSent) : std::nullopt);
        // Checking the count ensures that no other field was sent.
        EXPECT_EQ(fields.size(), std::size_t(1 + (c.startSent ? 1 : 0) + (c.endSent ? 1 : 0)));
    }
}

TEST_F(KYAccompanyTaskRequestTest, AnswersGiveWeeksOrTheRefusalsCode) {
    setNow(kStart);
    // Two weeks in the tasks array yield two parsed weeks.
    answer = LocalService::envelope(0, "ok", Json::object({{"tasks", Json::array({week(), week()})}}));
    auto outcome = query(0, 0, 0);
    ASSERT_TRUE(std::holds_alternative<KYAccompanyTaskListModel::Weeks>(outcome));
    EXPECT_EQ(std::get<KYAccompanyTaskListModel::Weeks>(outcome).size(), 2u);

    // A missing tasks key, a string and an object without an array all still succeed, with no
    // weeks, rather than failing.
    for (const Json& tasks : {Json(), Json("x"), Json::object({{"a", 1}})}) {
        Json payload = Json::object();
        if (!tasks.isMissing()) {
            payload.set("tasks", tasks);
        }
        answer = LocalService::envelope(0, "ok", payload);
        outcome = query(0, 0, 0);
        ASSERT_TRUE(std::holds_alternative<KYAccompanyTaskListModel::Weeks>(outcome));
        EXPECT_TRUE(std::get<KYAccompanyTaskListModel::Weeks>(outcome).empty());
    }

    // The answer carries kNoMoreWeeksCode, so the failure callback runs and passes that code back.
    answer = LocalService::envelope(KYAccompanyTaskListModel::kNoMoreWeeksCode, "没有更多了");
    EXPECT_EQ(std::get<int>(query(0, 1, 0)), KYAccompanyTaskListModel::kNoMoreWeeksCode);
}

} // namespace ky_accompany_task_list_model_test
