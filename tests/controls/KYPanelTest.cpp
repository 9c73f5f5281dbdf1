/*
 * Checks the shared share sheet. Models are collected per platform. presentController then fills a
 * KYPanelController sheet with one item per installed platform, in a fixed order, or shows a
 * heads-up message when none is installed. A RecordingShareClient set as the shared ShareClient
 * decides which apps count as installed and records each share request; tests drive it with
 * setInstalled and finishShare. The panel comes from sharedInstance and lives on across tests, so
 * each test has to leave it empty.
 */
#include "controls/KYPanel.h"

#include "kit/KYShareModel.h"
#include "kit/KYShareResultModel.h"

#include "platform/foundation/AppInfo.h"
#include "platform/services/ShareClient.h"
#include "platform/testing/RecordingShareClient.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/HeadsUpView.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/ViewController.h"
#include "platform/toolkit/text/Label.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <vector>

namespace ky_panel_test {

using namespace platform;
using testing_support::UiDriver;

namespace {

// The same transition allowance as the sheet's own tests.
constexpr double kTransition = 0.4 + 0.02;

class KYPanelTest : public ::testing::Test {
protected:
    // Layout runs first so the screen has its frame before anything is presented; the shared
    // client is set before the panel is asked to share.
    KYPanelTest() {
        screen->view()->setBackgroundColor(Color::rgb(0.95, 0.95, 0.95));
        driver.window().setRootViewController(screen);
        driver.window().layoutIfNeededNow();
        ShareClient::setShared(client);
    }
    ~KYPanelTest() override {
        // The sheet is the process's: it never stays up past a test.
        if (screen->presentedViewController()) {
            panel->panelController()->dismissController();
            driver.advance(kTransition);
        }
        // Clears the shared client so a later fixture sees only its own.
        ShareClient::setShared(nullptr);
    }

    // Each model differs by platform and title; the URL is fixed.
    std::shared_ptr<KYShareModel> model(KYSharePlatform platform, const QString& title) {
        auto model = std::make_shared<KYShareModel>();
        model->setPlatform(platform);
        model->setTitle(title);
        model->setUrl(QStringLiteral("https://m.example.com/class?id=4"));
        return model;
    }
    void presentPanel() {
        // Waits the whole transition so the sheet has settled before it is checked.
        panel->presentController(screen);
        driver.advance(kTransition);
    }
    // True only when the panel's own controller is what the screen presents.
    bool sheetIsUp() const { return screen->presentedViewController() == panel->panelController(); }
    // Walks each grid button's subviews for Labels, so titles come back in grid order.
    QStringList itemTitles() const {
        QStringList titles;
        for (const auto& view : panel->panelController()->contentView()->subviews()) {
            for (const auto& part : view->subviews()) {
                if (auto label = std::dynamic_pointer_cast<Label>(part)) {
                    titles << label->text();
                }
            }
        }
        return titles;
    }
    // Taps the first button whose label matches and waits out the closing; a missing item adds a
    // non-fatal failure.
    void tapItem(const QString& title) {
        for (const auto& view : panel->panelController()->contentView()->subviews()) {
            for (const auto& part : view->subviews()) {
                if (auto label = std::dynamic_pointer_cast<Label>(part); label && label->text() == title) {
                    driver.tap(*view);
                    driver.advance(kTransition);
                    return;
                }
            }
        }
        ADD_FAILURE() << "no item " << title.toStdString();
    }

    UiDriver driver;
    std::shared_ptr<ViewController> screen = std::make_shared<ViewController>();
    std::shared_ptr<RecordingShareClient> client = std::make_shared<RecordingShareClient>();
    std::shared_ptr<KYPanel> panel = KYPanel::sharedInstance();
};

TEST_F(KYPanelTest, ItemsFollowTheFixedOrderAndShowOnlyForInstalledApps) {
    struct Case {
        bool weChat, qq;
        QStringList titles; // empty: no sheet, a toast
    };
    const Case cases[] = {
        {true, true, {"微信好友", "朋友圈", "QQ", "QQ空间"}},
        {true, false, {"微信好友", "朋友圈"}},
        {false, true, {"QQ", "QQ空间"}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titles.join(',').toStdString());
        client->setInstalled(c.weChat, c.qq);
        // Collected in another order, and with a Weibo model, which no sheet offers.
        for (KYSharePlatform platform : {5, 3, 2, 4, 1}) {
            panel->shareWithModel(model(platform, QString::number(platform)));
        }
        presentPanel();
        // Presenting empties the collected models, even when no sheet comes up.
        EXPECT_TRUE(panel->shareModels().empty()) << "the presentation took them";
        if (c.titles.isEmpty()) {
            EXPECT_FALSE(sheetIsUp());
            EXPECT_EQ(driver.headsUpTexts(), std::vector<QString>{QStringLiteral("不存在分享平台")});
            // Waits for the heads-up to go before the next case.
            driver.advance(3);
            continue;
        }
        ASSERT_TRUE(sheetIsUp());
        EXPECT_EQ(itemTitles(), c.titles);
        EXPECT_EQ(panel->panelController()->titleLabel()->text(), QStringLiteral("分享到"));
        panel->panelController()->dismissController();
        driver.advance(kTransition);
        // Dismissal also empties the sheet's actions, so the next case builds its items from
        // scratch.
        EXPECT_TRUE(panel->panelController()->actions().empty()) << "dismissal drops the items";
    }
}

TEST_F(KYPanelTest, OneModelPerPlatformTheFirstOfAPlatformWins) {
    client->setInstalled(true, true);
    KYShareModel all;
    all.setTitle(QStringLiteral("亲子阅读"));
    all.setUrl(QStringLiteral("https://m.example.com/series?id=2"));
    int completions = 0;
    all.setCompletion([&](const std::shared_ptr<KYShareResultModel>&) { ++completions; });
    // Builds one model per supported platform, copying the title and URL; the URL gains its
    // "&_from=lum" suffix exactly once.
    panel->shareAllWithModel(all);
    ASSERT_EQ(panel->shareModels().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(panel->shareModels()[i]->platform(), KYShareModel::supportedPlatforms()[i]);
        EXPECT_EQ(panel->shareModels()[i]->url(), QStringLiteral("https://m.example.com/series?id=2&_from=lum"))
            << "marked once";
        EXPECT_EQ(panel->shareModels()[i]->title(), QStringLiteral("亲子阅读"));
    }
    panel->shareAllWithModel(all);
    EXPECT_EQ(panel->shareModels().size(), 4u) << "replaced, not added";
    // A second model for platform 1 does not replace the first, as the share title below shows.
    panel->shareWithModel(model(1, QStringLiteral("later")));

    presentPanel();
    tapItem(QStringLiteral("微信好友"));
    EXPECT_FALSE(sheetIsUp());
    ASSERT_EQ(client->shares().size(), 1u);
    EXPECT_EQ(client->shares()[0].platform, 1);
    EXPECT_EQ(client->shares()[0].message.title, QStringLiteral("亲子阅读")) << "the first model of the platform";
    // The share holds the presenting screen only weakly; locking it gives back the fixture's
    // screen.
    EXPECT_EQ(client->shares()[0].presenter.lock(), screen);

    client->finishShare(0);
    // A second finish for the same share must not call the completion or show the message again.
    client->finishShare(0);
    driver.advance(0.1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(driver.headsUpTexts(), std::vector<QString>{QStringLiteral("分享成功")});
    // A finished share leaves nothing collected.
    EXPECT_TRUE(panel->shareModels().empty());
}

TEST_F(KYPanelTest, PresentingTwiceInARowNeverMixesModels) {
    // A presentation that shows nothing still takes what was collected.
    client->setInstalled(false, false);
    panel->shareWithModel(model(1, QStringLiteral("first page")));
    presentPanel();
    EXPECT_FALSE(sheetIsUp());
    driver.advance(3);

    client->setInstalled(true, true);
    panel->shareWithModel(model(1, QStringLiteral("second page")));
    presentPanel();
    ASSERT_TRUE(sheetIsUp());
    // Asked again while it is up: the sheet keeps its items, and what was
    // collected for this ask is not kept for a later one.
    panel->shareWithModel(model(4, QStringLiteral("third page")));
    panel->presentController(screen);
    driver.advance(kTransition);
    EXPECT_EQ(itemTitles(), (QStringList{"微信好友"}));
    tapItem(QStringLiteral("微信好友"));
    ASSERT_EQ(client->shares().size(), 1u);
    EXPECT_EQ(client->shares()[0].message.title, QStringLiteral("second page"));

    // Nothing is left to present after the share, so no sheet comes up and no second share is
    // made.
    presentPanel();
    EXPECT_FALSE(sheetIsUp());
    EXPECT_EQ(client->shares().size(), 1u);
}

TEST_F(KYPanelTest, ATapOnTheDimSharesNothingAndDropsTheModels) {
    client->setInstalled(true, true);
    panel->shareWithModel(model(2, QStringLiteral("x")));
    presentPanel();
    ASSERT_TRUE(sheetIsUp());
    // (100, 100) is on the dim above the panel.
    driver.tapAt(QPointF(100, 100));
    driver.advance(kTransition);
    EXPECT_FALSE(sheetIsUp());
    EXPECT_TRUE(client->shares().empty());
    EXPECT_TRUE(panel->panelController()->actions().empty());

    // A screen that cannot present (it is in no window) keeps nothing either.
    auto lonely = std::make_shared<ViewController>();
    panel->shareWithModel(model(1, QStringLiteral("y")));
    panel->presentController(lonely);
    EXPECT_TRUE(panel->shareModels().empty());
    EXPECT_TRUE(panel->panelController()->actions().empty());
    std::weak_ptr<ViewController> gone = lonely;
    lonely.reset();
    // Expiring once the last strong pointer goes shows that no panel item kept the screen.
    EXPECT_TRUE(gone.expired()) << "no item holds the screen";
}

TEST_F(KYPanelTest, RendersTheOpenShareSheetOverAScreen) {
    auto label = View::create<Label>(QRectF(20, 120, 335, 30));
    label->setText(QStringLiteral("和孩子一起郊游"));
    screen->view()->addSubview(label);
    client->setInstalled(true, true);
    KYShareModel all;
    all.setUrl(QStringLiteral("https://m.example.com/class?id=4"));
    panel->shareAllWithModel(all);
    presentPanel();
    ASSERT_TRUE(sheetIsUp());
    driver.snapshotPng(QStringLiteral("KYPanel.png"));

    const QImage image = driver.window().renderImage();
    const double scale = driver.window().scale();
    // Maps a point to image pixels with the window's scale.
    auto pixel = [&](const QPointF& point) { return image.pixelColor((point * scale).toPoint()); };
    const ScreenMetrics metrics = AppInfo::shared().screen();
    const double top = panel->panelController()->panelView()->frame().top();
    EXPECT_EQ(pixel(QPointF(5, top + 5)), QColor(Qt::white)) << "the panel";
    const QColor dimmed = pixel(QPointF(5, 5));
    // The 0.95 red of the screen is halved by the dim to about 0.475.
    EXPECT_NEAR(dimmed.redF(), 0.95 * 0.5, 0.02) << "the screen behind is half dimmed";
    EXPECT_LT(top, metrics.height);
}

} // namespace

} // namespace ky_panel_test
