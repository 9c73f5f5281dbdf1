#pragma once

// The app's embedded service over a store of the test's own, with the
// sample family's mother signed in through the app's real sign-in and HTTP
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
#include "tests/support/app/SignedInUser.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

class LocalCourseServiceTest : public ::testing::Test {
protected:
    static inline const QString kDummySecret = QStringLiteral("0123456789abcdefghijABCDEFGHIJ0123456789");

    void SetUp() override {
        savedZone_ = platform::TimeZone::defaultZone();
        platform::TimeZone::setDefaultZone(platform::TimeZone::fixed(8 * 3600));
        folder_ = testing_support::makeTestFolder(QStringLiteral("courses-local-store"));
        platform::Settings::shared().set(KYAuthManager::kClientSecretSetting, kDummySecret);
        platform::net::Reachability::shared().setStatusForTesting(
            platform::net::Reachability::Status::ReachableViaWiFi);
        KYCommonData::shareInstance().setServerTimestampOffset(0);
        service = std::make_unique<LocalService>();
        accounts = AccountEndpoints::install(*service);
        accounts->setClientSecret(kDummySecret);
        auto opened = ServiceStore::open(folder_ + QStringLiteral("/service.sqlite"), service->now());
        ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
        courses =
            CourseEndpoints::install(*service, accounts, std::shared_ptr<ServiceStore>(std::move(opened).value()));
        platform::Settings::shared().set("service_base_url", service->baseUrl());
        platform::Settings::shared().set("image_base_url", service->baseUrl() + CourseEndpoints::kPicturesFolder);
        KYAuthManager::install();
        ASSERT_TRUE(testing_support::signInByPhone(*service, *accounts, AccountEndpoints::kMotherPhone).isObject());
    }
    void TearDown() override {
        testing_support::resetSignedInApp();
        platform::TimeZone::setDefaultZone(savedZone_);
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

    QString folder_;
    std::unique_ptr<LocalService> service;
    std::shared_ptr<AccountEndpoints> accounts;
    std::shared_ptr<CourseEndpoints> courses;
    platform::TimeZone savedZone_ = platform::TimeZone::fixed(0);
};
