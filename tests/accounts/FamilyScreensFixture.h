#pragma once

// The family screens against the local service: a store of their own with
// the sample family, a parent signed in by phone, and a window whose
// navigation stack starts at a plain screen.

#include "accounts/KYAuthManager.h"
#include "kit/KYCommonData.h"
#include "kit/KYLoading.h"
#include "kit/KYUserInfo.h"
#include "kit/KYViewController.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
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

inline const QString kSecret = QStringLiteral("0123456789abcdefghijABCDEFGHIJ0123456789");
inline constexpr double kPush = platform::NavigationController::kTransitionDuration + 0.02;

class RootScreen : public KYViewController {};

class FamilyScreensFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testing_support::makeTestFolder(QStringLiteral("family-screens"));
        auto& settings = platform::Settings::shared();
        settings.set(KYAuthManager::kClientSecretSetting, kSecret);
        platform::net::Reachability::shared().setStatusForTesting(
            platform::net::Reachability::Status::ReachableViaWiFi);
        KYCommonData::shareInstance().setServerTimestampOffset(0);
        accounts = AccountEndpoints::install(service);
        accounts->setClientSecret(kSecret);
        auto opened = ServiceStore::open(folder + QStringLiteral("/service.sqlite"), service.now());
        ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
        store = std::shared_ptr<ServiceStore>(std::move(opened).value());
        courses = CourseEndpoints::install(service, accounts, store);
        settings.set("service_base_url", service.baseUrl());
        settings.set("image_base_url", service.baseUrl() + CourseEndpoints::kPicturesFolder);
        KYAuthManager::install();
        share = std::make_shared<platform::RecordingShareClient>();
        platform::ShareClient::setShared(share);
    }
    void TearDown() override {
        driver.window().setRootViewController(std::make_shared<platform::ViewController>());
        KYLoading::hideLoading();
        stack.reset();
        platform::Scheduler::main().runUntilIdle();
        testing_support::resetSignedInApp();
        platform::ShareClient::setShared(nullptr);
    }

    void signIn(const QString& phone) {
        ASSERT_TRUE(testing_support::signInByPhone(service, *accounts, phone).isObject());
        service.clearRequests();
    }
    quint64 idOf(const QString& phone) const { return store->accounts().accountWithPhone(phone)->id; }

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
    bool overlayShown() const { return KYLoading::sharedInstance()->superview() != nullptr; }
    // Whether a notice with this text is up.
    bool noticeShown(const QString& text) const {
        return driver.find([&](const platform::View& view) {
            const auto* hud = dynamic_cast<const platform::HeadsUpView*>(&view);
            return hud && hud->detailsText() == text;
        }) != nullptr;
    }
    // The button showing this title.
    std::shared_ptr<platform::Button> buttonTitled(const QString& title) const {
        return std::dynamic_pointer_cast<platform::Button>(driver.find([&](const platform::View& view) {
            const auto* button = dynamic_cast<const platform::Button*>(&view);
            return button && button->currentTitle() == title;
        }));
    }
    bool anyNoticeShown() const { return driver.findByType<platform::HeadsUpView>() != nullptr; }
    // Waits for the screen's answer, then lays the window out.
    void settle(const std::function<bool()>& done) {
        ASSERT_TRUE(testing_support::waitUntil(done));
        driver.window().layoutIfNeededNow();
    }
    size_t requestsTo(const QString& path) const { return service.requestsTo(path).size(); }
    // The cell of a row, once the table laid it out.
    std::shared_ptr<platform::TableViewCell> cellAt(platform::TableView& table, int section, int row) {
        driver.window().layoutIfNeededNow();
        for (const auto& cell : table.visibleCells()) {
            const auto path = table.indexPathForCell(*cell);
            if (path && path->section == section && path->row == row) {
                return cell;
            }
        }
        return nullptr;
    }
    void tapRow(platform::TableView& table, int section, int row) {
        const auto cell = cellAt(table, section, row);
        ASSERT_TRUE(cell) << section << "/" << row;
        driver.tap(*cell);
    }

    QString folder;
    LocalService service;
    std::shared_ptr<AccountEndpoints> accounts;
    std::shared_ptr<ServiceStore> store;
    std::shared_ptr<CourseEndpoints> courses;
    std::shared_ptr<platform::RecordingShareClient> share;
    testing_support::UiDriver driver;
    std::shared_ptr<platform::NavigationController> stack;
};

} // namespace family_screens
