#pragma once

// What the tests of the join screens share: the app's embedded service over
// a store of the test's own with the sample mother signed in through the
// app's real sign-in and HTTP client, a window whose root is a navigation
// stack (the join screens present themselves from it), and series and
// classes made from the service's own answer shape.

#include "accounts/KYAuthManager.h"
#include "courses/KYClassInfoModel.h"
#include "courses/KYSeriesCourseModel.h"
#include "kit/KYCommonData.h"
#include "kit/KYLoading.h"
#include "kit/KYUserInfo.h"
#include "kit/KYViewController.h"
#include "platform/foundation/DeviceClock.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/TimeZone.h"
#include "platform/net/Reachability.h"
#include "platform/services/Analytics.h"
#include "platform/testing/RecordingAnalytics.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/HeadsUpView.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"
#include "tasks/TaskScreens.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/ScreenFixture.h"
#include "tests/support/app/SignedInUser.h"
#include "controls/KYAlertController.h"
#include "controls/KYCalendarPickerController.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace join_tests {

// 2026-12-17 01:30 in China.
inline constexpr double kServerNow = 1'797'442'200;

class JoinFixture : public testing_support::ScreenFixture {
protected:
    void SetUp() override {
        useAppDays();
        // The service's clock, which the app learns, runs ahead of the
        // device's.
        service.setClockSkew(kServerNow - platform::DeviceClock::now());
        ASSERT_NO_FATAL_FAILURE(startService(QStringLiteral("join")));
        KYCommonData::shareInstance().setServerTimestampOffset(qint64(kServerNow));
        registerTaskScreens();
        signInAfresh(AccountEndpoints::kMotherPhone);
        // After the sign-in, which resets the shared clients.
        analytics = std::make_shared<platform::RecordingAnalytics>();
        platform::Analytics::setShared(analytics);
        root = std::make_shared<platform::ViewController>();
        driver.window().setRootViewController(std::make_shared<platform::NavigationController>(root));
        driver.window().layoutIfNeededNow();
    }
    void TearDown() override {
        ScreenFixture::TearDown();
        KYCommonData::shareInstance().setServerTimestampOffset(0);
    }

    // Whoever was signed in signed out, and this parent signed in.
    void signInAfresh(const QString& phone) {
        testing_support::resetSignedInApp();
        KYAuthManager::install();
        signIn(phone);
    }

    // What the root presents: the join stack.
    std::shared_ptr<platform::NavigationController> joinStack() const {
        return std::dynamic_pointer_cast<platform::NavigationController>(
            driver.window().rootViewController()->presentedViewController());
    }
    // What the join stack presents (a sheet or an alert).
    template <class T>
    std::shared_ptr<T> presentedOverJoin() const {
        const auto stack = joinStack();
        return stack ? std::dynamic_pointer_cast<T>(stack->presentedViewController()) : nullptr;
    }

    std::shared_ptr<KYSeriesCourseModel> seriesFromService(quint64 id) {
        std::shared_ptr<KYSeriesCourseModel> series;
        bool failed = false;
        auto task = KYSeriesCourseModel::querySeriesCourseWithID(
            id, [&](std::shared_ptr<KYSeriesCourseModel> model) { series = std::move(model); },
            [&](const std::optional<QString>&) { failed = true; });
        EXPECT_TRUE(testing_support::waitUntil([&] { return series || failed; }));
        return series;
    }
    std::shared_ptr<KYClassInfoModel> classFromService(quint64 id, quint64 suiteID) {
        std::shared_ptr<KYClassInfoModel> info;
        bool failed = false;
        auto task = KYClassInfoModel::queryWithCourseID(
            id, suiteID, [&](std::shared_ptr<KYClassInfoModel> model) { info = std::move(model); },
            [&](const std::optional<QString>&) { failed = true; });
        EXPECT_TRUE(testing_support::waitUntil([&] { return info || failed; }));
        return info;
    }
    // A class for a parent role ("male", "female", or none).
    static std::shared_ptr<KYClassInfoModel> classFor(const char* role, quint64 id = 101, quint64 suiteID = 1) {
        platform::Json info = platform::Json::object({{"id", id}, {"suite_id", suiteID}, {"course_name", "捏豆豆"}});
        if (role) {
            info.set("player_role", role);
        }
        return KYBaseModel::withJSON<KYClassInfoModel>(platform::Json::object({{"course_info", info}}));
    }

    std::shared_ptr<platform::RecordingAnalytics> analytics;
    std::shared_ptr<platform::ViewController> root;
};

} // namespace join_tests
