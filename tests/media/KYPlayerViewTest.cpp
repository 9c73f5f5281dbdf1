// The video player view in a real window: its tips, its bar and its
// answers to the player, with the media module real (clips from the local
// service) where a video really plays, and scripted where a test needs the
// player to say something at a given moment (a stall, a seek, the end).
#include "media/KYPlayerView.h"

#include "media/KYPlayerControl.h"
#include "media/KYPlayerLook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/media/Player.h"
#include "platform/net/Reachability.h"
#include "platform/services/ApplicationState.h"
#include "platform/services/IdleTimer.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/controls/Slider.h"
#include "platform/toolkit/text/Label.h"
#include "service/server/LocalService.h"
#include "tests/media/ColourClip.h"
#include "tests/media/ScriptedMediaEngine.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>

namespace ky_player_view_test {

using namespace platform;
using Status = net::Reachability::Status;
using testing_support::waitUntil;

namespace {

// The player's frame on the page: full portrait width, 211 high, below the top 64 points.
const QRectF kPlayerFrame(0, 64, 375, 211);
// A remote address for the scripted engine; the costly-link test sets its handling against
// loopback and file addresses.
const QString kRemoteClip = QStringLiteral("http://media.example/lesson.mp4");

// A white page with a player view on it, counting the view's notifications.
class PlayerPage {
public:
    // The network status is set before any view is made, since the player decides whether to warn
    // when it opens.
    explicit PlayerPage(Status network = Status::ReachableViaWiFi) {
        net::Reachability::shared().setStatusForTesting(network);
        root->setBackgroundColor(Color::white());
        driver.setRootView(root);
    }
    // The view is shut down only if open made one and the test has not reset it; network and
    // application state then go back to Unknown and Active for the next case.
    ~PlayerPage() {
        if (view) {
            view->shutdown();
        }
        net::Reachability::shared().setStatusForTesting(Status::Unknown);
        ApplicationState::shared().setStateForTesting(ApplicationState::State::Active);
    }

    // Makes the view, puts it on the page and counts only its own playing posts; one pass lets it
    // choose between the warning and loading.
    KYPlayerView& open(const QUrl& url) {
        view = View::create<KYPlayerView>(url, kPlayerFrame);
        root->addSubview(view);
        playing = KYPlayerView::playingNotification().observe([this](const KYPlayerViewEvent& event) {
            if (event.view.lock() == view) {
                ++playingPosts;
            }
        });
        driver.advance(0);
        return *view;
    }
    // The warning's button.
    std::shared_ptr<Button> continueButton() const {
        // Found by its tag inside the warning; the cast gives null if that tag holds something
        // other than a button.
        return std::dynamic_pointer_cast<Button>(view->networkView()->viewWithTag(KYPlayerLook::kContinueButtonTag));
    }

    testing_support::UiDriver driver;
    std::shared_ptr<View> root = View::create();
    std::shared_ptr<KYPlayerView> view;
    int playingPosts = 0;
    Subscription playing;
};

// Seconds become minutes and seconds, rounded to the nearest second: 59.5 gives 01:00, 599.4 gives
// 09:59, and 7507 gives 125:07, so minutes are never carried into hours.
TEST(KYPlayerViewTime, ShowsMinutesAndSecondsRounded) {
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case& c : {Case{0, "00:00"}, Case{59.5, "01:00"}, Case{599.4, "09:59"}, Case{600, "10:00"},
                          Case{7507, "125:07"}, Case{7627, "127:07"}}) {
        EXPECT_EQ(KYPlayerControl::timeText(c.seconds), c.text) << c.seconds;
    }
}

// With the real module: a clip served by the local service.
class KYPlayerViewPlaybackTest : public ::testing::Test {
protected:
    // Reads the test clip into memory and serves it from the local service, answering 404 for any
    // other path or while missing is set.
    void SetUp() override {
        const QString clip = media_tests::colourClip();
        ASSERT_FALSE(clip.isEmpty());
        QFile file(clip);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        bytes = file.readAll();
        // The handler reads missing on each request, so a test can turn the clip's absence on and
        // off after the page is open.
        service.routeFolder("clips", [this](const LocalService::Request& request) {
            if (missing || !request.path.endsWith("/colours.mp4")) {
                return LocalService::Answer{404, "missing", "text/plain", {}};
            }
            return LocalService::Answer{200, bytes, "video/mp4", {}};
        });
    }
    QUrl clipUrl() const { return QUrl(service.baseUrl() + "/clips/colours.mp4"); }

    LocalService service;
    QByteArray bytes;
    bool missing = false;
};

// Real playback: the test waits until the view plays and a frame has been decoded.
TEST_F(KYPlayerViewPlaybackTest, OnWiFiItLoadsPlaysByItselfAndHidesItsControlsThreeSecondsLater) {
    PlayerPage page;
    KYPlayerView& view = page.open(clipUrl());
    EXPECT_EQ(view.tipText(), KYPlayerLook::kLoadingTip);
    EXPECT_TRUE(view.videoControl()->isHidden());
    page.driver.tap(view);
    // Before the video is ready the controls are hidden, and a tap does not toggle the bar.
    EXPECT_FALSE(view.isBarHide()) << "a tap before the video is ready does nothing";

    ASSERT_TRUE(waitUntil([&] { return view.isPlaying() && view.player()->currentFrame().isNull() == false; }));
    EXPECT_EQ(page.playingPosts, 1);
    EXPECT_EQ(view.tipText(), QString());
    EXPECT_FALSE(view.videoControl()->isHidden());
    // The screen is kept awake while playing; the pause at the end must let it sleep again.
    EXPECT_TRUE(IdleTimer::shared().isDisabled()) << "the screen stays awake while a video plays";
    EXPECT_NEAR(view.videoControl()->duration(), 8, 0.2);
    EXPECT_EQ(view.videoControl()->durationLabel()->text(), "00:08");

    // At 2.9 seconds the bar still shows; at 3 seconds plus one fade period it is gone with alpha
    // 0.
    page.driver.advance(2.9);
    EXPECT_FALSE(view.isBarHide());
    page.driver.advance(0.1 + KYPlayerLook::kControlsFadeSeconds);
    EXPECT_TRUE(view.isBarHide());
    EXPECT_EQ(view.videoControl()->alpha(), 0);
    page.driver.tap(view);
    page.driver.advance(KYPlayerLook::kControlsFadeSeconds);
    EXPECT_FALSE(view.isBarHide());
    EXPECT_EQ(view.videoControl()->alpha(), 1);
    EXPECT_EQ(page.playingPosts, 1) << "showing the controls starts nothing";

    // The picture is painted in the view.
    const QImage shown = page.driver.window().renderImage();
    // The view's centre is in points; multiplying by the window's scale gives the pixel in the
    // rendered image.
    const QPoint centre = (page.driver.centerOf(view) * page.driver.window().scale()).toPoint();
    EXPECT_NE(QColor(shown.pixel(centre)), QColor(Qt::black));
    view.pause();
    EXPECT_FALSE(IdleTimer::shared().isDisabled());
}

// The served path answers 404 first; after a tap on the tip the same address is served and plays.
TEST_F(KYPlayerViewPlaybackTest, ANotFoundVideoShowsTheRetryTipAndATapLoadsItAgain) {
    missing = true;
    PlayerPage page;
    KYPlayerView& view = page.open(clipUrl());
    ASSERT_TRUE(waitUntil([&] { return view.tipText() == KYPlayerLook::kFailedTip; }));
    EXPECT_FALSE(view.isPlaying());
    missing = false;
    // Clearing missing before the tap makes the reload find the clip.
    page.driver.tap(*view.tipsView());
    page.driver.advance(0);
    EXPECT_EQ(view.tipText(), KYPlayerLook::kLoadingTip);
    ASSERT_TRUE(waitUntil([&] { return view.isPlaying(); }));
    EXPECT_EQ(page.playingPosts, 1);
}

// With the decoding side scripted.
class KYPlayerViewScriptedTest : public ::testing::Test {
protected:
    // The scripted module's engine; it logs the player's requests as text such as "seek 13" and
    // hands out the playbacks it made.
    ScriptedMediaEngine& engine() { return *module.engine; }
    // Opens the remote clip and makes it ready and playing.
    KYPlayerView& openPlaying(PlayerPage& page, double duration = 20) {
        KYPlayerView& view = page.open(QUrl(kRemoteClip));
        engine().last()->ready(duration);
        page.driver.advance(0);
        EXPECT_TRUE(view.isPlaying());
        engine().take();
        return view;
    }

    ScriptedMediaModule module;
};

// Only a remote address over a cellular link or with no network asks first; Wi-Fi, an unknown
// status, the loopback address and a file load at once.
TEST_F(KYPlayerViewScriptedTest, ACostlyLinkOrNoNetworkAsksBeforeLoadingARemoteVideo) {
    struct Case {
        const char* name;
        Status network;
        QString url;
        bool asks;
    };
    const Case cases[] = {
        {"cellular", Status::ReachableViaWWAN, kRemoteClip, true},
        {"no network", Status::NotReachable, kRemoteClip, true},
        {"Wi-Fi", Status::ReachableViaWiFi, kRemoteClip, false},
        {"unknown", Status::Unknown, kRemoteClip, false},
        {"cellular, the app's own service", Status::ReachableViaWWAN, "http://127.0.0.1:8/media/a.mp4", false},
        {"cellular, a file", Status::ReachableViaWWAN, "file:///tmp/a.mp4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerPage page(c.network);
        KYPlayerView& view = page.open(QUrl(c.url));
        EXPECT_EQ(!view.networkView()->isHidden(), c.asks);
        if (!c.asks) {
            EXPECT_EQ(view.tipText(), KYPlayerLook::kLoadingTip);
            EXPECT_TRUE(view.player());
            engine().take();
            continue;
        }
        // Before consent the view has no player and the engine has logged nothing.
        EXPECT_FALSE(view.player()) << "nothing loads before consent";
        EXPECT_TRUE(engine().take().isEmpty());
        page.driver.tap(*page.continueButton());
        EXPECT_TRUE(view.networkView()->isHidden());
        EXPECT_EQ(view.tipText(), KYPlayerLook::kLoadingTip);
        ASSERT_TRUE(view.player());
        EXPECT_EQ(view.player()->currentItem()->url(), QUrl(c.url));
        // After consent the first line logged is the source by file name, as in "source
        // lesson.mp4".
        EXPECT_EQ(engine().take().first(), "source " + QUrl(c.url).fileName());
    }
}

// The poster shows only while an image is set and playback has not started.
TEST_F(KYPlayerViewScriptedTest, ThePosterShowsUntilPlaybackStarts) {
    PlayerPage page;
    KYPlayerView& view = page.open(QUrl(kRemoteClip));
    EXPECT_TRUE(view.posterView()->isHidden());
    view.setPoster(Image::withColor(Color::rgb(1, 0.5, 0), QSizeF(16, 9)));
    EXPECT_FALSE(view.posterView()->isHidden());
    EXPECT_FALSE(view.posterView()->image().isNull());
    // An empty Poster hides the poster view again.
    view.setPoster(KYPlayerView::Poster());
    EXPECT_TRUE(view.posterView()->isHidden()) << "anything else hides it";
    view.setPoster(Image::withColor(Color::rgb(1, 0.5, 0), QSizeF(16, 9)));
    engine().last()->ready(20);
    page.driver.advance(0);
    EXPECT_TRUE(view.posterView()->isHidden());
    EXPECT_TRUE(view.isPlaying());
}

// A failure followed by a stall's start and end must not replace the retry tip with the buffering
// one or an empty one.
TEST_F(KYPlayerViewScriptedTest, WhatIsStillSaidOfAFailedItemLeavesTheRetryTip) {
    PlayerPage page;
    KYPlayerView& view = page.open(QUrl(kRemoteClip));
    engine().last()->fail();
    engine().last()->stall(true);
    engine().last()->stall(false);
    page.driver.advance(0);
    EXPECT_EQ(view.tipText(), KYPlayerLook::kFailedTip);
    EXPECT_FALSE(view.isPlaying());
    EXPECT_FALSE(view.isLoaded());
}

// While the player stalls, a tap on the play button leaves it playing; once the stall ends, the
// same tap pauses.
TEST_F(KYPlayerViewScriptedTest, WhileBufferingThePlayButtonDoesNothing) {
    PlayerPage page;
    KYPlayerView& view = openPlaying(page);
    engine().last()->stall(true);
    page.driver.advance(0);
    EXPECT_EQ(view.tipText(), KYPlayerLook::kBufferingTip);
    page.driver.tap(*view.videoControl()->playButton());
    EXPECT_TRUE(view.isPlaying());
    EXPECT_FALSE(view.videoControl()->playButton()->isSelected());

    engine().last()->stall(false);
    page.driver.advance(0);
    EXPECT_EQ(view.tipText(), QString());
    page.driver.tap(*view.videoControl()->playButton());
    EXPECT_FALSE(view.isPlaying());
    // Selected means the button shows play, as the video is paused.
    EXPECT_TRUE(view.videoControl()->playButton()->isSelected()) << "the play picture";
    // The only call reaching the engine is the pause.
    EXPECT_EQ(engine().take(), (QStringList{"pause"}));
}

// Whether the view played or was paused before, a release of the slider seeks and then plays.
TEST_F(KYPlayerViewScriptedTest, ReleasingTheSliderSeeksToTheWholeSecondThenPlays) {
    for (const bool wasPlaying : {true, false}) {
        SCOPED_TRACE(wasPlaying ? "playing" : "paused");
        PlayerPage page;
        KYPlayerView& view = openPlaying(page);
        if (!wasPlaying) {
            view.pause();
        }
        engine().take();
        const int postsBefore = page.playingPosts;
        const auto& slider = view.videoControl()->slider();
        // Press, move to 12.5 and release, as a finger does; the label already rounds 12.5 up to
        // 00:13.
        slider->sendActions(ControlEvent::TouchDown);
        slider->setValue(12.5);
        slider->sendActions(ControlEvent::ValueChanged);
        EXPECT_EQ(view.videoControl()->currentPlaybackTimeLabel()->text(), "00:13");
        slider->sendActions(ControlEvent::TouchUpInside);
        // Playing only resumes after the scripted seek completes on the next pass.
        EXPECT_FALSE(view.isPlaying()) << "until the seek is done";
        page.driver.advance(0);
        EXPECT_TRUE(view.isPlaying());
        EXPECT_EQ(page.playingPosts, postsBefore + 1);
        const QStringList log = engine().take();
        // The seek goes to 13, the rounded value, and comes before the last play, which must be
        // the final line of the log.
        const qsizetype seek = log.indexOf("seek 13");
        ASSERT_GE(seek, 0) << log.join(", ").toStdString();
        EXPECT_EQ(log.lastIndexOf("play"), log.size() - 1) << log.join(", ").toStdString();
        EXPECT_LT(seek, log.lastIndexOf("play"));
    }
}

// A 4-second clip is run to its end.
TEST_F(KYPlayerViewScriptedTest, TheEndShowsThePausedLookAtZeroAndPlayStartsOver) {
    PlayerPage page;
    KYPlayerView& view = openPlaying(page, 4);
    engine().last()->moveTo(4);
    engine().last()->end();
    page.driver.advance(0);
    EXPECT_FALSE(view.isPlaying());
    EXPECT_TRUE(view.videoControl()->playButton()->isSelected());
    // The time label, the slider and the engine's position all go back to zero.
    EXPECT_EQ(view.videoControl()->currentPlaybackTimeLabel()->text(), "00:00");
    EXPECT_EQ(view.videoControl()->slider()->value(), 0);
    EXPECT_TRUE(engine().take().contains("seek 0"));

    // Another item's end changes nothing here.
    NotificationCenter::defaultCenter().post(PlayerItem::kDidPlayToEndTimeNotification,
                                             PlayerItem::create(QUrl(kRemoteClip)));
    view.play();
    page.driver.advance(0);
    EXPECT_TRUE(view.isPlaying());
    EXPECT_EQ(view.player()->currentTime(), 0);
    EXPECT_EQ(engine().take(), (QStringList{"play"}));
}

// Background stops playback in both cases; coming back resumes only the case that played before.
TEST_F(KYPlayerViewScriptedTest, TheBackgroundPausesAndTheForegroundResumesOnlyWhatWasPlaying) {
    for (const bool wasPlaying : {true, false}) {
        SCOPED_TRACE(wasPlaying ? "playing" : "paused");
        PlayerPage page;
        KYPlayerView& view = openPlaying(page);
        if (!wasPlaying) {
            view.pause();
        }
        ApplicationState::shared().setStateForTesting(ApplicationState::State::Background);
        EXPECT_FALSE(view.isPlaying());
        ApplicationState::shared().setStateForTesting(ApplicationState::State::Active);
        EXPECT_EQ(view.isPlaying(), wasPlaying);
    }
}

// Two releases, one while loading and one while seeking, must not make the released view play or
// post.
TEST_F(KYPlayerViewScriptedTest, AViewReleasedMidLoadOrMidSeekHearsNothingMore) {
    // Any view's "playing", from its release on.
    int playingPosts = 0;
    // Observes any view's playing posts, so each count is made only after its release.
    const auto countPlaying = [&playingPosts] {
        return KYPlayerView::playingNotification().observe(
            [&playingPosts](const KYPlayerViewEvent&) { ++playingPosts; });
    };
    {
        PlayerPage page;
        page.open(QUrl(kRemoteClip));
        auto* playback = engine().last();
        const std::weak_ptr<KYPlayerView> released = page.view;
        // Shutdown comes before removal and reset; the page's destructor then finds no view and
        // skips its own shutdown.
        page.view->shutdown();
        page.view->removeFromSuperview();
        page.view.reset();
        EXPECT_TRUE(released.expired()) << "nothing holds the released view";
        const Subscription heard = countPlaying();
        engine().take();
        // Whatever was on its way finds nothing.
        if (!engine().playbacks.empty() && engine().last() == playback) {
            playback->ready(20);
        }
        page.driver.advance(1);
        EXPECT_FALSE(engine().take().contains("play")) << "nothing starts playing for it";
        EXPECT_EQ(playingPosts, 0);
    }
    {
        PlayerPage page;
        KYPlayerView& view = openPlaying(page);
        // Setting the value and releasing starts a seek to 5 without a press first; the view goes
        // before the seek can finish.
        view.videoControl()->slider()->setValue(5);
        view.videoControl()->slider()->sendActions(ControlEvent::TouchUpInside);
        const std::weak_ptr<KYPlayerView> released = page.view;
        // This view is released without a shutdown call, unlike the one in the first block.
        view.removeFromSuperview();
        page.view.reset();
        EXPECT_TRUE(released.expired()) << "nothing holds the released view";
        const Subscription heard = countPlaying();
        // One second beyond the hide time lets the seek's end and the hide timer fire.
        page.driver.advance(KYPlayerLook::kHideControlsSeconds + 1);
        EXPECT_FALSE(engine().take().contains("play")) << "the seek's end starts nothing";
        EXPECT_EQ(playingPosts, 0);
    }
}

} // namespace

} // namespace ky_player_view_test
