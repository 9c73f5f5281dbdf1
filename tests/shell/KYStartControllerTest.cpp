// The first-run intro, started as the app starts it: the root choice makes
// it the window's root and the app's first frame starts its video. Decoding
// itself (the media module, tested with real clips in the playback tests)
// is played here by a scripted engine behind the real Player, so that the
// clip's end and its failures come when the test says.
#include "shell/KYStartController.h"

#include "accounts/KYAuthManager.h"
#include "accounts/KYLoginController.h"
#include "accounts/KYParentIdentityController.h"
#include "kit/KYUserInfo.h"
#include "shell/AppDelegate.h"
#include "controls/KYButton.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/MediaBackend.h"
#include "platform/media/MediaModule.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerView.h"
#include "platform/services/Analytics.h"
#include "platform/services/PushClient.h"
#include "platform/services/ShareClient.h"
#include "platform/testing/RecordingAnalytics.h"
#include "platform/testing/RecordingPushClient.h"
#include "platform/testing/RecordingShareClient.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/text/Label.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/SignedInUser.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFileInfo>
#include <QProcess>

#include <cmath>
#include <memory>
#include <vector>

namespace ky_start_controller_test {

using platform::Json;
using platform::MediaEngine;
using platform::MediaFrameReceiver;
using platform::MediaPlayback;
using platform::MediaPlaybackEvents;
using platform::Scheduler;
using platform::UserDefaults;
using testing_support::UiDriver;
using Log = std::vector<QString>;

namespace {

// What the player asks of the decoding side, in order, and what the test
// makes the decoding side report.
class ScriptedEngine final : public MediaEngine {
public:
    // One media pipeline the player asks for. It logs what the player does, and when a source is
    // set it reports ready or failed back through events_. Tests reach the newest pipeline through
    // engine->current.
    class Playback final : public MediaPlayback {
    public:
        Playback(ScriptedEngine& engine, MediaPlaybackEvents& events, std::shared_ptr<MediaFrameReceiver> frames)
            : engine_(engine), events_(events), frames_(std::move(frames)) {}
        // Clears current only if it still points here, so a newer pipeline's pointer is left
        // alone; a null current shows the player's pipeline has been destroyed.
        ~Playback() override {
            if (engine_.current == this) {
                engine_.current = nullptr;
            }
        }
        // Logs just the file name, e.g. "source start.mp4", then reports ready or a decoder
        // failure at once, chosen by the engine's decodes flag.
        void setSource(const QUrl& url) override {
            engine_.log.push_back("source " + QFileInfo(url.toLocalFile()).fileName());
            if (engine_.decodes) {
                events_.mediaReady(4.0, false, true);
            } else {
                events_.mediaFailed(QStringLiteral("no decoder for this clip"));
            }
        }
        void play() override { engine_.log.push_back("play"); }
        void pause() override { engine_.log.push_back("pause"); }
        void setRate(double) override {}
        // A restart from the beginning logs as "seek 0".
        void seek(double seconds) override { engine_.log.push_back(QStringLiteral("seek %1").arg(seconds)); }
        double position() const override { return 0; }
        void setVolume(double) override {}
        void setMuted(bool) override {}
        bool hasAudioOutput() const override { return false; }

        // A picture of the clip, `source` pixels big, handed over at the
        // size the view asks for.
        void showPicture(const QImage& source) {
            // The receiver names the size it wants for this source; an empty answer hands the
            // picture over unscaled, otherwise it is stretched to exactly that size.
            const QSize wanted = frames_->wantedSize(source.size());
            frames_->frameArrived(
                wanted.isEmpty() ? source : source.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                source.size(), 0);
        }
        // Let a test end the clip or break it off whenever it chooses, through the same events the
        // player listens to.
        void end() { events_.mediaEnded(); }
        void fail() { events_.mediaFailed(QStringLiteral("the clip broke off")); }

    private:
        ScriptedEngine& engine_;
        MediaPlaybackEvents& events_;
        std::shared_ptr<MediaFrameReceiver> frames_;
    };

    // Counts each pipeline and remembers the newest in current; the player owns it, current only
    // observes.
    std::unique_ptr<MediaPlayback> createPlayback(MediaPlaybackEvents& events,
                                                  std::shared_ptr<MediaFrameReceiver> frames) override {
        ++made;
        auto playback = std::make_unique<Playback>(*this, events, std::move(frames));
        current = playback.get();
        return playback;
    }

    // Read in setSource; set false before launching to make the clip undecodable.
    bool decodes = true;
    // How many pipelines were made, that is, how often the player reached the media module.
    int made = 0;
    Playback* current = nullptr;
    Log log;
};

// The first picture of the shipped clip, taken out with the ffmpeg tool
// (once per run); a plain picture when the tool is missing.
QImage firstPictureOfTheClip() {
    // A static local, so ffmpeg writes the clip's first video frame into a test folder at most
    // once, waiting up to 60 seconds. A timeout, a nonzero exit or an unreadable output leaves the
    // image null and falls back to a 750 by 1064 solid picture.
    static QImage picture = [] {
        const QString png = testing_support::makeTestFolder(QStringLiteral("intro-clip")) + "/first.png";
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-hide_banner", "-loglevel", "error", "-y", "-i",
                      platform::Image::resourceRoot() + '/' + KYStartController::kVideoResource, "-frames:v", "1",
                      png});
        QImage image;
        if (ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) {
            image.load(png);
        }
        if (image.isNull()) {
            image = QImage(750, 1064, QImage::Format_RGB32);
            image.fill(QColor(0x33, 0x99, 0xFF));
        }
        // Both the extracted and the fallback picture come out as RGB32, the same format solid()
        // makes.
        return image.convertToFormat(QImage::Format_RGB32);
    }();
    return picture;
}

// A single-colour frame the size of the fallback picture, used to tell video pixels from the white
// behind them.
QImage solid(QColor colour) {
    QImage image(750, 1064, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Each test launches the real app delegate against a local service, with recording analytics,
// share and push clients and the scripted engine installed in the media module.
class KYStartControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Settings::shared().set("service_base_url", service.baseUrl());
        platform::Analytics::setShared(std::make_shared<platform::RecordingAnalytics>());
        platform::ShareClient::setShared(std::make_shared<platform::RecordingShareClient>());
        platform::PushClient::setShared(std::make_shared<platform::RecordingPushClient>());
        // The intro mark is cleared so the root choice shows the intro; once it is stored a launch
        // skips the intro.
        platform::UserDefaults::standard().removeObjectForKey(KYAuthManager::kStartInitedKey);
        KYAuthManager::install();
        KYUserInfo::sharedUserInfo().reset();
        // Installed before any launch; the player asks the media module for a pipeline only after
        // the first frame.
        platform::MediaModule::setEngineForTesting(engine);
    }
    void TearDown() override {
        // The delegate is destroyed and pending work drained before the engine is removed, so the
        // app's teardown runs against the engine it started with.
        delegate.reset();
        Scheduler::main().runUntilIdle();
        platform::MediaModule::setEngineForTesting(nullptr);
        // Undoes the empty folder a missing-clip case points the resources at.
        platform::Image::setResourceRoot(QString());
        platform::UserDefaults::standard().removeObjectForKey(KYAuthManager::kStartInitedKey);
        testing_support::resetSignedInApp();
    }

    // Starts the app up to its first frame: the intro is the root.
    std::shared_ptr<KYStartController> launch() {
        // A fresh delegate finishes launching with no options and its window gets a driver; the
        // intro is expected as the window's root, and null comes back if it is not.
        delegate = std::make_unique<AppDelegate>();
        EXPECT_TRUE(delegate->didFinishLaunchingWithOptions(Json::object()));
        driver = std::make_unique<UiDriver>(delegate->window());
        auto intro = std::dynamic_pointer_cast<KYStartController>(delegate->window()->rootViewController());
        EXPECT_TRUE(intro);
        driver->window().layoutIfNeededNow();
        return intro;
    }
    // The first frame is on screen.
    void paintFirstFrame() {
        // Queued work is drained so the player started on the first frame exists before the test
        // looks.
        delegate->didPaintFirstFrame();
        Scheduler::main().runUntilIdle();
    }

    QColor colourAt(const QImage& shown, QPointF point) const {
        // Window points are scaled to render pixels, e.g. point (4, 4) at scale 2 reads pixel (8,
        // 8).
        const double scale = driver->window().scale();
        return shown.pixelColor(int(point.x() * scale), int(point.y() * scale));
    }
    // The start button, found in the window by its title.
    std::shared_ptr<KYButton> joinButton() const {
        // Searches the view tree for a KYButton with that title; null when there is none.
        return std::dynamic_pointer_cast<KYButton>(driver->find([](const platform::View& v) {
            const auto* button = dynamic_cast<const KYButton*>(&v);
            return button && button->currentTitle() == QStringLiteral("立即体验");
        }));
    }
    double width() const { return driver->window().bounds().width(); }
    double height() const { return driver->window().bounds().height(); }
    // Points well inside the video's area, away from the footer.
    std::vector<QPointF> videoPoints() const {
        // Points 4 in from each corner of the area above the footer, plus its centre.
        const double bottom = height() - KYStartController::kFooterHeight;
        return {QPointF(4, 4), QPointF(width() - 4, 4), QPointF(width() / 2, bottom / 2), QPointF(4, bottom - 4),
                QPointF(width() - 4, bottom - 4)};
    }
    // The centre of dot i in the window.
    QPointF dotCentre(std::size_t i) const {
        // Three 8-point dots 10 apart, centred: with width 375, left = (375 - 24 - 20) / 2 =
        // 165.5, so dot 1's centre is at 165.5 + 18 + 4 = 187.5, the middle; y is 24 points below
        // the footer's top.
        const double n = 3;
        const double left = (width() - 8 * n - 10 * (n - 1)) / 2;
        return QPointF(left + 18 * double(i) + 4, height() - KYStartController::kFooterHeight + 20 + 4);
    }
    // Which dots show lit in the window's pixels.
    std::vector<bool> litDots() {
        // A fresh render per call; a dot counts as lit only on that exact colour.
        const QImage shown = driver->window().renderImage();
        std::vector<bool> lit;
        for (std::size_t i = 0; i < 3; ++i) {
            lit.push_back(colourAt(shown, dotCentre(i)) == QColor(0x6A, 0xDD, 0xC0));
        }
        return lit;
    }
    // The expected pattern with only page lit; page must be below 3.
    static std::vector<bool> onlyLit(std::size_t page) {
        std::vector<bool> lit(3, false);
        lit[page] = true;
        return lit;
    }

    LocalService service;
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<UiDriver> driver;
};

} // namespace

// Before the first frame the intro shows slogans, dots and button over white with no player made.
// After it one pipeline plays the clip, and a red picture fills the video area but not the footer,
// with the first dot still lit.
TEST_F(KYStartControllerTest, TheVideoStartsAfterTheFirstFrameAndShowsAboveTheSlogans) {
    auto intro = launch();
    ASSERT_TRUE(intro);
    // The first frame: slogans, dots and button over white, and no player
    // yet (so no media module).
    EXPECT_EQ(engine->made, 0);
    EXPECT_EQ(intro->playerController()->player(), nullptr);
    for (const QString& slogan : intro->textArray()) {
        EXPECT_TRUE(driver->findByText<platform::Label>(slogan)) << qPrintable(slogan);
    }
    EXPECT_EQ(intro->textArray(),
              (std::vector<QString>{"专家打造高效有趣的亲子计划", "父母协同定制陪伴任务", "全程记录你的陪伴数据"}));
    ASSERT_TRUE(joinButton());
    const QImage first = driver->window().renderImage();
    for (const QPointF& point : videoPoints()) {
        EXPECT_EQ(colourAt(first, point), QColor(Qt::white));
    }
    EXPECT_EQ(litDots(), onlyLit(0));

    paintFirstFrame();
    EXPECT_EQ(engine->made, 1);
    ASSERT_FALSE(engine->log.empty());
    // The source comes first and play last, whatever the player asks in between.
    EXPECT_EQ(engine->log.front(), "source start.mp4");
    EXPECT_EQ(engine->log.back(), "play");
    EXPECT_EQ(intro->playerController()->player()->rate(), 1.0);
    ASSERT_TRUE(engine->current);
    // Solid red makes video pixels easy to tell from the white behind; the frame reaches the
    // screen only once the scheduler runs.
    engine->current->showPicture(solid(Qt::red));
    Scheduler::main().runUntilIdle();
    // The video fills its area edge to edge and stops at the footer; the
    // button and the dots stay on top of it all.
    const QImage playing = driver->window().renderImage();
    for (const QPointF& point : videoPoints()) {
        EXPECT_EQ(colourAt(playing, point), QColor(Qt::red));
    }
    // 4 points into the footer stays white, so the video stops at the footer's top.
    EXPECT_EQ(colourAt(playing, QPointF(4, height() - KYStartController::kFooterHeight + 4)), QColor(Qt::white));
    EXPECT_EQ(litDots(), onlyLit(0));

    // What a person sees: the clip's own first picture.
    engine->current->showPicture(firstPictureOfTheClip());
    Scheduler::main().runUntilIdle();
    driver->snapshotPng(QStringLiteral("intro.png"));
}

// Three times over, each end of the clip is answered by a seek to 0 and play, with the rate back
// at 1.
TEST_F(KYStartControllerTest, TheVideoStartsAgainFromTheBeginningEachTimeItEnds) {
    auto intro = launch();
    paintFirstFrame();
    ASSERT_TRUE(engine->current);
    const auto player = intro->playerController()->player();
    ASSERT_TRUE(player);
    for (int loop = 0; loop < 3; ++loop) {
        SCOPED_TRACE(loop);
        // Cleared every loop so only this end's reactions are compared.
        engine->log.clear();
        engine->current->end();
        Scheduler::main().runUntilIdle();
        EXPECT_EQ(engine->log, (Log{"seek 0", "play"}));
        EXPECT_EQ(player->rate(), 1.0);
    }
    // Only its own clip's end restarts it.
    engine->log.clear();
    // An end notification for another item leaves the log empty.
    platform::NotificationCenter::defaultCenter().post(platform::PlayerItem::kDidPlayToEndTimeNotification,
                                                       platform::PlayerItem::create(QUrl("file:///other.mp4")));
    EXPECT_TRUE(engine->log.empty());
}

// Three ways for the clip to be unusable. In each the video area stays white, the first dot is
// lit, the button shows and the first slogan has ink; with no file no pipeline is made, otherwise
// one is.
TEST_F(KYStartControllerTest, WithoutAPlayableClipTheSlogansAndButtonShowOverWhite) {
    enum class Trouble { NoFile, NoDecoder, FailsAfterAPicture };
    struct Case {
        const char* name;
        Trouble trouble;
        int playbacks; // media pipelines made
    };
    const Case cases[] = {
        {"the clip is missing", Trouble::NoFile, 0},
        {"no decoder takes the clip", Trouble::NoDecoder, 1},
        {"the clip breaks off after its first picture", Trouble::FailsAfterAPicture, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine per case so made and log start from zero.
        engine = std::make_shared<ScriptedEngine>();
        platform::MediaModule::setEngineForTesting(engine);
        // Back to the default resource root first, then an empty folder only for the missing-file
        // case.
        platform::Image::setResourceRoot(QString());
        if (c.trouble == Trouble::NoFile) {
            platform::Image::setResourceRoot(testing_support::makeTestFolder(QStringLiteral("no-clip")));
        }
        // decodes is read when the source is set, so it must be chosen before launch and the first
        // frame.
        engine->decodes = c.trouble != Trouble::NoDecoder;
        auto intro = launch();
        paintFirstFrame();
        if (c.trouble == Trouble::FailsAfterAPicture) {
            ASSERT_TRUE(engine->current);
            engine->current->showPicture(solid(Qt::black));
            Scheduler::main().runUntilIdle();
            // The black picture shows first, so the later failure has to take video already on
            // screen away.
            EXPECT_EQ(colourAt(driver->window().renderImage(), videoPoints()[2]), QColor(Qt::black));
            engine->current->fail();
            Scheduler::main().runUntilIdle();
        }
        EXPECT_EQ(engine->made, c.playbacks);

        const QImage shown = driver->window().renderImage();
        for (const QPointF& point : videoPoints()) {
            EXPECT_EQ(colourAt(shown, point), QColor(Qt::white));
        }
        EXPECT_EQ(litDots(), onlyLit(0));
        const auto button = joinButton();
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->isHidden());
        // Some slogan text is drawn in its colour over white.
        const auto slogan = driver->findByText<platform::Label>(intro->textArray()[0]);
        ASSERT_TRUE(slogan);
        // The label's bounds in window coordinates, since colourAt takes window points.
        const QRectF area = slogan->convertRectTo(slogan->bounds(), nullptr);
        bool inked = false;
        // Scans the slogan's middle row in half-point steps and stops at the first non-white pixel
        // whose red and blue channels lie within 8 of each other.
        for (double x = area.left(); x < area.right() && !inked; x += 0.5) {
            const QColor colour = colourAt(shown, QPointF(x, area.center().y()));
            inked = colour != QColor(Qt::white) && std::abs(colour.red() - colour.blue()) < 8;
        }
        EXPECT_TRUE(inked);
        if (c.trouble == Trouble::FailsAfterAPicture) {
            driver->snapshotPng(QStringLiteral("intro-without-video.png"));
        }
        // Each case tears the app down so the next launch starts fresh with its own engine.
        delegate.reset();
        driver.reset();
        Scheduler::main().runUntilIdle();
    }
}

// Dragging the slogan pager left 5 points at a time, the current page and lit dot must match
// floor((offset + width / 2) / width) at every step: with width 375, offset 187 gives page 0 and
// 188 gives page 1.
TEST_F(KYStartControllerTest, TheLitDotFollowsTheMiddleOfTheScreenWhileTheSlogansAreDragged) {
    auto intro = launch();
    paintFirstFrame();
    const auto pager = intro->footerView();
    // A finger on the slogans, clear of the button, moving left a few points
    // at a time and never lifted: the dot follows the offset before any
    // paging settles.
    const double y = height() - 60;
    QPointF finger(width() - 10, y);
    driver->touchDown(finger);
    std::vector<std::size_t> pagesSeen;
    std::size_t flips = 0;
    while (finger.x() > 10) {
        finger.rx() -= 5;
        // A frame's worth of time between moves.
        driver->advance(0.016);
        driver->touchMove(finger);
        const double offset = pager->contentOffset().x();
        const auto page = std::size_t(std::floor((offset + width() / 2) / width()));
        ASSERT_EQ(intro->currentPage(), page) << "at offset " << offset;
        ASSERT_EQ(litDots(), onlyLit(page)) << "at offset " << offset;
        // Records each change of page, so a flicker back and forth would show as extra entries.
        if (pagesSeen.empty() || pagesSeen.back() != page) {
            pagesSeen.push_back(page);
            ++flips;
        }
    }
    // Half a screen and more: the middle passed the first page's edge.
    EXPECT_GT(pager->contentOffset().x(), width() / 2);
    EXPECT_EQ(pagesSeen, (std::vector<std::size_t>{0, 1}));
    driver->touchUp();
    // Two seconds for the release to settle the pager on a whole page.
    Scheduler::main().advance(2.0);
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(pager->contentOffset().x(), width());
    EXPECT_EQ(litDots(), onlyLit(1));

    // A swipe on to the last page, and one back.
    driver->swipe(QPointF(width() - 20, y), QPointF(20, y));
    Scheduler::main().advance(2.0);
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(pager->contentOffset().x(), 2 * width());
    EXPECT_EQ(litDots(), onlyLit(2));
    driver->swipe(QPointF(20, y), QPointF(width() - 20, y));
    Scheduler::main().advance(2.0);
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(pager->contentOffset().x(), width());
    EXPECT_EQ(litDots(), onlyLit(1));
}

// The start button pauses the video, stores the intro mark as "1" on disk, and replaces the root
// with the navigation stack the root choice picks; the intro and its pipeline are released. A
// relaunch skips the intro and makes no new pipeline.
TEST_F(KYStartControllerTest, TheStartButtonEndsTheIntroForGoodAndHandsOverToTheRootChoice) {
    struct Case {
        const char* name;
        bool signedIn;
        // The first screen of the navigation stack the root choice picks.
        bool (*expected)(const std::shared_ptr<platform::ViewController>&);
    };
    const Case cases[] = {
        {"signed out: the sign-in screen", false,
         [](const auto& s) { return std::dynamic_pointer_cast<KYLoginController>(s) != nullptr; }},
        {"signed in without a profile: the parent identity", true,
         [](const auto& s) { return std::dynamic_pointer_cast<KYParentIdentityController>(s) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::UserDefaults::standard().removeObjectForKey(KYAuthManager::kStartInitedKey);
        if (c.signedIn) {
            testing_support::signInLocally(
                {.userID = 7, .gender = "female", .filledUpProfile = false, .expiresIn = 3600});
        } else {
            KYUserInfo::sharedUserInfo().reset();
        }
        engine = std::make_shared<ScriptedEngine>();
        platform::MediaModule::setEngineForTesting(engine);
        auto intro = launch();
        paintFirstFrame();
        engine->log.clear();
        // Only a weak pointer is kept, so the test's own reference cannot keep the intro alive.
        std::weak_ptr<KYStartController> weakIntro = intro;
        intro.reset();

        ASSERT_TRUE(joinButton());
        driver->tap(*joinButton());
        Scheduler::main().runUntilIdle();
        // The video stopped, the mark is on disk, and the intro is gone
        // with the root it was.
        EXPECT_EQ(engine->log, (Log{"pause"}));
        EXPECT_EQ(platform::UserDefaults::standard().objectForKey(KYAuthManager::kStartInitedKey), Json("1"));
        // A second UserDefaults read from the same file shows the mark reached disk, not just
        // memory.
        EXPECT_EQ(
            UserDefaults(platform::UserDefaults::standard().filePath()).objectForKey(KYAuthManager::kStartInitedKey),
            Json("1"));
        const auto stack =
            std::dynamic_pointer_cast<platform::NavigationController>(delegate->window()->rootViewController());
        ASSERT_TRUE(stack);
        ASSERT_FALSE(stack->viewControllers().empty());
        EXPECT_TRUE(c.expected(stack->viewControllers().front()));
        EXPECT_TRUE(weakIntro.expired());
        EXPECT_EQ(engine->current, nullptr) << "the player went with the intro";

        // The next start skips the intro, and plays nothing.
        delegate.reset();
        driver.reset();
        Scheduler::main().runUntilIdle();
        delegate = std::make_unique<AppDelegate>();
        ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(Json::object()));
        delegate->didPaintFirstFrame();
        Scheduler::main().runUntilIdle();
        const auto again =
            std::dynamic_pointer_cast<platform::NavigationController>(delegate->window()->rootViewController());
        ASSERT_TRUE(again);
        EXPECT_TRUE(c.expected(again->viewControllers().front()));
        // Still one: the relaunch made no pipeline.
        EXPECT_EQ(engine->made, 1);
        delegate.reset();
        Scheduler::main().runUntilIdle();
        // Signs out so a signed-in case does not carry into the next one.
        KYUserInfo::sharedUserInfo().reset();
    }
}

} // namespace ky_start_controller_test
