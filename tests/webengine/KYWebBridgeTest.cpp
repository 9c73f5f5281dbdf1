// The web page screen's bridge with the real engine, against pages served
// over https on loopback: one host is on the service's own domains, another
// is not.
#include "web/KYWebViewController.h"

#include "kit/KYDevice.h"
#include "media/KYPhotoBrowser.h"
#include "media/KYPhotoBrowserCell.h"
#include "kit/KYLoading.h"
#include "kit/KYSchemeUrl.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/toolkit/core/ImageLoader.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/testing/RecordingUrlOpener.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/web/WebBridge.h"
#include "platform/web/WebProgressView.h"
#include "platform/web/WebView.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/SignedInUser.h"
#include "tests/webengine/TestCertificate.h"
#include "tests/webengine/WebPages.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>

namespace ky_web_bridge_test {

using platform::Json;
using platform::NavigationController;
using testing_support::waitUntil;
using web_pages::drainBridge;
using web_pages::html;
using web_pages::kAgent;
using web_pages::kLoadWaitMs;
using web_pages::pushPage;
using web_pages::runScript;

namespace {

// How many calls each refused sender makes.
constexpr int kRefusedCalls = 1000;
// This host ends in the own-domain suffix set in the fixture; the other host does not, so the two
// sides tell first-party pages from others.
const QString kOwnHost = QStringLiteral("app.kylum.localhost");
const QString kOtherHost = QStringLiteral("elsewhere.localhost");

// A page with helpers the tests call: call() records each answer in
// __answers (a call answered with nothing as "<nothing>"); tap() records
// every raw message the channel hands the page in __raw.
const QByteArray kBridgePage = R"(<html><head><title>Bridge</title><script>
window.__answers = [];
window.__raw = [];
function call(name, data, label) {
  KYLUMBridge.callHandler(name, data, function (value) {
    __answers.push({label: label || name, value: value === undefined ? '<nothing>' : value});
  });
}
function labels() { return __answers.map(function (a) { return a.label; }); }
function answer(label) {
  var found = __answers.filter(function (a) { return a.label === label; });
  return found.length ? found[0].value : null;
}
// Answers of the bridge among the raw messages.
function answers() {
  return __raw.filter(function (m) { return m.indexOf('responseId') >= 0; }).length;
}
function tap() {
  var t = qt.webChannelTransport, next = t.onmessage;
  t.onmessage = function (m) { __raw.push(String(m.data)); if (next) next.call(t, m); };
}
// Sends raw bridge messages on a channel of its own, as any script could.
function forge(message, count) {
  new QWebChannel(qt.webChannelTransport, function (channel) {
    var text = JSON.stringify(message);
    for (var i = 0; i < count; ++i) channel.objects.kylumBridge.post(text);
  });
  tap();
}
</script></head><body>bridge</body></html>)";

// A local sign-in that tells the app it happened.
testing_support::LocalSignIn announced() {
    // With notify set, the local sign-in is announced to the app, so screens waiting on sign-in
    // hear of it.
    testing_support::LocalSignIn signIn;
    signIn.notify = true;
    return signIn;
}

class KYWebBridgeTest : public ::testing::Test {
protected:
    KYWebBridgeTest() {
        // Own-domain suffixes are set before any page loads, since the bridge's first-party check
        // is read from them.
        platform::Settings::shared().set("own_domain_suffixes", Json::array({".kylum.localhost"}));
        platform::UserDefaults::standard().registerDefaults(Json::object({{"UserAgent", kAgent}}));
        platform::UrlOpener::setShared(opener);
        const auto& certificate = testing_support::testCertificate();
        // The service speaks TLS with the test certificate, so pages load over https on loopback.
        EXPECT_TRUE(service.useTls(certificate.certificatePem, certificate.privateKeyPem));
        service.allowHostName(kOwnHost.toLatin1());
        service.allowHostName(kOtherHost.toLatin1());
        service.route("/bridge", [](const auto&) { return html(kBridgePage); });
        service.route("/next", [](const auto&) { return html(kBridgePage); });
        // A first-party page holding a frame of another site, which tries
        // the channel itself and reports to the page what it could do.
        service.route("/host", [this](const auto&) {
            return html(kBridgePage
                        + "<script>window.__frame = null;"
                          "addEventListener('message', function (e) { __frame = e.data; });</script>"
                          "<iframe src='"
                        + address(kOtherHost, "/frame").toUtf8() + "'></iframe>");
        });
        // The framed page reports three things: whether reaching the parent's bridge threw,
        // whether it has a channel transport, and how many messages it posted. Odd-numbered
        // messages carry a guessed document tag and even ones carry none.
        service.route("/frame", [](const auto&) {
            return html(
                "<html><head><script src='/qwebchannel.js'></script></head><body><script>"
                "var report = {parent: 'blocked', transport: !!(window.qt && qt.webChannelTransport), sent: 0};"
                "try { parent.KYLUMBridge.callHandler('closeView'); report.parent = 'reached'; } catch (e) {}"
                "if (report.transport) {"
                "  new QWebChannel(qt.webChannelTransport, function (channel) {"
                "    var names = ['closeView', 'hideMenu', 'getAppInfo', 'openInBrowser'];"
                "    for (var i = 0; i < "
                + QByteArray::number(kRefusedCalls)
                + "; ++i) {"
                  "      var m = {handlerName: names[i % 4], data: 'https://example.com/', callbackId: 'f' + i};"
                  "      if (i % 2) m.document = 'guess' + i;"
                  "      channel.objects.kylumBridge.post(JSON.stringify(m));"
                  "      report.sent++;"
                  "    }"
                  "    parent.postMessage(report, '*');"
                  "  });"
                  "} else { parent.postMessage(report, '*'); }"
                  "</script></body></html>");
        });
        service.route("/qwebchannel.js", [](const auto&) {
            QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
            LocalService::Answer answer;
            answer.contentType = "text/javascript";
            // The served library is Qt's qwebchannel.js from resources; an empty body is served if
            // the resource cannot be opened.
            answer.body = library.open(QIODevice::ReadOnly) ? library.readAll() : QByteArray();
            return answer;
        });
        driver.window().setRootViewController(nav);
        driver.window().layoutIfNeededNow();
    }
    ~KYWebBridgeTest() override {
        // The shared opener is cleared so the recording opener does not outlive the fixture.
        platform::UrlOpener::setShared(nullptr);
        testing_support::resetSignedInApp();
    }

    QString address(const QString& host, const QString& path) const {
        // The port is the local service's, and the host decides which side of the own-domain check
        // the page is on.
        return QStringLiteral("https://%1:%2%3").arg(host).arg(service.port()).arg(path);
    }

    bool waitForPage(const std::shared_ptr<KYWebViewController>& screen, const QString& path) {
        const bool ok = waitUntil(
            [&] {
                // Progress of at least one half is required as well as loading having stopped, so
                // the screen's progress view has also seen the load.
                return !screen->webview()->isLoading() && screen->webview()->url().path() == path
                       && screen->progressView()->progress() >= 0.5;
            },
            kLoadWaitMs);
        if (!ok) {
            ADD_FAILURE() << "page " << screen->webview()->url().toString().toStdString();
        }
        return ok;
    }

    // Until the page holds an answer labelled `label`.
    bool waitForAnswer(const std::shared_ptr<KYWebViewController>& screen, const QString& label) {
        return waitUntil(
            [&] {
                return runScript(*screen,
                                 QStringLiteral("answer(%1) !== null").arg(QString::fromUtf8(Json(label).dump())))
                    .boolValue();
            },
            kLoadWaitMs);
    }

    // Calls getAppInfo as `label` and waits for its answer: every message
    // the page sent before has been dealt with by then.
    void sync(const std::shared_ptr<KYWebViewController>& screen, const QString& label) {
        runScript(*screen, QStringLiteral("call('getAppInfo', null, '%1')").arg(label));
        ASSERT_TRUE(waitForAnswer(screen, label));
    }

    // Nothing any of the refused calls would have done has happened.
    void expectNoEffect(const std::shared_ptr<KYWebViewController>& screen) {
        // The screen is still on top (no closeView ran), the menu is still shown (no hideMenu
        // ran), and nothing was opened (no openInBrowser ran).
        EXPECT_EQ(nav->topViewController(), screen);
        EXPECT_FALSE(screen->hideMenuButton());
        EXPECT_TRUE(opener->openedURLs().empty());
    }

    LocalService service;
    std::shared_ptr<platform::RecordingUrlOpener> opener = std::make_shared<platform::RecordingUrlOpener>();
    testing_support::UiDriver driver;
    std::shared_ptr<KYViewController> root = std::make_shared<KYViewController>();
    std::shared_ptr<NavigationController> nav = std::make_shared<NavigationController>(root);
};

TEST_F(KYWebBridgeTest, PagesFindTheHandlerNamesInOrder) {
    // Handler names are checked on another site's page, so the list is published to every page,
    // not only to first-party ones.
    auto screen = pushPage(driver, *nav, address(kOtherHost, "/bridge"));
    ASSERT_TRUE(waitForPage(screen, "/bridge"));
    const Json expected = Json::array({"setting",
                                       "getAppInfo",
                                       "login",
                                       "openView",
                                       "openInBrowser",
                                       "closeView",
                                       "previewImage",
                                       "showLoading",
                                       "hideLoading",
                                       "toast",
                                       "showSuccess",
                                       "showError",
                                       "isAppInstalled",
                                       "setPanelItem",
                                       "showPanel",
                                       "shareToWechatSession",
                                       "shareToWechatTimeline",
                                       "shareToWeibo",
                                       "shareToQQ",
                                       "shareToQZone",
                                       "showMenu",
                                       "hideMenu"});
    EXPECT_EQ(runScript(*screen, "window.__KYLUMAPI"), expected);
}

TEST_F(KYWebBridgeTest, AFirstPartyPageReadsTheAppAndAsksWhatCanBeOpened) {
    auto screen = pushPage(driver, *nav, address(kOwnHost, "/bridge"));
    ASSERT_TRUE(waitForPage(screen, "/bridge"));
    runScript(*screen, "call('getAppInfo')");
    ASSERT_TRUE(waitForAnswer(screen, "getAppInfo"));
    const KYDevice& device = KYDevice::currentDevice();
    // getAppInfo answers with the device's values and the fixed platform "iOS".
    EXPECT_EQ(runScript(*screen, "answer('getAppInfo')"), Json::object({{"version", device.appVersion()},
                                                                        {"platform", "iOS"},
                                                                        {"uuid", device.UUID()},
                                                                        {"model", device.model()},
                                                                        {"systemVersion", device.systemVersion()}}));

    // Only web addresses can be opened on this machine; anything but a
    // text or an array counts as no data and gets no answer.
    struct Case {
        const char* data;
        Json answer;
    };
    // A list holding a web address answers true, and a single text, an empty list or a list with
    // no web address answer false. null and an object get no answer, which answer() reports as
    // null.
    const Case cases[] = {
        {"['weixin://', 'https://example.com/']", true},
        {"'weixin://'", false},
        {"[]", false},
        {"[1, {}, 'mqq://']", false},
        {"null", Json()},
        {"{}", Json()},
    };
    int label = 0;
    for (const Case& c : cases) {
        runScript(*screen,
                  QStringLiteral("call('isAppInstalled', %1, 'c%2')").arg(QString::fromLatin1(c.data)).arg(label++));
    }
    sync(screen, "done");
    label = 0;
    for (const Case& c : cases) {
        const Json answer = runScript(*screen, QStringLiteral("answer('c%1')").arg(label++));
        EXPECT_EQ(answer, c.answer.isMissing() ? Json::null() : c.answer) << c.data;
    }

    // The browser gets web addresses only.
    for (const char* data : {"'https://example.com/a?b=1'", "'file:///etc/passwd'", "'javascript:alert(1)'", "42",
                             "{url: 'https://example.com/'}"}) {
        runScript(*screen, QStringLiteral("call('openInBrowser', %1)").arg(QString::fromLatin1(data)));
    }
    sync(screen, "opened");
    ASSERT_EQ(opener->openedURLs().size(), 1u);
    EXPECT_EQ(opener->openedURLs().front(), QUrl("https://example.com/a?b=1"));
    EXPECT_TRUE(driver.notices().empty());
    // No handler answers what it was not asked to answer.
    EXPECT_EQ(runScript(*screen, "labels().length"), Json(int(std::size(cases)) - 2 + 3));

    // A desktop without a browser: the page's screen says so, for web
    // addresses alone.
    std::vector<QUrl> launched;
    // A desktop opener whose launcher returns false stands for a machine with no browser to open.
    platform::UrlOpener::setShared(std::make_shared<platform::DesktopUrlOpener>([&](const QUrl& url) {
        launched.push_back(url);
        return false;
    }));
    // A file address never reaches the launcher and shows no notice.
    runScript(*screen, "call('openInBrowser', 'file:///etc/passwd')");
    sync(screen, "refused");
    EXPECT_TRUE(driver.notices().empty());
    // An https address reaches the launcher, which fails, and only then does the no-browser toast
    // appear.
    runScript(*screen, "call('openInBrowser', 'https://example.com/c')");
    sync(screen, "missing");
    EXPECT_EQ(launched, std::vector<QUrl>{QUrl("https://example.com/c")});
    EXPECT_TRUE(driver.noticeShown(KYSchemeUrl::kNoBrowserToast));
}

TEST_F(KYWebBridgeTest, AFirstPartyPageSetsUpItsScreenAndClosesIt) {
    auto screen = pushPage(driver, *nav, address(kOwnHost, "/bridge"));
    ASSERT_TRUE(waitForPage(screen, "/bridge"));
    driver.advance(KYWebViewController::kRightBarDelay);
    // After the right-bar delay, the one item on the right bar is the share button.
    ASSERT_EQ(screen->navigationItem().rightBarButtonItems().size(), 1u);

    // Missing booleans count as false; the page's items join the share button.
    runScript(*screen, "call('setting', {items: [{title: 'Help', url: 'https://example.com/'}]})");
    sync(screen, "set");
    // The call set only items, so showCloseButton and bounces read as false.
    EXPECT_FALSE(screen->showCloseButton());
    EXPECT_FALSE(screen->bounces());
    EXPECT_FALSE(screen->webview()->bounces());
    ASSERT_EQ(screen->navigationItem().rightBarButtonItems().size(), 2u);
    EXPECT_EQ(screen->navigationItem().rightBarButtonItems().front(), screen->shareButton());

    runScript(*screen, "call('hideMenu')");
    sync(screen, "hidden");
    EXPECT_TRUE(screen->hideMenuButton());
    // Hiding the menu removes the share button, leaving only the page's own item.
    ASSERT_EQ(screen->navigationItem().rightBarButtonItems().size(), 1u);
    EXPECT_NE(screen->navigationItem().rightBarButtonItems().front(), screen->shareButton());
    runScript(*screen, "call('showMenu')");
    sync(screen, "shown");
    EXPECT_EQ(screen->navigationItem().rightBarButtonItems().size(), 2u);

    // Data of the wrong kind changes nothing.
    runScript(*screen, "call('setting', [true]); call('setting', 'showCloseButton')");
    sync(screen, "ignored");
    EXPECT_EQ(screen->navigationItem().rightBarButtonItems().size(), 2u);
    runScript(*screen, "call('setting', {showCloseButton: true, bounces: 1})");
    sync(screen, "set again");
    EXPECT_TRUE(screen->showCloseButton());
    // bounces: 1 counts as true.
    EXPECT_TRUE(screen->bounces());

    // The page's loading overlay goes when the page loads another.
    runScript(*screen, "call('showLoading', {hint: 'wait', fullScreen: 1})");
    sync(screen, "loading");
    EXPECT_TRUE(KYLoading::sharedInstance()->superview() != nullptr);
    driver.snapshotPng();
    // Moving the page to another URL removes the overlay the earlier page showed.
    runScript(*screen, "location.href = '/next'");
    ASSERT_TRUE(waitForPage(screen, "/next"));
    EXPECT_TRUE(KYLoading::sharedInstance()->superview() == nullptr);

    runScript(*screen, "call('closeView')");
    // closeView pops the screen back to the root.
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == root; }, kLoadWaitMs));
}

TEST_F(KYWebBridgeTest, TheLoadingOverlayGoesWithTheScreen) {
    auto screen = pushPage(driver, *nav, address(kOwnHost, "/bridge"));
    ASSERT_TRUE(waitForPage(screen, "/bridge"));
    runScript(*screen, "call('showLoading', {fullScreen: 'yes'})");
    sync(screen, "loading");
    EXPECT_TRUE(KYLoading::sharedInstance()->superview() != nullptr);
    // Popping the screen removes its overlay too, even though the page never called hideLoading.
    nav->pop(false);
    driver.window().layoutIfNeededNow();
    EXPECT_TRUE(KYLoading::sharedInstance()->superview() == nullptr);
}

TEST_F(KYWebBridgeTest, NoticesAnswerOnceTheyHaveEnded) {
    auto screen = pushPage(driver, *nav, address(kOwnHost, "/bridge"));
    ASSERT_TRUE(waitForPage(screen, "/bridge"));
    // Five notices are started; the toasts with an empty or missing hint are expected never to
    // answer.
    runScript(*screen, "call('toast', {hint: 'Saved', duration: 1}, 'toast');"
                       "call('toast', {hint: '', duration: 1}, 'empty');"
                       "call('toast', {duration: 1}, 'missing');"
                       "call('showSuccess', {duration: 2}, 'success');"
                       "call('showError', {hint: 42, duration: '1'}, 'error')");
    sync(screen, "shown");
    // No notice answers while it is still showing; only the sync call has answered.
    EXPECT_EQ(runScript(*screen, "labels()"), Json::array({"shown"}));
    driver.advance(1);
    // After one second even the one-second notices have not answered yet, since they still have to
    // fade out.
    sync(screen, "a second");
    EXPECT_EQ(runScript(*screen, "labels()"), Json::array({"shown", "a second"}));
    // Notices fade out after their time; then they answer, with nothing.
    driver.advance(5);
    ASSERT_TRUE(waitForAnswer(screen, "success"));
    ASSERT_TRUE(waitForAnswer(screen, "toast"));
    ASSERT_TRUE(waitForAnswer(screen, "error"));
    // The answers carry no value, which the page records as "<nothing>".
    EXPECT_EQ(runScript(*screen, "answer('toast')"), Json("<nothing>"));
    driver.advance(30);
    sync(screen, "later");
    // Thirty seconds later the toasts with an empty or missing hint still have no answer.
    EXPECT_EQ(runScript(*screen, "answer('empty')"), Json::null());
    EXPECT_EQ(runScript(*screen, "answer('missing')"), Json::null());
}

TEST_F(KYWebBridgeTest, TheSignInAnswerReachesOnlyTheDocumentThatAsked) {
    auto screen = pushPage(driver, *nav, address(kOwnHost, "/bridge"));
    ASSERT_TRUE(waitForPage(screen, "/bridge"));
    runScript(*screen, "call('login', null, 'first')");
    // Waiting on receivedCount makes sure the bridge holds the login call before the check that no
    // answer came.
    ASSERT_TRUE(waitUntil([&] { return screen->bridge()->receivedCount() >= 1; }, kLoadWaitMs));
    // A trivial script round trip lets any answer already sent reach the page before answer() is
    // read.
    runScript(*screen, "1");
    EXPECT_EQ(runScript(*screen, "answer('first')"), Json::null());
    testing_support::signInLocally(announced());
    ASSERT_TRUE(waitForAnswer(screen, "first"));
    // Once the sign-in is announced, the waiting login call answers with the signed-in flag and
    // the token.
    EXPECT_EQ(runScript(*screen, "answer('first')"), Json::object({{"isLogin", "1"}, {"token", "Bearer acc"}}));

    // Asked again while signed out, then the page moves on before the
    // sign-in: the next document hears nothing of it.
    testing_support::signOutLocally(true);
    runScript(*screen, "call('login', null, 'second')");
    ASSERT_TRUE(waitUntil([&] { return screen->bridge()->receivedCount() >= 2; }, kLoadWaitMs));
    runScript(*screen, "1");
    runScript(*screen, "location.href = '/next'");
    ASSERT_TRUE(waitForPage(screen, "/next"));
    // tap() on the new document counts every answer the channel hands it from here on.
    runScript(*screen, "tap()");
    testing_support::signInLocally(announced());
    sync(screen, "after");
    runScript(*screen, "1");
    EXPECT_EQ(runScript(*screen, "answer('second')"), Json::null());
    // The one answer that came is the one to this document's own call.
    EXPECT_EQ(runScript(*screen, "labels()"), Json::array({"after"}));
    // Exactly one raw answer arrived, the one to the sync call, so the earlier document's pending
    // login answer was never delivered here.
    EXPECT_EQ(runScript(*screen, "answers()"), Json(1));
}

TEST_F(KYWebBridgeTest, OnlyFirstPartyPagesHearOfSignInsAndEveryPageOfVisibility) {
    for (const QString& host : {kOwnHost, kOtherHost}) {
        SCOPED_TRACE(host.toStdString());
        auto screen = pushPage(driver, *nav, address(host, "/bridge"));
        ASSERT_TRUE(waitForPage(screen, "/bridge"));
        runScript(*screen,
                  QStringLiteral("window.__heard = [];"
                                 "['%1', '%2'].forEach(function (name) {"
                                 "  KYLUMBridge.registerHandler(name, function (data) {"
                                 "    __heard.push({name: name, data: data});"
                                 "  });"
                                 "})")
                      .arg(KYWebViewController::kLoginStatusCallback, KYWebViewController::kVisibilityCallback));
        // The sign-in happens before the visibility change, so a first-party page hears the login
        // status first.
        testing_support::signInLocally(announced());
        // The app's calls reach the page in the order made.
        screen->viewVisibilityChange(false);
        // A first-party page expects two calls, the sign-in and the visibility change; another
        // site's page expects only the visibility change.
        ASSERT_TRUE(
            waitUntil([&] { return runScript(*screen, "__heard.length").intValue() >= (host == kOwnHost ? 2 : 1); },
                      kLoadWaitMs));
        Json expected = Json::array();
        if (host == kOwnHost) {
            expected.append(Json::object({{"name", KYWebViewController::kLoginStatusCallback},
                                          {"data", Json::object({{"isLogin", "1"}, {"token", "Bearer acc"}})}}));
        }
        expected.append(Json::object({{"name", KYWebViewController::kVisibilityCallback},
                                      {"data", Json::object({{"first", false}, {"visible", false}})}}));
        EXPECT_EQ(runScript(*screen, "__heard"), expected);
        // Signing out and popping the screen leave the next host with a fresh start.
        testing_support::signOutLocally();
        nav->pop(false);
    }
}

TEST_F(KYWebBridgeTest, AnotherSitesPageIsRefusedAndNeverAnswered) {
    auto screen = pushPage(driver, *nav, address(kOtherHost, "/bridge"));
    ASSERT_TRUE(waitForPage(screen, "/bridge"));
    // Four handlers that would each leave a visible effect are called in turn, 250 times each.
    runScript(*screen, QStringLiteral("for (var i = 0; i < %1; ++i) {"
                                      "  call(['closeView', 'hideMenu', 'getAppInfo', 'openInBrowser'][i % 4],"
                                      "       'https://example.com/');"
                                      "}")
                           .arg(kRefusedCalls));
    // drainBridge waits until the bridge has received all 1000 calls, so the checks below see
    // every call handled.
    drainBridge(*screen, kRefusedCalls);
    EXPECT_EQ(runScript(*screen, "__answers.length"), Json(0));
    expectNoEffect(screen);
}

TEST_F(KYWebBridgeTest, AFrameOfAnotherSiteIsRefusedAndNeverAnswered) {
    auto screen = pushPage(driver, *nav, address(kOwnHost, "/host"));
    ASSERT_TRUE(waitForPage(screen, "/host"));
    ASSERT_TRUE(waitUntil([&] { return runScript(*screen, "__frame !== null").boolValue(); }, kLoadWaitMs));
    const Json report = runScript(*screen, "__frame");
    // This engine gives frames no channel at all; should one ever have it,
    // what it sends must be refused all the same.
    RecordProperty("frameHasChannel", report["transport"].boolValue() ? "yes" : "no");
    // "blocked" means reaching the parent's bridge from the other site's frame threw.
    EXPECT_EQ(report["parent"], Json("blocked"));
    int sent = 0;
    if (report["transport"].boolValue()) {
        EXPECT_EQ(report["sent"], Json(kRefusedCalls));
        sent += kRefusedCalls;
        drainBridge(*screen, sent);
    }
    // The sync call proves the main document still gets answers after whatever the frame sent.
    sync(screen, "main");
    EXPECT_EQ(runScript(*screen, "labels()"), Json::array({"main"}));
    // What a frame could send with the channel: no tag, or a guessed one.
    sent = screen->bridge()->receivedCount();
    // Half of kRefusedCalls are forged with no document tag and half with a guessed tag, 1000
    // messages in all.
    for (const Json& document : {Json(), Json("0123456789abcdef0123456789abcdef")}) {
        Json message = Json::object({{"handlerName", "closeView"}, {"callbackId", "cb1"}});
        message.set("document", document);
        runScript(*screen,
                  QStringLiteral("forge(%1, %2)").arg(QString::fromUtf8(message.dump())).arg(kRefusedCalls / 2));
    }
    // The wait counts from the bridge's total before forging, so it ends once all the forged
    // messages are in.
    drainBridge(*screen, sent + kRefusedCalls);
    EXPECT_EQ(runScript(*screen, "answers()"), Json(0));
    expectNoEffect(screen);
}

TEST_F(KYWebBridgeTest, ThePageThatNavigatedAwayIsRefusedAndNeverAnswered) {
    auto screen = pushPage(driver, *nav, address(kOwnHost, "/bridge"));
    ASSERT_TRUE(waitForPage(screen, "/bridge"));
    // Each document has its own tag, which is read here so it can be replayed after the page moves
    // on.
    const Json earlier = runScript(*screen, "window.__KYLUMBridgeDocument");
    ASSERT_TRUE(earlier.isString());
    runScript(*screen, "location.href = '/next'");
    ASSERT_TRUE(waitForPage(screen, "/next"));
    ASSERT_NE(runScript(*screen, "window.__KYLUMBridgeDocument"), earlier);
    // What the earlier document sent, arriving now.
    const int before = screen->bridge()->receivedCount();
    // Four handlers × 250 forged messages each give 1000 messages carrying the earlier document's
    // tag.
    for (const char* name : {"closeView", "hideMenu", "getAppInfo", "openInBrowser"}) {
        const Json message = Json::object(
            {{"document", earlier}, {"handlerName", name}, {"data", "https://example.com/"}, {"callbackId", "cb1"}});
        runScript(*screen,
                  QStringLiteral("forge(%1, %2)").arg(QString::fromUtf8(message.dump())).arg(kRefusedCalls / 4));
    }
    drainBridge(*screen, before + kRefusedCalls);
    EXPECT_EQ(runScript(*screen, "answers()"), Json(0));
    expectNoEffect(screen);
}

// The pictures a page previews live on a plain loopback service of their
// own: the image loader trusts no test certificate.
class KYWebPreviewImageTest : public KYWebBridgeTest {
protected:
    KYWebPreviewImageTest() {
        // Two 800 × 600 PNGs of different colours are served as p0.png and p1.png.
        for (int i = 0; i < 2; ++i) {
            QImage image(QSize(800, 600), QImage::Format_RGB32);
            image.fill(i ? Qt::darkCyan : Qt::darkYellow);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            pictures.route(QStringLiteral("p%1.png").arg(i), [png](const auto&) {
                LocalService::Answer answer;
                answer.contentType = "image/png";
                answer.body = png;
                return answer;
            });
        }
        // Purging the loader's memory cache makes each test fetch the pictures anew.
        platform::ImageLoader::shared().purgeMemory();
    }

    QString picture(int i) const { return pictures.baseUrl() + QStringLiteral("/p%1.png").arg(i); }

    // Calls previewImage with `data` (a script value) and waits until the
    // bridge has dealt with it.
    std::shared_ptr<KYPhotoBrowser> preview(const std::shared_ptr<KYWebViewController>& screen, const QString& data,
                                            const QString& label) {
        runScript(*screen, QStringLiteral("call('previewImage', %1)").arg(data));
        sync(screen, label);
        // Gives null when the call presented nothing, or presented something other than a photo
        // browser.
        return std::dynamic_pointer_cast<KYPhotoBrowser>(nav->presentedViewController());
    }

    LocalService pictures;
};

TEST_F(KYWebPreviewImageTest, AFirstPartyPageOpensItsPicturesSlidingInAtTheCurrentOne) {
    auto screen = pushPage(driver, *nav, address(kOwnHost, "/bridge"));
    ASSERT_TRUE(waitForPage(screen, "/bridge"));
    const QString urls = QStringLiteral("['%1', '%2']").arg(picture(0), picture(1));
    auto browser = preview(screen, QStringLiteral("{urls: %1, currentUrl: '%2'}").arg(urls, picture(0)), "first");
    ASSERT_TRUE(browser);
    // currentUrl matches the first address, so the browser opens at index 0.
    EXPECT_EQ(browser->currentIndex(), 0u);
    EXPECT_EQ(browser->transtion(), KYPhotoBrowserTransitionSlide);
    // The view starts with its centre to the right of 187.5, half of 375, which shows it is
    // sliding in from the right.
    EXPECT_GT(browser->view()->appearance().center.x(), 375 / 2.0);
    // After 0.31 seconds the slide has ended with the view at x = 0.
    driver.advance(0.31);
    EXPECT_EQ(browser->view()->frame().x(), 0);
    auto page = std::dynamic_pointer_cast<KYPhotoBrowserCell>(
        browser->collectionView()->cellForItemAtIndexPath(platform::IndexPath{0, 0}));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    // The first page shows the full 800 × 600 picture loaded from the pictures service.
    EXPECT_EQ(page->imageView()->image().size(), QSizeF(800, 600));
    EXPECT_EQ(browser->pageLabel()->text(), "1 / 2");

    // A single tap slides it out again.
    driver.tapAt(QPointF(187, 333));
    // The slide out is given up to 60 frames of 1/60 second each, one second in all, to finish.
    for (int frame = 0; frame < 60 && nav->presentedViewController(); ++frame) {
        driver.advance(1.0 / 60);
    }
    EXPECT_FALSE(nav->presentedViewController());

    // An address that is not among them opens the last picture.
    browser = preview(screen, QStringLiteral("{urls: %1, currentUrl: 'https://elsewhere/x.png'}").arg(urls), "unknown");
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->currentIndex(), 1u);
}

TEST_F(KYWebPreviewImageTest, NothingOpensWithoutAUsableListOrForAnotherSite) {
    auto screen = pushPage(driver, *nav, address(kOwnHost, "/bridge"));
    ASSERT_TRUE(waitForPage(screen, "/bridge"));
    // An empty object, an empty list, a text in place of a list, a list with a non-text entry, a
    // bare list and null each give no browser.
    const char* unusable[] = {"{}", "{urls: []}", "{urls: 'a.png'}", "{urls: ['a.png', 3]}", "['a.png']", "null"};
    int label = 0;
    for (const char* data : unusable) {
        EXPECT_FALSE(preview(screen, QString::fromLatin1(data), QStringLiteral("u%1").arg(label++))) << data;
    }

    auto other = pushPage(driver, *nav, address(kOtherHost, "/bridge"));
    ASSERT_TRUE(waitForPage(other, "/bridge"));
    runScript(*other, QStringLiteral("call('previewImage', {urls: ['%1']})").arg(picture(0)));
    // Another site's single previewImage call is waited on through the bridge, since it never gets
    // an answer to sync on.
    drainBridge(*other, 1);
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_EQ(runScript(*other, "answers()"), Json(0));
}

TEST_F(KYWebPreviewImageTest, LocalPathsShowAnEmptyBlackPage) {
    auto screen = pushPage(driver, *nav, address(kOwnHost, "/bridge"));
    ASSERT_TRUE(waitForPage(screen, "/bridge"));
    // A plain path and a file address are both in the list, and the browser opens at the plain
    // path.
    auto browser = preview(
        screen, "{urls: ['/etc/passwd', 'file:///home/someone/secret.png'], currentUrl: '/etc/passwd'}", "local");
    ASSERT_TRUE(browser);
    driver.advance(0.31);
    auto page = std::dynamic_pointer_cast<KYPhotoBrowserCell>(
        browser->collectionView()->cellForItemAtIndexPath(platform::IndexPath{0, 0}));
    ASSERT_TRUE(page);
    // A read would go through the background pool and hand its picture back
    // on the main queue: both run dry before looking.
    platform::Scheduler::main().waitForBackground();
    // The local path yields no picture, and the page is no longer loading, so it stays empty.
    EXPECT_TRUE(page->imageView()->image().isNull());
    EXPECT_FALSE(page->isLoading());
}

} // namespace

} // namespace ky_web_bridge_test
