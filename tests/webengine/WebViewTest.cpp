// The web view against pages served on loopback by the local service, with
// the real engine.
#include "platform/services/WebUserAgent.h"
#include "platform/toolkit/controls/ActivityIndicatorView.h"
#include "platform/toolkit/core/Window.h"
#include "platform/web/WebView.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/webengine/WebPages.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <optional>

namespace web_view_test {

using namespace platform;
using testing_support::waitUntil;
using web_pages::html;
using web_pages::kLoadWaitMs;

namespace {

// Every web test of this program sets the same agent: the first web view
// fixes it for the process.
const QByteArray kAgent = "KylumTest/1.0 (web view)";
const QByteArray kOwnHost = "app.localhost";
const QByteArray kOtherHost = "elsewhere.localhost";

// Counts what the view reports.
struct Reports : WebViewDelegate {
    int started = 0;
    int finished = 0;
    int failed = 0;
    // -1 means no progress has been reported yet; otherwise it holds the latest percent only.
    int lastProgress = -1;
    // Kept in arrival order, so front() is the first message the page posted and back() the
    // latest.
    std::vector<QString> messages;
    void webViewDidStartLoad(WebView&) override { ++started; }
    void webViewDidProgress(WebView&, int percent) override { lastProgress = percent; }
    void webViewDidFinishLoad(WebView&) override { ++finished; }
    void webViewDidFailLoad(WebView&) override { ++failed; }
    void webViewDidReceiveMessage(WebView&, const QString& message) override { messages.push_back(message); }
};

// Serves a fixed set of pages on loopback and puts a 320 by 400 WebView at the driver's root, with
// reports as its delegate. Each test drives loads on the view and then checks what the delegate
// counted and what the service recorded.
class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The static flag lets only the first test in the process set the agent; later fixtures
        // skip the call.
        static bool configured = false;
        if (!configured) {
            WebView::setUserAgent(QString::fromLatin1(kAgent));
            configured = true;
        }
        // Both host names the tests address are registered with the service before any request
        // goes out.
        service.allowHostName(kOwnHost);
        service.allowHostName(kOtherHost);
        // Zero margin and a red background make the page's own colour show at points below the
        // image and the link; the image gives the page a subresource request, and the link leads
        // to /second.
        service.route("/page", [](const auto&) {
            return html("<html><head><title>First page</title></head>"
                        "<body style='margin:0;background:#ff0000'><img src='/pixel.png'>"
                        "<a id='next' href='/second'>next</a></body></html>");
        });
        // Encodes a 1 by 1 blue PNG on each request, so the subresource request is a real image
        // fetch.
        service.route("/pixel.png", [](const auto&) {
            LocalService::Answer answer;
            answer.contentType = "image/png";
            QImage image(1, 1, QImage::Format_RGB32);
            image.fill(Qt::blue);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            image.save(&buffer, "PNG");
            answer.body = bytes;
            return answer;
        });
        service.route("/second", [](const auto&) { return html("<html><body>second</body></html>"); });
        service.route("/untitled", [](const auto&) { return html("<html><body>no title</body></html>"); });
        // A 302 to /second on the other host, built with the service's own port; the lambda
        // captures this to reach address.
        service.route("/away", [this](const auto&) {
            LocalService::Answer answer;
            answer.status = 302;
            answer.body = "";
            answer.contentType = "text/plain";
            answer.headers = {{"Location", address(kOtherHost, "/second").toEncoded()}};
            return answer;
        });
        // Pixel checks in the tests read points inside this 320 by 400 frame.
        view = View::create<WebView>();
        view->setDelegate(reports);
        view->setFrame(QRectF(0, 0, 320, 400));
        driver.setRootView(view);
    }

    QUrl address(const QByteArray& host, const QString& path) const {
        return QUrl(QStringLiteral("http://%1:%2%3").arg(QString::fromLatin1(host)).arg(service.port()).arg(path));
    }

    // Counts failed loads as well as finished ones, so a failure also ends the wait. The count is
    // cumulative over the test, so a second load waits for 2.
    bool waitForLoads(int count) {
        return waitUntil([&] { return reports->finished + reports->failed >= count; }, kLoadWaitMs);
    }

    // Blocks until the script's callback fires or the wait runs out; if it runs out, a default
    // Json is returned.
    Json evaluate(const QString& script) {
        std::optional<Json> result;
        view->evaluateJavaScript(script, noOwner, [&](const Json& value) { result = value; });
        waitUntil([&] { return result.has_value(); }, kLoadWaitMs);
        return result.value_or(Json());
    }

    std::vector<const LocalService::Request*> requestsTo(const QString& path) { return service.requestsTo(path); }

    LocalService service;
    testing_support::UiDriver driver;
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
    std::shared_ptr<WebView> view;
};

// Views made meanwhile wait for the engine as though it were starting.
struct EngineHeld {
    EngineHeld() { WebView::holdEngineForTesting(true); }
    ~EngineHeld() { WebView::holdEngineForTesting(false); }
};

// The third argument accepts every URL, so only the main-frame request carries the fields.
TEST_F(WebViewTest, TheLoadsFieldsGoWithItsMainFrameRequestOnly) {
    // The page comes once the engine has started.
    ASSERT_TRUE(waitUntil([&] { return view->isAvailable(); }, kLoadWaitMs));
    view->loadRequest(address(kOwnHost, "/page"), {{"App-Version", "1.2.3"}, {"Platform", "iOS"}},
                      [](const QUrl&) { return true; });
    ASSERT_TRUE(waitForLoads(1));
    EXPECT_EQ(reports->finished, 1);
    // The last progress reported for a finished load is 100.
    EXPECT_EQ(reports->lastProgress, 100);

    ASSERT_EQ(requestsTo("/page").size(), 1u);
    const auto* page = requestsTo("/page").front();
    EXPECT_EQ(page->header("app-version"), "1.2.3");
    EXPECT_EQ(page->header("platform"), "iOS");
    EXPECT_EQ(page->header("user-agent"), kAgent);
    // The image request arrives on its own after the page, so the test waits for it before reading
    // its headers.
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("/pixel.png").empty(); }, kLoadWaitMs));
    const auto* image = requestsTo("/pixel.png").front();
    EXPECT_EQ(image->header("app-version"), "");
    EXPECT_EQ(image->header("platform"), "");
    EXPECT_EQ(image->header("user-agent"), kAgent);

    // A link the page follows goes out as the engine makes it.
    evaluate("document.getElementById('next').click(); true");
    // The click starts a second load; the total of finished and failed loads then reaches 2.
    ASSERT_TRUE(waitForLoads(2));
    ASSERT_EQ(requestsTo("/second").size(), 1u);
    EXPECT_EQ(requestsTo("/second").front()->header("app-version"), "");
}

// The predicate accepts only the own host, so the 302 to the other host is refused, and the load
// runs again there without the fields.
TEST_F(WebViewTest, ARedirectOffTheAllowedHostsLoadsAgainWithoutTheFields) {
    view->loadRequest(address(kOwnHost, "/away"), {{"App-Version", "1.2.3"}},
                      [](const QUrl& url) { return url.host() == QString::fromLatin1(kOwnHost); });
    // Waits for exactly one finished load: the refused hop must not count as a second one.
    ASSERT_TRUE(waitUntil([&] { return reports->finished == 1; }, kLoadWaitMs));
    // The refused hop is not a failed load.
    EXPECT_EQ(reports->failed, 0);
    EXPECT_EQ(requestsTo("/away").front()->header("app-version"), "1.2.3");
    ASSERT_FALSE(requestsTo("/second").empty());
    // Every request to /second is checked, however many the engine made.
    for (const auto* request : requestsTo("/second")) {
        EXPECT_EQ(request->header("app-version"), "");
    }
    EXPECT_EQ(view->url().host(), QString::fromLatin1(kOtherHost));
}

// Loads two pages in turn and then goes back, checking the history flags after each step and the
// titles read by script.
TEST_F(WebViewTest, StepsThroughHistoryAndReadsTheTitleByScript) {
    view->loadRequest(address(kOwnHost, "/page"));
    ASSERT_TRUE(waitForLoads(1));
    EXPECT_FALSE(view->canGoBack());
    EXPECT_EQ(evaluate("document.title").stringValue(), "First page");

    view->loadRequest(address(kOwnHost, "/untitled"));
    ASSERT_TRUE(waitForLoads(2));
    // The engine's own title would be the address: the script's is empty.
    EXPECT_EQ(evaluate("document.title").stringValue(), "");
    EXPECT_TRUE(view->canGoBack());

    view->goBack();
    ASSERT_TRUE(waitForLoads(3));
    EXPECT_EQ(view->url().path(), "/page");
    EXPECT_TRUE(view->canGoForward());
    // Script values come back as Json: numbers, strings, booleans, null and nesting all keep their
    // types.
    EXPECT_EQ(evaluate("({n: 1, s: 'x', list: [true, null]})"),
              Json::object({{"n", 1}, {"s", "x"}, {"list", Json::array({true, Json::null()})}}));
}

// Sets up the web channel on each document at DOMContentLoaded; the page posts one message at once
// and echoes, prefixed, whatever the app delivers.
TEST_F(WebViewTest, CarriesMessagesBothWaysOnTheChannel) {
    // The channel's library comes with every document.
    view->addDocumentScript("channel", R"(
        document.addEventListener('DOMContentLoaded', function () {
            new QWebChannel(qt.webChannelTransport, function (channel) {
                var bridge = channel.objects.kylumBridge;
                bridge.deliver.connect(function (text) { bridge.post('echo:' + text); });
                bridge.post('{"hello":1}');
            });
        });)");
    // Routes can be added after SetUp, as long as this happens before the request.
    service.route("/channel", [](const auto&) { return html("<html><body>channel</body></html>"); });
    view->loadRequest(address(kOwnHost, "/channel"));
    ASSERT_TRUE(waitUntil([&] { return !reports->messages.empty(); }, kLoadWaitMs));
    EXPECT_EQ(reports->messages.front(), R"({"hello":1})");
    // The echo shows the object arrives as compact JSON text: {"answer":"ok"} with no spaces.
    view->postMessage(Json::object({{"answer", "ok"}}));
    ASSERT_TRUE(waitUntil([&] { return reports->messages.size() == 2; }, kLoadWaitMs));
    EXPECT_EQ(reports->messages.back(), R"(echo:{"answer":"ok"})");
}

// Pixel reads use twice the point coordinates, so this test expects the window to render at scale
// 2.
TEST_F(WebViewTest, ThePageIsDrawnInTheTreeBelowTheViewsAboveIt) {
    view->loadRequest(address(kOwnHost, "/page"));
    ASSERT_TRUE(waitForLoads(1));
    ASSERT_TRUE(waitUntil([&] { return !view->pageImage().isNull(); }, kLoadWaitMs));
    // A notice-like view above the page.
    auto notice = View::create(QRectF(110, 180, 100, 40));
    // The notice covers points 110 to 210 across and 180 to 220 down; (160, 200) falls inside it.
    notice->setBackgroundColor(Color::black());
    view->addSubview(notice);
    // Waits until the page's red shows at (20, 300), below the link and the image and clear of the
    // notice, so the check that follows sees a drawn page.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage image = driver.window().renderImage();
            return image.pixelColor(20 * 2, 300 * 2) == QColor(Qt::red);
        },
        kLoadWaitMs));
    const QImage image = driver.window().renderImage();
    EXPECT_EQ(image.pixelColor(160 * 2, 200 * 2), QColor(Qt::black));
    driver.snapshotPng();
}

// Changes the page by script twice and checks that the page image shows each change while points
// that did not change keep their colour.
TEST_F(WebViewTest, EachFrameShowsWhatChangedAndKeepsTheRest) {
    view->loadRequest(address(kOwnHost, "/page"));
    ASSERT_TRUE(waitForLoads(1));
    const double scale = driver.window().scale();
    // Reads the page image itself rather than the window. It returns an invalid colour while there
    // is no image, so comparisons fail and the waits keep going.
    const auto colourAt = [&](double x, double y) {
        const QImage image = view->pageImage();
        return image.isNull() ? QColor() : image.pixelColor(int(x * scale), int(y * scale));
    };
    ASSERT_TRUE(waitUntil([&] { return colourAt(200, 300) == QColor(Qt::red); }, kLoadWaitMs));
    // A box appearing on the page, then the whole page changing colour:
    // each point of the page as the page now has it.
    struct Change {
        const char* what;
        QString script;
        QColor box;
        QColor elsewhere;
    };
    // Applied in order: the green box stays through the second change, because a new body
    // background does not paint over the div. Point (70, 70) lies inside the box, which spans 40
    // to 100.
    const Change changes[] = {
        {"a part of the page",
         "var box = document.createElement('div');"
         "box.style.cssText = 'position:absolute;left:40px;top:40px;width:60px;height:60px;background:#00ff00';"
         "document.body.appendChild(box); true;",
         Qt::green, Qt::red},
        {"the whole page", "document.body.style.background = '#0000ff'; true;", Qt::green, Qt::blue},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Each script ends in true, so a false result means the script did not run to its end.
        ASSERT_TRUE(evaluate(change.script).boolValue());
        EXPECT_TRUE(waitUntil([&] { return colourAt(70, 70) == change.box && colourAt(200, 300) == change.elsewhere; },
                              kLoadWaitMs))
            << "box " << qPrintable(colourAt(70, 70).name()) << ", elsewhere " << qPrintable(colourAt(200, 300).name());
    }
}

// Calls made while the engine is held are kept and reach the page in order once it exists. A
// stopped load is dropped, and a document script added early still runs in the page.
TEST_F(WebViewTest, WhatAViewIsAskedBeforeItsPageIsThereReachesThePageInOrder) {
    auto reported = std::make_shared<Reports>();
    // The engine stays held while this object lives; reset() releases it.
    auto waiting = std::make_shared<EngineHeld>();
    auto early = View::create<WebView>();
    early->setDelegate(reported);
    early->setFrame(QRectF(0, 0, 320, 400));
    driver.setRootView(early);
    EXPECT_TRUE(early->isWaitingForEngine());
    EXPECT_FALSE(early->isAvailable());
    EXPECT_FALSE(early->isLoading());
    EXPECT_FALSE(early->activityIndicator()->isAnimating());

    early->addDocumentScript("marker", "window.marker = 'before the page';");
    // A load stopped before it could go out never goes.
    early->loadRequest(address(kOwnHost, "/second"), {{"App-Version", "9"}}, [](const QUrl&) { return true; });
    // Stopping before the engine exists drops the queued /second load, which is checked later by
    // its empty request list.
    early->stopLoading();
    EXPECT_FALSE(early->isLoading());
    early->loadRequest(address(kOwnHost, "/page"), {{"App-Version", "1.2.3"}}, [](const QUrl&) { return true; });
    // Loading from the ask on, with the spinner over the empty view.
    EXPECT_TRUE(early->isLoading());
    EXPECT_TRUE(early->activityIndicator()->isAnimating());
    // The spinner sits at the centre of the view's bounds.
    EXPECT_EQ(early->activityIndicator()->center(), early->bounds().center());
    EXPECT_TRUE(early->url().isEmpty());
    EXPECT_FALSE(early->canGoBack());

    // Releasing the engine sends the kept load, with its fields and the document script.
    waiting.reset();
    ASSERT_TRUE(waitUntil([&] { return reported->finished + reported->failed >= 1; }, kLoadWaitMs));
    EXPECT_EQ(reported->finished, 1);
    EXPECT_TRUE(early->isAvailable());
    EXPECT_FALSE(early->isWaitingForEngine());
    EXPECT_FALSE(early->activityIndicator()->isAnimating());
    EXPECT_TRUE(requestsTo("/second").empty());
    ASSERT_EQ(requestsTo("/page").size(), 1u);
    EXPECT_EQ(requestsTo("/page").front()->header("app-version"), "1.2.3");
    EXPECT_EQ(requestsTo("/page").front()->header("user-agent"), kAgent);
    std::optional<Json> marker;
    early->evaluateJavaScript("window.marker", noOwner, [&](const Json& value) { marker = value; });
    ASSERT_TRUE(waitUntil([&] { return marker.has_value(); }, kLoadWaitMs));
    EXPECT_EQ(marker->stringValue(), "before the page");
}

// A page made ahead by prepareEngine goes to the next view created, after a short delay and with
// an empty history.
TEST_F(WebViewTest, APageMadeAheadServesTheNextViewWithoutHistory) {
    // Once the engine runs (for the fixture's view, if no other), the page
    // made ahead is handed over a moment after the view is made: the frame
    // that shows the view goes out first.
    ASSERT_TRUE(waitUntil([&] { return view->isAvailable(); }, kLoadWaitMs));
    // Called only after the engine runs, so the page made ahead does not wait for the engine to
    // start.
    WebView::prepareEngine();
    auto next = View::create<WebView>();
    // The handover is not immediate: the new view waits at first, as though the engine were
    // starting.
    EXPECT_FALSE(next->isAvailable());
    EXPECT_TRUE(next->isWaitingForEngine());
    ASSERT_TRUE(waitUntil([&] { return next->isAvailable(); }, kLoadWaitMs));
    EXPECT_FALSE(next->isWaitingForEngine());
    EXPECT_FALSE(next->activityIndicator()->isAnimating());
    auto reported = std::make_shared<Reports>();
    next->setDelegate(reported);
    driver.setRootView(next);

    // It reports to its view and draws at its size like any page.
    next->loadRequest(address(kOwnHost, "/page"), {{"App-Version", "1.2.3"}}, [](const QUrl&) { return true; });
    EXPECT_TRUE(next->activityIndicator()->isAnimating());
    ASSERT_TRUE(waitUntil([&] { return reported->finished + reported->failed >= 1; }, kLoadWaitMs));
    EXPECT_EQ(reported->started, 1);
    EXPECT_EQ(reported->finished, 1);
    EXPECT_EQ(reported->lastProgress, 100);
    EXPECT_EQ(requestsTo("/page").front()->header("app-version"), "1.2.3");
    EXPECT_FALSE(next->canGoBack());
    EXPECT_EQ(next->url().path(), "/page");
    ASSERT_TRUE(waitUntil([&] { return !next->pageImage().isNull(); }, kLoadWaitMs));
    // The page image matches the view's bounds at the window's scale: for example, bounds of 320
    // by 400 at scale 2 give 640 by 800.
    EXPECT_EQ(next->pageImage().size(), (next->bounds().size() * driver.window().scale()).toSize());
    EXPECT_FALSE(next->activityIndicator()->isAnimating());
}

TEST_F(WebViewTest, TheLoadingStateStaysOverTheEnginesBlankFramesUntilThePageIsUnderWay) {
    // The page's answer never comes: the engine has only its empty
    // document to draw.
    service.setFault(LocalService::Fault::Timeout, QStringLiteral("/page"));
    view->loadRequest(address(kOwnHost, "/page"), {}, [](const QUrl&) { return true; });
    EXPECT_TRUE(view->activityIndicator()->isAnimating());
    // Waits for at least one blank frame and the recorded request, so the spinner check that
    // follows comes after the engine has drawn.
    ASSERT_TRUE(waitUntil([&] { return !view->pageImage().isNull(); }, kLoadWaitMs));
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("/page").empty(); }, kLoadWaitMs));
    EXPECT_TRUE(view->activityIndicator()->isAnimating()) << "a blank frame ended the loading state";
    EXPECT_TRUE(view->isLoading());

    // The same page answered: its own frames end the loading state.
    service.clearFaults();
    // The same address is loaded again with the fault cleared, so the page is answered this time.
    view->loadRequest(address(kOwnHost, "/page"), {}, [](const QUrl&) { return true; });
    ASSERT_TRUE(waitUntil([&] { return reports->finished >= 1; }, kLoadWaitMs));
    ASSERT_TRUE(waitUntil([&] { return !view->activityIndicator()->isAnimating(); }, kLoadWaitMs));
    // Point (20, 300) is read at pixel (40, 600); red there means the page's own frame replaced
    // the loading state.
    EXPECT_TRUE(waitUntil([&] { return driver.window().renderImage().pixelColor(20 * 2, 300 * 2) == QColor(Qt::red); },
                          kLoadWaitMs))
        << "the page's own background";
}

} // namespace

} // namespace web_view_test
