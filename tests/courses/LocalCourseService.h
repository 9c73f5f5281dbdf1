#pragma once

// The app's local service over a store of the test's own, with the sample
// family's mother signed in through the app's real sign-in and HTTP
// client: the course models' requests go over loopback to it. Days are
// the app's (UTC+8) while the fixture lives.

#include "accounts/KYAuthManager.h"
#include "kit/KYCommonData.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/TimeZone.h"
#include "platform/net/Reachability.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"
#include "tests/support/TestSupport.h"
#include "tests/support/app/ScreenFixture.h"
#include "tests/support/app/SignedInUser.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

class LocalCourseServiceTest : public testing_support::LocalServiceFixture {
protected:
    void SetUp() override {
        useAppDays();
        ASSERT_NO_FATAL_FAILURE(startService(QStringLiteral("courses-local-store")));
        ASSERT_NO_FATAL_FAILURE(signIn(AccountEndpoints::kMotherPhone));
    }

    // Runs one request of a model: `start` is given the success and
    // failure blocks' recorders; waits for one of them.
    template <class Value, class Start>
    std::optional<Value> await(Start start) {
        std::optional<Value> value;
        std::optional<std::optional<QString>> failure;
        auto task = start([&](Value answer) { value = std::move(answer); },
                          [&](const std::optional<QString>& message) { failure = message; });
        EXPECT_TRUE(testing_support::waitUntil([&] { return value.has_value() || failure.has_value(); }));
        if (failure) {
            ADD_FAILURE() << "refused: " << failure->value_or(QStringLiteral("<transport>")).toStdString();
        }
        return value;
    }
};
