// The web page screen with the real engine, against pages served on
// loopback: one host is on the service's own domains, another is not.
#include "web/KYWebViewController.h"

#include "kit/KYDevice.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/toolkit/controls/ActivityIndicatorView.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/NavigationBar.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/web/WebProgressView.h"
#include "platform/web/WebView.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/SignedInUser.h"
#include "tests/webengine/WebPages.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QUrlQuery>

namespace ky_web_view_controller_test {

using platform::Json;
using platform::NavigationController;
using testing_support::waitUntil;
using web_pages::html;
using web_pages::kAgent;
using web_pages::kLoadWaitMs;
using web_pages::pushPage;
using web_pages::runScript;

namespace {

const QString kOwnHost = QStringLiteral("app.kylum.localhost");
const QString kOtherHost = QStringLiteral("elsewhere.localhost");

class KYWebViewControllerTest : public ::testing::Test {
protected:
    KYWebViewControllerTest() {
        platform::Settings::shared().set("own_domain_suffixes", Json::array({".kylum.localhost"}));
        platform::UserDefaults::standard().registerDefaults(Json::object({{"UserAgent", kAgent}}));
        service.allowHostName(kOwnHost.toLatin1());
        service.allowHostName(kOtherHost.toLatin1());
        service.route("/page", [](const auto&) {
            return html("<html><head><title> A page </title></head><body style='margin:0'>"
                        "<a id='next' href='/untitled' style='display:block;height:200px'>next</a>"
                        "<img src='/pixel.png'>"
                        "<script>addEventListener('mousedown', () => { window.pressed = true; })</script>"
                        "</body></html>");
        });
        service.route("/pixel.png", [](const auto&) { return html(""); });
        service.route("/untitled", [](const auto&) { return html("<html><body>no title</body></html>"); });
        driver.window().setRootViewController(nav);
        driver.window().layoutIfNeededNow();
    }
    ~KYWebViewControllerTest() override { testing_support::resetSignedInApp(); }

    QString address(const QString& host, const QString& pathAndQuery) const {
        return QStringLiteral("http://%1:%2%3").arg(host).arg(service.port()).arg(pathAndQuery);
    }

    // Until the page's load has finished and the screen has its title.
    bool waitForPage(const std::shared_ptr<KYWebViewController>& screen, const QString& path, int requests = 1) {
        const bool ok = waitUntil(
            [&] {
                return service.requestsTo(path).size() >= size_t(requests) && !screen->webview()->isLoading()
                       && screen->webview()->url().path() == path && screen->progressView()->progress() >= 0.5;
            },
            kLoadWaitMs);
        if (!ok) {
            ADD_FAILURE() << "page " << screen->webview()->url().toString().toStdString() << " loading "
                          << screen->webview()->isLoading() << " bar " << screen->progressView()->progress();
        }
        return ok;
    }

    LocalService service;
    testing_support::UiDriver driver;
    std::shared_ptr<KYViewController> root = std::make_shared<KYViewController>();
    std::shared_ptr<NavigationController> nav = std::make_shared<NavigationController>(root);
};

TEST_F(KYWebViewControllerTest, AFirstPartyPageGetsTheMarkersAndFieldsItsImagesOnlyTheAgent) {
    testing_support::signInLocally();
    auto screen = pushPage(driver, *nav, "  " + address(kOwnHost, "/page?a=1") + " ");
    ASSERT_TRUE(waitForPage(screen, "/page"));
    const auto* page = service.requestsTo("/page").front();
    EXPECT_EQ(page->query.queryItemValue("a"), "1");
    EXPECT_EQ(page->query.queryItemValue("_av"), KYDevice::currentDevice().appVersion());
    EXPECT_EQ(page->query.queryItemValue("_p"), "iOS");
    EXPECT_EQ(page->header("app-version"), KYDevice::currentDevice().appVersion().toUtf8());
    EXPECT_EQ(page->header("platform"), "iOS");
    EXPECT_EQ(page->header("deviceid"), KYDevice::currentDevice().UUID().toUtf8());
    // The token goes over https only.
    EXPECT_EQ(page->header("authorization"), "");
    EXPECT_EQ(screen->url(), address(kOwnHost, "/page?a=1&_av=") + KYDevice::currentDevice().appVersion() + "&_p=iOS");

    ASSERT_TRUE(waitUntil([&] { return !service.requestsTo("/pixel.png").empty(); }, kLoadWaitMs));
    EXPECT_EQ(service.requestsTo("/pixel.png").front()->header("app-version"), "");
    EXPECT_EQ(service.requestsTo("/pixel.png").front()->header("deviceid"), "");
    EXPECT_EQ(service.requestsTo("/pixel.png").front()->header("user-agent"), kAgent.toUtf8());
    EXPECT_EQ(page->header("user-agent"), kAgent.toUtf8());
    // The title is the page's, as the page's script reads it.
    ASSERT_TRUE(waitUntil([&] { return !screen->title().isEmpty(); }, kLoadWaitMs));
    // As the page's script reads it: blanks at the ends go.
    EXPECT_EQ(screen->title(), "A page");
}

TEST_F(KYWebViewControllerTest, TheScreenShowsAtOnceWithItsLoadingStateWhileTheEngineStarts) {
    // Views made meanwhile wait for the engine as though it were starting.
    struct EngineHeld {
        EngineHeld() { platform::WebView::holdEngineForTesting(true); }
        ~EngineHeld() { platform::WebView::holdEngineForTesting(false); }
    };
    auto held = std::make_shared<EngineHeld>();
    const QImage before = driver.window().renderImage();
    auto screen = pushPage(driver, *nav, address(kOwnHost, "/page"));
    const auto& page = screen->webview();
    // The screen is there, its page loading, though nothing went out yet.
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_TRUE(page->isWaitingForEngine());
    EXPECT_TRUE(page->isLoading());
    EXPECT_TRUE(service.requestsTo("/page").empty());
    // What the next frame shows: amid the page's background, below the
    // screen's bar, the spinning indicator.
    const QImage shown = driver.window().renderImage();
    EXPECT_NE(shown, before);
    const double scale = driver.window().scale();
    const QPointF middle = page->convertPointTo(page->bounds().center(), nullptr);
    const QRect spinner = QRectF((middle - QPointF(10, 10)) * scale, QSizeF(20, 20) * scale).toAlignedRect();
    int spokePixels = 0;
    for (int y = spinner.top(); y <= spinner.bottom(); ++y) {
        for (int x = spinner.left(); x <= spinner.right(); ++x) {
            spokePixels += qRed(shown.pixel(x, y)) < 0xD0 ? 1 : 0;
        }
    }
    EXPECT_GT(spokePixels, 20);
    const QPointF corner = page->convertPointTo(QPointF(8, 8), nullptr) * scale;
    EXPECT_EQ(shown.pixelColor(corner.toPoint()), QColor(QRgb(0xFFF3F3F3)));
    driver.snapshotPng("KYWebViewControllerTest.EngineStarting.png");

    // The engine there, the load goes out as it was asked, fields and all.
    held.reset();
    ASSERT_TRUE(waitForPage(screen, "/page"));
    EXPECT_EQ(service.requestsTo("/page").front()->header("app-version"),
              KYDevice::currentDevice().appVersion().toUtf8());
    EXPECT_FALSE(page->activityIndicator()->isAnimating());
    ASSERT_TRUE(waitUntil([&] { return screen->title() == "A page"; }, kLoadWaitMs));
}

TEST_F(KYWebViewControllerTest, AnotherSitesPageGetsNeitherMarkersNorFields) {
    auto screen = pushPage(driver, *nav, address(kOtherHost, "/page"));
    ASSERT_TRUE(waitForPage(screen, "/page"));
    const auto* page = service.requestsTo("/page").front();
    EXPECT_TRUE(page->query.isEmpty());
    EXPECT_EQ(page->header("app-version"), "");
    EXPECT_EQ(page->header("platform"), "");
    EXPECT_EQ(screen->url(), address(kOtherHost, "/page"));
}

TEST_F(KYWebViewControllerTest, BackStepsThroughTheHistoryAndTheCloseButtonStays) {
    auto screen = pushPage(driver, *nav, address(kOtherHost, "/page"));
    ASSERT_TRUE(waitForPage(screen, "/page"));
    EXPECT_TRUE(screen->navigationItem().leftBarButtonItems().empty());
    // The share button comes half a second after the load.
    EXPECT_TRUE(screen->navigationItem().rightBarButtonItems().empty());
    driver.advance(KYWebViewController::kRightBarDelay);
    ASSERT_EQ(screen->navigationItem().rightBarButtonItems().size(), 1u);
    EXPECT_EQ(screen->navigationItem().rightBarButtonItems().front(), screen->shareButton());
    // It shows its artwork: without it the button would be an empty space.
    const platform::Image& share = screen->shareButton()->image();
    ASSERT_FALSE(share.isNull());
    EXPECT_EQ(share.size(), QSizeF(20, 22));
    driver.window().layoutIfNeededNow();
    driver.snapshotPng("KYWebViewControllerTest.ShareButton.png");

    // The person taps the link (a step the engine would not let Back undo
    // had a script made it). On a busy machine the engine may drop input
    // for a moment after the load has ended, leaving no trace: the empty
    // page below the link, where a tap does nothing, is tapped until the
    // page has felt a press, and only then the link, once.
    const QPointF below = screen->webview()->convertPointTo(QPointF(50, 400), nullptr);
    ASSERT_TRUE(waitUntil([&] {
        driver.tapAt(below);
        return runScript(*screen, QStringLiteral("window.pressed === true")).boolValue();
    }));
    driver.tapAt(screen->webview()->convertPointTo(QPointF(50, 50), nullptr));
    ASSERT_TRUE(waitForPage(screen, "/untitled"));
    EXPECT_EQ(service.requestsTo("/untitled").size(), 1u);
    driver.advance(KYWebViewController::kCloseButtonUpdateDelay);
    ASSERT_EQ(screen->navigationItem().leftBarButtonItems().size(), 1u);
    EXPECT_EQ(screen->navigationItem().leftBarButtonItem(), screen->closeButton());
    EXPECT_TRUE(screen->navigationItem().leftItemsSupplementBackButton());
    // An empty title gives an empty screen title.
    ASSERT_TRUE(waitUntil([&] { return screen->title().isEmpty(); }, kLoadWaitMs));

    // Back goes back in the page, not out of the screen.
    EXPECT_FALSE(screen->clickBackBarButton());
    ASSERT_TRUE(waitForPage(screen, "/page"));
    EXPECT_EQ(screen->navigationItem().leftBarButtonItem(), screen->closeButton());
    // On the first page Back pops.
    EXPECT_TRUE(screen->clickBackBarButton());
    driver.snapshotPng();
}

TEST_F(KYWebViewControllerTest, TheProgressBarEndsFullAfterAFailedLoad) {
    // Nothing listens there.
    auto screen = pushPage(driver, *nav, QStringLiteral("http://127.0.0.1:1/nothing"));
    // The failure fills the bar a moment later, on the screen's clock.
    ASSERT_TRUE(waitUntil(
        [&] {
            driver.advance(KYWebViewController::kFailedBarDelay);
            return screen->progressView()->progress() == 1.0;
        },
        kLoadWaitMs));
    // The bar lives in the navigation bar while the screen shows.
    EXPECT_TRUE(screen->progressView()->superview().get() == nav->navigationBar().get());
}

} // namespace

} // namespace ky_web_view_controller_test
