#pragma once

// The fixtures of the app's tests against its own local service over
// loopback, and of its screens in a real window against it.

#include "platform/foundation/TimeZone.h"
#include "service/server/LocalService.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class AccountEndpoints;
class CourseEndpoints;
class KYAlertController;
class ServiceStore;

namespace platform {
class Button;
}

namespace testing_support {

// The app against its local service: the sample family's accounts, a store
// of the test's own seeded with the sample plans, and the app pointed at
// the service (its address and picture folder, the client secret), online
// over Wi-Fi and taking the service's clock to be the device's. Nothing
// starts until the test's SetUp calls the steps below, in the order it
// needs.
class LocalServiceFixture : public ::testing::Test {
protected:
    static inline const QString kClientSecret = QStringLiteral("0123456789abcdefghijABCDEFGHIJ0123456789");

    // Signs out, and gives the days back their zone.
    void TearDown() override;

    // Opens the store in a fresh test folder named after `folderName`,
    // installs the accounts and the courses on the service, points the app
    // at it and lets the app's client ask with the signed-in token. The
    // store is seeded at the service's now(): a clock skew set before
    // counts.
    void startService(const QString& folderName);
    // Days are the app's (UTC+8, as its start sets them) until TearDown.
    void useAppDays();
    // The parent of this phone signed in through the app's real sign-in
    // (signInByPhone); the requests the sign-in made are forgotten, so a
    // test counts only its own. Fails the test when the sign-in fails.
    void signIn(const QString& phone);
    // The account id of the sample family's member with this phone.
    quint64 idOf(const QString& phone) const;
    // How many requests for this path the service has had.
    size_t requestCount(const QString& path) const { return service.requestsTo(path).size(); }

    QString folder;
    LocalService service;
    std::shared_ptr<AccountEndpoints> accounts;
    std::shared_ptr<ServiceStore> store;
    std::shared_ptr<CourseEndpoints> courses;

private:
    std::optional<platform::TimeZone> savedZone_;
};

// A screen test: a window driven on the manual clock, with the sample
// mother signed in over a fresh store unless the test's SetUp does its own
// steps. TearDown empties the window, so that the screens go and their
// requests end, runs what their going left, and signs out.
class ScreenFixture : public LocalServiceFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // The test lets go of the screens it holds: called once the window let
    // go of them, before what their going leaves runs.
    virtual void releaseScreens() {}

    // Whether the app's loading overlay covers a screen.
    static bool overlayShown();

    UiDriver driver;
};

// An alert's own buttons, in its footer's order.
std::vector<std::shared_ptr<platform::Button>> alertButtons(KYAlertController& alert);

} // namespace testing_support
