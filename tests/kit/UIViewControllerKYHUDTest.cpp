/*
 * Tests for the heads-up helpers on a screen: toast, success and error notices, the loading
 * overlay, and hideHUD. UiDriver supplies the window and a virtual clock, so durations and fades
 * are stepped with advance. Each notice sits in a full-width band view added to the screen's view,
 * and the tests check the band's frame, the notice's styling, and when both are removed and the
 * completion runs. The same notice asked for again is merged into one, while differing notices
 * stack.
 */
#include "kit/UIViewControllerKYHUD.h"

#include "kit/KYLoading.h"
#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "platform/foundation/AppInfo.h"
#include "platform/toolkit/controls/HeadsUpView.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/navigation/NavigationBar.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <memory>

namespace ui_view_controller_kyhud_test {

using namespace platform;
using testing_support::UiDriver;
namespace HUD = UIViewControllerKYHUD;

namespace {

// Past a notice's fade and the main-queue turn of its completion.
constexpr double kAfterFade = HeadsUpView::kAnimationDuration + 0.05;

// Expected band heights are built from this measurement of the text, at the HUD's font size and
// the given width.
double textHeight(const QString& text, double width) {
    return NSStringKYAdditions::heightWithFont(text, Font::system(HUD::kTextFontSize), width);
}

// The driver owns the window. screen is replaced on each place call, so notices left on an earlier
// screen's view are not counted.
class UIViewControllerKYHUDTest : public ::testing::Test {
protected:
    // Puts a fresh screen on the window, on its own or as the root of a
    // navigation stack.
    void place(bool inNavigation) {
        screen = std::make_shared<ViewController>();
        screen->setTitle(QStringLiteral("详情"));
        screen->view()->setBackgroundColor(Color::white());
        if (inNavigation) {
            driver.window().setRootViewController(std::make_shared<NavigationController>(screen));
        } else {
            driver.window().setRootViewController(screen);
        }
        // Layout is forced so the screen's bounds are final before tests measure them.
        driver.window().layoutIfNeededNow();
    }

    // The notices on the screen, oldest first.
    std::vector<std::shared_ptr<HeadsUpView>> noticesOverScreen() const {
        std::vector<std::shared_ptr<HeadsUpView>> found;
        // Only heads-up views under the current screen's view are kept. Views on the window or on
        // earlier screens are excluded.
        for (const auto& hud : driver.findAllByType<HeadsUpView>()) {
            if (hud->isDescendantOf(screen->view().get())) {
                found.push_back(hud);
            }
        }
        return found;
    }
    std::shared_ptr<HeadsUpView> onlyNotice() const {
        const auto found = noticesOverScreen();
        // This records a failure unless exactly one notice exists, then returns the first notice
        // or null, so callers can ASSERT on it.
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? nullptr : found.front();
    }

    UiDriver driver;
    std::shared_ptr<ViewController> screen;
};

} // namespace

// In a navigation stack the screen's view is the screen height minus the bar's height. The band
// spans the full width, its height is the text measured at width − 40 plus 44, and it is
// vertically centred, then raised by 32 when inside navigation.
TEST_F(UIViewControllerKYHUDTest, AToastBandIsCentredAndSits32PointsHigherInANavigationStack) {
    const QString text = QStringLiteral("网络不给力，请稍后再试");
    for (const bool inNavigation : {false, true}) {
        SCOPED_TRACE(inNavigation ? "in a navigation stack" : "on its own");
        place(inNavigation);
        HUD::showToast(*screen, text);
        const auto hud = onlyNotice();
        ASSERT_TRUE(hud);
        const auto band = hud->superview();
        ASSERT_EQ(band->superview(), screen->view());

        const QRectF area = screen->view()->bounds();
        const double expectedHeight = inNavigation ? AppInfo::shared().screen().height - NavigationBar::kHeight
                                                   : AppInfo::shared().screen().height;
        ASSERT_EQ(area.height(), expectedHeight);
        const double bandHeight = textHeight(text, area.width() - 40) + 44;
        const double lift = inNavigation ? 32 : 0;
        EXPECT_EQ(band->frame(), QRectF(0, area.height() / 2 - bandHeight / 2 - lift, area.width(), bandHeight));

        // A text-only notice in the app's style, filling its band.
        hud->layoutIfNeeded();
        EXPECT_EQ(hud->frame(), band->bounds());
        EXPECT_EQ(hud->mode(), HeadsUpView::Mode::Text);
        EXPECT_EQ(hud->detailsText(), text);
        EXPECT_EQ(hud->detailsFont(), Font::system(14));
        EXPECT_EQ(hud->boxCornerRadius(), 4);
        EXPECT_EQ(hud->margin(), 10);
        EXPECT_EQ(hud->boxView()->center(), band->bounds().center());
    }
}

// A notice's time is cut to whole seconds: 0.9 shows for 0 and fades at once, 1.5 shows for 1, and
// 2.0 shows for 2. The checks confirm the notice is still fully opaque 0.05 s before its end, has
// left the view hierarchy after the fade, completes exactly once, and does not complete again 3 s
// later.
TEST_F(UIViewControllerKYHUDTest, ANoticeShowsForWholeSecondsThenGoesAndCompletesOnce) {
    struct Case {
        double duration;
        double shownFor;
    };
    place(true);
    for (const Case& c : {Case{0.9, 0}, Case{1.5, 1}, Case{2.0, 2}}) {
        SCOPED_TRACE(c.duration);
        int completed = 0;
        HUD::showToast(*screen, QStringLiteral("已复制"), c.duration, [&] { ++completed; });
        const auto hud = onlyNotice();
        ASSERT_TRUE(hud);
        const auto band = hud->superview();
        if (c.shownFor > 0) {
            driver.advance(c.shownFor - 0.05);
            EXPECT_EQ(hud->appearance().alpha, 1);
            EXPECT_EQ(band->superview(), screen->view());
        }
        // Because the earlier advance stopped 0.05 s short, that 0.05 is added back here before
        // waiting out the fade.
        driver.advance(c.shownFor > 0 ? 0.05 + kAfterFade : kAfterFade);
        EXPECT_EQ(band->superview(), nullptr);
        EXPECT_EQ(hud->superview(), nullptr);
        EXPECT_EQ(completed, 1);
        driver.advance(3);
        EXPECT_EQ(completed, 1);
    }
}

// Empty text adds no band or notice at all, and the completion is never called, not even later.
TEST_F(UIViewControllerKYHUDTest, AnEmptyToastShowsNothingAndNeverCompletes) {
    place(false);
    int completed = 0;
    HUD::showToast(*screen, QString(), 1, [&] { ++completed; });
    EXPECT_TRUE(noticesOverScreen().empty());
    EXPECT_EQ(screen->view()->subviews().size(), 0u);
    driver.advance(5);
    EXPECT_EQ(completed, 0);
}

// The icon is an ImageView at the image's natural size, shown as the custom view. The details
// label is hidden when there is no text. The band height is the text measured at the full width,
// plus the icon height, plus 20 and 40, and the band is raised by 32 in navigation.
TEST_F(UIViewControllerKYHUDTest, SuccessAndErrorShowTheirIconAboveTheTextOrAlone) {
    using Show = void (*)(ViewController&, const QString&, double, std::function<void()>);
    struct Case {
        Show show;
        QString text;
        QString icon;
    };
    place(true);
    for (const Case& c : {Case{&HUD::showSuccess, QString(), QStringLiteral("icon_success_white")},
                          Case{&HUD::showError, QStringLiteral("上传失败"), QStringLiteral("icon_error_white")}}) {
        SCOPED_TRACE(c.icon.toStdString());
        // An empty std::function is passed as the completion to show that no callback is needed.
        c.show(*screen, c.text, HUD::kDefaultDuration, {});
        const auto hud = onlyNotice();
        ASSERT_TRUE(hud);
        const auto icon = std::dynamic_pointer_cast<ImageView>(hud->customView());
        ASSERT_TRUE(icon);
        const Image expected = Image::named(c.icon);
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(icon->image(), expected);
        EXPECT_EQ(icon->frame().size(), expected.size());
        EXPECT_EQ(hud->mode(), HeadsUpView::Mode::CustomView);
        hud->layoutIfNeeded();
        EXPECT_EQ(hud->detailsLabel()->isHidden(), c.text.isEmpty());

        const QRectF area = screen->view()->bounds();
        const double bandHeight = textHeight(c.text, area.width()) + expected.size().height() + 20 + 40;
        EXPECT_EQ(hud->superview()->frame(),
                  QRectF(0, area.height() / 2 - bandHeight / 2 - 32, area.width(), bandHeight));
        // Each notice is waited out so the next case starts with no notices on the screen.
        driver.advance(HUD::kDefaultDuration + kAfterFade);
        EXPECT_TRUE(noticesOverScreen().empty());
    }
}

// Both ends of a list reached in a moment, say, each saying there is no
// more: asked for again while it is up, or while it fades, a notice is not
// stacked over itself but shows again for the later time, and every
// caller hears when it goes. Notices that differ still stack.
TEST_F(UIViewControllerKYHUDTest, TheSameNoticeAgainShowsOnceForTheLaterTimeAndCompletesEveryCaller) {
    using Show = void (*)(ViewController&, const QString&, double, std::function<void()>);
    // shown is how many notices should exist right after the second call. A gap of 1 lands while
    // the first is still up; kShowFor + 0.1 lands during its fade. The same text sent through a
    // toast and then a success still counts as two different notices.
    struct Case {
        const char* name;
        Show first;
        QString firstText;
        Show second;
        QString secondText;
        double gap; // from the first to the second
        size_t shown;
    };
    const QString noMore = QStringLiteral("没有更多任务了");
    const QString deleted = QStringLiteral("已删除");
    constexpr double kShowFor = 2;
    place(true);
    for (const Case& c : {
             Case{"a toast again while it shows", &HUD::showToast, noMore, &HUD::showToast, noMore, 1, 1},
             Case{"a toast again while it fades", &HUD::showToast, noMore, &HUD::showToast, noMore, kShowFor + 0.1, 1},
             Case{"a success again", &HUD::showSuccess, deleted, &HUD::showSuccess, deleted, 1, 1},
             Case{"an error again", &HUD::showError, noMore, &HUD::showError, noMore, 1, 1},
             Case{"a toast, then a success saying the same", &HUD::showToast, deleted, &HUD::showSuccess, deleted, 1,
                  2},
             Case{"two toasts saying different things", &HUD::showToast, noMore, &HUD::showToast, deleted, 1, 2},
         }) {
        SCOPED_TRACE(c.name);
        int completed = 0;
        c.first(*screen, c.firstText, kShowFor, [&] { ++completed; });
        driver.advance(c.gap);
        c.second(*screen, c.secondText, kShowFor, [&] { ++completed; });
        ASSERT_EQ(noticesOverScreen().size(), c.shown);
        if (c.shown == 1) {
            const auto hud = onlyNotice();
            // Still being opaque kShowFor − 0.05 s after the second call proves the timer
            // restarted from the later request. A completed count of 0 shows the first caller is
            // not told early.
            driver.advance(kShowFor - 0.05);
            EXPECT_EQ(hud->appearance().alpha, 1) << "up for the later time in full";
            EXPECT_EQ(noticesOverScreen().size(), 1u);
            EXPECT_EQ(completed, 0);
            driver.advance(0.05 + kAfterFade);
        } else {
            driver.advance(kShowFor + kAfterFade);
        }
        EXPECT_TRUE(noticesOverScreen().empty());
        EXPECT_EQ(completed, 2);
        driver.advance(3);
        EXPECT_EQ(completed, 2);
    }
}

// The notice on the screen's view and the one on the window are shown without animation, so they
// are up at once.
TEST_F(UIViewControllerKYHUDTest, HideHUDTakesDownHeadsUpViewsOnTheScreenAndWindowAndTheOverlay) {
    place(false);
    const auto onScreen = HeadsUpView::addedTo(*screen->view());
    const auto onWindow = HeadsUpView::addedTo(driver.window());
    onScreen->show(false);
    onWindow->show(false);
    // Notices live in bands of their own, not directly on the screen's view.
    HUD::showToast(*screen, QStringLiteral("提示"), 10);
    HUD::showLoading(*screen, QStringLiteral("加载中"));
    // The loading overlay is a shared instance, attached here to the current screen's view.
    ASSERT_EQ(KYLoading::sharedInstance()->superview(), screen->view());

    HUD::hideHUD(*screen);
    // The loading overlay is removed immediately, while the heads-up views are gone only after
    // their fade. The toast in its band is not a direct heads-up view of the screen and is still
    // there afterwards.
    EXPECT_EQ(KYLoading::sharedInstance()->superview(), nullptr);
    driver.advance(kAfterFade);
    EXPECT_EQ(onScreen->superview(), nullptr);
    EXPECT_EQ(onWindow->superview(), nullptr);
    EXPECT_EQ(noticesOverScreen().size(), 1u);
}

// Renders what a person sees, for a look after the run: set
// KYLUM_UI_SNAPSHOTS to keep the pictures.
TEST_F(UIViewControllerKYHUDTest, SnapshotsOfNoticesAndTheLoadingOverlay) {
    place(true);
    // A long wrapped label behind the notices makes it visible in the pictures how they cover
    // content.
    auto label = View::create<Label>(QRectF(20, 20, 335, 60));
    label->setNumberOfLines(0);
    label->setText(QStringLiteral("宝宝今天学会了自己拿勺子吃饭，还主动把玩具收进了篮子里。"));
    screen->view()->addSubview(label);

    HUD::showToast(*screen, QStringLiteral("网络不给力，请检查网络设置后再试一次"));
    // Waiting the full animation time captures the notice fully shown. The later advance of 5 lets
    // it go before the next picture.
    driver.advance(HeadsUpView::kAnimationDuration);
    driver.snapshotPng(QStringLiteral("hud_toast.png"));
    driver.advance(5);

    HUD::showSuccess(*screen, QStringLiteral("保存成功"));
    driver.advance(HeadsUpView::kAnimationDuration);
    driver.snapshotPng(QStringLiteral("hud_success.png"));
    driver.advance(5);

    // On a list's grey, so that the white card shows.
    screen->view()->setBackgroundColor(UIColorKYAdditions::colorWithHex(0xF2F2F2));
    HUD::showLoading(*screen, QString());
    driver.advance(0.2);
    // snapshotPng returns the file's path, and the check confirms a file was written.
    const QString path = driver.snapshotPng(QStringLiteral("hud_loading.png"));
    EXPECT_TRUE(QFileInfo::exists(path));
    // The shared loading overlay is taken down so it does not carry over into later tests.
    KYLoading::hideLoading();
}

} // namespace ui_view_controller_kyhud_test
