/*
 * Tests the task-completion endpoint of a local service end to end, posting forms through the
 * request helpers of `ServiceRequests` and checking the answers against rows read straight from
 * the service's SQLite file. The fixture pins the service clock to `kNow`, installs account
 * endpoints and then course endpoints over a store opened in a fresh test folder, and signs the
 * mother in. Tests find a pending task through the course-home payload and register photo keys
 * through the upload store before posting. A separately named Qt connection reads and updates the
 * file, so the tests can see and change stored state without going through the endpoints.
 */
#include "service/finish/FinishEndpoints.h"

#include "api/KYEndpoints.h"
#include "platform/foundation/DeviceClock.h"
#include "platform/net/HttpClient.h"
#include "service/courses/CourseEndpoints.h"
#include "service/ServiceDays.h"
#include "tests/support/TestSupport.h"
#include "tests/support/service/ServiceRequests.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <map>
#include <optional>

namespace finish_endpoints_test {

using namespace platform;
using namespace platform::net;
using testing_support::waitUntil;

namespace {

const QString kSecret = QStringLiteral("dummySecretForTests0000000000000000000000");
// Thursday 17 December 2026, 01:30 in China.
constexpr double kNow = 1'797'442'200;

class FinishEndpointsTest : public ::testing::Test, protected testing_support::ServiceRequests {
protected:
    // The base-URL lambda reads `service` only when a request is made, because `service` is
    // created in `SetUp`, after this constructor has run.
    FinishEndpointsTest() : ServiceRequests([this] { return service->baseUrl(); }) {}

    void SetUp() override {
        folder_ = testing_support::makeTestFolder(QStringLiteral("finish-endpoints"));
        service = std::make_unique<LocalService>();
        // The skew makes `service->now()` report about `kNow` instead of wall time, so `day()`
        // offsets, the one-year window and upload expiries all hold whenever the tests run.
        service->setClockSkew(kNow - DeviceClock::now());
        accounts = AccountEndpoints::install(*service);
        accounts->setClientSecret(kSecret);
        // The store is opened at the skewed time, so anything it stamps on opening agrees with the
        // service clock.
        auto opened = ServiceStore::open(storePath(), service->now());
        ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
        // Ownership of the opened store passes into a `shared_ptr` held by `CourseEndpoints`; the
        // helpers reach it later through `courses->store()`.
        courses =
            CourseEndpoints::install(*service, accounts, std::shared_ptr<ServiceStore>(std::move(opened).value()));
        mother = signIn(AccountEndpoints::kMotherPhone);
    }
    // Dropping the named connection lets the next test add it afresh for its own folder;
    // `storeState` keeps no `QSqlDatabase` copy alive past its return.
    void TearDown() override { QSqlDatabase::removeDatabase(QStringLiteral("finish-reader")); }

    QString storePath() const { return folder_ + QStringLiteral("/service.sqlite"); }

    QByteArray signIn(const QString& phone) { return bearer(grantFor(*accounts, kSecret, phone)); }
    // A photo key as the uploads issue and store it.
    QString storedKey(quint64 userId, const QString& kind, const QString& key) {
        // Each key gets its own token derived from it, and the token carries the owner, the kind
        // and an expiry one hour after `kNow`; a failed step fails the test but the key is still
        // returned.
        UploadStore& uploads = courses->store()->uploads();
        const QString token = key + QStringLiteral("-token");
        EXPECT_TRUE(uploads.issue(token, {userId, kind, kNow + 3600}, {key}, kNow));
        EXPECT_EQ(uploads.takeKey(token, key), UploadStore::Take::Taken);
        EXPECT_TRUE(uploads.markStored(key, QStringLiteral("image/jpeg")));
        return key;
    }
    // A pending task of the mother's family this week.
    quint64 pendingTask() {
        // Scans each day of the week payload and each course of that day, returning the first task
        // whose status is not `finished`.
        const Json week = get(api::courseHome.path, {}, mother)["task_courses"];
        for (const auto& [day, value] : week.members()) {
            for (const Json& item : value["courses"].toArray()) {
                if (item["task"]["task_status"].stringValue() != "finished") {
                    return item["task"]["id"].uint64Value();
                }
            }
        }
        // Zero means the week had no pending task; every caller asserts against it.
        return 0;
    }
    // Everything a record may touch, read straight from the file.
    QString storeState(const char* statement = nullptr) {
        // Reuses the connection if an earlier call in this test added it, so repeated calls don't
        // add the same name twice.
        QSqlDatabase db = QSqlDatabase::contains(QStringLiteral("finish-reader"))
                              ? QSqlDatabase::database(QStringLiteral("finish-reader"))
                              : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("finish-reader"));
        // The database name is set on every call, since the connection may carry over the path of
        // an earlier test's folder.
        db.setDatabaseName(storePath());
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        // The default statement returns one row: the record count, a slash, and each task's id
        // joined to its status. For example, two records with task 5 pending and task 6 finished
        // gives `2/5pending,6finished`. `UPDATE` statements also pass through here and return an
        // empty string.
        EXPECT_TRUE(query.exec(QString::fromUtf8(statement ? statement
                                                           : "SELECT (SELECT COUNT(*) FROM finish_records) || '/' ||"
                                                             " (SELECT group_concat(id || status) FROM tasks)")));
        // Columns are joined by `|` and rows by line breaks, so a one-row query compares directly
        // with text such as `finished|30|...`.
        QStringList rows;
        while (query.next()) {
            QStringList columns;
            for (int i = 0; i < query.record().count(); ++i) {
                columns << query.value(i).toString();
            }
            rows << columns.join(QStringLiteral("|"));
        }
        return rows.join(QStringLiteral("\n"));
    }
    // Adds whole days of 86400 seconds to `kNow`, so `day(0)` is the service's today and `day(-1)`
    // its yesterday.
    static QString day(qint64 offsetDays) { return service_days::dayText(kNow + offsetDays * 86400.0); }

    QString folder_;
    std::unique_ptr<LocalService> service;
    std::shared_ptr<AccountEndpoints> accounts;
    std::shared_ptr<CourseEndpoints> courses;
    QByteArray mother;
};

} // namespace

// One completion of a pending task must be stored with the exact text and photo, must agree with
// the home header's minutes, and must be refused if repeated.
TEST_F(FinishEndpointsTest, APendingTaskIsRecordedOnceWithTheWeekAsTheHomeHeaderCountsIt) {
    const quint64 task = pendingTask();
    ASSERT_NE(task, 0u);
    const QString taskId = QString::number(task);
    const QString key =
        storedKey(AccountEndpoints::kMotherId, QStringLiteral("task_record"), QStringLiteral("photo-1"));
    // Blanks, line breaks, emoji and a form's own delimiters, kept exactly.
    const QString feeling = QStringLiteral("  一起搭积木 🧱\r\n第二行 & a=b+c %20  ");

    // Before recording, the duration endpoint must propose a positive length for the task.
    const Json duration = get(api::courseDuration.path, {{"accompany_task_id", taskId}}, mother);
    EXPECT_EQ(duration["code"].intValue(), 0) << duration;
    EXPECT_GT(duration["duration"].intValue(), 0);

    const Json answer = post(api::completeTask.path,
                             {{"accompany_task_id", taskId},
                              {"schedule_date", day(0)},
                              {"consumed_minutes", "30"},
                              {"text_log", feeling},
                              {"image_log", key}},
                             mother);
    ASSERT_EQ(answer["code"].intValue(), 0) << answer;
    EXPECT_FALSE(answer["course_name"].stringValue().isEmpty());
    // The equivalent minutes are the given minutes times the factor; for example, 30 minutes gives
    // `30 * kEquivalenceFactor`.
    EXPECT_EQ(answer["equivalence_consumed_minutes"].intValue(), 30 * FinishEndpoints::kEquivalenceFactor);
    const double rate = answer["finish_rate"].doubleValue();
    EXPECT_GT(rate, 0.0);
    EXPECT_LE(rate, 1.0);
    // The answer's `consumed_minutes` must equal the mother's total in the home header, read after
    // the record.
    const Json header = get(api::courseHome.path, {}, mother)["task_statistic"]["mine"];
    EXPECT_EQ(answer["consumed_minutes"].intValue(), header["consumed_minutes"].intValue());

    // Joining the task to its record checks in one row that the status changed and that the text,
    // photo key and user were stored verbatim.
    EXPECT_EQ(storeState(qPrintable(QStringLiteral("SELECT t.status, r.consumed_minutes, r.text_log, r.image_log,"
                                                   " r.user_id FROM tasks t JOIN finish_records r ON r.task_id = t.id"
                                                   " WHERE t.id = %1")
                                        .arg(task))),
              QStringLiteral("finished|30|%1|photo-1|%2").arg(feeling).arg(AccountEndpoints::kMotherId));

    const Json again =
        post(api::completeTask.path,
             {{"accompany_task_id", taskId}, {"schedule_date", day(0)}, {"consumed_minutes", "30"}}, mother);
    // The same task posted again is refused with the finished-task code.
    EXPECT_EQ(again["code"].intValue(), CourseEndpoints::kTaskFinishedCode) << again;
}

TEST_F(FinishEndpointsTest, AClassOutsideThePlanNeedsItsOwnSeriesAndItsProposalComesFromTheClass) {
    // Class 103 belongs to series 1 in the sample lessons.
    const Json duration = get(api::courseDuration.path, {{"course_id", "103"}}, mother);
    ASSERT_EQ(duration["code"].intValue(), 0) << duration;
    // Without a task, the proposed duration is the class's own stored `duration`.
    EXPECT_EQ(QString::number(duration["duration"].intValue()),
              storeState("SELECT duration FROM classes WHERE id = 103"));

    const Json wrongSeries =
        post(api::completeTask.path,
             {{"course_id", "103"}, {"suite_course_id", "2"}, {"schedule_date", day(-1)}, {"consumed_minutes", "15"}},
             mother);
    // Naming a series the class does not belong to is refused as no such course.
    EXPECT_EQ(wrongSeries["code"].intValue(), CourseEndpoints::kNoSuchCourseCode);
    const Json done =
        post(api::completeTask.path,
             {{"course_id", "103"}, {"suite_course_id", "1"}, {"schedule_date", day(-1)}, {"consumed_minutes", "15"}},
             mother);
    ASSERT_EQ(done["code"].intValue(), 0) << done;
    // The name in the answer is the series' name, not the class's.
    EXPECT_EQ(done["course_name"].stringValue(), storeState("SELECT name FROM series WHERE id = 1"));
    EXPECT_EQ(done["course_url"].stringValue(),
              service->baseUrl() + storeState("SELECT share_url FROM classes WHERE id = 103"));
    // `COALESCE` turns the missing `task_id` into 0, and the two `IS NULL` columns give 1 because
    // omitted text and photo are stored as NULL.
    EXPECT_EQ(storeState("SELECT COALESCE(task_id, 0), suite_id, consumed_minutes, text_log IS NULL, image_log IS NULL"
                         " FROM finish_records ORDER BY id DESC LIMIT 1"),
              QStringLiteral("0|1|15|1|1"));
}

TEST_F(FinishEndpointsTest, ThePosterAddressIsTheClassesElseItsSeriesAndAPathOfTheServiceIsGivenWhole) {
    // Every sample plan and class is shared from a page of the service's own.
    EXPECT_EQ(storeState("SELECT COUNT(*) FROM classes WHERE share_url IS NULL"), "0");
    EXPECT_EQ(storeState("SELECT COUNT(*) FROM series WHERE share_url IS NULL"), "0");
    const QString base = service->baseUrl();
    const Json page = get(api::classDetail.path, {{"id", "103"}, {"suite_id", "1"}}, mother);
    // The class page already gives the class's share path with the service's base address
    // prepended.
    EXPECT_EQ(page["share_info"]["url"].stringValue(), base + "/share/class/103");

    struct Case {
        const char* name;
        const char* classUrl; // nullptr: none
        const char* seriesUrl;
        QString courseUrl; // empty: left out
    };
    const Case cases[] = {
        {"the class's own", "/share/class/103", "/share/series/1", base + "/share/class/103"},
        {"the series' for a class without one", nullptr, "/share/series/1", base + "/share/series/1"},
        {"an address elsewhere as it stands", nullptr, "https://example.com/kylum/series/1",
         "https://example.com/kylum/series/1"},
        {"neither", nullptr, nullptr, QString()},
    };
    // Yields a quoted SQL literal or `NULL`. The texts are fixed literals here and are not
    // escaped.
    const auto sqlText = [](const char* text) {
        return text ? QStringLiteral("'%1'").arg(QString::fromLatin1(text)) : QStringLiteral("NULL");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `storeState` serves as a plain executor here; its empty result is ignored.
        storeState(
            qPrintable(QStringLiteral("UPDATE classes SET share_url = %1 WHERE id = 103").arg(sqlText(c.classUrl))));
        storeState(
            qPrintable(QStringLiteral("UPDATE series SET share_url = %1 WHERE id = 1").arg(sqlText(c.seriesUrl))));
        // Each case records another class completion for yesterday; with no task involved, repeats
        // are accepted.
        const Json done = post(
            api::completeTask.path,
            {{"course_id", "103"}, {"suite_course_id", "1"}, {"schedule_date", day(-1)}, {"consumed_minutes", "15"}},
            mother);
        ASSERT_EQ(done["code"].intValue(), 0) << done;
        // `course_url` must be absent exactly when no address is expected. A path gets the base
        // prefixed, while a full address passes unchanged.
        EXPECT_EQ(done["course_url"].isMissing(), c.courseUrl.isEmpty());
        EXPECT_EQ(done["course_url"].stringValue(), c.courseUrl);
    }
}

TEST_F(FinishEndpointsTest, HostileRecordsAreRefusedWithAClearCodeAndChangeNothing) {
    const quint64 task = pendingTask();
    ASSERT_NE(task, 0u);
    const QString taskId = QString::number(task);
    const QString fathersKey =
        storedKey(AccountEndpoints::kFatherId, QStringLiteral("task_record"), QStringLiteral("fathers-photo"));
    const QString avatarKey =
        storedKey(AccountEndpoints::kMotherId, QStringLiteral("avatar"), QStringLiteral("mothers-avatar"));
    // The stranger is a signed-in parent outside the mother's family, used where a case sets
    // `who`.
    const QByteArray stranger = signIn(AccountEndpoints::kNewParentPhone);
    // A task the family has finished already.
    const QString finishedTask = storeState("SELECT id FROM tasks WHERE status = 'finished' LIMIT 1");
    ASSERT_FALSE(finishedTask.isEmpty());

    struct Case {
        const char* name;
        FormParams changed;
        int code;
        // An empty `who` means the request is sent as the mother.
        QByteArray who = {};
    };
    const Case cases[] = {
        {"negative minutes", {{"consumed_minutes", "-1"}}, FinishEndpoints::kBadMinutesCode},
        {"minutes past a day", {{"consumed_minutes", "1441"}}, FinishEndpoints::kBadMinutesCode},
        {"minutes not a number", {{"consumed_minutes", "abc"}}, FinishEndpoints::kBadMinutesCode},
        {"no minutes", {{"consumed_minutes", ""}}, FinishEndpoints::kBadMinutesCode},
        {"signed minutes", {{"consumed_minutes", "+30"}}, FinishEndpoints::kBadMinutesCode},
        {"a 1 MB feeling", {{"text_log", QString(1024 * 1024, QLatin1Char('x'))}}, FinishEndpoints::kBadTextCode},
        {"another user's photo", {{"image_log", fathersKey}}, FinishEndpoints::kBadImageCode},
        {"a photo of another kind", {{"image_log", avatarKey}}, FinishEndpoints::kBadImageCode},
        {"a path for a photo", {{"image_log", "../../etc/passwd"}}, FinishEndpoints::kBadImageCode},
        {"another family's task", {}, CourseEndpoints::kNoSuchTaskCode, stranger},
        {"a finished task", {{"accompany_task_id", finishedTask}}, CourseEndpoints::kTaskFinishedCode},
        {"no such task", {{"accompany_task_id", "999999"}}, CourseEndpoints::kNoSuchTaskCode},
        {"tomorrow", {{"schedule_date", day(1)}}, FinishEndpoints::kBadDayCode},
        {"more than a year ago", {{"schedule_date", day(-366)}}, FinishEndpoints::kBadDayCode},
        {"no such day", {{"schedule_date", "2024-13-01"}}, FinishEndpoints::kBadDayCode},
    };
    // The snapshot holds the record count and every task's status, and each refused post must
    // leave it unchanged.
    const QString before = storeState();
    for (const Case& c : cases) {
        // Each case starts from a valid form and overrides only its own fields, so each refusal is
        // caused by the one change.
        std::map<QString, QString> fields = {
            {"accompany_task_id", taskId}, {"schedule_date", day(0)}, {"consumed_minutes", "30"}};
        for (const auto& [key, value] : c.changed) {
            fields[key] = value;
        }
        const Json answer =
            post(api::completeTask.path, FormParams(fields.begin(), fields.end()), c.who.isEmpty() ? mother : c.who);
        EXPECT_EQ(answer["code"].intValue(), c.code) << c.name << ": " << answer;
        // Every refusal must also carry a non-empty message beside its code.
        EXPECT_FALSE(answer["msg"].stringValue().isEmpty()) << c.name;
        EXPECT_EQ(storeState(), before) << c.name;
    }
    // The limits themselves are taken.
    const Json longest = post(api::completeTask.path,
                              {{"accompany_task_id", taskId},
                               {"schedule_date", day(-365)},
                               {"consumed_minutes", "1440"},
                               {"text_log", QString(10'000, QChar(0x7231))}},
                              mother);
    EXPECT_EQ(longest["code"].intValue(), 0) << longest;
}

} // namespace finish_endpoints_test
