#pragma once

// The home screen in a real window against the app's own service: the
// sample family's mother signed in over a store of the test's own, her
// home cache gone, and the screen at the root of a navigation stack once a
// test shows it.

#include "api/KYEndpoints.h"
#include "home/KYCalendarView.h"
#include "home/KYHomeCache.h"
#include "home/KYHomeController.h"
#include "home/KYHomeModel.h"
#include "kit/KYRequest.h"
#include "platform/foundation/Json.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "service/accounts/AccountEndpoints.h"
#include "tests/support/TestSupport.h"
#include "tests/support/app/ScreenFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace home_screen {

inline const QString kHomePath = KYRequest::path(api::courseHome);

class HomeScreenFixture : public testing_support::ScreenFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startService(QStringLiteral("home-screen")));
        KYHomeCache::removeOnSignOut();
        KYHomeCache::remove();
        ASSERT_NO_FATAL_FAILURE(signIn(AccountEndpoints::kMotherPhone));
    }
    void TearDown() override {
        ScreenFixture::TearDown();
        KYHomeCache::remove();
    }
    void releaseScreens() override { home.reset(); }

    // The screen at the root of a navigation stack in the window; returns
    // the stack, which only the window holds.
    std::shared_ptr<platform::NavigationController> show() {
        home = std::make_shared<KYHomeController>();
        auto stack = std::make_shared<platform::NavigationController>(home);
        driver.window().setRootViewController(stack);
        driver.window().layoutIfNeededNow();
        return stack;
    }
    // Waits for the screen's answer, then lays the window out.
    void waitForHome() {
        driver.waitUntilAndLayOut([&] { return !home->loading(); });
    }
    // The home answer as the service gives it to the mother now; the
    // request is forgotten.
    platform::Json freshAnswer() {
        platform::Json answer;
        auto task = KYHomeModel::queryInfoWithIgnore(
            true, [&](const std::shared_ptr<KYHomeModel>&, const platform::Json& json) { answer = json; },
            [&](const std::optional<QString>&) { answer = platform::Json::object(); });
        EXPECT_TRUE(testing_support::waitUntil([&] { return answer.isObject(); }));
        service.clearRequests();
        return answer;
    }

    std::shared_ptr<KYHomeController> home;
};

// Swipes the home screen's strip one week on (to the left) or back, and
// lets the turn end.
inline void turnWeek(testing_support::UiDriver& driver, KYHomeController& home, bool forward) {
    const auto strip = home.calendarView();
    const QPointF centre = driver.centerOf(*strip);
    const double reach = strip->frame().width() * 0.4;
    driver.drag(centre + QPointF(forward ? reach : -reach, 0), centre - QPointF(forward ? reach : -reach, 0));
    driver.advanceAndLayOut(1.0);
}

} // namespace home_screen
