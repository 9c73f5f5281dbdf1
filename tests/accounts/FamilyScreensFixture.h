#pragma once

// The family screens against the local service: a store of their own with
// the sample family, a parent signed in by phone, and a window whose
// navigation stack starts at a plain screen.

#include "accounts/KYAuthManager.h"
#include "accounts/KYMeController.h"
#include "controls/KYAlertController.h"
#include "kit/KYCommonData.h"
#include "kit/KYLoading.h"
#include "kit/KYTableViewCell.h"
#include "kit/KYUserInfo.h"
#include "kit/KYViewController.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/ScreenFixture.h"
#include "tests/support/app/SignedInUser.h"

#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/net/Reachability.h"
#include "platform/services/ShareClient.h"
#include "platform/testing/RecordingShareClient.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/HeadsUpView.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/scroll/TableViewCell.h"

#include <gtest/gtest.h>

#include <memory>

namespace family_screens {

inline constexpr double kPush = platform::NavigationController::kTransitionDuration + 0.02;

class RootScreen : public KYViewController {};

class FamilyScreensFixture : public testing_support::ScreenFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startService(QStringLiteral("family-screens")));
        share = std::make_shared<platform::RecordingShareClient>();
        platform::ShareClient::setShared(share);
    }
    void releaseScreens() override { stack.reset(); }

    // A stack with a plain screen at its root and `screen` pushed on it.
    template <class Screen>
    std::shared_ptr<Screen> show(std::shared_ptr<Screen> screen) {
        stack = std::make_shared<platform::NavigationController>(std::make_shared<RootScreen>());
        driver.window().setRootViewController(stack);
        driver.window().layoutIfNeededNow();
        stack->push(screen, false);
        driver.window().layoutIfNeededNow();
        driver.advance(0.01);
        return screen;
    }
    template <class Screen>
    std::shared_ptr<Screen> top() const {
        return std::dynamic_pointer_cast<Screen>(stack->topViewController());
    }
    bool anyNoticeShown() const { return driver.findByType<platform::HeadsUpView>() != nullptr; }
    // The badge on the "me" page's message row; 999 when that row is not
    // on screen.
    quint64 meBadge(KYMeController& me) {
        const auto cell = std::dynamic_pointer_cast<KYTableViewCell>(driver.visibleCell(*me.tableView(), {1, 0}));
        return cell ? cell->badge() : 999;
    }
    // The alert the window's root presents.
    std::shared_ptr<KYAlertController> alert() const {
        return std::dynamic_pointer_cast<KYAlertController>(
            driver.window().rootViewController()->presentedViewController());
    }

    std::shared_ptr<platform::RecordingShareClient> share;
    std::shared_ptr<platform::NavigationController> stack;
};

} // namespace family_screens
