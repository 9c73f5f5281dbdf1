/*
 * Tests the task list endpoint inside the test process. Each test makes a LocalService whose clock
 * reads kNow, installs the account endpoints with a client secret, opens a new store in its own
 * folder, and installs the course endpoints over that store. Parents sign in to get an
 * authorization value, and each request goes through ServiceRequests to the service's base URL
 * with that value. The tests cover paging by week in both directions, who may ask and which
 * numbers are accepted, a task handed between parents, and when a stored answer is reused,
 * measured by the store's statement counts.
 */
#include "service/tasks/TaskEndpoints.h"

#include "api/KYEndpoints.h"
#include "platform/foundation/DeviceClock.h"
#include "platform/net/HttpClient.h"
#include "service/courses/CourseEndpoints.h"
#include "service/ServiceDays.h"
#include "tests/support/TestSupport.h"
#include "tests/support/service/ServiceRequests.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace task_endpoints_test {

using namespace platform;
using namespace platform::net;
using testing_support::waitUntil;

namespace {

// The same secret is given to the account endpoints and used to sign in; the two must match.
const QString kSecret = QStringLiteral("dummySecretForTests0000000000000000000000");
// Thursday 17 December 2026, 01:30 in China: still the 16th in Los Angeles
// and in UTC.
constexpr double kNow = 1'797'442'200;
constexpr qint64 kWeek = 7 * 86400;
constexpr quint64 kMother = AccountEndpoints::kMotherId;
constexpr quint64 kFather = AccountEndpoints::kFatherId;
const QString kPath = QString::fromLatin1(api::taskList.path);

class TaskEndpointsTest : public ::testing::Test, protected testing_support::ServiceRequests {
protected:
    // The base URL is read only when it is needed, because the service is made in SetUp, after the
    // constructor has run.
    TaskEndpointsTest() : ServiceRequests([this] { return service->baseUrl(); }) {}

    void SetUp() override {
        service = std::make_unique<LocalService>();
        // The skew makes service->now() read as kNow. The store is opened at that time too.
        service->setClockSkew(kNow - DeviceClock::now());
        accounts = AccountEndpoints::install(*service);
        accounts->setClientSecret(kSecret);
        auto opened = ServiceStore::open(testing_support::makeTestFolder(QStringLiteral("task-endpoints"))
                                             + QStringLiteral("/service.sqlite"),
                                         service->now());
        ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
        courses =
            CourseEndpoints::install(*service, accounts, std::shared_ptr<ServiceStore>(std::move(opened).value()));
    }

    // Gives the value sent as the authorization, such as a bearer token.
    QByteArray signIn(const QString& phone) { return ServiceRequests::signIn(*accounts, kSecret, phone); }
    Json list(const QByteArray& who, const FormParams& query) {
        return send(HttpRequest::get(QUrl(service->baseUrl() + kPath), query), who);
    }
    // Week start times, in the order the answer lists them.
    static std::vector<qint64> startsOf(const Json& answer) {
        std::vector<qint64> starts;
        for (const Json& week : answer["tasks"].toArray()) {
            starts.push_back(week["start_time_line"].intValue());
        }
        return starts;
    }

    std::unique_ptr<LocalService> service;
    std::shared_ptr<AccountEndpoints> accounts;
    std::shared_ptr<CourseEndpoints> courses;
};

} // namespace

TEST_F(TaskEndpointsTest, WeeksPageFromThisWeekOnThenEitherWayUntilNothingIsLeft) {
    const QByteArray father = signIn(AccountEndpoints::kFatherPhone);
    const QString me = QString::number(kFather);
    const qint64 thisWeek = service_days::weekStart(kNow);

    // The sample plans last week, this week and next.
    const Json first = list(father, {{"user_id", me}});
    ASSERT_EQ(first["code"].intValue(), 0) << first;
    // The first page starts at this week. Last week is reached only by paging back.
    EXPECT_EQ(startsOf(first), (std::vector<qint64>{thisWeek, thisWeek + kWeek}));
    for (const Json& week : first["tasks"].toArray()) {
        const qint64 start = week["start_time_line"].intValue();
        // A week runs from its start to start + 604,799 seconds inclusive.
        EXPECT_EQ(week["end_time_line"].intValue(), start + kWeek - 1);
        qint64 finished = 0;
        qint64 pending = 0;
        qint64 previousDay = 0;
        for (const Json& day : week["task_courses"].toArray()) {
            const qint64 time = day["time_line"].intValue();
            EXPECT_GE(time, start);
            EXPECT_LT(time, start + kWeek);
            EXPECT_GT(time, previousDay) << "days in order";
            previousDay = time;
            ASSERT_FALSE(day["courses"].toArray().empty()) << "only days with tasks";
            for (const Json& item : day["courses"].toArray()) {
                EXPECT_EQ(item["task"]["assigned_to"].uint64Value(), kFather);
                EXPECT_FALSE(item["course_name"].stringValue().isEmpty());
                (item["task"]["task_status"].stringValue() == "finished" ? finished : pending) += 1;
            }
        }
        EXPECT_EQ(week["finished_task_count"].intValue(), finished);
        EXPECT_EQ(week["pending_task_count"].intValue(), pending);
    }

    // The end of next week, given as end_time_line, asks for the page after the last one, which
    // has nothing.
    const QString lastEnd = QString::number(thisWeek + 2 * kWeek - 1);
    EXPECT_EQ(list(father, {{"user_id", me}, {"end_time_line", lastEnd}})["code"].intValue(),
              task_endpoints::kNoMoreWeeksCode);
    // start_time_line asks for the weeks before the given one.
    const Json earlier = list(father, {{"user_id", me}, {"start_time_line", QString::number(thisWeek)}});
    EXPECT_EQ(startsOf(earlier), (std::vector<qint64>{thisWeek - kWeek}));
    const Json none = list(father, {{"user_id", me}, {"start_time_line", QString::number(thisWeek - kWeek)}});
    EXPECT_EQ(none["code"].intValue(), task_endpoints::kNoMoreWeeksCode);
    // A page with nothing on it carries no tasks field at all.
    EXPECT_TRUE(none["tasks"].isMissing());
}

TEST_F(TaskEndpointsTest, OnlyTheCallerOrTheLinkedSpouseAndOnlyWholeNumbers) {
    const QByteArray mother = signIn(AccountEndpoints::kMotherPhone);
    // A parent with no link to this family.
    const QByteArray stranger = signIn(AccountEndpoints::kNewParentPhone);
    const QString father = QString::number(kFather);
    EXPECT_EQ(list(mother, {{"user_id", father}})["code"].intValue(), 0) << "the spouse's list";
    EXPECT_EQ(list(mother, {{"user_id", QString::number(kMother)}})["code"].intValue(), 0);

    struct Case {
        const char* name;
        QByteArray who;
        FormParams query;
        int code;
    };
    // Every rejected case must carry a message and no tasks.
    const int bad = CourseEndpoints::kBadParameterCode;
    const Case cases[] = {
        {"a stranger's list", stranger, {{"user_id", father}}, task_endpoints::kNotFamilyMemberCode},
        {"no user", mother, {}, bad},
        {"an injection", mother, {{"user_id", "1 OR 1=1"}}, bad},
        {"a negative time line", mother, {{"user_id", father}, {"start_time_line", "-1"}}, bad},
        {"an exponent", mother, {{"user_id", father}, {"end_time_line", "1e99"}}, bad},
        {"text", mother, {{"user_id", father}, {"end_time_line", "tomorrow"}}, bad},
        {"beyond any day", mother, {{"user_id", father}, {"start_time_line", "99999999999999999999"}}, bad},
        // Digits only, and no more of them than a 64-bit number has.
        {"a signed time line", mother, {{"user_id", father}, {"start_time_line", "+5"}}, bad},
        {"an empty time line", mother, {{"user_id", father}, {"end_time_line", ""}}, bad},
        {"zeros past 20 digits", mother, {{"user_id", father}, {"start_time_line", "000000000000000000001"}}, bad},
        {"no token", "Bearer nonsense", {{"user_id", father}}, LocalService::kInvalidTokenCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json answer = list(c.who, c.query);
        EXPECT_EQ(answer["code"].intValue(), c.code) << answer;
        EXPECT_FALSE(answer["msg"].stringValue().isEmpty());
        EXPECT_TRUE(answer["tasks"].isMissing());
    }
}

TEST_F(TaskEndpointsTest, AHandOverMovesTheTaskToTheOtherParentsList) {
    const QByteArray father = signIn(AccountEndpoints::kFatherPhone);
    const QByteArray mother = signIn(AccountEndpoints::kMotherPhone);
    // Pending task ids in a parent's list, as seen by the `who` who asks.
    const auto pendingOf = [&](const QByteArray& who, quint64 parent) {
        std::vector<quint64> ids;
        for (const Json& week : list(who, {{"user_id", QString::number(parent)}})["tasks"].toArray()) {
            for (const Json& day : week["task_courses"].toArray()) {
                for (const Json& item : day["courses"].toArray()) {
                    if (item["task"]["task_status"].stringValue() == "pending") {
                        ids.push_back(item["task"]["id"].uint64Value());
                    }
                }
            }
        }
        return ids;
    };
    const std::vector<quint64> his = pendingOf(father, kFather);
    ASSERT_FALSE(his.empty());
    HttpRequest assign = HttpRequest::formPost(
        QUrl(service->baseUrl() + api::assignTask.path),
        {{"accompany_task_id", QString::number(his.front())}, {"assigned_to", QString::number(kMother)}});
    // The father hands his first pending task to the mother.
    ASSERT_EQ(send(assign, father)["code"].intValue(), 0);
    const std::vector<quint64> hers = pendingOf(mother, kMother);
    EXPECT_NE(std::find(hers.begin(), hers.end(), his.front()), hers.end());
    // The mother reads the father's list: the handed task has left it.
    const std::vector<quint64> hisNow = pendingOf(mother, kFather);
    EXPECT_EQ(std::find(hisNow.begin(), hisNow.end(), his.front()), hisNow.end());
}

TEST_F(TaskEndpointsTest, AnAnswerIsGivenAgainOnlyToTheSameQuestionWhileNothingItWasMadeFromHasMoved) {
    const QByteArray father = signIn(AccountEndpoints::kFatherPhone);
    const QByteArray mother = signIn(AccountEndpoints::kMotherPhone);
    // Counts the statements the store has run.
    const auto runs = [&] { return courses->store()->statementCounts().runs; };
    const FormParams hers = {{"user_id", QString::number(kMother)}};
    const Json first = list(mother, hers);
    ASSERT_EQ(first["code"].intValue(), 0);
    qint64 before = runs();
    EXPECT_EQ(list(mother, hers), first);
    // A repeat question costs at most four statements: the token check and the store's mark, with
    // no task read.
    EXPECT_LE(runs() - before, 4) << "given again: the token and the store's mark, no task read";

    // Another question is another answer, whoever asked the first.
    const Json his = list(mother, {{"user_id", QString::number(kFather)}});
    ASSERT_EQ(his["code"].intValue(), 0);
    EXPECT_NE(his["tasks"], first["tasks"]);
    // A different end_time_line makes a different question, even for the same user.
    const qint64 weekAfter = startsOf(first).back() + kWeek - 1;
    EXPECT_NE(list(mother, {{"user_id", QString::number(kMother)}, {"end_time_line", QString::number(weekAfter)}}),
              first);

    // The spouse's write shows in her next answer.
    ASSERT_EQ(list(mother, hers), first);
    const auto pendingOf = [](const Json& answer) {
        std::set<quint64> ids;
        for (const Json& week : answer["tasks"].toArray()) {
            for (const Json& day : week["task_courses"].toArray()) {
                for (const Json& item : day["courses"].toArray()) {
                    if (item["task"]["task_status"].stringValue() == "pending") {
                        ids.insert(item["task"]["id"].uint64Value());
                    }
                }
            }
        }
        return ids;
    };
    ASSERT_FALSE(pendingOf(his).empty());
    // The lowest pending id in the father's list, since the set is ordered.
    const std::optional<quint64> pending = *pendingOf(his).begin();
    HttpRequest assign = HttpRequest::formPost(
        QUrl(service->baseUrl() + api::assignTask.path),
        {{"accompany_task_id", QString::number(*pending)}, {"assigned_to", QString::number(kMother)}});
    ASSERT_EQ(send(assign, father)["code"].intValue(), 0);
    const Json after = list(mother, hers);
    EXPECT_NE(after, first);
    EXPECT_EQ(pendingOf(after).count(*pending), 1u) << "the handed task is hers";

    // Past the reuse limit the same question is read again.
    before = runs();
    // 61 seconds past kNow, beyond the reuse limit. The answer is the same, but it is read again.
    service->setClockSkew(kNow + 61 - DeviceClock::now());
    EXPECT_EQ(list(mother, hers)["tasks"], after["tasks"]);
    EXPECT_GT(runs() - before, 4) << "read again once the limit has passed";
}

} // namespace task_endpoints_test
