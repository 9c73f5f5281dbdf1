// Joining classes into the plan on the local service: hostile bodies are
// refused with the task table untouched, a day never holds more than ten
// tasks of one parent (counting the request's own items), and a join is
// all or nothing.

#include "service/courses/CourseEndpoints.h"
#include "service/tasks/JoinEndpoints.h"
#include "service/sample/SampleBusyDay.h"
#include "service/ServiceDays.h"
#include "service/store/SqlConnection.h"

#include "platform/foundation/DeviceClock.h"
#include "platform/net/HttpClient.h"
#include "tests/support/TestSupport.h"
#include "tests/support/service/ServiceRequests.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <optional>

namespace join_endpoints_test {

using namespace platform;
using namespace platform::net;
using testing_support::waitUntil;

namespace {

const QString kSecret = QStringLiteral("dummySecretForTests0000000000000000000000");
// Thursday 17 December 2026, 01:30 in China.
constexpr double kNow = 1'797'442'200;
constexpr quint64 kMother = AccountEndpoints::kMotherId;
constexpr quint64 kFather = AccountEndpoints::kFatherId;
constexpr quint64 kStranger = AccountEndpoints::kNewParentId;
// A class of series 1, and a class outside any series.
constexpr quint64 kClass = 101;
// Series 1's id is reused in the hostile cases as a course id that names a series rather than a
// class, which must be refused as no such course.
constexpr quint64 kSeries = 1;
constexpr quint64 kSingleClass = 141;

// Day starts are kept as whole seconds in qint64 and turned into the text form that schedule_date
// carries in every join item.
QString dayText(qint64 day) {
    return service_days::dayText(double(day));
}

// The base URL is handed over as a lambda because the fixture's constructor runs before SetUp
// builds `service`; reading it through the lambda only when a request is sent keeps the null
// unique_ptr from being touched.
class JoinEndpointsTest : public ::testing::Test, protected testing_support::ServiceRequests {
protected:
    JoinEndpointsTest() : ServiceRequests([this] { return service->baseUrl(); }) {}

    void SetUp() override {
        path = testing_support::makeTestFolder(QStringLiteral("join-endpoints")) + QStringLiteral("/service.sqlite");
        service = std::make_unique<LocalService>();
        // The skew makes service->now() read kNow; it is set before the store is opened, because
        // open takes service->now(), and before any sign-in.
        service->setClockSkew(kNow - DeviceClock::now());
        accounts = AccountEndpoints::install(*service);
        accounts->setClientSecret(kSecret);
        // Each test opens a store in its own fresh folder; the ASSERT stops the test before the
        // endpoints are installed when opening fails.
        auto opened = ServiceStore::open(path, service->now());
        ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
        courses =
            CourseEndpoints::install(*service, accounts, std::shared_ptr<ServiceStore>(std::move(opened).value()));
        // The mother's authorization is the caller of most joins below.
        mother = signIn(AccountEndpoints::kMotherPhone);
    }

    QByteArray signIn(const QString& phone) { return ServiceRequests::signIn(*accounts, kSecret, phone); }
    // A JSON POST of raw bytes, as a client might send anything.
    Json join(const QByteArray& body, const QByteArray& authorization) {
        // The JSON post's own body is replaced with the raw bytes, so the request keeps its JSON
        // form while its body can be anything, even text that is not JSON.
        HttpRequest request = HttpRequest::jsonPost(QUrl(service->baseUrl() + join_endpoints::kPath), Json::object());
        request.body = body;
        return send(request, authorization);
    }
    // Wraps a list as {"tasks": list}, the shape every well-formed join body has.
    Json join(const Json& tasks, const QByteArray& authorization) {
        return join(Json::object({{"tasks", tasks}}).dump(), authorization);
    }
    // suite_course_id is written only when a series is given, so std::nullopt stands for a class
    // outside any series; a class id of 0 is still written as course_id.
    static Json item(quint64 classId, std::optional<quint64> suiteId, quint64 assignedTo, const Json& day) {
        Json task = Json::object({{"course_id", classId}, {"assigned_to", assignedTo}, {"schedule_date", day}});
        if (suiteId) {
            task.set("suite_course_id", *suiteId);
        }
        return task;
    }

    // Every row of the task table, as one fingerprint, and the row count.
    std::pair<qint64, QByteArray> taskTable() const {
        sql::Connection sql(path);
        sql::Rows rows = sql.select(QStringLiteral(
            "SELECT id, family_id, class_id, suite_id, schedule_day, assigned_by, assigned_to, status, created_at"
            " FROM tasks ORDER BY id"));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 count = 0;
        while (rows.next()) {
            ++count;
            for (int column = 0; column < 9; ++column) {
                hash.addData(rows.text(column).toUtf8() + '|');
            }
        }
        return {count, hash.result()};
    }
    // Reads the store's own count of a parent's tasks on one day, without going through the
    // service.
    qint64 tasksOf(quint64 parent, qint64 day) const { return courses->store()->plan().taskCountOf(parent, day); }

    // today is the start of kNow's day; nextWeek is the start of the week after kNow's, so it is
    // always a future day, unlike yesterday in the hostile cases.
    const qint64 today = service_days::dayStart(kNow);
    const qint64 nextWeek = service_days::weekStart(kNow) + 7 * service_days::kDay;
    QString path;
    std::unique_ptr<LocalService> service;
    std::shared_ptr<AccountEndpoints> accounts;
    std::shared_ptr<CourseEndpoints> courses;
    QByteArray mother;
};

} // namespace

TEST_F(JoinEndpointsTest, HostileBodiesAreRefusedAndLeaveTheTaskTableAsItWas) {
    const Json future = dayText(nextWeek);
    // Ten thousand empty objects: a list far too long, whose items would each be invalid anyway.
    QByteArray thousands = "{\"tasks\": [";
    for (int i = 0; i < 10000; ++i) {
        thousands += i == 0 ? "{}" : ",{}";
    }
    thousands += "]}";
    const QByteArray megabyte = "{\"tasks\": [], \"padding\": \"" + QByteArray(1024 * 1024, 'x') + "\"}";
    struct Case {
        const char* name;
        QByteArray body;
        int code;
    };
    // Serialises a few items into a whole join body, so each case differs from a good request in
    // one place only.
    const auto tasks = [](std::initializer_list<Json> items) {
        Json list = Json::array();
        for (const Json& one : items) {
            list.append(one);
        }
        return Json::object({{"tasks", list}}).dump();
    };
    const int bad = CourseEndpoints::kBadParameterCode;
    const Case cases[] = {
        {"not JSON", "tasks=101", bad},
        {"a JSON list", "[]", bad},
        {"tasks not a list", R"({"tasks": {"course_id": 101}})", bad},
        {"10,000 items", thousands, bad},
        {"1 MB", megabyte, bad},
        {"an item not an object", tasks({Json(101)}), bad},
        {"a day that is none", tasks({item(kClass, kSeries, kMother, "2024-02-30")}), bad},
        {"a day that is SQL", tasks({item(kClass, kSeries, kMother, "'; DROP TABLE tasks;--")}), bad},
        {"a day with a time", tasks({item(kClass, kSeries, kMother, future.stringValue() + " 08:00")}), bad},
        {"a day as a number", tasks({item(kClass, kSeries, kMother, Json(double(nextWeek)))}), bad},
        {"yesterday", tasks({item(kClass, kSeries, kMother, dayText(today - service_days::kDay))}), bad},
        {"an id as text",
         tasks({Json::object({{"course_id", "101"}, {"assigned_to", kMother}, {"schedule_date", future}})}), bad},
        {"no class", tasks({item(0, kSeries, kMother, future)}), bad},
        {"a negative class",
         tasks({Json::object({{"course_id", -101}, {"assigned_to", kMother}, {"schedule_date", future}})}), bad},
        {"a stranger as assignee", tasks({item(kClass, kSeries, kStranger, future)}),
         CourseEndpoints::kNotFamilyMemberCode},
        {"an unknown class", tasks({item(99999, std::nullopt, kMother, future)}), CourseEndpoints::kNoSuchCourseCode},
        {"a series as the class", tasks({item(kSeries, std::nullopt, kMother, future)}),
         CourseEndpoints::kNoSuchCourseCode},
        {"a wrong series", tasks({item(kClass, 2, kMother, future)}), CourseEndpoints::kNoSuchCourseCode},
        {"a good item, then a bad one",
         tasks({item(kClass, kSeries, kMother, future), item(99999, std::nullopt, kMother, future)}),
         CourseEndpoints::kNoSuchCourseCode},
    };
    // The sample plan must already hold tasks, so that an unchanged fingerprint shows something
    // was kept rather than that the table was empty.
    const auto before = taskTable();
    ASSERT_GT(before.first, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json answer = join(c.body, mother);
        EXPECT_EQ(answer["code"].intValue(), c.code);
        EXPECT_FALSE(answer["msg"].stringValue().isEmpty());
        // Comparing count and hash after every case, including a good item followed by a bad one,
        // shows a refused join leaves no row behind, not even its good items.
        EXPECT_EQ(taskTable(), before);
    }
}

TEST_F(JoinEndpointsTest, AJoinAddsEveryItemForTheFamilyWithTheCallerAsAssigner) {
    const auto [countBefore, tableBefore] = taskTable();
    // An empty list is a success that adds nothing.
    Json empty = join(Json::array(), mother);
    EXPECT_EQ(empty["code"].intValue(), 0);
    EXPECT_EQ(taskTable().first, countBefore) << "an empty list adds nothing";

    // Two days into next week, planned for the father; the second item uses today, which a join
    // accepts although yesterday is refused.
    const qint64 day = nextWeek + 2 * service_days::kDay;
    Json items = Json::array();
    items.append(item(kClass, kSeries, kFather, dayText(day)));
    items.append(item(kSingleClass, std::nullopt, kMother, dayText(today)));
    ASSERT_EQ(join(items, mother)["code"].intValue(), 0);
    EXPECT_EQ(taskTable().first, countBefore + 2);
    const auto planned = courses->store()->plan().tasks(1, day, day + service_days::kDay);
    ASSERT_FALSE(planned.empty());
    // The last task listed for that day is taken to be the one just added; it must carry the
    // caller as assigner and the item's assignee.
    const PlanStore::Task& added = planned.back();
    EXPECT_EQ(added.classId, kClass);
    EXPECT_EQ(added.suiteId, kSeries);
    EXPECT_EQ(added.assignedBy, kMother);
    EXPECT_EQ(added.assignedTo, kFather);
    EXPECT_FALSE(added.finished);
    const auto single = courses->store()->plan().tasks(1, today, today + service_days::kDay).back();
    EXPECT_EQ(single.classId, kSingleClass);
    // For a class given without suite_course_id the plan keeps suite id 0.
    EXPECT_EQ(single.suiteId, 0u) << "a class outside any series is planned outside any";
}

TEST_F(JoinEndpointsTest, NoParentHoldsMoreThanTenTasksOnADayCountingTheRequestsOwn) {
    // The sample's busy day already holds nine of the mother's tasks and lies past the planned
    // weeks, so no other planned task shares that day.
    const qint64 busy = sampleBusyDay(kNow);
    ASSERT_EQ(tasksOf(kMother, busy), 9) << "the sample mother's busy day";
    ASSERT_GT(busy, service_days::weekStart(kNow) + 21 * service_days::kDay) << "beyond the three planned weeks";
    const auto one = [&](quint64 parent, qint64 day) {
        Json items = Json::array();
        items.append(item(kClass, kSeries, parent, dayText(day)));
        return join(items, mother);
    };
    // Nine plus one reaches the limit of ten; the next single item would make eleven and is
    // refused with the table unchanged.
    EXPECT_EQ(one(kMother, busy)["code"].intValue(), 0) << "the tenth";
    const auto full = taskTable();
    const Json eleventh = one(kMother, busy);
    EXPECT_EQ(eleventh["code"].intValue(), join_endpoints::kTooManyTasksCode);
    EXPECT_EQ(eleventh["msg"].stringValue(), QStringLiteral("当天任务超过10个，请前往任务管理优化"));
    EXPECT_EQ(taskTable(), full);
    // The father's count on the same day is his own, so his item is accepted beside her ten.
    EXPECT_EQ(one(kFather, busy)["code"].intValue(), 0) << "each parent counts alone";

    // Eleven at once on a free day: refused whole.
    const qint64 free = busy + service_days::kDay;
    Json eleven = Json::array();
    for (int i = 0; i < 11; ++i) {
        // The class id cycles through kClass to kClass+3 (i=0 gives 101, i=5 gives 102, i=10 gives
        // 103); all eleven go to the father on a day where he has none, so only the request's own
        // items push past ten.
        eleven.append(item(kClass + quint64(i % 4), kSeries, kFather, dayText(free)));
    }
    EXPECT_EQ(join(eleven, mother)["code"].intValue(), join_endpoints::kTooManyTasksCode);
    // Nothing of the refused request was planned, not even its first ten.
    EXPECT_EQ(tasksOf(kFather, free), 0);
}

// The new parent signs in but belongs to no family, so even naming itself as assignee is refused
// with some nonzero code and a message.
TEST_F(JoinEndpointsTest, AParentWithoutAFamilyHasNoPlanToJoin) {
    const QByteArray stranger = signIn(AccountEndpoints::kNewParentPhone);
    Json items = Json::array();
    items.append(item(kClass, kSeries, kStranger, dayText(nextWeek)));
    const Json alone = join(items, stranger);
    EXPECT_NE(alone["code"].intValue(), 0) << "a parent without a family has no plan";
    EXPECT_FALSE(alone["msg"].stringValue().isEmpty());
}

} // namespace join_endpoints_test
