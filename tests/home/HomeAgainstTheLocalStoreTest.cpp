// The home and course models against the app's own embedded service and
// its SQLite store, end to end: a parent signs in by phone, the home answer
// and the collected plans come from the seeded family, and an uncollect
// made through the course model is still gone after the service restarts
// over the same file.

#include "accounts/KYAuthManager.h"
#include "courses/KYCourseModel.h"
#include "kit/KYCommonData.h"
#include "home/KYHomeModel.h"
#include "platform/foundation/Settings.h"
#include "platform/net/Reachability.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"
#include "tests/support/TestSupport.h"
#include "tests/support/app/SignedInUser.h"

#include <gtest/gtest.h>

#include <QDate>

#include <algorithm>

#include <memory>
#include <optional>

namespace home_against_the_local_store_test {

using testing_support::waitUntil;

namespace {

const QString kDummySecret = QStringLiteral("0123456789abcdefghijABCDEFGHIJ0123456789");

class HomeAgainstTheLocalStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = testing_support::makeTestFolder(QStringLiteral("home-local-store"));
        platform::Settings::shared().set(KYAuthManager::kClientSecretSetting, kDummySecret);
        platform::net::Reachability::shared().setStatusForTesting(
            platform::net::Reachability::Status::ReachableViaWiFi);
        KYCommonData::shareInstance().setServerTimestampOffset(0);
        start();
    }
    void TearDown() override { testing_support::resetSignedInApp(); }

    // A service over the test's store file, with the mother signed in to it.
    void start() {
        service = std::make_unique<LocalService>();
        accounts = AccountEndpoints::install(*service);
        accounts->setClientSecret(kDummySecret);
        auto opened = ServiceStore::open(folder_ + QStringLiteral("/service.sqlite"), service->now());
        ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
        courses =
            CourseEndpoints::install(*service, accounts, std::shared_ptr<ServiceStore>(std::move(opened).value()));
        platform::Settings::shared().set("service_base_url", service->baseUrl());
        // A reset of the signed-in app takes the manager's hooks away.
        KYAuthManager::install();
        ASSERT_TRUE(testing_support::signInByPhone(*service, *accounts, AccountEndpoints::kMotherPhone).isObject());
    }
    void restart() {
        testing_support::resetSignedInApp();
        courses.reset();
        accounts.reset();
        service.reset();
        start();
    }

    // The first page of the mother's collected plans, as the home screen
    // asks for it.
    std::optional<KYHomeModel::Courses> collected() {
        std::optional<KYHomeModel::Courses> page;
        bool failed = false;
        auto task = KYHomeModel::queryCollectionCourseWithPage(
            1, [&](KYHomeModel::Courses courses, bool) { page = std::move(courses); },
            [&](const std::optional<QString>&) { failed = true; });
        EXPECT_TRUE(waitUntil([&] { return page.has_value() || failed; }));
        return page;
    }

    QString folder_;
    std::unique_ptr<LocalService> service;
    std::shared_ptr<AccountEndpoints> accounts;
    std::shared_ptr<CourseEndpoints> courses;
};

} // namespace

TEST_F(HomeAgainstTheLocalStoreTest, TheSeededFamilysHomeAnswerBuildsTheHomeModel) {
    std::shared_ptr<KYHomeModel> home;
    bool failed = false;
    auto task = KYHomeModel::queryInfoWithIgnore(
        false, [&](const std::shared_ptr<KYHomeModel>& model, const platform::Json&) { home = model; },
        [&](const std::optional<QString>&) { failed = true; });
    ASSERT_TRUE(waitUntil([&] { return home || failed; }));
    ASSERT_TRUE(home) << "the home request failed";
    // The seed plans three weeks around today: this week's days have tasks.
    ASSERT_TRUE(home->taskCourse().has_value());
    EXPECT_FALSE(home->taskCourse()->empty());
    for (const auto& [day, tasks] : *home->taskCourse()) {
        EXPECT_TRUE(QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid()) << day.toStdString();
        EXPECT_TRUE(tasks) << day.toStdString();
    }
}

TEST_F(HomeAgainstTheLocalStoreTest, AnUncollectThroughTheCourseModelOutlivesARestartOfTheService) {
    const auto before = collected();
    ASSERT_TRUE(before.has_value());
    ASSERT_FALSE(before->empty()) << "the seeded mother collects plans";
    const quint64 courseID = before->front()->courseID();
    const quint64 suiteID = before->front()->suiteID();
    const auto holds = [&](const KYHomeModel::Courses& courses) {
        return std::any_of(courses.begin(), courses.end(), [&](const KYHomeModel::Course& course) {
            return course->courseID() == courseID && course->suiteID() == suiteID;
        });
    };

    int notifications = 0;
    auto notes = KYCourseModel::courseCollectionNotification().observe(
        [&](const KYCourseCollectionNotificationModel&) { ++notifications; });
    std::optional<bool> succeeded;
    auto task = KYCourseModel::courseWithCollected(
        false, courseID, suiteID, [&] { succeeded = true; }, [&](const std::optional<QString>&) { succeeded = false; });
    ASSERT_TRUE(waitUntil([&] { return succeeded.has_value(); }));
    ASSERT_TRUE(*succeeded);
    EXPECT_EQ(notifications, 1);

    restart();
    const auto after = collected();
    ASSERT_TRUE(after.has_value());
    EXPECT_FALSE(holds(*after));
}

} // namespace home_against_the_local_store_test
