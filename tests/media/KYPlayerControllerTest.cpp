// The embedded player on a page, its landscape full screen and the way
// back, in a real window turned by the device stand-in; the decoding side
// is scripted and shows one picture.
#include "media/KYPlayerController.h"

#include "media/KYPlayerControl.h"
#include "media/KYPlayerFullScreenController.h"
#include "media/KYPlayerLook.h"
#include "media/KYPlayerView.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Settings.h"
#include "platform/net/Reachability.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/Slider.h"
#include "platform/toolkit/core/Device.h"
#include "platform/toolkit/core/Window.h"
#include "tests/media/ScriptedMediaEngine.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace ky_player_controller_test {

using namespace platform;

namespace {

const QUrl kClip(QStringLiteral("http://media.example/lesson.mp4"));
// The clip handed to the controller under test; decoding is scripted, so SetUp makes this clip
// ready by hand.
const QRectF kVideoArea(0, 64, 375, 211);
// Long enough for any transition of the full-screen screen.
constexpr double kTransitionSeconds = 1.0;

// Builds a page with the embedded player already loaded and playing, so each test starts from the
// embedded state with an empty engine log.
class KYPlayerControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Wi-Fi keeps the player from asking before it loads, so the engine receives the clip at
        // once; TearDown sets the status back to Unknown.
        net::Reachability::shared().setStatusForTesting(net::Reachability::Status::ReachableViaWiFi);
        // The model is saved and set to iPhone, which does not follow later turns in full screen
        // (see OnlyAnIPodTouchFollowsALaterTurn); TearDown writes the saved value back.
        previousModel = AppInfo::shared().model();
        Settings::shared().set(QStringLiteral("device_model"), QStringLiteral("iPhone"));
        page->view()->setBackgroundColor(Color::white());
        // Containment in the usual order: add the child, put its view on the page, then tell the
        // child it has moved.
        page->addChildViewController(player);
        player->view()->setFrame(kVideoArea);
        page->view()->addSubview(player->view());
        player->didMoveToParentViewController(page.get());
        // The page's view is where the player belongs when embedded; the first test checks this
        // link.
        player->setTargetView(page->view());
        driver.window().setRootViewController(page);
        // One pass lets the window lay out and the player open the clip, so engine().last() is its
        // playback.
        driver.advance(0);
        // Readiness with a 20-second duration and one coloured picture, then another pass, leave
        // the player playing.
        engine().last()->ready(20);
        engine().last()->showPicture(QColor(0x33, 0x99, 0xFF));
        driver.advance(0);
        ASSERT_TRUE(playerView()->isPlaying());
        // Emptying the log means expectPlaying later sees only what the tests themselves cause.
        engine().take();
        // Subscribed after setup, so setup adds no full-screen posts to the count, and each post
        // must name this player's view.
        fullScreenPosts = KYPlayerView::fullScreenNotification().observe([this](const KYPlayerViewEvent& event) {
            EXPECT_EQ(event.view.lock(), playerView());
            ++fullScreens;
        });
    }
    void TearDown() override {
        // Resets the device's testing state so a turn made in one test does not carry into the
        // next.
        Device::current().resetForTesting();
        net::Reachability::shared().setStatusForTesting(net::Reachability::Status::Unknown);
        Settings::shared().set(QStringLiteral("device_model"), previousModel);
    }

    ScriptedMediaEngine& engine() { return *module.engine; }
    std::shared_ptr<KYPlayerView> playerView() { return player->playerView(); }
    QSizeF windowSize() { return driver.window().bounds().size(); }
    // Taps one of the player's buttons as a person does: a tap on the
    // video first brings back controls that hid themselves.
    void tapControl(const View& button) {
        // The controls hide themselves after a while; a tap on the video and one fade period bring
        // them back, so the button tap lands on a visible control.
        if (playerView()->isBarHide()) {
            driver.tap(*playerView());
            driver.advance(KYPlayerLook::kControlsFadeSeconds);
        }
        driver.tap(button);
    }
    void enterFullScreen() {
        tapControl(*playerView()->videoControl()->fullButton());
        // Waits out the presentation and the turn to landscape.
        driver.advance(kTransitionSeconds);
    }
    // Still playing, never paused on the way.
    void expectPlaying() {
        EXPECT_TRUE(playerView()->isPlaying());
        EXPECT_TRUE(engine().last()->playing);
        // Any pause in the log since setup fails the check and prints the whole log.
        EXPECT_FALSE(engine().log.contains("pause")) << engine().log.join(", ").toStdString();
    }

    // Members are built in declaration order, so the scripted module exists before the controller
    // below is made and is destroyed after it.
    ScriptedMediaModule module;
    testing_support::UiDriver driver;
    std::shared_ptr<ViewController> page = std::make_shared<ViewController>();
    // Some tests reset page and player to check that releasing them leaves nothing behind.
    std::shared_ptr<KYPlayerController> player = std::make_shared<KYPlayerController>(kClip);
    int fullScreens = 0;
    Subscription fullScreenPosts;
    QString previousModel;
};

// Both ways out are tried in turn from the same embedded state; after each, the window, the
// presenting page, the view's parent and frame, and both buttons must be as before entry.
TEST_F(KYPlayerControllerTest, TheFullScreenButtonTurnsToLandscapeAndBothButtonsComeBackAtThePagesSize) {
    EXPECT_EQ(player->targetView(), page->view());
    driver.snapshotPng("embedded-player.png");
    for (const char* way : {"back button", "full-screen button"}) {
        SCOPED_TRACE(way);
        enterFullScreen();
        // Portrait 375 by 667 turned to landscape.
        EXPECT_EQ(windowSize(), QSizeF(667, 375));
        EXPECT_EQ(AppInfo::shared().screen().width, 667) << "the main screen turns with it";
        const auto fullScreen = player->fullScreenController();
        ASSERT_TRUE(fullScreen);
        EXPECT_EQ(page->presentedViewController(), fullScreen);
        EXPECT_EQ(playerView()->superview(), fullScreen->view());
        // The player view fills the whole landscape screen at the origin of the full-screen
        // controller's view.
        EXPECT_EQ(playerView()->frame(), QRectF(0, 0, 667, 375));
        EXPECT_FALSE(playerView()->backButton()->isHidden());
        EXPECT_TRUE(playerView()->videoControl()->fullButton()->isSelected());
        expectPlaying();
        if (std::string(way) == "back button") {
            // One post after the first entry; with two at the end of both rounds, neither way back
            // adds one.
            EXPECT_EQ(fullScreens, 1);
            driver.snapshotPng("full-screen-player.png");
            // The render is in pixels: 667 by 375 points at scale 2 gives 1334 by 750.
            EXPECT_EQ(driver.window().renderImage().size(), QSize(1334, 750));
            tapControl(*playerView()->backButton());
        } else {
            tapControl(*playerView()->videoControl()->fullButton());
        }
        driver.advance(kTransitionSeconds);
        EXPECT_EQ(windowSize(), QSizeF(375, 667));
        EXPECT_EQ(page->presentedViewController(), nullptr);
        EXPECT_EQ(playerView()->superview(), player->view());
        EXPECT_EQ(playerView()->frame(), QRectF(0, 0, 375, 211));
        EXPECT_TRUE(playerView()->backButton()->isHidden());
        EXPECT_FALSE(playerView()->videoControl()->fullButton()->isSelected());
        expectPlaying();
    }
    EXPECT_EQ(fullScreens, 2);
}

// An iPod touch model lets the full-screen screen follow the device back to portrait; an iPhone
// keeps it landscape.
TEST_F(KYPlayerControllerTest, OnlyAnIPodTouchFollowsALaterTurn) {
    struct Case {
        const char* model;
        bool follows;
    };
    for (const Case& c : {Case{"iPod touch", true}, Case{"iPhone", false}}) {
        SCOPED_TRACE(c.model);
        Settings::shared().set(QStringLiteral("device_model"), QString::fromLatin1(c.model));
        enterFullScreen();
        // The turn comes after full screen is shown, and one pass lets the window answer it.
        Device::current().turnForTesting(DeviceOrientation::Portrait);
        driver.advance(0);
        const QSizeF expected = c.follows ? QSizeF(375, 667) : QSizeF(667, 375);
        EXPECT_EQ(windowSize(), expected);
        EXPECT_EQ(playerView()->frame().size(), expected) << "the player view fills the screen as it stands";
        // Turning back to landscape puts both models in the same state before leaving, so the way
        // back is checked alike; the window follows this turn without a pass.
        Device::current().turnForTesting(DeviceOrientation::LandscapeRight);
        EXPECT_EQ(windowSize(), QSizeF(667, 375));
        tapControl(*playerView()->backButton());
        driver.advance(kTransitionSeconds);
        EXPECT_EQ(windowSize(), QSizeF(375, 667));
        expectPlaying();
    }
}

// Full screen is left open while everything above it goes away; the window must still end up
// portrait and both the view and the full-screen controller must be freed.
TEST_F(KYPlayerControllerTest, ReleasingThePageInFullScreenLeavesAPortraitWindow) {
    enterFullScreen();
    ASSERT_EQ(windowSize(), QSizeF(667, 375));
    std::weak_ptr<KYPlayerView> weakView = playerView();
    std::weak_ptr<KYPlayerFullScreenController> weakFullScreen = player->fullScreenController();
    // As a sign-out does: another root, and the page let go.
    driver.window().setRootViewController(std::make_shared<ViewController>());
    page.reset();
    player.reset();
    // The transition time lets the dismissal and the turn back finish.
    driver.advance(kTransitionSeconds);
    EXPECT_EQ(windowSize(), QSizeF(375, 667));
    EXPECT_FALSE(AppInfo::shared().isScreenLandscape());
    EXPECT_TRUE(weakView.expired());
    EXPECT_TRUE(weakFullScreen.expired());
}

// The player leaves its page while full screen is shown; the page must then present nothing and
// the window return to portrait.
TEST_F(KYPlayerControllerTest, ThePageLettingGoOfItsPlayerInFullScreenClosesIt) {
    enterFullScreen();
    std::weak_ptr<KYPlayerFullScreenController> weakFullScreen = player->fullScreenController();
    player->removeFromParentViewController();
    player->view()->removeFromSuperview();
    player.reset();
    driver.advance(kTransitionSeconds);
    EXPECT_EQ(page->presentedViewController(), nullptr);
    EXPECT_EQ(windowSize(), QSizeF(375, 667));
    EXPECT_TRUE(weakFullScreen.expired());
}

// Two unfinished states at release: a seek on the first player and a load on a second one.
TEST_F(KYPlayerControllerTest, APageReleasedMidLoadOrMidSeekLeavesNothingBehind) {
    // Mid-seek: the slider let go, the seek not done.
    const auto& slider = playerView()->videoControl()->slider();
    slider->setValue(7);
    // Releasing the slider starts a seek that stays unfinished, as no pass follows before the
    // release.
    slider->sendActions(ControlEvent::TouchUpInside);
    // Mid-load: a second video on the page, not ready yet.
    auto second = std::make_shared<KYPlayerController>(QUrl("http://media.example/second.mp4"));
    page->addChildViewController(second);
    page->view()->addSubview(second->view());
    // The second controller's playback, made when its view joined the page and never made ready.
    ScriptedMediaEngine::Playback* loading = engine().last();
    std::weak_ptr<KYPlayerView> first = playerView();
    std::weak_ptr<KYPlayerView> other = second->playerView();

    driver.window().setRootViewController(std::make_shared<ViewController>());
    page.reset();
    player.reset();
    second.reset();
    // If the engine still keeps that playback, its late readiness is delivered to check that
    // nothing released answers it.
    if (std::find(engine().playbacks.begin(), engine().playbacks.end(), loading) != engine().playbacks.end()) {
        loading->ready(20);
    }
    // One second past the controls' hide time lets pending timers fire.
    driver.advance(KYPlayerLook::kHideControlsSeconds + 1);
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(other.expired());
    // An empty list means no playback is left with the engine after both players are gone.
    EXPECT_TRUE(engine().playbacks.empty()) << "every pipeline went with its page";
}

// A second player added over a cellular link shows the warning instead of loading.
TEST_F(KYPlayerControllerTest, TheWarningAsksOverACostlyLink) {
    net::Reachability::shared().setStatusForTesting(net::Reachability::Status::ReachableViaWWAN);
    auto second = std::make_shared<KYPlayerController>(QUrl("http://media.example/second.mp4"));
    page->addChildViewController(second);
    // Moved 230 points down, its top at 294, below the first player, which ends at 275.
    second->view()->setFrame(kVideoArea.translated(0, 230));
    page->view()->addSubview(second->view());
    driver.advance(0);
    EXPECT_FALSE(second->playerView()->networkView()->isHidden());
    driver.snapshotPng("cellular-warning.png");
    // Takes the second controller off the page again before the fixture ends.
    second->removeFromParentViewController();
}

} // namespace

} // namespace ky_player_controller_test
