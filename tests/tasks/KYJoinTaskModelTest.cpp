// The join items and the join request: the items' sent form, their day in
// the app's zone whatever the host's, and the request's outcomes against
// the local service.

#include "tasks/KYJoinTaskModel.h"
#include "kit/KYRequest.h"
#include "tests/tasks/JoinFixture.h"

#include "service/tasks/JoinEndpoints.h"
#include "service/sample/SampleBusyDay.h"
#include "service/ServiceDays.h"

#include <gtest/gtest.h>

namespace ky_join_task_model_test {

using platform::Json;
using testing_support::waitUntil;
using namespace join_tests;

namespace {

// 2024-03-30 23:30 in China: still the 30th there, the 30th's morning in
// Los Angeles, the 30th 15:30 in UTC.
constexpr double kLateEvening = 1'711'812'600;

// Builds an item only through its setters, so each test sees what the setters make of the keys and
// the day.
std::shared_ptr<KYJoinTaskModel> itemOf(quint64 courseID, quint64 suiteID, quint64 assignedTo, double day) {
    auto item = std::make_shared<KYJoinTaskModel>();
    item->setCourseID(courseID);
    item->setSuiteID(suiteID);
    item->setAssignedTo(assignedTo);
    item->setScheduleDate(platform::Date::fromTimeIntervalSince1970(day));
    return item;
}

} // namespace

TEST(KYJoinTaskModelDateTest, AnItemCarriesItsKeysAndTheDayInTheAppsZone) {
    // The app's zone is set to UTC+8 for the whole test and restored at the end; only EXPECTs run
    // in between, so the restore always runs.
    const auto saved = platform::TimeZone::defaultZone();
    platform::TimeZone::setDefaultZone(platform::TimeZone::fixed(8 * 3600));
    struct Case {
        const char* name;
        quint64 suiteID;
        double at;
        Json sent;
    };
    // A series id of 7 is sent as suite_course_id, while a zero one leaves the key out; dumps are
    // compared, so key order counts too.
    const Case cases[] = {
        {"a class of a series, late in the evening", 7, kLateEvening,
         Json::object(
             {{"course_id", 101}, {"suite_course_id", 7}, {"assigned_to", 10086}, {"schedule_date", "2024-03-30"}})},
        {"a class outside any series, just after midnight", 0, kLateEvening + 3600,
         Json::object({{"course_id", 101}, {"assigned_to", 10086}, {"schedule_date", "2024-03-31"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = itemOf(101, c.suiteID, 10086, c.at);
        EXPECT_EQ(item->taskDict().dump(), c.sent.dump());
        // bodyWithCourses wraps the items' dicts, in order, under "tasks".
        EXPECT_EQ(KYJoinTaskModel::bodyWithCourses({item}).dump(),
                  Json::object({{"tasks", Json::array({c.sent})}}).dump());
    }
    // A zero series written after a real one leaves the sent id alone.
    const auto item = itemOf(101, 7, 10086, kLateEvening);
    // Setting a zero series after 7 does not clear the id already written, so 7 is still sent.
    item->setSuiteID(0);
    EXPECT_EQ(item->taskDict()["suite_course_id"].uint64Value(), 7u);
    EXPECT_EQ(KYJoinTaskModel::bodyWithCourses({}).dump(), QByteArray(R"({"tasks":[]})"));
    platform::TimeZone::setDefaultZone(saved);
}

namespace {

class KYJoinTaskRequestTest : public JoinFixture {
protected:
    struct Outcome {
        bool succeeded = false;
        int code = 0;
        std::optional<QString> message;
        int notificationsBefore = -1; // notifications seen when the block ran
    };
    // Waits until one of the two blocks has run; if neither runs in time, the default Outcome is
    // returned, with succeeded false, code 0 and notificationsBefore -1.
    Outcome join(const std::vector<std::shared_ptr<KYJoinTaskModel>>& items) {
        std::optional<Outcome> outcome;
        // The task stays in scope for the whole wait.
        auto task = KYJoinTaskModel::joinTaskWithCourses(
            items,
            [&] {
                outcome = Outcome{true, 0, std::nullopt, notifications};
            },
            [&](const KYRequest::Failure& failure) {
                outcome = Outcome{false, failure.code, failure.message, notifications};
            });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(Outcome{});
    }

    // The count is declared before the observer, so it exists before the subscription can fire;
    // the subscription lives as long as the fixture.
    int notifications = 0;
    platform::Subscription observer = KYJoinTaskModel::joinTaskNotification().observe(
        [this](const KYJoinTaskNotificationModel&) { ++notifications; });
};

} // namespace

TEST_F(KYJoinTaskRequestTest, OutcomesReachTheCallerWithTheNotificationFirst) {
    const double busy = double(sampleBusyDay(kServerNow)) + 3600;
    const quint64 mother = AccountEndpoints::kMotherId;

    // Even an empty list is sent as one JSON request with body {"tasks":[]}, and it counts as a
    // success.
    const Outcome empty = join({});
    EXPECT_TRUE(empty.succeeded);
    ASSERT_EQ(service.requestsTo(KYRequest::path(api::addToTask)).size(), 1u);
    EXPECT_EQ(service.requestsTo(KYRequest::path(api::addToTask)).back()->body, QByteArray(R"({"tasks":[]})"));
    EXPECT_EQ(service.requestsTo(KYRequest::path(api::addToTask)).back()->header("content-type"), "application/json");
    // The count is already 1 when the success block runs, so the notification is posted before the
    // caller's block.
    EXPECT_EQ(empty.notificationsBefore, 1) << "posted before the caller's block";

    const Outcome tenth = join({itemOf(101, 1, mother, busy)});
    EXPECT_TRUE(tenth.succeeded);
    // A second task on the busy day exceeds the service's limit and comes back as
    // kTooManyTasksCode, with a message.
    const Outcome eleventh = join({itemOf(105, 2, mother, busy)});
    EXPECT_FALSE(eleventh.succeeded);
    EXPECT_EQ(eleventh.code, KYJoinTaskModel::kTooManyTasksCode);
    EXPECT_TRUE(eleventh.message.has_value());
    EXPECT_EQ(notifications, 2) << "a refusal announces nothing";

    service.setFault(LocalService::Fault::Http500, KYRequest::path(api::addToTask));
    // The next day keeps the day's limit out of it; the HTTP 500 becomes kTransportFailureCode
    // with no message and no notification.
    const Outcome broken = join({itemOf(101, 1, mother, busy + 86400)});
    EXPECT_EQ(broken.code, KYJoinTaskModel::kTransportFailureCode);
    EXPECT_FALSE(broken.message.has_value());
    EXPECT_EQ(notifications, 2);
}

} // namespace ky_join_task_model_test
