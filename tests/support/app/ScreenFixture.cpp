/*
 * Implements the fixtures that start the app's local service for a test and return the shared app
 * state afterwards. A test's SetUp calls the LocalServiceFixture steps in order: startService
 * first, because signIn needs the accounts it installs and idOf needs the store it opens.
 * ScreenFixture::SetUp runs exactly that pair. The TearDowns undo this in reverse: the screen
 * fixture empties its window, then the service fixture signs out and restores the time zone.
 */
#include "tests/support/app/ScreenFixture.h"

#include "accounts/KYAuthManager.h"
#include "controls/KYAlertController.h"
#include "kit/KYCommonData.h"
#include "kit/KYLoading.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/net/Reachability.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/navigation/ViewController.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/store/ServiceStore.h"
#include "tests/support/TestSupport.h"
#include "tests/support/app/SignedInUser.h"

namespace testing_support {

void LocalServiceFixture::TearDown() {
    resetSignedInApp();
    // Only a zone that useAppDays saved is put back. Clearing it lets a later useAppDays save
    // afresh.
    if (savedZone_) {
        platform::TimeZone::setDefaultZone(*savedZone_);
        savedZone_.reset();
    }
}

void LocalServiceFixture::startService(const QString& folderName) {
    folder = makeTestFolder(folderName);
    auto& settings = platform::Settings::shared();
    settings.set(KYAuthManager::kClientSecretSetting, kClientSecret);
    platform::net::Reachability::shared().setStatusForTesting(platform::net::Reachability::Status::ReachableViaWiFi);
    KYCommonData::shareInstance().setServerTimestampOffset(0);
    accounts = AccountEndpoints::install(service);
    accounts->setClientSecret(kClientSecret);
    // Opening can fail. ASSERT_TRUE then returns only from this function, so callers wrap the call
    // in ASSERT_NO_FATAL_FAILURE to stop their own SetUp.
    auto opened = ServiceStore::open(folder + QStringLiteral("/service.sqlite"), service.now());
    ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
    store = std::shared_ptr<ServiceStore>(std::move(opened).value());
    courses = CourseEndpoints::install(service, accounts, store);
    settings.set("service_base_url", service.baseUrl());
    settings.set("image_base_url", service.baseUrl() + CourseEndpoints::kPicturesFolder);
    KYAuthManager::install();
}

void LocalServiceFixture::useAppDays() {
    if (!savedZone_) {
        savedZone_ = platform::TimeZone::defaultZone();
    }
    // 8 * 3600 seconds east of UTC is UTC+8. Only the first call saves the zone, so calling twice
    // still restores the original zone and not UTC+8.
    platform::TimeZone::setDefaultZone(platform::TimeZone::fixed(8 * 3600));
}

void LocalServiceFixture::signIn(const QString& phone) {
    ASSERT_TRUE(signInByPhone(service, *accounts, phone).isObject());
    service.clearRequests();
}

quint64 LocalServiceFixture::idOf(const QString& phone) const {
    return store->accounts().accountWithPhone(phone)->id;
}

void ScreenFixture::SetUp() {
    ASSERT_NO_FATAL_FAILURE(startService(QStringLiteral("screen")));
    ASSERT_NO_FATAL_FAILURE(signIn(AccountEndpoints::kMotherPhone));
}

void ScreenFixture::TearDown() {
    // A fresh empty root makes the window drop the screens it held. The test then drops its own in
    // releaseScreens. Only after both does runUntilIdle run the work their going scheduled, and it
    // runs before the sign-out below.
    driver.window().setRootViewController(std::make_shared<platform::ViewController>());
    KYLoading::hideLoading();
    releaseScreens();
    platform::Scheduler::main().runUntilIdle();
    LocalServiceFixture::TearDown();
}

std::vector<std::shared_ptr<platform::Button>> alertButtons(KYAlertController& alert) {
    std::vector<std::shared_ptr<platform::Button>> buttons;
    for (const auto& view : alert.footerView()->subviews()) {
        // Footer subviews that are not buttons are skipped. The order is the order of subviews().
        if (auto button = std::dynamic_pointer_cast<platform::Button>(view)) {
            buttons.push_back(button);
        }
    }
    return buttons;
}

bool ScreenFixture::overlayShown() {
    return KYLoading::sharedInstance()->superview() != nullptr;
}

} // namespace testing_support
