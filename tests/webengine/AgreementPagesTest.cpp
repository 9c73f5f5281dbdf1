// The service's own plain pages (the agreements and the contact page) as
// the web screen shows them, with the real engine.
#include "web/KYWebViewController.h"

#include "kit/NSURLKYAdditions.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/web/WebProgressView.h"
#include "platform/web/WebView.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/family/FamilyEndpoints.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/SignedInUser.h"
#include "tests/webengine/WebPages.h"

#include <gtest/gtest.h>

#include <optional>

namespace agreement_pages_test {

using platform::Json;
using platform::NavigationController;
using testing_support::waitUntil;
using web_pages::kAgent;
using web_pages::kLoadWaitMs;
using web_pages::runScript;

namespace {

class AgreementPagesTest : public ::testing::Test {
protected:
    AgreementPagesTest() {
        // The user-agent default is registered before any page loads, so every request carries it.
        platform::UserDefaults::standard().registerDefaults(Json::object({{"UserAgent", kAgent}}));
        accounts = AccountEndpoints::install(service);
        family = FamilyEndpoints::install(service, accounts);
        // Pointing the service base URL at the local service makes webURLWithPath resolve each
        // page there.
        platform::Settings::shared().set("service_base_url", service.baseUrl());
        driver.window().setRootViewController(nav);
        driver.window().layoutIfNeededNow();
    }
    // Signed-in state is reset after each test so it does not carry into the next one.
    ~AgreementPagesTest() override { testing_support::resetSignedInApp(); }

    LocalService service;
    std::shared_ptr<AccountEndpoints> accounts;
    std::shared_ptr<FamilyEndpoints> family;
    testing_support::UiDriver driver;
    // An empty root screen lets each page be pushed and popped back to the same start.
    std::shared_ptr<NavigationController> nav =
        std::make_shared<NavigationController>(std::make_shared<platform::ViewController>());
};

} // namespace

TEST_F(AgreementPagesTest, EachPageShowsItsText) {
    struct Case {
        QString path;
        const char* title;
        const char* png;
    };
    const Case cases[] = {
        {FamilyEndpoints::kRegisterAgreementPath, "彩云梯用户注册协议", "AgreementPages-register.png"},
        {FamilyEndpoints::kUseAgreementPath, "彩云梯使用协议", "AgreementPages-use.png"},
        {FamilyEndpoints::kPrivacyAgreementPath, "彩云梯隐私协议", "AgreementPages-privacy.png"},
        {FamilyEndpoints::kContactPath, "联系客服", "AgreementPages-contact.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto screen = KYWebViewController::initWithURL(NSURLKYAdditions::webURLWithPath(c.path));
        nav->push(screen, false);
        driver.window().layoutIfNeededNow();
        // Loading must have stopped, the path must match and the screen title must equal the
        // page's title before the text is read.
        ASSERT_TRUE(waitUntil(
            [&] {
                return !screen->webview()->isLoading() && screen->webview()->url().path() == c.path
                       && screen->title() == QString::fromUtf8(c.title);
            },
            kLoadWaitMs))
            << screen->webview()->url().toString().toStdString() << " " << screen->title().toStdString();
        // The text itself, as the page shows it.
        const QString text = runScript(*screen, QStringLiteral("document.body.innerText")).stringValue();
        // The body text begins with the page's title.
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.title))) << text.toStdString();
        // More than one paragraph shows the page holds real text and not just a heading.
        EXPECT_GT(runScript(*screen, QStringLiteral("document.querySelectorAll('p').length")).intValue(), 1);
        // Waiting out the right-bar delay puts the bar buttons in place before the snapshot is
        // taken.
        driver.advance(KYWebViewController::kRightBarDelay);
        driver.window().layoutIfNeededNow();
        driver.snapshotPng(QString::fromLatin1(c.png));
        // Popping without animation and advancing briefly returns to the root screen before the
        // next case.
        nav->pop(false);
        driver.advance(0.01);
    }
}

} // namespace agreement_pages_test
