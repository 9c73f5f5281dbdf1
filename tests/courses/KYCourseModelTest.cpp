/*
 * Checks how KYCourseModel reads loose JSON into typed fields, how picture keys turn into sized
 * image addresses, and which requests its collect and task actions send. The model tests only need
 * the image base address in the settings. The request tests point the service base address at a
 * LocalService and force Wi-Fi reachability. They route four action paths to one answer whose code
 * and message each test can change. Success calls, failure calls and collection notifications all
 * go into one events list, so their order can be checked. The task each request returns is kept in
 * a member for the whole test.
 */
#include "courses/KYCourseModel.h"

#include "api/KYEndpoints.h"
#include "kit/KYRequest.h"
#include "kit/KYUserInfo.h"
#include "kit/NSURLKYAdditions.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Settings.h"
#include "platform/net/Reachability.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/app/SignedInUser.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ky_course_model_test {

using platform::Json;
using testing_support::waitUntil;

namespace {

// Picture keys are put after this address.
const QString kImageBase = QStringLiteral("https://img.kylum.example");

// The expected fields for one JSON input. Title and video address are checked as null as well as
// by text.
struct CourseCase {
    const char* name;
    Json json;
    KYCourseType type;
    KYGender role;
    quint64 courseID;
    quint64 suiteID;
    QString title; // null: absent
    QString videoURL;
};

class KYCourseModelTest : public ::testing::Test {
protected:
    void SetUp() override { platform::Settings::shared().set("image_base_url", kImageBase); }
};

} // namespace

TEST_F(KYCourseModelTest, ReadsTheCourseObjectLeniently) {
    // Worked cases: "12" and 12.9 both give 12, and "12abc" gives 12 from its leading digits.
    // "abc" and "-4" give 0. Only lower-case "male" and "female" match a role, so "Male" is
    // unknown. "suite" gives a series and anything else a single class. A video id that is
    // non-zero, as a number or as text, keeps resource_url; 0 or an object drops it. A non-object
    // leaves every field at its default.
    const std::vector<CourseCase> cases = {
        {"series", Json::object({{"course_type", "suite"}, {"player_role", "male"}, {"id", 12}}), KYCourseTypeSeries,
         KYGenderMale, 12, 0, QString(), QString()},
        {"id as text",
         Json::object({{"course_type", "course"},
                       {"player_role", "female"},
                       {"id", "12"},
                       {"suite_id", "9"},
                       {"course_name", "亲子共读"}}),
         KYCourseTypeSingle, KYGenderFemale, 12, 9, QStringLiteral("亲子共读"), QString()},
        {"fraction cut", Json::object({{"id", 12.9}, {"player_role", "Male"}}), KYCourseTypeSingle, KYGenderUnknown, 12,
         0, QString(), QString()},
        {"empty kind", Json::object({{"course_type", ""}, {"id", "12abc"}}), KYCourseTypeSingle, KYGenderUnknown, 12, 0,
         QString(), QString()},
        {"nulls",
         Json::object({{"course_type", nullptr}, {"player_role", nullptr}, {"id", nullptr}, {"course_name", nullptr}}),
         KYCourseTypeSingle, KYGenderUnknown, 0, 0, QString(), QString()},
        {"wrong kinds",
         Json::object({{"course_type", 0},
                       {"id", true},
                       {"suite_id", Json::array({7})},
                       {"course_name", 5},
                       {"video_id", Json::object()},
                       {"resource_url", "v.mp4"}}),
         KYCourseTypeSingle, KYGenderUnknown, 0, 0, QString(), QString()},
        {"text without digits", Json::object({{"id", "abc"}, {"suite_id", "-4"}}), KYCourseTypeSingle, KYGenderUnknown,
         0, 0, QString(), QString()},
        {"video", Json::object({{"video_id", 7}, {"resource_url", "https://v.example/a.mp4"}}), KYCourseTypeSingle,
         KYGenderUnknown, 0, 0, QString(), QStringLiteral("https://v.example/a.mp4")},
        {"video id as text", Json::object({{"video_id", "7"}, {"resource_url", "a.mp4"}}), KYCourseTypeSingle,
         KYGenderUnknown, 0, 0, QString(), QStringLiteral("a.mp4")},
        {"no video", Json::object({{"video_id", 0}, {"resource_url", "a.mp4"}}), KYCourseTypeSingle, KYGenderUnknown, 0,
         0, QString(), QString()},
        {"not an object", Json::array({1, 2}), KYCourseTypeSingle, KYGenderUnknown, 0, 0, QString(), QString()},
    };
    for (const CourseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // withJSON is dereferenced without a check, so it has to return a model even for an array.
        const auto model = KYBaseModel::withJSON<KYCourseModel>(c.json);
        EXPECT_EQ(model->courseType(), c.type);
        EXPECT_EQ(model->taskRole(), c.role);
        EXPECT_EQ(model->courseID(), c.courseID);
        EXPECT_EQ(model->suiteID(), c.suiteID);
        EXPECT_EQ(model->title(), c.title);
        // QString treats null and empty as equal, so nullness is compared separately.
        EXPECT_EQ(model->title().isNull(), c.title.isNull());
        EXPECT_EQ(model->videoURL(), c.videoURL);
        EXPECT_EQ(model->videoURL().isNull(), c.videoURL.isNull());
    }
}

TEST_F(KYCourseModelTest, PictureKeysBecomeSizedAddressesAndFullAddressesPassThrough) {
    // "abc" becomes base/abc?imageView2/2/w/<share width>. The list address is trimmed and kept as
    // given, with no query added. An empty picture key gives an empty address but keeps "" as its
    // key.
    const auto model = KYBaseModel::withJSON<KYCourseModel>(Json::object(
        {{"share_picture_uuid", "abc"}, {"list_picture_uuid", " HTTPS://cdn.example/b.png "}, {"picture_uuid", ""}}));
    const int shareWidth = NSURLKYAdditions::imageWidthForSize(KYCourseModel::kSharePictureSize);
    EXPECT_EQ(model->sharePicture().toString(),
              QStringLiteral("%1/abc?imageView2/2/w/%2").arg(kImageBase).arg(shareWidth));
    EXPECT_EQ(model->listPicture().host(), "cdn.example");
    EXPECT_EQ(model->listPicture().path(), "/b.png");
    EXPECT_FALSE(model->listPicture().hasQuery());
    EXPECT_TRUE(model->picture().isEmpty());
    EXPECT_EQ(model->pictureUUID(), "");

    // The large code asks for the wider picture.
    KYCourseModel other;
    other.setPictureUUID("k");
    EXPECT_TRUE(other.picture().toString().endsWith(
        QStringLiteral("w/%1").arg(NSURLKYAdditions::imageWidthForSize(KYCourseModel::kPictureSize))));
    // An empty key later leaves the address as it was.
    other.setPictureUUID(QString());
    EXPECT_FALSE(other.picture().isEmpty());
}

namespace {

// The service's answers for the course actions, from a real local server.
class KYCourseRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Settings::shared().set("service_base_url", service.baseUrl());
        platform::net::Reachability::shared().setStatusForTesting(
            platform::net::Reachability::Status::ReachableViaWiFi);
        // The lambda reads answerCode and answerMessage when a request arrives, so a test can
        // change them between requests.
        for (const char* path : {api::collect.path, api::uncollect.path, api::removeTask.path, api::assignTask.path}) {
            service.route(path, [this](const LocalService::Request&) {
                return LocalService::envelope(answerCode, answerMessage);
            });
        }
        // Notifications go into the same events list as the callbacks, so their order after
        // "success" is recorded.
        notes = KYCourseModel::courseCollectionNotification().observe(
            [this](const KYCourseCollectionNotificationModel& change) {
                events.push_back(QStringLiteral("notification"));
                changes.push_back(change);
            });
    }
    void TearDown() override { testing_support::resetSignedInApp(); }

    KYCourseModel::Success recordSuccess() {
        return [this] { events.push_back(QStringLiteral("success")); };
    }
    KYCourseModel::Failure recordFailure() {
        return [this](const std::optional<QString>& message) {
            events.push_back(QStringLiteral("failure:") + message.value_or(QStringLiteral("<none>")));
        };
    }
    bool awaitOutcome() {
        // Returns once any event has come in, or false when waitUntil gives up.
        return waitUntil([this] { return !events.empty(); });
    }

    LocalService service;
    int answerCode = 0;
    QString answerMessage = QStringLiteral("ok");
    std::vector<QString> events;
    std::vector<KYCourseCollectionNotificationModel> changes;
    platform::Subscription notes;
    // The request under way; it ends with the test.
    KYHttpClient::DataTask task;
};

} // namespace

TEST_F(KYCourseRequestTest, CollectPicksThePathByFlagAndSendsTheSeriesOnlyWhenThereIsOne) {
    struct Case {
        bool collected;
        quint64 courseID;
        quint64 suiteID;
        const char* path;
        std::vector<std::pair<QString, QString>> fields;
    };
    // A suite id of 0 leaves the suite_id field out. A collected value of false uses the uncollect
    // path with the same fields.
    const std::vector<Case> cases = {
        {true, 3, 0, api::collect.path, {{"id", "3"}}},
        {true, 12, 9, api::collect.path, {{"id", "12"}, {"suite_id", "9"}}},
        {false, 12, 9, api::uncollect.path, {{"id", "12"}, {"suite_id", "9"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Requests, events and changes are cleared, so each case checks only its own request.
        service.clearRequests();
        events.clear();
        changes.clear();
        task = KYCourseModel::courseWithCollected(c.collected, c.courseID, c.suiteID, recordSuccess(), recordFailure());
        ASSERT_TRUE(awaitOutcome());
        ASSERT_EQ(service.requests().size(), 1u);
        EXPECT_EQ(service.requests()[0].method, "POST");
        EXPECT_EQ(service.requests()[0].path, c.path);
        EXPECT_EQ(service.requests()[0].formFields(), c.fields);
        // The success block first, then exactly one notification.
        EXPECT_EQ(events, (std::vector<QString>{"success", "notification"}));
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].collect, c.collected);
        EXPECT_EQ(changes[0].courseID, c.courseID);
        EXPECT_EQ(changes[0].suiteID, c.suiteID);
    }
}

TEST_F(KYCourseRequestTest, ARefusalOrATransportFailureAnnouncesNothing) {
    // Code 200101 comes with a message, which the failure call passes on unchanged.
    answerCode = 200101;
    answerMessage = QStringLiteral("已经取消收藏了");
    task = KYCourseModel::courseWithCollected(false, 12, 9, recordSuccess(), recordFailure());
    ASSERT_TRUE(awaitOutcome());
    EXPECT_EQ(events, std::vector<QString>{"failure:已经取消收藏了"});

    // A refusal without a message gets the client's stand-in text.
    events.clear();
    answerMessage.clear();
    task = KYCourseModel::courseWithCollected(true, 12, 9, recordSuccess(), recordFailure());
    ASSERT_TRUE(awaitOutcome());
    EXPECT_EQ(events, std::vector<QString>{"failure:系统繁忙，请稍后再试"});

    events.clear();
    // An HTTP 500 reaches the failure call with no message, and no notification follows any of the
    // three.
    service.setFault(LocalService::Fault::Http500);
    task = KYCourseModel::courseWithCollected(true, 12, 9, recordSuccess(), recordFailure());
    ASSERT_TRUE(awaitOutcome());
    EXPECT_EQ(events, std::vector<QString>{"failure:<none>"});
    EXPECT_TRUE(changes.empty());
}

TEST_F(KYCourseRequestTest, TaskRequestsNameTheTaskAndTheParentWhoIsToDoIt) {
    testing_support::LocalSignIn me;
    me.userID = 7;
    testing_support::signInLocally(me);
    // couple_info gives the spouse id 8, while the user's own id is 7.
    ASSERT_TRUE(KYUserInfo::sharedUserInfo().updateUserInfoWithDict(
        Json::object({{"couple_info", Json::object({{"id", "8"}})}})));

    task = KYCourseModel::deleteTaskWithID(41, recordSuccess(), recordFailure());
    ASSERT_TRUE(awaitOutcome());
    task = KYCourseModel::assignTaskWithID(41, true, recordSuccess(), recordFailure());
    // The events list already has one entry, so each wait is for the next count.
    ASSERT_TRUE(waitUntil([this] { return events.size() == 2; }));
    task = KYCourseModel::assignTaskWithID(42, false, recordSuccess(), recordFailure());
    ASSERT_TRUE(waitUntil([this] { return events.size() == 3; }));

    using Fields = std::vector<std::pair<QString, QString>>;
    ASSERT_EQ(service.requests().size(), 3u);
    EXPECT_EQ(service.requests()[0].path, KYRequest::path(api::removeTask));
    EXPECT_EQ(service.requests()[0].formFields(), (Fields{{"accompany_task_id", "41"}}));
    EXPECT_EQ(service.requests()[1].path, KYRequest::path(api::assignTask));
    // A value of true hands the task to the spouse (8) and false to the user (7). A delete sends
    // only the task id, and task requests send no collection notification.
    EXPECT_EQ(service.requests()[1].formFields(), (Fields{{"accompany_task_id", "41"}, {"assigned_to", "8"}}));
    EXPECT_EQ(service.requests()[2].formFields(), (Fields{{"accompany_task_id", "42"}, {"assigned_to", "7"}}));
    EXPECT_EQ(events, (std::vector<QString>{"success", "success", "success"}));
    EXPECT_TRUE(changes.empty());
}

TEST_F(KYCourseRequestTest, HandingATaskToASpouseWhoIsNotLinkedIsRefusedWithoutARequest) {
    testing_support::LocalSignIn me;
    me.userID = 7;
    testing_support::signInLocally(me);
    // No couple_info was given, so the spouse id is 0.
    ASSERT_EQ(KYUserInfo::sharedUserInfo().spouseUserID(), 0u);
    task = KYCourseModel::assignTaskWithID(41, true, recordSuccess(), recordFailure());
    // Never inside the call: callers set up their state after it.
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(awaitOutcome());
    // Without a spouse the failure carries kNoSpouseMessage and no request reaches the service.
    EXPECT_EQ(events, std::vector<QString>{"failure:" + KYCourseModel::kNoSpouseMessage});
    EXPECT_TRUE(service.requests().empty());
}

} // namespace ky_course_model_test
