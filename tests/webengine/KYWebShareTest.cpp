// Sharing from the web page screen with the real engine: the page's own
// share data per platform, the page's metadata behind the share button,
// direct shares, and pages of other sites, which are never heard.
#include "web/KYWebViewController.h"

#include "kit/KYShareModel.h"
#include "kit/NSURLKYAdditions.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/ShareClient.h"
#include "platform/testing/RecordingShareClient.h"
#include "platform/toolkit/controls/HeadsUpView.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/text/Label.h"
#include "platform/web/WebBridge.h"
#include "platform/web/WebProgressView.h"
#include "platform/web/WebView.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/SignedInUser.h"
#include "tests/webengine/TestCertificate.h"
#include "tests/webengine/WebPages.h"
#include "controls/KYPanel.h"

#include <gtest/gtest.h>

namespace ky_web_share_test {

using platform::Json;
using platform::NavigationController;
using testing_support::waitUntil;
using web_pages::drainBridge;
using web_pages::html;
using web_pages::kLoadWaitMs;
using web_pages::runScript;

namespace {

// Advanced after each sheet show, tap or dismissal, so the next step sees the sheet after its
// animation has settled.
constexpr double kTransition = 0.4 + 0.02;
// Ends in the first-party suffix set in the fixture, so bridge calls from its pages are handled;
// kOtherHost does not end in it, and its pages are the other site the last test expects to be
// ignored.
const QString kOwnHost = QStringLiteral("app.kylum.localhost");
const QString kOtherHost = QStringLiteral("elsewhere.localhost");

// call() records each answer in __answers.
const QByteArray kHelpers = R"(<script>
window.__answers = [];
function call(name, data, label) {
  KYLUMBridge.callHandler(name, data, function (value) {
    __answers.push({label: label || name, value: value === undefined ? '<nothing>' : value});
  });
}
function answers(label) {
  return __answers.filter(function (a) { return a.label === label; }).map(function (a) { return a.value; });
}
</script>)";

// Each test gets a fresh fixture: a TLS local service with two pages, a recording share client in
// place of the shared one, and a navigation controller as the window's root into which open()
// pushes web screens.
class KYWebShareTest : public ::testing::Test {
protected:
    KYWebShareTest() {
        // Only hosts ending in this suffix count as first-party; the tests depend on kOwnHost
        // matching it and kOtherHost not matching it.
        platform::Settings::shared().set("own_domain_suffixes", Json::array({".kylum.localhost"}));
        platform::UserDefaults::standard().registerDefaults(Json::object({{"UserAgent", "KylumTest/1.0"}}));
        // Share requests reach the recording client instead of another app; the direct-share test
        // later passes false as the second installed flag and expects a toast and no share for
        // 'shareToQQ'.
        platform::ShareClient::setShared(client);
        client->setInstalled(true, true);
        const auto& certificate = testing_support::testCertificate();
        // EXPECT rather than ASSERT because gtest's fatal assertions cannot be used in a
        // constructor.
        EXPECT_TRUE(service.useTls(certificate.certificatePem, certificate.privateKeyPem));
        // The service answers only allowed host names, so both hosts must be listed before any
        // page is opened.
        service.allowHostName(kOwnHost.toLatin1());
        service.allowHostName(kOtherHost.toLatin1());
        service.route("/story", [](const auto&) {
            // The title has surrounding spaces, there are two description metas and two pictures;
            // the tests expect the trimmed title, the content of the meta named exactly
            // 'description' (not 'second') and the first picture, made absolute.
            return html("<html><head><title>  周末去郊游 </title>"
                        "<meta name='Description' content='second'>"
                        "<meta name='description' content=' 带孩子去郊游 '>"
                        + kHelpers
                        + "</head><body><p>story</p><img src='/pics/cover.png'><img src='/b.png'></body></html>");
        });
        service.route("/plain", [](const auto&) {
            // No title, description or picture, so a share of this page falls back to its address
            // and a built-in image.
            return html("<html><head><title></title>" + kHelpers + "</head><body>plain</body></html>");
        });
        driver.window().setRootViewController(nav);
        driver.window().layoutIfNeededNow();
    }
    ~KYWebShareTest() override {
        // The sheet is a shared singleton that outlives the fixture, so a sheet left up is
        // dismissed here; otherwise the next test would start with it already presented.
        if (auto sheet = KYPanel::sharedInstance()->panelController(); sheet->presentingViewController()) {
            sheet->dismissController();
            driver.advance(kTransition);
        }
        // Cleared so the shared client does not keep pointing at this fixture's recorder after it
        // is destroyed.
        platform::ShareClient::setShared(nullptr);
        testing_support::resetSignedInApp();
    }

    QString address(const QString& host, const QString& path) const {
        return QStringLiteral("https://%1:%2%3").arg(host).arg(service.port()).arg(path);
    }

    // The screen is pushed without animation, so only the page load is awaited; only the path is
    // compared because the loaded address can carry extra query markers.
    std::shared_ptr<KYWebViewController> open(const QString& host, const QString& path) {
        auto screen = KYWebViewController::initWithURL(address(host, path));
        nav->push(screen, false);
        driver.window().layoutIfNeededNow();
        const bool loaded = waitUntil(
            [&] {
                return !screen->webview()->isLoading() && screen->webview()->url().path() == path
                       && screen->progressView()->progress() >= 0.5;
            },
            kLoadWaitMs);
        // EXPECT so the screen is still returned, with the path in the message to show which page
        // failed to load.
        EXPECT_TRUE(loaded) << path.toStdString();
        // Waits out the delay after which the screen sets its right bar buttons, so tapShareButton
        // finds the share button.
        driver.advance(KYWebViewController::kRightBarDelay);
        return screen;
    }

    // Runs the page's answers() helper and returns, in arrival order, the values recorded for that
    // label.
    Json answers(const std::shared_ptr<KYWebViewController>& screen, const QString& label) {
        return runScript(*screen, QStringLiteral("answers('%1')").arg(label));
    }

    // Shows the sheet as the share button does, and waits until it is up.
    void tapShareButton(const std::shared_ptr<KYWebViewController>& screen) {
        // The share button must be the first right bar item; a page that hid it fails here.
        ASSERT_FALSE(screen->navigationItem().rightBarButtonItems().empty());
        ASSERT_EQ(screen->navigationItem().rightBarButtonItems().front(), screen->shareButton());
        screen->shareButton()->trigger();
        // A fatal assertion here ends only this helper, not the calling test, which then goes on.
        ASSERT_TRUE(waitUntil([&] { return sheet()->presentingViewController() != nullptr; }, kLoadWaitMs));
        driver.advance(kTransition);
    }
    std::shared_ptr<KYPanelController> sheet() const { return KYPanel::sharedInstance()->panelController(); }
    QStringList itemTitles() const {
        QStringList titles;
        for (const auto& action : sheet()->actions()) {
            titles << action->title();
        }
        return titles;
    }
    // Pairs the i-th action with the i-th content subview, so it relies on both lists having the
    // same order; the first action with the given title is tapped.
    void tapItem(const QString& title) {
        const auto items = sheet()->contentView()->subviews();
        const auto actions = sheet()->actions();
        for (size_t i = 0; i < actions.size() && i < items.size(); ++i) {
            if (actions[i]->title() == title) {
                driver.tap(*items[i]);
                driver.advance(kTransition);
                return;
            }
        }
        ADD_FAILURE() << "no item " << title.toStdString();
    }

    LocalService service;
    // Records each share instead of sending it; finishLastShare completes the latest one, with
    // success or the given error.
    std::shared_ptr<platform::RecordingShareClient> client = std::make_shared<platform::RecordingShareClient>();
    testing_support::UiDriver driver;
    std::shared_ptr<KYViewController> root = std::make_shared<KYViewController>();
    std::shared_ptr<NavigationController> nav = std::make_shared<NavigationController>(root);
};

TEST_F(KYWebShareTest, ThePagesOwnItemsAreSharedAndEachAnswersItsPageOnce) {
    auto screen = open(kOwnHost, "/story");
    // Each alias is also the label its answer is recorded under.
    for (const char* alias : {"qzone", "wechatSession", "qq", "wechatTimeline"}) {
        runScript(*screen,
                  QStringLiteral("call('setPanelItem', {key: '%1', value: {title: 'T-%1', content: 'C-%1',"
                                 " url: 'https://m.kylum.localhost/s?id=1#top', image: 'https://img.example/%1.png'}},"
                                 " '%1')")
                      .arg(alias));
    }
    runScript(*screen, "call('hideMenu')");
    runScript(*screen, "call('setPanelItem', {key: 'weibo', value: {}})");
    // Six, one for each bridge call made above.
    drainBridge(*screen, 6);
    // Keys are kept in the order the page set them, including 'weibo' with its empty value.
    EXPECT_EQ(screen->panelItemKeys(),
              (std::vector<QString>{"qzone", "wechatSession", "qq", "wechatTimeline", "weibo"}));
    // hideMenu came before the last setPanelItem call, so the later call wins.
    EXPECT_FALSE(screen->hideMenuButton()) << "naming an item shows the share button again";

    tapShareButton(screen);
    // Four entries in the sheet's own order rather than the page's order, and none for 'weibo'.
    EXPECT_EQ(itemTitles(), (QStringList{"微信好友", "朋友圈", "QQ", "QQ空间"}));
    tapItem("QQ");
    ASSERT_EQ(client->shares().size(), 1u);
    const auto& shared = client->shares()[0];
    EXPECT_EQ(shared.platform, 4);
    EXPECT_EQ(shared.message.kind, platform::ShareMessage::Kind::WebPage);
    EXPECT_EQ(shared.message.title, QStringLiteral("T-qq"));
    EXPECT_EQ(shared.message.description, QStringLiteral("C-qq"));
    // _from=lum joins the existing query before the fragment: ?id=1#top becomes
    // ?id=1&_from=lum#top.
    EXPECT_EQ(shared.message.webpageUrl, QStringLiteral("https://m.kylum.localhost/s?id=1&_from=lum#top"));
    EXPECT_EQ(std::get<QString>(shared.message.thumbnail), QStringLiteral("https://img.example/qq.png"));
    EXPECT_TRUE(answers(screen, "qq").isEmpty()) << "nothing until the other app has answered";
    client->finishLastShare();
    ASSERT_TRUE(waitUntil([&] { return answers(screen, "qq").size() == 1; }, kLoadWaitMs));
    // A success carries the code as the string "0" and an empty message.
    EXPECT_EQ(answers(screen, "qq"),
              Json::array({Json::object({{"platform", "qq"}, {"type", "success"}, {"code", "0"}, {"message", ""}})}));

    // Shared again, and a failed share of another item.
    tapShareButton(screen);
    tapItem("QQ");
    client->finishLastShare();
    tapShareButton(screen);
    tapItem("朋友圈");
    client->finishLastShare(platform::Error{"share", 2009, "cancelled"});
    ASSERT_TRUE(waitUntil([&] { return answers(screen, "wechatTimeline").size() == 1; }, kLoadWaitMs));
    // Runs a no-op script so the page gets another turn before the counts are read.
    runScript(*screen, "1");
    // The second 'qq' share succeeded too, yet the page's callback for that item fired only the
    // first time.
    EXPECT_EQ(answers(screen, "qq").size(), 1) << "a page's item is answered once";
    // The error code comes back as a string, and the message starts with the code in brackets.
    EXPECT_EQ(
        answers(screen, "wechatTimeline"),
        Json::array({Json::object(
            {{"platform", "wechatTimeline"}, {"type", "error"}, {"code", "2009"}, {"message", "[2009] 分享失败"}})}));
    // Three shares were made but only two answers exist, one per item.
    EXPECT_EQ(client->shares().size(), 3u);
}

TEST_F(KYWebShareTest, AnItemTheyRemovedIsOfferedNeitherFromThePageNorFromItsMetadata) {
    auto screen = open(kOwnHost, "/story");
    // The second call sets the existing 'qq' key to an empty value, which drops that item and its
    // callback.
    runScript(*screen, "call('setPanelItem', {key: 'qq', value: {title: 'Q'}});"
                       "call('setPanelItem', {key: 'qq', value: {}}, 'removed');"
                       "call('setPanelItem', {key: 'wechatSession', value: {title: 'mine'}})");
    // One for each of the three calls.
    drainBridge(*screen, 3);
    EXPECT_FALSE(screen->panelItems().contains("qq"));
    EXPECT_FALSE(screen->hasPanelItemCallback("qq"));
    tapShareButton(screen);
    // The removed key's entry is left out, even though the page's metadata could fill it.
    EXPECT_EQ(itemTitles(), (QStringList{"微信好友", "朋友圈", "QQ空间"}));
    tapItem("微信好友");
    ASSERT_EQ(client->shares().size(), 1u);
    // The page's own item title is used instead of the page title.
    EXPECT_EQ(client->shares()[0].message.title, QStringLiteral("mine"));
}

TEST_F(KYWebShareTest, WithoutPageDataTheShareButtonSharesWhatThePageShows) {
    auto screen = open(kOwnHost, "/story");
    const QString loaded = screen->webview()->url().toString();
    // Only first-party loads carry the app's markers, which the share address must then leave out.
    ASSERT_TRUE(loaded.contains("_av=")) << "the first-party address carries the markers";
    tapShareButton(screen);
    EXPECT_EQ(itemTitles(), (QStringList{"微信好友", "朋友圈", "QQ", "QQ空间"}));
    tapItem("微信好友");
    tapShareButton(screen);
    tapItem("朋友圈");
    ASSERT_EQ(client->shares().size(), 2u);
    for (const auto& share : client->shares()) {
        const auto& message = share.message;
        EXPECT_EQ(message.title, QStringLiteral("周末去郊游")) << "trimmed";
        // Picked by exact name, skipping the capitalised meta that comes first.
        EXPECT_EQ(message.description, QStringLiteral("带孩子去郊游")) << "the first meta description, trimmed";
        EXPECT_EQ(std::get<QString>(message.thumbnail), address(kOwnHost, "/pics/cover.png"))
            << "the first picture, made absolute";
        EXPECT_TRUE(message.webpageUrl.startsWith(address(kOwnHost, "/story"))) << message.webpageUrl.toStdString();
        EXPECT_FALSE(message.webpageUrl.contains("_av=")) << "without the app's markers";
        EXPECT_FALSE(message.webpageUrl.contains("_p=iOS"));
        EXPECT_TRUE(message.webpageUrl.endsWith("_from=lum"));
    }

    // Another site's page with no title, description or picture: its
    // address stands in, with the neutral picture.
    auto other = open(kOtherHost, "/plain");
    tapShareButton(other);
    tapItem("QQ");
    ASSERT_EQ(client->shares().size(), 3u);
    const auto& message = client->shares()[2].message;
    EXPECT_EQ(message.webpageUrl, address(kOtherHost, "/plain") + "?_from=lum");
    EXPECT_EQ(message.title, address(kOtherHost, "/plain"));
    EXPECT_EQ(message.description, address(kOtherHost, "/plain"));
    // The thumbnail is an image here rather than an address string.
    const auto* picture = std::get_if<platform::Image>(&message.thumbnail);
    ASSERT_TRUE(picture && !picture->isNull());
}

TEST_F(KYWebShareTest, DirectSharesAnswerWhenDoneAndWeiboOnlyShowsItsToast) {
    auto screen = open(kOwnHost, "/story");
    runScript(*screen, "call('shareToWechatSession', {title: 'S', content: 'c', url: 'https://m.kylum.localhost/a',"
                       " image: 'https://img.example/x.png'}, 'session');"
                       "call('shareToWeibo', {title: 'W'}, 'weibo');"
                       "call('shareToQZone', 'not a dictionary', 'bad')");
    // Three calls, but only the first reaches the client: 'weibo' raises only a toast, and a
    // payload that is not an object is dropped.
    drainBridge(*screen, 3);
    ASSERT_EQ(client->shares().size(), 1u);
    EXPECT_EQ(client->shares()[0].platform, 1);
    // The direct share's address gets _from=lum just as sheet shares do.
    EXPECT_EQ(client->shares()[0].message.webpageUrl, QStringLiteral("https://m.kylum.localhost/a?_from=lum"));
    EXPECT_EQ(driver.headsUpTexts(), std::vector<QString>{QStringLiteral("当前版本不支持分享到微博")});
    client->finishLastShare();
    ASSERT_TRUE(waitUntil([&] { return answers(screen, "session").size() == 1; }, kLoadWaitMs));
    EXPECT_EQ(answers(screen, "session").at(0)["type"], Json("success"));

    // With QQ missing: its toast, and the page hears nothing.
    driver.advance(3);
    client->setInstalled(true, false);
    runScript(*screen, "call('shareToQQ', {title: 'Q'}, 'qq')");
    // Four because, like the earlier counts, it covers every call this page has made so far.
    drainBridge(*screen, 4);
    EXPECT_EQ(driver.headsUpTexts(), std::vector<QString>{QStringLiteral("尚未安装QQ客户端")});
    // A long wait so that any late answer would have arrived before the checks below.
    driver.advance(30);
    runScript(*screen, "1");
    EXPECT_TRUE(answers(screen, "weibo").isEmpty());
    EXPECT_TRUE(answers(screen, "bad").isEmpty());
    EXPECT_TRUE(answers(screen, "qq").isEmpty());
    EXPECT_EQ(client->shares().size(), 1u);
}

// Each bridge call from another site's page is ignored: no items, shares, toasts or sheet, and not
// a single answer comes back to the page.
TEST_F(KYWebShareTest, AnotherSitesPageCannotShareNorFillTheSheet) {
    auto screen = open(kOtherHost, "/plain");
    runScript(*screen, "call('setPanelItem', {key: 'qq', value: {title: 'Q'}}, 'qq');"
                       "call('shareToWechatSession', {title: 'S'}, 's');"
                       "call('shareToWeibo', {}, 'w');"
                       "call('showPanel')");
    // One for each of the four calls made above.
    drainBridge(*screen, 4);
    EXPECT_TRUE(screen->panelItemKeys().empty());
    EXPECT_TRUE(client->shares().empty());
    EXPECT_TRUE(driver.headsUpTexts().empty());
    EXPECT_EQ(sheet()->presentingViewController(), nullptr);
    EXPECT_EQ(runScript(*screen, "__answers.length"), Json(0));
}

} // namespace

} // namespace ky_web_share_test
