/*
 * Drives the course, account, picture and media endpoints of a LocalService end to end over HTTP,
 * and checks the answers, the refusal codes and what the SQLite store keeps. Each fixture test
 * gets a service whose clock is skewed to kNow and whose store file sits in a folder from
 * makeTestFolder. restart() tears that service down and brings up another over the same file,
 * which is how persistence is checked. Requests go through the ServiceRequests helpers, which
 * reach the current service through the base-URL lambda. Tests also read the store directly
 * through courses->store() to see what an answer changed. Two migration tests rebuild older store
 * files from SQL dumps and open them without any service.
 */
#include "service/courses/CourseEndpoints.h"

#include "api/KYEndpoints.h"
#include "platform/foundation/DeviceClock.h"
#include "platform/net/HttpClient.h"
#include "platform/toolkit/core/Image.h"
#include "service/ServiceDays.h"
#include "service/media/ServicePictures.h"
#include "service/store/SqlConnection.h"
#include "tests/support/TestSupport.h"
#include "tests/support/service/ServiceRequests.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QImage>
#include <QTimeZone>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <limits>
#include <map>
#include <optional>
#include <set>

#include <sys/stat.h>

namespace course_endpoints_test {

using namespace platform;
using namespace platform::net;
using testing_support::waitUntil;

namespace {

// Client secret set on the accounts endpoints in start() and repeated in every token, logout and
// bind form the tests post, so those forms carry the secret the service was given.
const QString kSecret = QStringLiteral("dummySecretForTests0000000000000000000000");
// Thursday 17 December 2026, 01:30 in China: still the 16th in Los Angeles
// and in UTC.
constexpr double kNow = 1'797'442'200;
// Ids of the two sample parents; user ids, assigned_to and assigned_by values in answers and in
// the store are compared against these.
constexpr quint64 kMother = AccountEndpoints::kMotherId;
constexpr quint64 kFather = AccountEndpoints::kFatherId;

// Formats epoch seconds as a calendar date at a fixed UTC+8 offset rather than the machine's zone,
// so the checks hold under any TZ. Example: kNow, 01:30 on the 17th in China, gives "2026-12-17"
// though UTC still reads the 16th.
QString chinaDay(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone(8 * 3600)).date().toString(QStringLiteral("yyyy-MM-dd"));
}

// One running service over a store in the test's own folder; restart()
// brings up a new service (a new port, new tokens) over the same file.
class CourseEndpointsTest : public ::testing::Test, protected testing_support::ServiceRequests {
protected:
    // The lambda reads the service member at each call rather than once, so the ServiceRequests
    // helpers always reach whichever service restart() brought up last, on its new port.
    CourseEndpointsTest() : ServiceRequests([this] { return service->baseUrl(); }) {}

    // Every fixture test gets its own folder and a running service before its body; if the
    // assertion inside start() fails, gtest skips the test body.
    void SetUp() override {
        folder_ = testing_support::makeTestFolder(QStringLiteral("course-endpoints"));
        start();
    }

    // The one store file every start() of this fixture opens; the tests that open their own
    // connections to it use this path too.
    QString storePath() const { return folder_ + QStringLiteral("/service.sqlite"); }

    // Order matters: the skew is set first so service->now() reads kNow when the store opens, and
    // the accounts endpoints exist before CourseEndpoints::install is handed them. The skew is the
    // gap to the device clock at this moment, so real seconds spent in the test still add on top
    // of kNow.
    void start() {
        service = std::make_unique<LocalService>();
        service->setClockSkew(kNow - DeviceClock::now());
        accounts = AccountEndpoints::install(*service);
        accounts->setClientSecret(kSecret);
        // The store opens with the service's skewed time as its now; on failure the error message
        // is printed and the fatal assertion returns from start(), leaving courses empty.
        auto opened = ServiceStore::open(storePath(), service->now());
        ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
        courses =
            CourseEndpoints::install(*service, accounts, std::shared_ptr<ServiceStore>(std::move(opened).value()));
    }
    // Drops the course endpoints, then the accounts, then the service they were installed on,
    // before start() makes a new service over the same file; whatever survives a restart must
    // therefore have come from the store file.
    void restart() {
        courses.reset();
        accounts.reset();
        service.reset();
        start();
    }

    // The token answer of a phone sign-in.
    Json grantFor(const QString& phone) { return ServiceRequests::grantFor(*accounts, kSecret, phone); }
    // Signs the phone in through the accounts endpoints with the fixture's secret and returns the
    // value the get and post helpers send as authorization.
    QByteArray signIn(const QString& phone) { return ServiceRequests::signIn(*accounts, kSecret, phone); }
    // Trades a refresh token for a new grant by form-posting the refresh_token grant type to the
    // token path; client id "1" and the secret travel in the form, with no authorization header.
    Json refresh(const QString& refreshToken) {
        return send(
            HttpRequest::formPost(QUrl(service->baseUrl() + api::token.path), {{"grant_type", "refresh_token"},
                                                                               {"client_id", "1"},
                                                                               {"client_secret", kSecret},
                                                                               {"refresh_token", refreshToken}}));
    }
    // The collected courses as "id/suite_id", in answer order.
    std::vector<QString> collection(const QByteArray& authorization) {
        // Reads page 1 with a page size of 50, so the whole collection must fit in one page;
        // anything beyond the 50th entry would go unseen here.
        const Json page =
            get(api::courseList.path, {{"tab", "collection"}, {"page", "1"}, {"page_size", "50"}}, authorization);
        EXPECT_EQ(page["code"].intValue(), 0);
        std::vector<QString> found;
        // Each entry becomes "id/suite_id": class 103 of series 1 gives "103/1", and series 1
        // itself, whose suite_id is 0, gives "1/0". Every listed course must also report
        // has_collected.
        for (const Json& course : page["collection"].toArray()) {
            EXPECT_TRUE(course["has_collected"].boolValue());
            found.push_back(
                QStringLiteral("%1/%2").arg(course["id"].uint64Value()).arg(course["suite_id"].uint64Value()));
        }
        return found;
    }
    // Exact match of one "id/suite_id" entry, with the Latin-1 literal turned into a QString for
    // the comparison.
    static bool holds(const std::vector<QString>& list, const char* entry) {
        return std::find(list.begin(), list.end(), QString::fromLatin1(entry)) != list.end();
    }
    // The tasks of a day map by id.
    static std::map<quint64, Json> tasksOf(const Json& dayMap) {
        // Flattens a day map, whose keys are day starts and whose values hold a courses array,
        // into task id to course item across all days; a task id met twice keeps the item met last
        // in member order.
        std::map<quint64, Json> tasks;
        for (const auto& [day, value] : dayMap.members()) {
            for (const Json& item : value["courses"].toArray()) {
                tasks[item["task"]["id"].uint64Value()] = item;
            }
        }
        return tasks;
    }

    // Per-test folder from makeTestFolder that holds the store file and, in the media test, a
    // resources tree.
    QString folder_;
    // The service is solely owned here; accounts is shared because it is both kept by the test and
    // handed to CourseEndpoints::install, and courses gives the tests their way into the store.
    std::unique_ptr<LocalService> service;
    std::shared_ptr<AccountEndpoints> accounts;
    std::shared_ptr<CourseEndpoints> courses;
};

} // namespace

TEST_F(CourseEndpointsTest, CollectAndUncollectAreKeptInTheStoreAcrossARestart) {
    const QByteArray mother = signIn(AccountEndpoints::kMotherPhone);
    const std::vector<QString> before = collection(mother);
    // Series 1 is collected whole as "1/0", while class 103 inside it is collected separately as
    // "103/1" and starts out uncollected.
    ASSERT_TRUE(holds(before, "1/0"));    // a collected series
    ASSERT_FALSE(holds(before, "103/1")); // a class of that series, not yet

    // Class 103 is named together with its series; the second identical collect must also answer
    // code 0.
    const Json collected = post(api::collect.path, {{"id", "103"}, {"suite_id", "1"}}, mother);
    EXPECT_EQ(collected["code"].intValue(), 0) << collected;
    EXPECT_EQ(post(api::collect.path, {{"id", "103"}, {"suite_id", "1"}}, mother)["code"].intValue(), 0)
        << "collecting twice changes nothing";
    // Uncollect takes only an id: series 1 is named here without a suite_id.
    EXPECT_EQ(post(api::uncollect.path, {{"id", "1"}}, mother)["code"].intValue(), 0);

    // A new service over the same file, so both changes must have come from the store; the mother
    // signs in again on the new service.
    restart();
    const QByteArray again = signIn(AccountEndpoints::kMotherPhone);
    const std::vector<QString> after = collection(again);
    EXPECT_TRUE(holds(after, "103/1"));
    EXPECT_FALSE(holds(after, "1/0"));
    // One course added and one removed, so the count is unchanged.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.front(), "103/1") << "the newest first";
    // The father's collection is his own.
    EXPECT_FALSE(holds(collection(signIn(AccountEndpoints::kFatherPhone)), "103/1"));
}

TEST_F(CourseEndpointsTest, RefusesWithItsCodesAndChangesNothing) {
    const QByteArray mother = signIn(AccountEndpoints::kMotherPhone);
    const QByteArray stranger = signIn(AccountEndpoints::kNewParentPhone);
    // The mother's current week, read before any case runs; the task cases use ids from it, and
    // the final checks compare against it.
    const Json week = get(api::courseHome.path, {}, mother)["task_courses"];
    // The ternary picks which variable receives each id, so in std::map's ascending order each
    // ends holding the highest id of its status.
    quint64 finished = 0;
    quint64 pending = 0;
    for (const auto& [id, item] : tasksOf(week)) {
        (item["task"]["task_status"].stringValue() == "finished" ? finished : pending) = id;
    }
    // Both statuses must exist in the seeded week, or the task cases below would test nothing.
    ASSERT_NE(finished, 0u);
    ASSERT_NE(pending, 0u);
    const QString finishedId = QString::number(finished);
    const QString pendingId = QString::number(pending);

    // One request per case with the code it must be refused with; who is the whole Authorization
    // value, so "Bearer nonsense" stands for a token the service never issued.
    struct Case {
        const char* name;
        bool isPost;
        QString path;
        FormParams fields;
        QByteArray who;
        int code;
    };
    // The stranger is the new parent, whose account has no family yet, so the mother's pending
    // task is unknown to him. Ids such as 99999 are ones the seeded store must not hold.
    const Case cases[] = {
        {"no id", true, api::collect.path, {}, mother, CourseEndpoints::kBadParameterCode},
        {"id not a number", true, api::collect.path, {{"id", "abc"}}, mother, CourseEndpoints::kBadParameterCode},
        {"no such course", true, api::collect.path, {{"id", "99999"}}, mother, CourseEndpoints::kNoSuchCourseCode},
        {"class under another series",
         true,
         api::collect.path,
         {{"id", "103"}, {"suite_id", "2"}},
         mother,
         CourseEndpoints::kNoSuchCourseCode},
        {"series under a series",
         true,
         api::uncollect.path,
         {{"id", "1"}, {"suite_id", "1"}},
         mother,
         CourseEndpoints::kNoSuchCourseCode},
        {"no token",
         true,
         api::collect.path,
         {{"id", "103"}, {"suite_id", "1"}},
         "Bearer nonsense",
         LocalService::kInvalidTokenCode},
        {"no such task",
         true,
         api::removeTask.path,
         {{"accompany_task_id", "99999"}},
         mother,
         CourseEndpoints::kNoSuchTaskCode},
        {"another family's task",
         true,
         api::removeTask.path,
         {{"accompany_task_id", pendingId}},
         stranger,
         CourseEndpoints::kNoSuchTaskCode},
        {"finished task removed",
         true,
         api::removeTask.path,
         {{"accompany_task_id", finishedId}},
         mother,
         CourseEndpoints::kTaskFinishedCode},
        {"finished task handed over",
         true,
         api::assignTask.path,
         {{"accompany_task_id", finishedId}, {"assigned_to", QString::number(kFather)}},
         mother,
         CourseEndpoints::kTaskFinishedCode},
        {"handed to a stranger",
         true,
         api::assignTask.path,
         {{"accompany_task_id", pendingId}, {"assigned_to", QString::number(AccountEndpoints::kNewParentId)}},
         mother,
         CourseEndpoints::kNotFamilyMemberCode},
        {"handed to nobody",
         true,
         api::assignTask.path,
         {{"accompany_task_id", pendingId}, {"assigned_to", "0"}},
         mother,
         CourseEndpoints::kNotFamilyMemberCode},
        {"another tab", false, api::courseList.path, {{"tab", "plans"}}, mother, CourseEndpoints::kBadParameterCode},
        {"page 0",
         false,
         api::courseList.path,
         {{"tab", "collection"}, {"page", "0"}},
         mother,
         CourseEndpoints::kBadParameterCode},
        {"a day that is none",
         false,
         api::weeklyTasks.path,
         {{"current_date", "2026-02-30"}},
         mother,
         CourseEndpoints::kBadParameterCode},
        {"plans page 0",
         false,
         api::courseList.path,
         {{"tab", "more"}, {"page", "0"}},
         mother,
         CourseEndpoints::kBadParameterCode},
        {"series without id", false, api::seriesDetail.path, {}, mother, CourseEndpoints::kBadParameterCode},
        {"a class as series",
         false,
         api::seriesDetail.path,
         {{"id", "101"}},
         mother,
         CourseEndpoints::kNoSuchCourseCode},
        {"rows of no series",
         false,
         api::seriesClasses.path,
         {{"suite_id", "99999"}},
         mother,
         CourseEndpoints::kNoSuchCourseCode},
        {"rows without token",
         false,
         api::seriesClasses.path,
         {{"suite_id", "1"}},
         "Bearer nonsense",
         LocalService::kInvalidTokenCode},
        {"class without series",
         false,
         api::classDetail.path,
         {{"id", "201"}},
         mother,
         CourseEndpoints::kNoSuchCourseCode},
        {"class under another series",
         false,
         api::classDetail.path,
         {{"id", "201"}, {"suite_id", "1"}},
         mother,
         CourseEndpoints::kNoSuchCourseCode},
        {"series as class",
         false,
         api::classDetail.path,
         {{"id", "11"}, {"suite_id", "0"}},
         mother,
         CourseEndpoints::kNoSuchCourseCode},
        {"class id not a number",
         false,
         api::classDetail.path,
         {{"id", "-201"}, {"suite_id", "11"}},
         mother,
         CourseEndpoints::kBadParameterCode},
        {"guide of another series",
         false,
         api::guideDetail.path,
         {{"id", "911"}, {"suite_id", "1"}},
         mother,
         CourseEndpoints::kNoSuchCourseCode},
        {"class as guide",
         false,
         api::guideDetail.path,
         {{"id", "201"}, {"suite_id", "11"}},
         mother,
         CourseEndpoints::kNoSuchCourseCode},
        {"guide without token",
         false,
         api::guideDetail.path,
         {{"id", "911"}, {"suite_id", "11"}},
         "Bearer nonsense",
         LocalService::kInvalidTokenCode},
    };
    // Taken after the week was read and before any refusal, so it is the state every case started
    // from.
    const std::vector<QString> collectedBefore = collection(mother);
    for (const Case& test : cases) {
        // POST cases go through post and GET cases through get, each with the case's fields and
        // authorization.
        const Json answer =
            test.isPost ? post(test.path, test.fields, test.who) : get(test.path, test.fields, test.who);
        EXPECT_EQ(answer["code"].intValue(), test.code) << test.name;
        // Every refusal must carry a non-empty msg as well as its code.
        EXPECT_FALSE(answer["msg"].stringValue().isEmpty()) << test.name;
    }
    // Nothing a refusal touched may have changed: the collection, the number of the week's tasks,
    // and the pending task's assignee, which the two refused handovers targeted.
    EXPECT_EQ(collection(mother), collectedBefore);
    EXPECT_EQ(tasksOf(get(api::courseHome.path, {}, mother)["task_courses"]).size(), tasksOf(week).size());
    EXPECT_EQ(courses->store()->plan().task(pending)->assignedTo,
              tasksOf(week)[pending]["task"]["assigned_to"].uint64Value());
}

TEST_F(CourseEndpointsTest, HandsOverAndRemovesTheFamilysPendingTasks) {
    const QByteArray father = signIn(AccountEndpoints::kFatherPhone);
    const std::map<quint64, Json> tasks = tasksOf(get(api::courseHome.path, {}, father)["task_courses"]);
    // The first pending task, in id order, among those the father's home answer shows.
    auto pending = std::find_if(tasks.begin(), tasks.end(), [](const auto& entry) {
        return entry.second["task"]["task_status"].stringValue() == "pending";
    });
    ASSERT_NE(pending, tasks.end());
    const QString id = QString::number(pending->first);

    // The father hands the task to the mother and then back to himself; each handover is checked
    // in the store, not just by its answer code.
    EXPECT_EQ(post(api::assignTask.path, {{"accompany_task_id", id}, {"assigned_to", QString::number(kMother)}},
                   father)["code"]
                  .intValue(),
              0);
    EXPECT_EQ(courses->store()->plan().task(pending->first)->assignedTo, kMother);
    EXPECT_EQ(post(api::assignTask.path, {{"accompany_task_id", id}, {"assigned_to", QString::number(kFather)}},
                   father)["code"]
                  .intValue(),
              0);
    EXPECT_EQ(courses->store()->plan().task(pending->first)->assignedTo, kFather);

    // The mother removes it: both parents plan for the same family.
    const QByteArray mother = signIn(AccountEndpoints::kMotherPhone);
    EXPECT_EQ(post(api::removeTask.path, {{"accompany_task_id", id}}, mother)["code"].intValue(), 0);
    // After restart the removal must have reached the file: the store no longer has the task, and
    // the father's home lists one fewer.
    restart();
    EXPECT_FALSE(courses->store()->plan().task(pending->first).has_value());
    EXPECT_EQ(tasksOf(get(api::courseHome.path, {}, signIn(AccountEndpoints::kFatherPhone))["task_courses"]).size(),
              tasks.size() - 1);
}

// Run also under TZ=America/Los_Angeles: the day keys stay China's.
TEST_F(CourseEndpointsTest, HomeAnswerHoldsTheFamilysWeekByChinasDays) {
    // The mother's home answer, read at kNow, early on the 17th in China.
    const QByteArray mother = signIn(AccountEndpoints::kMotherPhone);
    const Json home = get(api::courseHome.path, {}, mother);
    ASSERT_EQ(home["code"].intValue(), 0) << home;

    EXPECT_EQ(home["user_info"]["id"].uint64Value(), kMother);
    EXPECT_EQ(home["user_info"]["couple_info"]["id"].uint64Value(), kFather);
    EXPECT_EQ(home["system_message_count"].intValue(), 2);

    // This week is Monday 14 to Sunday 20 December, in China.
    std::set<QString> days;
    // Each key must parse as integer epoch seconds equal to the start of its own day as
    // service_days computes it; chinaDay then names the date for the week-range checks.
    for (const auto& [key, day] : home["task_courses"].members()) {
        bool ok = false;
        const qint64 seconds = key.toLongLong(&ok);
        ASSERT_TRUE(ok) << key.toStdString();
        EXPECT_EQ(seconds, service_days::dayStart(double(seconds))) << "a day's first second";
        days.insert(chinaDay(seconds));
        ASSERT_TRUE(day["courses"].isArray());
        ASSERT_FALSE(day["courses"].isEmpty());
        // has_completed must be true exactly when every task of that day is finished; each day is
        // required to list at least one course.
        bool allDone = true;
        for (const Json& item : day["courses"].toArray()) {
            EXPECT_EQ(item["course_type"].stringValue(), "single");
            EXPECT_NE(item["id"].uint64Value(), 0u);
            EXPECT_FALSE(item["course_name"].stringValue().isEmpty());
            EXPECT_FALSE(item["share_picture_uuid"].stringValue().isEmpty());
            const Json task = item["task"];
            EXPECT_NE(task["id"].uint64Value(), 0u);
            EXPECT_TRUE(task["assigned_by"].uint64Value() == kMother || task["assigned_by"].uint64Value() == kFather);
            EXPECT_TRUE(task["assigned_to"].uint64Value() == kMother || task["assigned_to"].uint64Value() == kFather);
            allDone = allDone && task["task_status"].stringValue() == "finished";
        }
        EXPECT_EQ(day["has_completed"].boolValue(), allDone);
    }
    ASSERT_FALSE(days.empty());
    // The dates compare as yyyy-MM-dd strings, whose lexicographic order is date order.
    EXPECT_GE(*days.begin(), QString("2026-12-14"));
    EXPECT_LE(*days.rbegin(), QString("2026-12-20"));
    EXPECT_TRUE(days.count("2026-12-17")) << "today (by China's day) has tasks";
    // China's midnight on the 17th: kNow is 01:30 there, so the key is kNow minus 5400 seconds,
    // 1797436800.
    const qint64 todayKey = QDateTime(QDate(2026, 12, 17), QTime(0, 0), QTimeZone(8 * 3600)).toSecsSinceEpoch();
    const Json today = home["task_courses"][QString::number(todayKey)]["courses"];
    ASSERT_FALSE(today.isEmpty());
    EXPECT_EQ(today.at(0)["task"]["task_status"].stringValue(), "finished") << "today's first task is done";

    // Both parents' figures agree with the day map.
    const auto tasks = tasksOf(home["task_courses"]);
    // The answer is the mother's, so "mine" counts tasks assigned to her and "mate" those assigned
    // to the father. Pending and done are recounted from the day map and must match the figures.
    for (const auto& [who, key] : {std::pair{kMother, "mine"}, std::pair{kFather, "mate"}}) {
        const Json figures = home["task_statistic"][key];
        qint64 pending = 0;
        qint64 done = 0;
        for (const auto& [id, item] : tasks) {
            if (item["task"]["assigned_to"].uint64Value() == who) {
                (item["task"]["task_status"].stringValue() == "finished" ? done : pending) += 1;
            }
        }
        EXPECT_EQ(figures["pending_tasks_count"].intValue(), pending) << key;
        EXPECT_EQ(figures["accompany_times"].intValue(), done) << key;
        // consumed_minutes is checked only for being positive exactly when the parent has finished
        // something.
        EXPECT_EQ(figures["consumed_minutes"].intValue() > 0, done > 0) << key;
    }

    // Four picks, each a series with a guide class and a positive duration.
    ASSERT_EQ(home["recommend_courses"].size(), 4);
    for (const Json& pick : home["recommend_courses"].toArray()) {
        EXPECT_EQ(pick["course_type"].stringValue(), "suite");
        EXPECT_NE(pick["guide_course_id"].uint64Value(), 0u);
        EXPECT_GT(pick["duration"].intValue(), 0);
    }
    // Six collected courses fit in one home answer, so has_more is false.
    EXPECT_EQ(home["collection_courses"].size(), 6);
    EXPECT_FALSE(home["has_more"].boolValue());
    EXPECT_EQ(home["collection_courses"].at(0)["id"].uint64Value(), 1u) << "the newest first";
}

TEST_F(CourseEndpointsTest, WeeklyTasksAnswerTheWeekOfTheDateGiven) {
    const QByteArray mother = signIn(AccountEndpoints::kMotherPhone);
    // Each case gives the date asked, the Monday whose China week must hold every key, and whether
    // anything is pending. 2026-12-23 is a Wednesday, so its week starts on the 21st; 2026-12-07
    // is itself a Monday. An empty monday marks a date whose week the seed plans nothing for.
    struct Case {
        const char* date;
        const char* monday;
        bool anyPending;
    };
    // Last week's days are mostly done; next week's all to come.
    for (const Case& test : {Case{"2026-12-07", "2026-12-07", true}, Case{"2026-12-23", "2026-12-21", true},
                             Case{"2026-12-30", "", false}}) {
        const Json answer = get(api::weeklyTasks.path, {{"current_date", test.date}}, mother);
        ASSERT_EQ(answer["code"].intValue(), 0) << test.date;
        const Json map = answer["task_courses"];
        // An empty answer must still be a JSON object, not null or an array.
        if (*test.monday == 0) {
            EXPECT_TRUE(map.isObject() && map.isEmpty()) << "no tasks planned so far ahead";
            continue;
        }
        ASSERT_FALSE(map.isEmpty()) << test.date;
        const QDate monday = QDate::fromString(test.monday, "yyyy-MM-dd");
        // Every key's China date must fall from that Monday up to, not including, the next one.
        for (const QString& key : map.keys()) {
            const QDate day = QDate::fromString(chinaDay(key.toLongLong()), "yyyy-MM-dd");
            EXPECT_GE(day, monday) << test.date;
            EXPECT_LT(day, monday.addDays(7)) << test.date;
        }
    }
    // The 10th and the 21st lie in last week and next week; last week is asked by a Thursday, next
    // week by its Monday.
    const auto lastWeek = tasksOf(get(api::weeklyTasks.path, {{"current_date", "2026-12-10"}}, mother)["task_courses"]);
    const auto nextWeek = tasksOf(get(api::weeklyTasks.path, {{"current_date", "2026-12-21"}}, mother)["task_courses"]);
    const auto finishedCount = [](const std::map<quint64, Json>& tasks) {
        return std::count_if(tasks.begin(), tasks.end(), [](const auto& entry) {
            return entry.second["task"]["task_status"].stringValue() == "finished";
        });
    };
    EXPECT_GT(finishedCount(lastWeek), 0);
    // count_if returns the iterator difference type, so the map size is cast to long for the
    // comparison.
    EXPECT_LT(finishedCount(lastWeek), static_cast<long>(lastWeek.size())) << "some left undone";
    EXPECT_EQ(finishedCount(nextWeek), 0);
}

TEST_F(CourseEndpointsTest, CollectedPagesFollowOneAnother) {
    const QByteArray mother = signIn(AccountEndpoints::kMotherPhone);
    const std::vector<QString> all = collection(mother);
    ASSERT_EQ(all.size(), 6u);
    std::vector<QString> paged;
    // With 6 collected and pages of 4, page 1 holds 4 with has_more and page 2 the last 2 without
    // it; joined, they must equal the single-page read in the same order.
    for (const auto& [page, more] : {std::pair{"1", true}, std::pair{"2", false}}) {
        const Json answer =
            get(api::courseList.path, {{"tab", "collection"}, {"page", page}, {"page_size", "4"}}, mother);
        EXPECT_EQ(answer["has_more"].boolValue(), more) << page;
        for (const Json& course : answer["collection"].toArray()) {
            paged.push_back(
                QStringLiteral("%1/%2").arg(course["id"].uint64Value()).arg(course["suite_id"].uint64Value()));
            EXPECT_TRUE(course["tags"].isArray());
        }
    }
    EXPECT_EQ(paged, all);
    // A page past the end is not a refusal: code 0 with an empty collection.
    const Json beyond = get(api::courseList.path, {{"tab", "collection"}, {"page", "9"}}, mother);
    EXPECT_EQ(beyond["code"].intValue(), 0);
    EXPECT_TRUE(beyond["collection"].isEmpty());
}

TEST_F(CourseEndpointsTest, ServesItsPicturesResizedOnceAndCached) {
    // A picture's address is the pictures folder joined with its key; a query imageView2/2/w/N
    // asks for width N.
    const QString base = service->baseUrl() + CourseEndpoints::kPicturesFolder + '/' + AccountEndpoints::kMotherAvatar;
    send(HttpRequest::get(QUrl(base + "?imageView2/2/w/64")));
    ASSERT_EQ(last.status, 200);
    QImage small = QImage::fromData(last.body, "PNG");
    // The 256 by 256 avatar asked at width 64 comes back 64 by 64, its height scaled with it.
    EXPECT_EQ(small.size(), QSize(64, 64));
    // The resized copy is kept in the store's pictures folder under the key plus "@w64.png";
    // asking again must answer the same bytes.
    const QString cached = courses->store()->picturesFolder() + '/' + AccountEndpoints::kMotherAvatar + "@w64.png";
    ASSERT_TRUE(QFileInfo::exists(cached));
    const QByteArray first = last.body;
    send(HttpRequest::get(QUrl(base + "?imageView2/2/w/64")));
    EXPECT_EQ(last.body, first) << "the kept copy";

    send(HttpRequest::get(QUrl(base)));
    EXPECT_EQ(QImage::fromData(last.body, "PNG").size(), QSize(256, 256));
    send(HttpRequest::get(QUrl(base + "?imageView2/2/w/4000")));
    // A width of 4000 still gives the picture's own 256 by 256: widths above its size are not
    // honoured.
    EXPECT_EQ(QImage::fromData(last.body, "PNG").size(), QSize(256, 256)) << "never enlarged";

    // A series banner keeps its proportions.
    const auto pick = courses->store()->courses().course(1, kMother);
    ASSERT_TRUE(pick && pick->listPicture);
    send(HttpRequest::get(QUrl(service->baseUrl() + "/pictures/" + *pick->listPicture + "?imageView2/2/w/345")));
    // The banner asked at width 345 comes back 345 by 130, its height following the source's
    // proportions.
    EXPECT_EQ(QImage::fromData(last.body, "PNG").size(), QSize(345, 130));

    // An unknown key, a path climbing out of the folder toward the store file, and a nested path
    // each answer 404.
    for (const char* path : {"/pictures/unknown", "/pictures/../service.sqlite", "/pictures/a/b"}) {
        send(HttpRequest::get(QUrl(service->baseUrl() + path)));
        EXPECT_EQ(last.status, 404) << path;
    }
}

// An uploaded photo is decoded and scaled on the service's workers, while
// its thread goes on answering, and each width is made once.
TEST_F(CourseEndpointsTest, ResizesAnUploadedPhotoOffItsThreadOncePerWidth) {
    // A 4:3 photo, so width 100 must come back 100 by 75.
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(QColor(200, 120, 40));
    // The upload is issued with an expiry an hour after kNow, its key taken and marked stored as
    // JPEG, so the pictures route will serve it.
    const QByteArray jpeg = ServicePictures::encodeJpeg(photo);
    ServiceStore& store = *courses->store();
    const QString key = QStringLiteral("0badcafe-0000-4000-8000-000000000001");
    const QString hash = QStringLiteral("resize-test-token");
    ASSERT_TRUE(store.uploads().issue(hash, {kMother, QStringLiteral("task_record"), kNow + 3600}, {key}, kNow));
    ASSERT_EQ(store.uploads().takeKey(hash, key), UploadStore::Take::Taken);
    ASSERT_TRUE(store.uploads().markStored(key, QStringLiteral("image/jpeg")));
    // The photo's file is a pipe that gives its bytes only once the test
    // lets it: a decode on the service's thread would hold every answer
    // until then (a watchdog lets it go after a while, so that such a
    // fault fails the test rather than hanging it).
    const QString original = store.uploadsFolder() + '/' + key;
    // A FIFO rather than a file: feeder's open for writing blocks until the service opens it for
    // reading, and the service's read then waits for feeder's write.
    ASSERT_EQ(::mkfifo(QFile::encodeName(original).constData(), 0600), 0);
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // If the open fails the thread just ends; otherwise it waits for release, or at most 60
    // seconds, writes the whole JPEG and closes the pipe on leaving, which gives the reader end of
    // file.
    std::thread feeder([&] {
        QFile pipe(original);
        if (!pipe.open(QIODevice::WriteOnly)) {
            return;
        }
        std::unique_lock lock(mutex);
        released.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
        pipe.write(jpeg);
    });
    const QString address = service->baseUrl() + CourseEndpoints::kPicturesFolder + '/' + key;
    std::optional<HttpResponse> resized;
    std::optional<HttpResponse> clock;
    // Both requests are sent without waiting; each callback stores its answer in an optional that
    // the test polls.
    auto resizing = client.send(HttpRequest::get(QUrl(address + "?imageView2/2/w/100")),
                                [&](const HttpResponse& answer) { resized = answer; });
    auto asking = client.send(HttpRequest::get(QUrl(service->baseUrl() + api::initInfo.path)),
                              [&](const HttpResponse& answer) { clock = answer; });
    // initInfo must be answered while the photo's bytes are still held back, which shows the
    // decode is not holding the service's thread.
    EXPECT_TRUE(waitUntil([&] { return clock.has_value(); }));
    EXPECT_FALSE(resized.has_value()) << "the service answered only once the photo was decoded";
    {
        const std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    EXPECT_TRUE(waitUntil([&] { return resized.has_value(); }));
    // Joined before the checks, so the thread never outlives the locals it captured by reference.
    feeder.join();
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->status, 200);
    // A JPEG upload is answered as JPEG, unlike the PNG pictures of the previous test.
    EXPECT_EQ(resized->header("content-type"), "image/jpeg");
    EXPECT_EQ(QImage::fromData(resized->body, "JPEG").size(), QSize(100, 75));

    // The second ask for that width is the kept copy: the original is
    // not read again.
    ASSERT_TRUE(QFile::remove(original));
    // The FIFO was removed just before, so this answer can only come from the kept copy at width
    // 100.
    send(HttpRequest::get(QUrl(address + "?imageView2/2/w/100")));
    EXPECT_EQ(last.status, 200);
    EXPECT_EQ(last.body, resized->body);
}

TEST_F(CourseEndpointsTest, AllPlansArePagedAfterThePicksOfTheFirstPage) {
    const QByteArray mother = signIn(AccountEndpoints::kMotherPhone);
    std::vector<quint64> others;
    // With 14 other plans and pages of 5: page 1 lists 5 to 9 beside the four picks, page 2 lists
    // 10 to 14, and page 3 lists 15, 16, 31 and 32 with has_more turned false.
    for (const auto& [page, more] : {std::pair{"1", true}, std::pair{"2", true}, std::pair{"3", false}}) {
        const Json answer = get(api::courseList.path, {{"tab", "more"}, {"page", page}, {"page_size", "5"}}, mother);
        ASSERT_EQ(answer["code"].intValue(), 0) << page;
        EXPECT_EQ(answer["has_more"].boolValue(), more) << page;
        // The picks appear on page 1 only.
        EXPECT_EQ(answer["recommend"].size(), QString(page) == "1" ? 4 : 0) << page;
        for (const Json& course : answer["other"].toArray()) {
            EXPECT_EQ(course["course_type"].stringValue(), "suite");
            EXPECT_TRUE(course["tags"].isArray());
            others.push_back(course["id"].uint64Value());
        }
    }
    EXPECT_EQ(others, (std::vector<quint64>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 31, 32}));
    // A page number is read as QString::toULongLong reads it: a "+" in front is taken.
    const Json signedPage = get(api::courseList.path, {{"tab", "more"}, {"page", "+2"}, {"page_size", "5"}}, mother);
    // "+2" is read as page 2, whose first other plan is 10.
    EXPECT_EQ(signedPage["other"].at(0)["id"].uint64Value(), 10u) << signedPage;
}

TEST_F(CourseEndpointsTest, ASeriesAndItsClassesAnswerFromTheStoreWithWholeMediaAddresses) {
    const QByteArray mother = signIn(AccountEndpoints::kMotherPhone);
    // Series 11 has three brief items, guide 911 and classes 201 to 204 in that order; the classes
    // route must return the identical rows.
    const Json series = get(api::seriesDetail.path, {{"id", "11"}}, mother);
    ASSERT_EQ(series["code"].intValue(), 0);
    EXPECT_EQ(series["course_info"]["course_type"].stringValue(), "suite");
    EXPECT_EQ(series["course_info"]["suite_brief"].size(), 3);
    EXPECT_EQ(series["guide_course"]["id"].uint64Value(), 911u);
    std::vector<quint64> rows;
    for (const Json& row : series["sub_courses"].toArray()) {
        rows.push_back(row["id"].uint64Value());
    }
    EXPECT_EQ(rows, (std::vector<quint64>{201, 202, 203, 204}));
    EXPECT_EQ(get(api::seriesClasses.path, {{"suite_id", "11"}}, mother)["sub_courses"], series["sub_courses"]);

    // The video class: its video and cover are whole addresses the service
    // answers.
    const Json video = get(api::classDetail.path, {{"id", "201"}, {"suite_id", "11"}}, mother);
    ASSERT_EQ(video["code"].intValue(), 0);
    const Json info = video["course_info"];
    // rank_info for class 201 must equal exactly amount 4 and rank 1.
    EXPECT_EQ(video["rank_info"], Json::object({{"amount", 4}, {"rank", 1}}));
    EXPECT_EQ(info["photo_albums"].size(), 3);
    // This class has a resource_url and no single_detail section.
    EXPECT_FALSE(info.contains("single_detail"));
    // resource_url is a whole address, fetched as given and served as video/mp4; the cover decodes
    // at 750 by 420.
    send(HttpRequest::get(QUrl(info["resource_url"].stringValue())));
    EXPECT_EQ(last.status, 200);
    EXPECT_EQ(last.header("content-type"), "video/mp4");
    EXPECT_FALSE(last.body.isEmpty());
    send(HttpRequest::get(QUrl(info["cover"].stringValue())));
    EXPECT_EQ(QImage::fromData(last.body, "PNG").size(), QSize(750, 420));

    // Every kind of item is among the lesson's pages, and every recording
    // and video is served.
    std::set<QString> kinds;
    std::set<QString> sizes;
    std::set<QString> media;
    const auto collect = [&](const Json& items) {
        for (const Json& item : items.toArray()) {
            const QString type = item["content_type"].stringValue();
            const QString link = item["hyperlink"].stringValue();
            kinds.insert(link.isEmpty() ? type : type + (link.startsWith("kylum://") ? ":app" : ":web"));
            if (type == "image" && item.contains("pic_width")) {
                sizes.insert(
                    QStringLiteral("%1x%2").arg(item["pic_width"].intValue()).arg(item["pic_height"].intValue()));
            }
            if (type == "voice" || type == "video") {
                media.insert(item["content"].stringValue());
            }
        }
    };
    // All five sections of the four classes, plus the guide's detail, are gathered before the
    // checks, so each kind need only appear somewhere in the series.
    for (const char* id : {"201", "202", "203", "204"}) {
        const Json detail = get(api::classDetail.path, {{"id", id}, {"suite_id", "11"}}, mother)["course_info"];
        for (const char* section : {"single_detail", "single_tool", "single_target", "single_key", "single_expert"}) {
            collect(detail[section]);
        }
        if (detail.contains("resource_url")) {
            media.insert(detail["resource_url"].stringValue());
        }
    }
    collect(
        get(api::guideDetail.path, {{"id", "911"}, {"suite_id", "11"}}, mother)["course_info"]["guide_course_detail"]);
    EXPECT_EQ(kinds, (std::set<QString>{"text", "text:app", "text:web", "image", "voice", "video"}));
    EXPECT_GE(sizes.size(), 3u) << "pictures of several sizes";
    // Five distinct media addresses, each under the service's media folder and each served with
    // the same bytes as the file of that name under the resource root's media folder.
    EXPECT_EQ(media.size(), 5u);
    for (const QString& address : media) {
        ASSERT_TRUE(address.startsWith(service->baseUrl() + CourseEndpoints::kMediaFolder + "/"))
            << address.toStdString();
        send(HttpRequest::get(QUrl(address)));
        EXPECT_EQ(last.status, 200) << address.toStdString();
        QFile file(platform::Image::resourceRoot() + "/media/" + QUrl(address).fileName());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(last.body, file.readAll()) << address.toStdString();
    }
    // An unknown name, a climb out of the folder and a nested path each answer 404.
    for (const char* path : {"/media/unknown.mp4", "/media/../start.mp4", "/media/a/voice-tip.m4a"}) {
        send(HttpRequest::get(QUrl(service->baseUrl() + path)));
        EXPECT_EQ(last.status, 404) << path;
    }
}

TEST_F(CourseEndpointsTest, AClassAnswersWithTheFamilysFinishRecordsOnly) {
    const QByteArray mother = signIn(AccountEndpoints::kMotherPhone);
    const QByteArray stranger = signIn(AccountEndpoints::kNewParentPhone);
    // The family's finished tasks of last week, by class.
    const qint64 weekStart = service_days::weekStart(kNow);
    std::map<quint64, std::set<quint64>> doneByClass;
    std::map<quint64, quint64> seriesOf;
    // Finished tasks of family 1 in the week before the current one, grouped by class, with the
    // series each class belongs to.
    for (const PlanStore::Task& task : courses->store()->plan().tasks(1, weekStart - 7 * 86400, weekStart)) {
        if (task.finished) {
            doneByClass[task.classId].insert(task.id);
            seriesOf[task.classId] = task.suiteId;
        }
    }
    ASSERT_FALSE(doneByClass.empty());
    // The class with the lowest id among them is asked for under its own series.
    const auto& [classId, tasks] = *doneByClass.begin();
    const FormParams query = {{"id", QString::number(classId)}, {"suite_id", QString::number(seriesOf[classId])}};
    const Json history = get(api::classDetail.path, query, mother)["task_history"];
    std::set<quint64> recorded;
    // Starts at the largest value so the first record always passes the newest-first check.
    qint64 previous = std::numeric_limits<qint64>::max();
    for (const Json& record : history.toArray()) {
        recorded.insert(record["id"].uint64Value());
        EXPECT_LE(record["schedule_date"].intValue(), previous) << "newest first";
        previous = record["schedule_date"].intValue();
        EXPECT_TRUE(record["assigned_to"].uint64Value() == kMother || record["assigned_to"].uint64Value() == kFather);
        EXPECT_GT(record["consumed_minutes"].intValue(), 0);
    }
    // Every finished task of that class from last week must be among the records.
    for (const quint64 task : tasks) {
        EXPECT_TRUE(recorded.count(task)) << task;
    }
    // The stranger still gets the class, with code 0, but an empty history array.
    const Json strangers = get(api::classDetail.path, query, stranger);
    EXPECT_EQ(strangers["code"].intValue(), 0);
    EXPECT_TRUE(strangers["task_history"].isArray());
    EXPECT_TRUE(strangers["task_history"].isEmpty()) << "another family's records stay theirs";
}

TEST_F(CourseEndpointsTest, StoreIsOwnerOnlyMigratedAndSeededOnce) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(storePath()).constData(), &info), 0);
    // Only the owner may read or write the file: permission bits 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(courses->store()->schemaVersion(), ServiceStore::kSchemaVersion);
    EXPECT_TRUE(courses->store()->isIntact());
    // Family 1's current week as seeded; it must read the same after restart, so a second open
    // seeds nothing.
    const auto week =
        courses->store()->plan().tasks(1, service_days::weekStart(kNow), service_days::weekStart(kNow) + 7 * 86400);
    restart();
    EXPECT_EQ(
        courses->store()->plan().tasks(1, service_days::weekStart(kNow), service_days::weekStart(kNow) + 7 * 86400),
        week)
        << "a second start seeds nothing more";
}

TEST_F(CourseEndpointsTest, AStoreOpenedOnFirstUseIsTriedAgainAfterAFailure) {
    // SetUp's service is replaced by one whose course endpoints get a store opener instead of an
    // open store; the accounts endpoints are installed afresh on the new service too.
    courses.reset();
    accounts.reset();
    service = std::make_unique<LocalService>();
    service->setClockSkew(kNow - DeviceClock::now());
    accounts = AccountEndpoints::install(*service);
    accounts->setClientSecret(kSecret);
    const QString path = folder_ + QStringLiteral("/lazy.sqlite");
    int opens = 0;
    bool diskThere = false;
    // The opener counts its calls and fails with a plain error until diskThere is set, then opens
    // lazy.sqlite at kNow.
    courses = CourseEndpoints::install(*service, accounts, [&]() -> Result<std::unique_ptr<ServiceStore>> {
        ++opens;
        if (!diskThere) {
            return Error{QStringLiteral("test"), 1, QStringLiteral("the disk is not there yet")};
        }
        return ServiceStore::open(path, kNow);
    });
    // Installing alone must call the opener zero times and create no file.
    EXPECT_EQ(opens, 0) << "nothing opened before a request needs it";
    EXPECT_FALSE(QFileInfo::exists(path));

    // The accounts are kept in the same store: the first sign-in opens it,
    // and a failure signs nobody out.
    EXPECT_EQ(grantFor(AccountEndpoints::kMotherPhone)["code"].intValue(), CourseEndpoints::kStoreFailedCode);
    EXPECT_EQ(get(api::courseHome.path, {}, "Bearer anything")["code"].intValue(), CourseEndpoints::kStoreFailedCode);
    // Some opens were tried for the two failed requests; their exact count is not pinned.
    EXPECT_GT(opens, 0);
    diskThere = true;
    const int failedOpens = opens;
    const QByteArray mother = signIn(AccountEndpoints::kMotherPhone);
    EXPECT_EQ(get(api::courseHome.path, {}, mother)["code"].intValue(), 0);
    EXPECT_EQ(get(api::courseHome.path, {}, mother)["code"].intValue(), 0);
    // With the disk there, exactly one more open: the first success is kept for the sign-in and
    // both home reads.
    EXPECT_EQ(opens, failedOpens + 1) << "opened once, then kept";
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(CourseEndpointsTest, AFirstRunIdentityMakesTheParentsFamilyInTheStore) {
    const QByteArray parent = signIn(AccountEndpoints::kNewParentPhone);
    // A new parent starts with no profile and no family in the store.
    ASSERT_FALSE(accounts->userRecord(AccountEndpoints::kNewParentId)["filled_up_profile"].boolValue());
    ASSERT_EQ(courses->store()->plan().familyOf(AccountEndpoints::kNewParentId), 0u);

    // Refused forms change nothing, in the account or in the store.
    const FormParams refused[] = {
        {{"gender", "unknown"}, {"baby_status", "preparing"}},
        {{"gender", "female"}, {"baby_status", "pregnant"}},
        {{"gender", "female"}, {"baby_status", "expectant"}},
        {{"gender", "female"}, {"baby_status", "expectant"}, {"baby_birthday", "2027-02-30"}},
        {{"gender", "male"},
         {"baby_status", "has_children"},
         {"baby_birthday", "2026-01-02"},
         {"baby_gender", "twins"}},
    };
    // The refused forms carry an unknown gender, a pregnant status, expectant without a birthday,
    // an impossible date, and a baby_gender of twins; each must be refused as a bad parameter.
    for (const FormParams& form : refused) {
        EXPECT_EQ(post(api::filledUpProfile.path, form, parent)["code"].intValue(),
                  AccountEndpoints::kBadParameterCode);
    }
    // An acceptable form under a token the service never issued is refused with the token code.
    EXPECT_EQ(post(api::filledUpProfile.path, {{"gender", "male"}, {"baby_status", "preparing"}}, "Bearer nope")["code"]
                  .intValue(),
              LocalService::kInvalidTokenCode);
    EXPECT_FALSE(accounts->userRecord(AccountEndpoints::kNewParentId)["filled_up_profile"].boolValue());
    EXPECT_EQ(courses->store()->plan().familyOf(AccountEndpoints::kNewParentId), 0u);

    // Each save is the whole identity; a later one replaces the earlier.
    struct Case {
        FormParams form;
        const char* role;
        const char* status;
        const char* babyGender;
        qint64 birthday;
    };
    // Birthdays are the epoch seconds of the date's China midnight: 2027-03-05 00:00 at UTC+8 is
    // 1804176000 and 2025-11-20 is 1763568000; with no birthday, 0. Female maps to mother and male
    // to father.
    const Case cases[] = {
        {{{"gender", "female"}, {"baby_status", "preparing"}}, "mother", "preparing", "unknown", 0},
        // A gender sent for an unborn child is not kept.
        {{{"gender", "female"}, {"baby_status", "expectant"}, {"baby_birthday", "2027-03-05"}, {"baby_gender", "male"}},
         "mother",
         "expectant",
         "unknown",
         1804176000},
        {{{"gender", "male"},
          {"baby_status", "has_children"},
          {"baby_birthday", "2025-11-20"},
          {"baby_gender", "female"}},
         "father",
         "has_children",
         "female",
         1763568000},
    };
    quint64 family = 0;
    for (const Case& c : cases) {
        // Labels any failure with the case's baby status.
        SCOPED_TRACE(c.status);
        const Json saved = post(api::filledUpProfile.path, c.form, parent);
        ASSERT_EQ(saved["code"].intValue(), 0) << saved;
        const Json user = get(api::userInfo.path, {}, parent)["user_info"];
        EXPECT_TRUE(user["filled_up_profile"].boolValue());
        EXPECT_EQ(user["gender"].stringValue(), c.role == QLatin1String("mother") ? "female" : "male");
        EXPECT_EQ(user["baby_status"].stringValue(), c.status);
        EXPECT_EQ(user["baby_gender"].stringValue(), c.babyGender);
        EXPECT_EQ(user["baby_birthday"].intValue(), c.birthday);
        const auto identity = courses->store()->plan().identityOf(AccountEndpoints::kNewParentId);
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->role, c.role);
        EXPECT_EQ(identity->babyStatus, c.status);
        EXPECT_EQ(identity->babyGender, c.babyGender);
        EXPECT_EQ(identity->babyBirthday, c.birthday);
        // One family, kept across saves, and not the sample one.
        const quint64 now = courses->store()->plan().familyOf(AccountEndpoints::kNewParentId);
        // The family is made on the first save, kept by later saves, and is not the mother's
        // sample family.
        EXPECT_NE(now, 0u);
        EXPECT_NE(now, courses->store()->plan().familyOf(kMother));
        EXPECT_TRUE(family == 0 || now == family);
        family = now;
    }
    // The new family's home answers.
    EXPECT_EQ(get(api::courseHome.path, {}, parent)["code"].intValue(), 0);

    // The store keeps it across a restart.
    restart();
    // After restart only the last save remains: father, has_children.
    const auto kept = courses->store()->plan().identityOf(AccountEndpoints::kNewParentId);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->role, "father");
    EXPECT_EQ(kept->babyStatus, "has_children");
}

TEST_F(CourseEndpointsTest, AnIdentityTheStoreRefusesLeavesTheAccountAsItWas) {
    // The mother saying she is the father: her family has a father already.
    const QByteArray mother = signIn(AccountEndpoints::kMotherPhone);
    const Json before = accounts->userRecord(kMother);
    // Male would make her the family's father, which the store refuses with kSameRoleCode; its
    // message must contain the phrase checked next.
    const Json refused =
        post(api::filledUpProfile.path,
             {{"gender", "male"}, {"baby_status", "expectant"}, {"baby_birthday", "2027-01-01"}}, mother);
    EXPECT_EQ(refused["code"].intValue(), AccountEndpoints::kSameRoleCode);
    EXPECT_TRUE(refused["msg"].stringValue().contains(QStringLiteral("配偶已是爸爸"))) << refused;
    // The whole account record is unchanged, not only its gender.
    EXPECT_EQ(accounts->userRecord(kMother), before);
    const auto identity = courses->store()->plan().identityOf(kMother);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->role, "mother");
    EXPECT_EQ(identity->babyStatus, "has_children");

    // Her stage alone she may change, for both parents.
    const Json saved =
        post(api::filledUpProfile.path,
             {{"gender", "female"}, {"baby_status", "expectant"}, {"baby_birthday", "2027-01-01"}}, mother);
    // Same gender, new stage: accepted, and the father's identity now reads expectant as well.
    EXPECT_EQ(saved["code"].intValue(), 0) << saved;
    EXPECT_EQ(courses->store()->plan().identityOf(kFather)->babyStatus, "expectant");
}

namespace {

// Rebuilds a store an earlier version wrote from its dump, one statement a
// line.
void restoreDump(const QString& path, const char* dumpName, int version) {
    // Uses its own named connection, apart from any service. The database and query live in an
    // inner block so no handle remains when the connection is removed. Lines starting "--" are
    // skipped as SQL comments; every other non-empty line runs as one statement. user_version is
    // then set to the given version, so ServiceStore::open sees an older schema.
    QFile dump(QStringLiteral(KYLUM_SERVICE_TEST_DATA "/") + QString::fromLatin1(dumpName));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dump-maker"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        for (const QString& line : QString::fromUtf8(dump.readAll()).split('\n')) {
            if (!line.isEmpty() && !line.startsWith("--")) {
                ASSERT_TRUE(query.exec(line)) << line.left(80).toStdString();
            }
        }
        ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)));
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("dump-maker"));
}

} // namespace

TEST(ServiceStoreMigrationTest, AStoreOfTheFirstVersionGainsTheLessonsAndKeepsItsFamily) {
    const QString path = testing_support::makeTestFolder(QStringLiteral("store-migration")) + "/service.sqlite";
    // A failed ASSERT inside restoreDump returns only from that function, so
    // ASSERT_NO_FATAL_FAILURE stops the test here as well.
    ASSERT_NO_FATAL_FAILURE(restoreDump(path, "store-v1.sql", 1));

    auto opened = ServiceStore::open(path, kNow);
    ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
    // opened owns the store; the reference stays valid only while opened lives, which is the whole
    // test.
    ServiceStore& store = **opened;
    EXPECT_EQ(store.schemaVersion(), ServiceStore::kSchemaVersion);
    EXPECT_TRUE(store.isIntact());
    // What the family had is still theirs.
    EXPECT_EQ(store.note("burst_generation"), "1");
    // Nine collected courses survive the step up from version 1.
    EXPECT_EQ(store.courses().collected(kMother, 0, 50).courses.size(), 9u);
    EXPECT_TRUE(store.plan().task(1).has_value());
    // And the lessons came with the new step.
    EXPECT_TRUE(store.media().media("voice-tip.m4a").has_value());
    const auto lesson = store.courses().classPage(203, kMother);
    ASSERT_TRUE(lesson);
    EXPECT_EQ(lesson->sections.at("single_detail").size(), 10u);
    // Class 102 must list 102 % 4, that is 2, learners.
    EXPECT_EQ(store.courses().classPage(102, kMother)->learners.size(), 102u % 4);
    EXPECT_EQ(store.courses().seriesRows(11).classes.size(), 4u);
}

TEST(ServiceStoreMigrationTest, AStoreOfTheSecondVersionGainsTheAccountsAndKeepsItsData) {
    const QString path = testing_support::makeTestFolder(QStringLiteral("store-migration-v2")) + "/service.sqlite";
    ASSERT_NO_FATAL_FAILURE(restoreDump(path, "store-v2.sql", 2));

    auto opened = ServiceStore::open(path, kNow);
    ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
    ServiceStore& store = **opened;
    EXPECT_EQ(store.schemaVersion(), ServiceStore::kSchemaVersion);
    EXPECT_TRUE(store.isIntact());
    // What the families had is still theirs.
    EXPECT_EQ(store.note("burst_generation"), "4");
    EXPECT_EQ(store.courses().collected(kMother, 0, 50).courses.size(), 6u);
    EXPECT_EQ(store.plan().task(1)->assignedTo, kMother);
    EXPECT_TRUE(store.media().media("voice-tip.m4a").has_value());
    // The version-2 dump gives a mother role to the id one past the new parent's.
    constexpr quint64 kEarlierSignUp = AccountEndpoints::kNewParentId + 1;
    EXPECT_EQ(store.plan().roleOf(kEarlierSignUp), "mother");

    // The sample accounts came with the new step, under their ids.
    const auto mother = store.accounts().accountWithPhone(AccountEndpoints::kMotherPhone);
    ASSERT_TRUE(mother);
    EXPECT_EQ(mother->id, kMother);
    EXPECT_EQ(mother->spouseId, kFather);
    EXPECT_TRUE(mother->filledUpProfile);
    EXPECT_EQ(store.accounts().accountWithPhone(AccountEndpoints::kNewParentPhone)->id, AccountEndpoints::kNewParentId);
    EXPECT_EQ(store.accounts().userOfSocialAccount("wechat_app", AccountEndpoints::kFatherWeChatAccount), kFather);
    // The series' pictures came to carry their names.
    const auto series = store.courses().course(1, kMother);
    ASSERT_TRUE(series && series->listPicture);
    EXPECT_EQ(store.media().picture(*series->listPicture)->title, series->name);
    // A family left by an account the service once kept only in memory is
    // never handed to a new one.
    const auto newcomer = store.accounts().addAccount("13600009999", "用户9999");
    ASSERT_TRUE(newcomer);
    // A new account's id must lie above that earlier id, and the family that id left is not
    // attached to it.
    EXPECT_GT(newcomer->id, kEarlierSignUp);
    EXPECT_EQ(store.plan().familyOf(newcomer->id), 0u);
}

TEST_F(CourseEndpointsTest, AccountsAndTheirGrantsOutliveARestartAndIdsAreNeverGivenAgain) {
    const QString phone = QStringLiteral("13600002222");
    const Json grant = grantFor(phone);
    ASSERT_EQ(grant["code"].intValue(), 0);
    const quint64 id = get(api::userInfo.path, {}, bearer(grant))["user_info"]["id"].uint64Value();
    // A new phone's account gets an id above the new parent's.
    EXPECT_GT(id, AccountEndpoints::kNewParentId);
    ASSERT_EQ(
        post(api::filledUpProfile.path, {{"gender", "female"}, {"baby_status", "preparing"}}, bearer(grant))["code"]
            .intValue(),
        0);
    const quint64 family = courses->store()->plan().familyOf(id);
    ASSERT_NE(family, 0u);

    restart();
    // Still signed in with what was issued before.
    const Json user = get(api::userInfo.path, {}, bearer(grant))["user_info"];
    EXPECT_EQ(user["id"].uint64Value(), id);
    EXPECT_TRUE(user["filled_up_profile"].boolValue());
    EXPECT_EQ(get(api::courseHome.path, {}, bearer(grant))["code"].intValue(), 0);
    // Until the access token expires; its refresh token then gets a new pair.
    service->setClockSkew(kNow + AccountEndpoints::kDefaultTokenLifetime + 1 - DeviceClock::now());
    // The clock is now one second past the access token's lifetime from kNow, so the same token is
    // refused.
    EXPECT_EQ(get(api::userInfo.path, {}, bearer(grant))["code"].intValue(), LocalService::kInvalidTokenCode);
    const Json renewed = refresh(grant["refresh_token"].stringValue());
    ASSERT_EQ(renewed["code"].intValue(), 0);
    EXPECT_EQ(get(api::userInfo.path, {}, bearer(renewed))["user_info"]["id"].uint64Value(), id);
    // Once used, the old refresh token is refused as stale.
    EXPECT_EQ(refresh(grant["refresh_token"].stringValue())["code"].intValue(), AccountEndpoints::kStaleRefreshToken);

    // The same phone signs in to the same account and family.
    restart();
    // restart() set the skew back to kNow, so the sign-in happens under the normal clock again.
    const QByteArray again = signIn(phone);
    EXPECT_EQ(get(api::userInfo.path, {}, again)["user_info"]["id"].uint64Value(), id);
    EXPECT_EQ(courses->store()->plan().familyOf(id), family);
    // Another new phone gets an id of its own, with no family.
    const QByteArray other = signIn(QStringLiteral("13600003333"));
    const quint64 otherId = get(api::userInfo.path, {}, other)["user_info"]["id"].uint64Value();
    EXPECT_GT(otherId, id);
    EXPECT_EQ(courses->store()->plan().familyOf(otherId), 0u);
}

TEST_F(CourseEndpointsTest, TheStoreHoldsNoTokenText) {
    const Json mother = grantFor(AccountEndpoints::kMotherPhone);
    // An unbound QQ account answers kNeedsPhoneCode with a temporary token that binds it later.
    const Json social = send(
        HttpRequest::formPost(QUrl(service->baseUrl() + api::thirdPartyCallback.path), {{"client_id", "1"},
                                                                                        {"client_secret", kSecret},
                                                                                        {"oauth_type", "qq_app"},
                                                                                        {"access_token", "qq-token"},
                                                                                        {"account_id", "qq-someone"}}));
    ASSERT_EQ(social["code"].intValue(), AccountEndpoints::kNeedsPhoneCode);
    const std::vector<QString> tokens = {mother["access_token"].stringValue(), mother["refresh_token"].stringValue(),
                                         social["temp_token"].stringValue()};
    for (const QString& token : tokens) {
        // All three tokens are 40 characters long, and that text is what the file search looks
        // for.
        ASSERT_EQ(token.size(), 40);
    }
    // The file and its write-ahead log, as they are while the service runs
    // and after it stopped.
    for (const bool running : {true, false}) {
        // The files are searched first while the service runs and then after all three objects are
        // gone, so the WAL is covered at both moments.
        if (!running) {
            courses.reset();
            accounts.reset();
            service.reset();
        }
        for (const QString& file : {storePath(), storePath() + "-wal"}) {
            QFile bytes(file);
            // A file that cannot be opened, such as a WAL that is absent, is skipped.
            if (!bytes.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QByteArray content = bytes.readAll();
            for (const QString& token : tokens) {
                EXPECT_FALSE(content.contains(token.toLatin1())) << file.toStdString() << " running " << running;
                // The upper-case form of each token must not appear either.
                EXPECT_FALSE(content.contains(token.toUpper().toLatin1()));
            }
        }
    }
    // The temporary token still binds after a restart.
    start();
    // start(), not restart(), came just before, since the objects were already reset in the loop.
    FormParams bind = {{"grant_type", "validation_code"},
                       {"client_id", "1"},
                       {"client_secret", kSecret},
                       {"username", "13600004444"},
                       {"temp_token", social["temp_token"].stringValue()}};
    // An SMS code is asked for the phone first, then read back from the accounts endpoints and
    // added to the bind form.
    send(HttpRequest::formPost(QUrl(service->baseUrl() + api::sendValidationCode.path),
                               {{"type", "sms"}, {"mobile_phone", "13600004444"}}));
    bind.emplace_back("validation_code", accounts->validationCodeFor("13600004444"));
    EXPECT_EQ(send(HttpRequest::formPost(QUrl(service->baseUrl() + api::bindAccount.path), bind))["code"].intValue(),
              0);
    // The QQ account must now map to a user in the store.
    EXPECT_NE(courses->store()->accounts().userOfSocialAccount("qq_app", "qq-someone"), 0u);
}

TEST_F(CourseEndpointsTest, AHomeAnswerTakesAFewStatementsEachCompiledOnce) {
    const QByteArray mother = signIn(AccountEndpoints::kMotherPhone);
    ASSERT_EQ(get(api::courseHome.path, {}, mother)["code"].intValue(), 0);
    // A change, so that the next answer is read again rather than given again.
    ASSERT_EQ(post(api::collect.path, {{"id", "103"}, {"suite_id", "1"}}, mother)["code"].intValue(), 0);
    // statementCounts gives compiled and run totals; only their change across one home answer is
    // checked.
    const auto before = courses->store()->statementCounts();
    const Json home = get(api::courseHome.path, {}, mother);
    ASSERT_EQ(home["code"].intValue(), 0);
    const auto after = courses->store()->statementCounts();
    EXPECT_EQ(after.compiled, before.compiled) << "the first answer compiled every statement the next one runs";
    // Many more courses than statements: the lists are read whole.
    const qint64 courseCount = home["recommend_courses"].size() + home["collection_courses"].size()
                               + qint64(tasksOf(home["task_courses"]).size());
    EXPECT_GE(courseCount, 15);
    // At least 15 courses answered for at most 16 statement runs, so rows are not fetched one
    // course at a time.
    EXPECT_LE(after.runs - before.runs, 16);
}

TEST_F(CourseEndpointsTest, AHomeAnswerIsGivenAgainOnlyWhileNothingItWasMadeFromHasMoved) {
    const QByteArray mother = signIn(AccountEndpoints::kMotherPhone);
    const QByteArray father = signIn(AccountEndpoints::kFatherPhone);
    // The run count shows whether the store was read for an answer.
    const auto runs = [&] { return courses->store()->statementCounts().runs; };
    const auto names = [](const Json& home) {
        QStringList found;
        for (const char* list : {"recommend_courses", "collection_courses"}) {
            for (const Json& course : home[list].toArray()) {
                found << course["course_name"].stringValue();
            }
        }
        return found.join(QLatin1Char('|'));
    };
    Json home = get(api::courseHome.path, {}, mother);
    ASSERT_EQ(home["code"].intValue(), 0);
    qint64 before = runs();
    EXPECT_EQ(get(api::courseHome.path, {}, mother), home);
    EXPECT_LE(runs() - before, 4) << "given again: the token and the store's mark, no course read";

    // Her own write.
    post(api::uncollect.path, {{"id", "1"}}, mother);
    Json next = get(api::courseHome.path, {}, mother);
    EXPECT_NE(next["collection_courses"], home["collection_courses"]);
    home = next;

    // The spouse's write shows in her week (the father hands nothing over
    // here; his collecting is his own, so her answer stays as it was).
    post(api::collect.path, {{"id", "103"}, {"suite_id", "1"}}, father);
    // The father's collect changes the store but not her collection list.
    EXPECT_EQ(get(api::courseHome.path, {}, mother)["collection_courses"], home["collection_courses"]);

    // Another program's commit to the same file.
    {
        // A separate connection commits to the same file outside the service; the scope closes it
        // before the next request.
        sql::Connection other(storePath());
        // Appends " (new)" to every series name, which the next home answer must show.
        ASSERT_TRUE(other.run(QStringLiteral("UPDATE series SET name = name || ' (new)'")));
    }
    next = get(api::courseHome.path, {}, mother);
    EXPECT_TRUE(names(next).contains(QStringLiteral(" (new)"))) << names(next).toStdString();
    home = next;

    // Time: past the reuse limit the same answer is read again; in another
    // week it is another answer.
    before = runs();
    // 61 seconds after kNow the answer's contents are the same, but reading it costs more than 4
    // runs.
    service->setClockSkew(kNow + 61 - DeviceClock::now());
    EXPECT_EQ(get(api::courseHome.path, {}, mother)["collection_courses"], home["collection_courses"]);
    EXPECT_GT(runs() - before, 4) << "read again once a minute has passed";
    // A week later the task map must differ.
    service->setClockSkew(kNow + 7 * 86400 - DeviceClock::now());
    EXPECT_NE(get(api::courseHome.path, {}, mother)["task_courses"], home["task_courses"]);
}

TEST_F(CourseEndpointsTest, AKeptAnswerReadsTheStoreOnceAndAGrantEndedSinceSignsOut) {
    const QByteArray mother = signIn(AccountEndpoints::kMotherPhone);
    const Json fatherGrant = grantFor(AccountEndpoints::kFatherPhone);
    const QByteArray father = bearer(fatherGrant);
    const auto runs = [&] { return courses->store()->statementCounts().runs; };
    const Json home = get(api::courseHome.path, {}, mother);
    ASSERT_EQ(home["code"].intValue(), 0);
    ASSERT_EQ(get(api::courseHome.path, {}, father)["code"].intValue(), 0);
    const qint64 before = runs();
    EXPECT_EQ(get(api::courseHome.path, {}, mother), home);
    // A kept answer costs exactly one run.
    EXPECT_EQ(runs() - before, 1) << "one read, the store's mark, vouches for both her token and the answer";

    // Another program ends her grant: her next request is signed out,
    // though her token was vouched for a moment ago; his still passes.
    {
        // Deleting the mother's grant rows from outside must sign her out on her next request,
        // even though her answer is kept.
        sql::Connection other(storePath());
        ASSERT_TRUE(other.run(QStringLiteral("DELETE FROM grants WHERE user_id = ?"), {kMother}));
    }
    EXPECT_EQ(get(api::courseHome.path, {}, mother)["code"].intValue(), LocalService::kInvalidTokenCode);
    EXPECT_EQ(get(api::courseHome.path, {}, father)["code"].intValue(), 0);

    // So does his signing out here.
    ASSERT_EQ(post(api::logout.path,
                   {{"client_id", "1"},
                    {"client_secret", kSecret},
                    {"access_token", fatherGrant["refresh_token"].stringValue()}},
                   father)["code"]
                  .intValue(),
              0);
    // The logout form carried his refresh token in access_token, sent under his header; afterwards
    // his home request is refused as an invalid token.
    EXPECT_EQ(get(api::courseHome.path, {}, father)["code"].intValue(), LocalService::kInvalidTokenCode);
}

TEST_F(CourseEndpointsTest, MediaAreServedInTheByteRangesAsked) {
    QFile file(platform::Image::resourceRoot() + "/media/voice-guide.m4a");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    const qint64 size = whole.size();
    ASSERT_GT(size, 200);
    const QString address = service->baseUrl() + CourseEndpoints::kMediaFolder + "/voice-guide.m4a";
    // Sends one GET, adding a Range header only when range is non-empty; the answer lands in last.
    const auto fetch = [&](const QByteArray& range) {
        HttpRequest request = HttpRequest::get(QUrl(address));
        if (!range.isEmpty()) {
            request.headers.emplace_back("Range", range);
        }
        send(request);
    };
    // Markers for a case's first field: kWhole expects the whole file and no content-range, kNone
    // expects a refusal whose content-range gives only the size.
    constexpr qint64 kWhole = -1;
    constexpr qint64 kNone = -2;
    struct Case {
        QByteArray range;
        int status;
        qint64 first; // kWhole: the whole file, kNone: no bytes
        qint64 last;
    };
    // For a file of size bytes: "bytes=-50" is the last 50, from size-50 to size-1. A suffix
    // longer than the file gives all of it as a 206 from 0. An end past the file is cut to size-1.
    // A start at size or beyond, or the suffix -0, gets 416.
    const Case cases[] = {
        {"", 200, kWhole, 0},
        {"bytes=0-99", 206, 0, 99},
        {"bytes=100-", 206, 100, size - 1},
        {"bytes=-50", 206, size - 50, size - 1},
        {"bytes=-999999999", 206, 0, size - 1},
        {"bytes=5-999999999", 206, 5, size - 1},
        {"bytes=" + QByteArray::number(size - 1) + "-", 206, size - 1, size - 1},
        // Not one range the service takes: the whole file, as a server may.
        {"bytes=10-5", 200, kWhole, 0},
        {"bytes=0-1,5-6", 200, kWhole, 0},
        {"items=0-1", 200, kWhole, 0},
        {"bytes=x-y", 200, kWhole, 0},
        // Past the end.
        {"bytes=" + QByteArray::number(size) + "-", 416, kNone, 0},
        {"bytes=" + QByteArray::number(size + 10) + "-" + QByteArray::number(size + 20), 416, kNone, 0},
        {"bytes=-0", 416, kNone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.toStdString());
        fetch(c.range);
        EXPECT_EQ(last.status, c.status);
        EXPECT_EQ(last.header("accept-ranges"), "bytes");
        // Every answer, whole, partial or refused, advertises byte ranges.
        if (c.first == kWhole) {
            EXPECT_EQ(last.body, whole);
            EXPECT_TRUE(last.header("content-range").isEmpty());
        } else if (c.first == kNone) {
            EXPECT_EQ(last.header("content-range"), "bytes */" + QByteArray::number(size));
        } else {
            EXPECT_EQ(last.header("content-range"), "bytes " + QByteArray::number(c.first) + "-"
                                                        + QByteArray::number(c.last) + "/" + QByteArray::number(size));
            EXPECT_EQ(last.body, whole.mid(c.first, c.last - c.first + 1));
        }
    }

    // A long range of a large file is answered in part, read alone.
    const QString root = folder_ + "/resources";
    // A separate resources tree in the test folder, holding a large file under the same media
    // name.
    ASSERT_TRUE(QDir().mkpath(root + "/media"));
    // Twice the longest range answered plus 123 bytes, filled with i*7 mod 251 so the bytes vary
    // along the file and a window can be compared with large.mid.
    QByteArray large(MediaEndpoints::kMaxRangeBytes * 2 + 123, '\0');
    for (qsizetype i = 0; i < large.size(); ++i) {
        large[i] = char(i * 7 % 251);
    }
    QFile largeFile(root + "/media/voice-guide.m4a");
    ASSERT_TRUE(largeFile.open(QIODevice::WriteOnly));
    ASSERT_EQ(largeFile.write(large), large.size());
    largeFile.close();
    // The resource root is changed only around restart() and then put back, so later code sees the
    // usual root.
    const QString resources = platform::Image::resourceRoot();
    platform::Image::setResourceRoot(root);
    restart(); // the service takes its media folder when it starts
    platform::Image::setResourceRoot(resources);
    const QString largeAddress = service->baseUrl() + CourseEndpoints::kMediaFolder + "/voice-guide.m4a";
    // An open range from 1000 or from 0 is cut to kMaxRangeBytes bytes, ending at first +
    // kMaxRangeBytes - 1, while content-range still gives the full size.
    for (const auto& [range, first] : {std::pair{"bytes=1000-", qint64(1000)}, std::pair{"bytes=0-", qint64(0)}}) {
        HttpRequest request = HttpRequest::get(QUrl(largeAddress));
        request.headers.emplace_back("Range", range);
        send(request);
        EXPECT_EQ(last.status, 206) << range;
        const qint64 lastByte = first + MediaEndpoints::kMaxRangeBytes - 1;
        EXPECT_EQ(last.header("content-range"), "bytes " + QByteArray::number(first) + "-"
                                                    + QByteArray::number(lastByte) + "/"
                                                    + QByteArray::number(large.size()));
        EXPECT_EQ(last.body, large.mid(first, MediaEndpoints::kMaxRangeBytes)) << range;
    }
    // A 10-byte suffix is within the cap and returns the last 10 bytes.
    HttpRequest tail = HttpRequest::get(QUrl(largeAddress));
    tail.headers.emplace_back("Range", "bytes=-10");
    send(tail);
    EXPECT_EQ(last.body, large.right(10));
}

TEST_F(CourseEndpointsTest, EveryHomeRowHasATitleAndTheSeriesPicturesCarryTheirs) {
    const QByteArray mother = signIn(AccountEndpoints::kMotherPhone);
    const Json home = get(api::courseHome.path, {}, mother);
    ASSERT_EQ(home["code"].intValue(), 0);
    std::vector<Json> rows = home["recommend_courses"].toArray();
    for (const Json& course : home["collection_courses"].toArray()) {
        rows.push_back(course);
    }
    for (const auto& [id, item] : tasksOf(home["task_courses"])) {
        rows.push_back(item);
    }
    // Set when some single card has suite_id 0; the sample data must hold at least one.
    bool standalone = false;
    for (const Json& row : rows) {
        const QString id = row["id"].stringValue();
        EXPECT_FALSE(row["course_name"].stringValue().isEmpty()) << id.toStdString();
        // A class's card names its series above it; one outside any says so.
        if (row["course_type"].stringValue() == "single") {
            EXPECT_FALSE(row["suite_name"].stringValue().isEmpty()) << id.toStdString();
            standalone = standalone || row["suite_id"].uint64Value() == 0;
        }
    }
    EXPECT_TRUE(standalone) << "the sample collection holds a class outside any series";

    // A pick's pictures show its name in light text on a dark band along
    // the bottom; above it, the picture is as it would be without.
    EXPECT_TRUE(QFontDatabase::families().contains("Noto Sans CJK SC")) << "the titles' font is installed";
    // Each of the first pick's three pictures is compared with the same picture drawn with its
    // title cleared.
    const Json pick = home["recommend_courses"].at(0);
    for (const char* key : {"picture_uuid", "list_picture_uuid", "share_picture_uuid"}) {
        SCOPED_TRACE(key);
        const QString uuid = pick[key].stringValue();
        const auto picture = courses->store()->media().picture(uuid);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->title, pick["course_name"].stringValue());
        send(HttpRequest::get(QUrl(service->baseUrl() + CourseEndpoints::kPicturesFolder + "/" + uuid)));
        const QImage served = QImage::fromData(last.body, "PNG").convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(served.size(), QSize(picture->width, picture->height));
        MediaStore::Picture untitled = *picture;
        untitled.title.clear();
        const QImage plain = ServicePictures::draw(untitled).convertToFormat(QImage::Format_RGB32);
        // The top half must match the untitled drawing pixel for pixel, so the title stays in the
        // bottom half.
        const int half = served.height() / 2;
        EXPECT_EQ(served.copy(0, 0, served.width(), half), plain.copy(0, 0, plain.width(), half));
        qint64 lettering = 0;
        for (int y = half; y < served.height(); ++y) {
            for (int x = 0; x < served.width(); ++x) {
                // Counts pixels that are near white, gray 240 or more, in the served picture but
                // not in the untitled one.
                lettering += qGray(served.pixel(x, y)) >= 240 && qGray(plain.pixel(x, y)) < 240 ? 1 : 0;
            }
        }
        // More than 1% of the bottom half must be such strokes; for a 750 by 420 picture that is
        // over 750 * 210 / 100 = 1575 pixels.
        EXPECT_GT(lettering, served.width() * half / 100) << "light strokes of text";
    }
    // A class's pictures are left as they are.
    const Json single = home["collection_courses"].at(1);
    // The second collected course must be a single class, and its picture is kept with no title.
    ASSERT_EQ(single["course_type"].stringValue(), "single");
    EXPECT_TRUE(courses->store()->media().picture(single["picture_uuid"].stringValue())->title.isEmpty());
}

} // namespace course_endpoints_test
