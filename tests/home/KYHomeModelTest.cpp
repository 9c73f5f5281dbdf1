/*
 * Checks how KYHomeModel reads the home answer and how its request methods call the service. The
 * model tests build one sample answer that covers malformed cases. They check four things: the day
 * map is keyed by each day at UTC+8, the header figures and course lists are read, the user record
 * merges into the shared KYUserInfo, and collected pages drop plans already loaded. The fixture
 * sets the default zone to a fixed UTC+8 before each test. It restores the host's zone and clears
 * the signed-in state afterwards. The request tests serve the `answer` member from a LocalService
 * on three routes, and they record every failure callback.
 */
#include "home/KYHomeModel.h"

#include "api/KYEndpoints.h"
#include "kit/KYRequest.h"
#include "kit/KYUserInfo.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/TimeZone.h"
#include "platform/net/Reachability.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/app/SignedInUser.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ky_home_model_test {

using platform::Json;
using platform::TimeZone;
using testing_support::waitUntil;

namespace {

// 2026-03-02 00:00 at UTC+8, a Monday: 16:00 UTC on Sunday the 1st, which
// is still the 1st in the Americas.
constexpr qint64 kMondayUtc8 = 1772380800;

// Wraps a task part in a course entry that has a fixed class name and duration. Passing null as
// `task` gives an entry whose "task" is null.
Json taskItem(quint64 courseID, const Json& task) {
    Json item = Json::object({{"id", courseID}, {"course_name", "读绘本"}, {"duration", 15}});
    item.set("task", task);
    return item;
}

// Each day is a deliberate edge case. Monday carries its ids as strings. Tuesday mixes a null
// "has_completed", a null task and an entry with no "task" at all. The later days test which
// "courses" values keep a day in the map.
Json sampleAnswer() {
    Json days = Json::object();
    // Day keys are Unix seconds written as decimal text; the model turns them into day keys at
    // UTC+8.
    days.set(QString::number(kMondayUtc8),
             Json::object({{"has_completed", true},
                           {"courses", Json::array({taskItem(5, Json::object({{"id", "41"},
                                                                              {"assigned_by", 7},
                                                                              {"assigned_to", "8"},
                                                                              {"task_status", "finished"}}))})}}));
    // A null "has_completed" must read as not finished. The third course has only an id, so its
    // name and task are left at their defaults.
    days.set(QString::number(kMondayUtc8 + 86400),
             Json::object({{"has_completed", nullptr},
                           {"courses", Json::array({taskItem(6, Json::object({{"id", 42}, {"task_status", "pending"}})),
                                                    taskItem(7, nullptr), Json::object({{"id", 8}})})}}));
    // An empty "courses" array keeps the day, with no tasks.
    days.set(QString::number(kMondayUtc8 + 86400 * 3), Json::object({{"courses", Json::array()}}));
    // The null "courses" here, the missing one on the next day and the array-shaped day after it
    // are all dropped from the map.
    days.set(QString::number(kMondayUtc8 + 86400 * 4), Json::object({{"courses", nullptr}}));
    days.set(QString::number(kMondayUtc8 + 86400 * 5), Json::object({{"has_completed", true}}));
    days.set(QString::number(kMondayUtc8 + 86400 * 6), Json::array({1}));
    // The user record repeats the token fields with other values and a short "expires_in". The
    // merge test checks that none of them replace the signed-in tokens.
    return Json::object(
        {{"code", 0},
         {"msg", "ok"},
         {"user_info",
          Json::object({{"id", 7},
                        {"avatar", "https://img.example/me.png"},
                        {"access_token", "forged"},
                        {"refresh_token", "forged"},
                        {"token_type", "Forged"},
                        {"expires_in", 1},
                        {"couple_info", Json::object({{"id", 8}, {"avatar", "https://img.example/mate.png"}})}})},
         {"system_message_count", "3"},
         {"task_statistic",
          Json::object(
              {{"mine", Json::object({{"consumed_minutes", 45}, {"accompany_times", 3}, {"pending_tasks_count", 2}})},
               {"mate", nullptr}})},
         {"task_courses", days},
         {"recommend_courses",
          Json::array({Json::object({{"id", 1}, {"course_type", "suite"}}), Json::object({{"id", 2}})})},
         {"collection_courses", Json::array({Json::object({{"id", 3}})})},
         {"has_more", true}});
}

class KYHomeModelTest : public ::testing::Test {
protected:
    // The app's zone, as the app sets it at start; the host's zone may be
    // any (the date tests also run under other zones).
    void SetUp() override { TimeZone::setDefaultZone(TimeZone::fixed(8 * 3600)); }
    // The zone is restored first, then the signed-in app state is reset, so the next test starts
    // from the host's zone and no user.
    void TearDown() override {
        TimeZone::setDefaultZone(savedZone);
        testing_support::resetSignedInApp();
    }

    // Member initialisers run when the fixture is constructed, before SetUp changes the default,
    // so this holds the host's own zone.
    TimeZone savedZone = TimeZone::defaultZone();
};

} // namespace

TEST_F(KYHomeModelTest, DateHomeAnswerKeysDaysByTheirDayAtUtc8) {
    KYHomeModel model;
    model.initWithJSON(sampleAnswer());
    ASSERT_TRUE(model.taskCourse().has_value());
    const KYHomeModel::TaskDays& days = *model.taskCourse();
    std::vector<QString> keys;
    // The keys are collected in iteration order, so the expected vector below also pins that
    // order.
    for (const auto& [key, day] : days) {
        keys.push_back(key);
    }
    // 16:00 UTC falls on the next day; "courses" [] stays, null, missing
    // and a day that is not an object are left out.
    EXPECT_EQ(keys, (std::vector<QString>{"2026-03-02", "2026-03-03", "2026-03-05"}));

    const auto& monday = days.at("2026-03-02");
    // Monday's "has_completed" is true, so the day reads as finished.
    EXPECT_TRUE(monday->finished());
    ASSERT_EQ(monday->tasks().size(), 1u);
    EXPECT_EQ(monday->tasks()[0]->courseID(), 5u);
    EXPECT_EQ(monday->tasks()[0]->title(), "读绘本");
    // The string "41" reads as the number 41, the same as a numeric id.
    EXPECT_EQ(monday->tasks()[0]->taskID(), 41u);
    EXPECT_EQ(monday->tasks()[0]->taskAssignedBy(), 7u);
    // "assigned_to" is also a string and still reads as 8.
    EXPECT_EQ(monday->tasks()[0]->taskAssignedTo(), 8u);
    EXPECT_TRUE(monday->tasks()[0]->finished());

    const auto& tuesday = days.at("2026-03-03");
    // A null "has_completed" reads as false.
    EXPECT_FALSE(tuesday->finished());
    ASSERT_EQ(tuesday->tasks().size(), 3u);
    EXPECT_EQ(tuesday->tasks()[0]->taskID(), 42u);
    EXPECT_FALSE(tuesday->tasks()[0]->finished());
    // A null task leaves the task id at 0 and the task not finished.
    EXPECT_EQ(tuesday->tasks()[1]->taskID(), 0u); // "task" null
    EXPECT_FALSE(tuesday->tasks()[1]->finished());
    // The bare entry still becomes a task row, carrying only its course id.
    EXPECT_EQ(tuesday->tasks()[2]->courseID(), 8u); // no "task"
    EXPECT_TRUE(days.at("2026-03-05")->tasks().empty());

    // The weekly answer's day map reads the same way.
    EXPECT_EQ(KYHomeModel::parseTaskCourse(sampleAnswer()["task_courses"])->size(), 3u);
    EXPECT_FALSE(KYHomeModel::parseTaskCourse(Json::array()).has_value());
}

TEST_F(KYHomeModelTest, HeaderFiguresListsAndCounts) {
    // Signs in as id 7, the same id as the answer's user record.
    testing_support::LocalSignIn me;
    me.userID = 7;
    testing_support::signInLocally(me);
    KYHomeModel model;
    model.initWithJSON(sampleAnswer());
    // The count arrives as the string "3" and still reads as 3.
    EXPECT_EQ(model.systemMessageCount(), 3u);
    ASSERT_TRUE(model.myHeaderModel() && model.spouseHeaderModel());
    // Each header keeps a number and a text built from it with a unit suffix, for example 45
    // becoming the minutes text.
    EXPECT_EQ(model.myHeaderModel()->timeString(), "45分钟");
    EXPECT_EQ(model.myHeaderModel()->timesString(), "3次");
    EXPECT_EQ(model.myHeaderModel()->unfinishedString(), "2个");
    EXPECT_EQ(model.myHeaderModel()->avatar(), QUrl("https://img.example/me.png"));
    // "mate" null: all three figures 0, the spouse's avatar from this answer.
    EXPECT_EQ(model.spouseHeaderModel()->timeString(), "0分钟");
    EXPECT_EQ(model.spouseHeaderModel()->timesString(), "0次");
    EXPECT_EQ(model.spouseHeaderModel()->unfinishedString(), "0个");
    // The spouse's avatar comes from "couple_info" in the user record, not from the null "mate"
    // statistics.
    EXPECT_EQ(model.spouseHeaderModel()->avatar(), QUrl("https://img.example/mate.png"));
    ASSERT_TRUE(model.recommendCourse().has_value());
    ASSERT_EQ(model.recommendCourse()->size(), 2u);
    // A "course_type" of "suite" maps to the series type; the second recommendation has no type.
    EXPECT_EQ((*model.recommendCourse())[0]->courseType(), KYCourseTypeSeries);
    ASSERT_EQ(model.collectionCourse()->size(), 1u);
    // "has_more" counts only because a collection list was also given.
    EXPECT_TRUE(model.moreCollectionCourse());

    // A header rebuilds its text with its number.
    model.myHeaderModel()->setUnfinished(1);
    EXPECT_EQ(model.myHeaderModel()->unfinishedString(), "1个");

    KYHomeModel bare;
    // An empty statistics object still yields both headers, with every figure 0. A number for
    // "task_courses" yields no day map.
    bare.initWithJSON(Json::object({{"task_statistic", Json::object()}, {"has_more", true}, {"task_courses", 3}}));
    ASSERT_TRUE(bare.myHeaderModel() && bare.spouseHeaderModel());
    EXPECT_EQ(bare.myHeaderModel()->time(), 0u);
    EXPECT_EQ(bare.myHeaderModel()->timeString(), "0分钟");
    // Without a "collection_courses" list, "has_more" is ignored.
    EXPECT_FALSE(bare.moreCollectionCourse()); // "has_more" without a list
    EXPECT_FALSE(bare.collectionCourse().has_value());
    EXPECT_FALSE(bare.recommendCourse().has_value());
    EXPECT_FALSE(bare.taskCourse().has_value());

    KYHomeModel none;
    // Statistics that are an array give no headers, and a boolean message count reads as 0.
    none.initWithJSON(Json::object({{"task_statistic", Json::array()}, {"system_message_count", true}}));
    EXPECT_FALSE(none.myHeaderModel());
    EXPECT_FALSE(none.spouseHeaderModel());
    EXPECT_EQ(none.systemMessageCount(), 0u);
}

TEST_F(KYHomeModelTest, TheUserRecordMergesWithoutItsTokensAndObserversHearItDuringTheParse) {
    testing_support::LocalSignIn me;
    me.userID = 7;
    testing_support::signInLocally(me);
    KYUserInfo& user = KYUserInfo::sharedUserInfo();
    bool parsed = false;
    std::vector<std::pair<quint64, bool>> heard; // spouse id, whether the parse had ended
    // The subscription lives until the end of the test. Each change of the spouse id is recorded
    // together with whether initWithJSON had already returned.
    platform::Subscription spouse = user.spouseUserIDProperty().observe(
        [&](const quint64&, const quint64& now) { heard.emplace_back(now, parsed); });

    KYHomeModel model;
    model.initWithJSON(sampleAnswer());
    // `parsed` turns true only after initWithJSON returns, so the recorded false proves that
    // observers ran during the parse.
    parsed = true;
    EXPECT_EQ(heard, (std::vector<std::pair<quint64, bool>>{{8, false}}));
    // The tokens stay those of the local sign-in rather than the record's own.
    EXPECT_EQ(user.accessToken(), "acc");
    EXPECT_EQ(user.refreshToken(), "ref");
    EXPECT_EQ(user.tokenType(), "Bearer");
    EXPECT_EQ(user.userInfoDict()["access_token"].stringValue(), "acc");
    // The record's "expires_in" is not merged into the stored user dictionary.
    EXPECT_FALSE(user.userInfoDict().contains("expires_in"));
    EXPECT_TRUE(user.isLogin());

    // A record that is null or not an object merges nothing.
    for (const Json& record : {Json::null(), Json::array({Json::object({{"id", 9}})})}) {
        KYHomeModel other;
        other.initWithJSON(Json::object({{"user_info", record}}));
        EXPECT_EQ(user.userID(), 7u);
    }
    // An answer to a request from before a sign-out brings nothing back.
    const quint64 before = user.generation();
    user.reset();
    KYHomeModel stale;
    stale.initWithJSON(sampleAnswer(), before);
    // Nothing from the stale answer comes back after the reset: the id stays 0 and the dictionary
    // stays empty.
    EXPECT_EQ(user.userID(), 0u);
    EXPECT_TRUE(user.userInfoDict().isEmpty());
}

TEST_F(KYHomeModelTest, FurtherCollectedPagesLeaveOutPlansAlreadyLoaded) {
    // Builds a plan from only a series id and a class id, the pair used to recognise a repeated
    // plan.
    const auto course = [](quint64 suite, quint64 id) {
        return KYBaseModel::withJSON<KYCourseModel>(Json::object({{"suite_id", suite}, {"id", id}}));
    };
    KYHomeModel model;
    model.appendCollectionCourse({course(0, 1), course(1, 2)});
    // The service's pages shifted by one after an uncollect here: the new
    // page repeats a plan; the same class id in another series is another plan.
    model.appendCollectionCourse({course(1, 2), course(0, 2), course(3, 4), course(3, 4)});
    std::vector<std::pair<quint64, quint64>> ids;
    for (const auto& c : *model.collectionCourse()) {
        ids.emplace_back(c->suiteID(), c->courseID());
    }
    EXPECT_EQ(ids, (std::vector<std::pair<quint64, quint64>>{{0, 1}, {1, 2}, {0, 2}, {3, 4}}));
    // The three cases fit the loaded count divided by 10, rounded down, plus one: 0 gives page 1,
    // 10 gives 2, 25 gives 3.
    EXPECT_EQ(KYHomeModel::collectionPageAfter(0), 1u);
    EXPECT_EQ(KYHomeModel::collectionPageAfter(10), 2u);
    EXPECT_EQ(KYHomeModel::collectionPageAfter(25), 3u);
}

namespace {

// Adds a LocalService behind the client: each test sets `answer`, starts a request into `task`,
// then waits for the callback.
class KYHomeRequestTest : public KYHomeModelTest {
protected:
    void SetUp() override {
        KYHomeModelTest::SetUp();
        // Points the client at the local service.
        platform::Settings::shared().set("service_base_url", service.baseUrl());
        // Reports Wi-Fi so that the client sends requests rather than treating the network as
        // unreachable.
        platform::net::Reachability::shared().setStatusForTesting(
            platform::net::Reachability::Status::ReachableViaWiFi);
        // All three routes serve the current `answer`, so the body can change between requests.
        service.route(KYRequest::path(api::courseHome), [this](const LocalService::Request&) { return answer; });
        service.route(KYRequest::path(api::weeklyTasks), [this](const LocalService::Request&) { return answer; });
        service.route(KYRequest::path(api::courseList), [this](const LocalService::Request&) { return answer; });
    }

    LocalService service;
    LocalService::Answer answer;
    std::optional<QString> failed;
    int failures = 0;
    // Each failure keeps its message, possibly none, and adds to a count that the waits below
    // poll.
    KYHomeModel::Failure recordFailure() {
        return [this](const std::optional<QString>& message) {
            failed = message;
            ++failures;
        };
    }
    // The request under way; it ends with the test.
    KYHttpClient::DataTask task;
};

} // namespace

TEST_F(KYHomeRequestTest, TheHomeAnswerBuildsTheModelAndARefusalBuildsNothing) {
    testing_support::LocalSignIn me;
    me.userID = 7;
    testing_support::signInLocally(me);
    Json payload = sampleAnswer();
    // "code" and "msg" are removed because the envelope adds its own.
    payload.remove("code");
    payload.remove("msg");
    answer = LocalService::envelope(0, QString(), payload);
    std::shared_ptr<KYHomeModel> model;
    Json whole;
    task = KYHomeModel::queryInfoWithIgnore(
        true,
        [&](const std::shared_ptr<KYHomeModel>& m, const Json& a) {
            model = m;
            whole = a;
        },
        recordFailure());
    // The wait ends on either outcome, so a failure stops it quickly and the next assertion
    // reports it.
    ASSERT_TRUE(waitUntil([&] { return model || failures > 0; }));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->taskCourse()->size(), 3u);
    // The callback receives the whole answer. Its message is not empty even though the envelope
    // was given an empty one.
    EXPECT_EQ(whole["msg"].stringValue(), "系统繁忙，请稍后再试");
    // The spouse id comes from "couple_info" in the answer's user record.
    EXPECT_EQ(KYUserInfo::sharedUserInfo().spouseUserID(), 8u);
    ASSERT_EQ(service.requestsTo(KYRequest::path(api::courseHome)).size(), 1u);
    EXPECT_EQ(service.requestsTo(KYRequest::path(api::courseHome))[0]->method, "GET");

    // A non-zero code counts as a refusal. The envelope's message reaches the failure callback and
    // no model is built.
    answer = LocalService::envelope(200001, QStringLiteral("请稍后"), payload);
    model.reset();
    task = KYHomeModel::queryInfoWithIgnore(
        false, [&](const auto& m, const Json&) { model = m; }, recordFailure());
    ASSERT_TRUE(waitUntil([&] { return failures > 0; }));
    EXPECT_EQ(failed, QStringLiteral("请稍后"));
    EXPECT_FALSE(model);
}

TEST_F(KYHomeRequestTest, DateWeekTasksAskForTheWeekByItsDayAtUtc8) {
    Json days = Json::object();
    days.set(QString::number(kMondayUtc8), Json::object({{"courses", Json::array({taskItem(5, nullptr)})}}));
    answer = LocalService::envelope(0, "ok", Json::object({{"task_courses", days}}));
    std::optional<std::optional<KYHomeModel::TaskDays>> got;
    task = KYHomeModel::queryWeekTaskWithDate(
        platform::Date::fromTimeIntervalSince1970(kMondayUtc8 + 60),
        [&](std::optional<KYHomeModel::TaskDays> d) { got = std::move(d); }, recordFailure());
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ((*got)->count("2026-03-02"), 1u);
    const auto requests = service.requestsTo(KYRequest::path(api::weeklyTasks));
    ASSERT_EQ(requests.size(), 1u);
    // The date is sent as a form field named "current_date", formatted as the day at UTC+8.
    EXPECT_EQ(requests[0]->formField("current_date"), "2026-03-02");

    // An answer without a day map gives nothing.
    answer = LocalService::envelope(0, "ok");
    got.reset();
    task = KYHomeModel::queryWeekTaskWithDate(
        platform::Date::fromTimeIntervalSince1970(kMondayUtc8),
        [&](std::optional<KYHomeModel::TaskDays> d) { got = std::move(d); }, recordFailure());
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    EXPECT_FALSE(got->has_value());
}

TEST_F(KYHomeRequestTest, ACollectedPageAsksByPageAndReadsWhatIsThere) {
    struct Case {
        Json payload;
        std::size_t count;
        bool hasMore;
    };
    // First case: a string id and a numeric id both count. Second: a missing list gives no courses
    // but keeps "has_more" true. Third: a list given as an object counts as empty, and a null
    // "has_more" reads as false.
    const std::vector<Case> cases = {
        {Json::object({{"collection", Json::array({Json::object({{"id", "3"}}), Json::object({{"id", 4}})})},
                       {"has_more", true}}),
         2, true},
        {Json::object({{"has_more", true}}), 0, true},
        {Json::object({{"collection", Json::object()}, {"has_more", nullptr}}), 0, false},
    };
    for (const Case& c : cases) {
        answer = LocalService::envelope(0, "ok", c.payload);
        std::optional<std::pair<KYHomeModel::Courses, bool>> got;
        task = KYHomeModel::queryCollectionCourseWithPage(
            KYHomeModel::collectionPageAfter(25),
            [&](KYHomeModel::Courses courses, bool more) { got.emplace(std::move(courses), more); }, recordFailure());
        ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
        EXPECT_EQ(got->first.size(), c.count);
        EXPECT_EQ(got->second, c.hasMore);
    }
    EXPECT_EQ(failures, 0);
    const auto requests = service.requestsTo(KYRequest::path(api::courseList));
    ASSERT_EQ(requests.size(), cases.size());
    // The fields go out in this order, and the page size sent is 10.
    EXPECT_EQ(requests[0]->formFields(),
              (std::vector<std::pair<QString, QString>>{{"tab", "collection"}, {"page", "3"}, {"page_size", "10"}}));
}

} // namespace ky_home_model_test
