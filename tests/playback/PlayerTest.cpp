// Real playback through the media module: clips made here by the ffmpeg
// tool, pictures checked where the window paints them.
#include "platform/foundation/Files.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerView.h"
#include "platform/testing/StreamingHttpServer.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/Window.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <map>

namespace player_test {

using namespace platform;
using testing_support::waitUntil;

namespace {

// Real decoding runs in real time: a 2-second clip ends well within this.
constexpr int kPlaybackMilliseconds = testing_support::kHangMilliseconds;
// Ten frames a second, so each one-second colour in a clip spans ten frames.
constexpr int kClipFramesPerSecond = 10;
// The clips are 4:3.
constexpr int kClipWidth = 64;
// With a width of 64, a height of 48 keeps the 4:3 shape that the gravity test's expected
// rectangles are worked out from.
constexpr int kClipHeight = 48;

// Makes a clip with the ffmpeg tool (once per run) and returns its path.
QString clip(const QString& name, const QStringList& inputs, const QStringList& encoding) {
    // Caches each clip by name for the whole test run, so every test after the first reuses the
    // file instead of running ffmpeg again.
    static std::map<QString, QString> made;
    if (auto found = made.find(name); found != made.end()) {
        return found->second;
    }
    // All clips go into the same test folder, and the output path is the last argument, after the
    // inputs and encoding options.
    const QString path = testing_support::makeTestFolder(QStringLiteral("clips")) + '/' + name;
    QProcess ffmpeg;
    // The fixed options silence everything but errors and let ffmpeg overwrite an existing file,
    // since a clip from an earlier run may still be in the folder.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-hide_banner", "-loglevel", "error", "-y"} + inputs + encoding + QStringList{path});
    // The process gets 60 seconds. Either a timeout or a non-zero exit counts as failure.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        // ADD_FAILURE marks the test failed but lets it go on. The empty path is not cached, so a
        // later call with the same name tries ffmpeg again.
        ADD_FAILURE() << "ffmpeg could not make " << name.toStdString() << ": "
                      << ffmpeg.readAllStandardError().toStdString();
        return {};
    }
    // Only a clip that was made successfully is remembered.
    made.emplace(name, path);
    return path;
}

// Builds the lavfi size string from the clip constants, giving "64x48".
QString size() {
    return QStringLiteral("%1x%2").arg(kClipWidth).arg(kClipHeight);
}

// One second of red, then one of green; no sound.
QString redThenGreen() {
    // Two lavfi colour sources, one second each at the clip rate, joined by concat into one
    // video-only stream (v=1, a=0). %1 is used twice for the size, and %2 for the rate.
    const QString filter = QStringLiteral("color=c=red:s=%1:r=%2:d=1[a];color=c=lime:s=%1:r=%2:d=1[b];"
                                          "[a][b]concat=n=2:v=1:a=0")
                               .arg(size())
                               .arg(kClipFramesPerSecond);
    // The mpeg4 codec with yuv420p pixels and a fixed quality of 2 keeps the solid colours close
    // to pure, so colourName's thresholds can classify them.
    return clip(QStringLiteral("red-green.mp4"), {"-f", "lavfi", "-i", filter},
                {"-c:v", "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p"});
}

// Two seconds of blue with a tone.
QString blueWithSound() {
    // The video input is two seconds of blue at the clip size and rate.
    const QString video = QStringLiteral("color=c=blue:s=%1:r=%2:d=2").arg(size()).arg(kClipFramesPerSecond);
    // A second lavfi input adds a two-second 440 Hz sine as AAC audio, and -shortest ends the file
    // with the shorter stream.
    return clip(QStringLiteral("blue-tone.mp4"),
                {"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", "sine=frequency=440:duration=2"},
                {"-c:v", "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

// Sorts a decoded pixel into a coarse colour name. The wide margins absorb codec and scaling
// error.
QString colourName(QRgb pixel) {
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    // Above 180 counts as a full channel and below 80 as an empty one. For example, a decoded red
    // of (230, 20, 25) is named "red".
    const auto high = [](int v) { return v > 180; };
    const auto low = [](int v) { return v < 80; };
    // The three primaries are checked before black and white. A pixel that passes none of the
    // checks, such as a blended edge, comes out as "other".
    if (high(r) && low(g) && low(b)) {
        return QStringLiteral("red");
    }
    if (low(r) && high(g) && low(b)) {
        return QStringLiteral("green");
    }
    if (low(r) && low(g) && high(b)) {
        return QStringLiteral("blue");
    }
    // Black and white need much tighter bounds than the primaries, so a dim or washed-out primary
    // is not mistaken for either.
    if (r < 30 && g < 30 && b < 30) {
        return QStringLiteral("black");
    }
    if (r > 225 && g > 225 && b > 225) {
        return QStringLiteral("white");
    }
    return QStringLiteral("other");
}

// A white screen with a black player view on it, painted into an image the
// way the window's host keeps its pixels.
struct PlayerScreen {
    // Declared first so the driver, and with it the window, exists before root and view are built
    // and is destroyed after them.
    testing_support::UiDriver driver;
    std::shared_ptr<View> root = View::create();
    std::shared_ptr<PlayerView> view;
    // A copy of the window's pixels that paint() brings up to date piece by piece, instead of a
    // fresh render each time.
    QImage pixels;

    // ResizeAspect is the default gravity, so most tests see the whole picture letterboxed inside
    // the view.
    explicit PlayerScreen(const QRectF& frame, VideoGravity gravity = VideoGravity::ResizeAspect) {
        root->setBackgroundColor(Color::white());
        view = View::create<PlayerView>(frame);
        // The black view against the white root lets a check tell letterbox bars from the area
        // outside the view.
        view->setBackgroundColor(Color::black());
        view->setVideoGravity(gravity);
        root->addSubview(view);
        driver.setRootView(root);
        // A full render sets the starting pixels, and taking the dirty region afterwards empties
        // it, so the first paint() and the first dirtyRegion() cover only what changed after
        // setup.
        pixels = driver.window().renderImage();
        window().takeDirtyRegion();
    }

    // Shorthand used by the tests and helpers below.
    Window& window() { return driver.window(); }
    // Brings the pixels up to date; returns what changed, in device pixels.
    QRegion paint() { return window().paintUpdate(pixels); }
    // Takes a point in window points and scales it to device pixels before reading the stored
    // image, so it only reflects the last paint().
    QString colourAt(const QPointF& windowPoint) const {
        const QPointF p = windowPoint * driver.window().scale();
        return colourName(pixels.pixel(int(p.x()), int(p.y())));
    }
    // Converts a point relative to the view's top-left corner into window coordinates.
    QPointF inView(double x, double y) const { return view->frame().topLeft() + QPointF(x, y); }
    // The view's device pixels, and the one around them that the window
    // repaints with a view for its antialiased edges.
    QRect viewPixels() {
        // toAlignedRect rounds the scaled frame outward to whole pixels, then the rectangle grows
        // by one pixel on each side for the edge ring.
        return QRectF(view->frame().topLeft() * window().scale(), view->frame().size() * window().scale())
            .toAlignedRect()
            .adjusted(-1, -1, 1, 1);
    }
};

// Plays until the first picture is on the view, then pauses.
bool showFirstPicture(Player& player, PlayerScreen& screen) {
    // Plays only long enough for one decoded frame, then pauses so the picture stays still while
    // it is checked.
    player.play();
    // Returns false if no frame arrives within the playback timeout. The pause and paint still
    // happen in that case.
    const bool shown = waitUntil([&] { return !player.currentFrame().isNull(); }, kPlaybackMilliseconds);
    player.pause();
    // Paints after pausing, so the stored pixels hold the frame the player stopped on.
    screen.paint();
    return shown;
}

// Two playthroughs of the two-second clip: the first end seeks back and plays again, and the
// second end is left alone.
TEST(Player, PaintsEachSecondsColourInOrderEndsOnceAndLoopsFromTheStart) {
    PlayerScreen screen(QRectF(20, 40, 160, 120));
    auto item = PlayerItem::create(QUrl::fromLocalFile(redThenGreen()));
    auto player = Player::create(item);
    screen.view->setPlayer(player);

    std::vector<QString> colours;
    std::vector<QRect> repainted;
    // Runs once per new frame. The dirty region is read before paint() so it shows what that frame
    // alone marked for repainting.
    Subscription frames = player->observeFrames([&] {
        repainted.push_back(screen.window().dirtyRegion().boundingRect());
        screen.paint();
        const QString colour = screen.colourAt(screen.inView(80, 60));
        // Records a colour only when it differs from the last one, so the ten frames of each
        // second collapse into a single entry.
        if (colours.empty() || colours.back() != colour) {
            colours.push_back(colour);
        }
    });
    int ends = 0;
    bool loopStarted = false;
    Subscription ended = NotificationCenter::defaultCenter().addObserver(
        PlayerItem::kDidPlayToEndTimeNotification, item.get(), [&](const Notification&) {
            ++ends;
            // The player has already stopped by the time the end notification arrives.
            EXPECT_EQ(player->rate(), 0);
            // As a looping intro does: back to the start, and play.
            if (ends == 1) {
                // Only the first end loops. The second end leaves the player stopped, which is
                // what lets ends stop at 2.
                player->seekToTime(0, [&](bool finished) {
                    EXPECT_TRUE(finished);
                    loopStarted = true;
                    player->play();
                });
            }
        });

    player->play();
    // Twice the usual timeout, because two full passes through the clip have to fit.
    ASSERT_TRUE(waitUntil([&] { return ends == 2; }, 2 * kPlaybackMilliseconds)) << ends;
    EXPECT_TRUE(loopStarted);
    EXPECT_EQ(item->status(), PlayerItem::Status::ReadyToPlay);
    EXPECT_NEAR(item->duration(), 2.0, 0.2);
    // Red then green, twice: the loop restarted at the first frame and not partway into the clip.
    EXPECT_EQ(colours, (std::vector<QString>{"red", "green", "red", "green"}));
    // A new picture repaints the view and nothing else.
    ASSERT_FALSE(repainted.empty());
    for (const QRect& area : repainted) {
        // Each frame's dirty area has to fit inside the view's pixels plus the one-pixel edge
        // ring.
        EXPECT_TRUE(screen.viewPixels().contains(area))
            << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
    }
    // Still 2, so nothing triggered a third end after the last pass.
    EXPECT_EQ(ends, 2);
}

// A 64x48 picture in a 160x160 view. ResizeAspect scales it to 160x120 and centres it at y 20.
// ResizeAspectFill scales it to a height of 160, giving a width of 213.333 and x = (160 - 213.333)
// / 2 = -26.666. Resize stretches it to fill the view.
TEST(Player, PlacesThePictureByTheVideoGravity) {
    // A 4:3 picture in a square view with white around it.
    const QSizeF viewSize(160, 160);
    // Each case pairs a gravity with the expected picture rectangle in view coordinates and the
    // colours at two probe points.
    struct Case {
        VideoGravity gravity;
        QRectF videoRect;
        QString top;  // just inside the view's top edge, in the middle
        QString left; // just inside the view's left edge, in the middle
    };
    // Only ResizeAspect leaves a black bar at the top probe: its picture starts at y 20, below the
    // probe at y 2. The width still fills the view, so the left probe is red.
    const Case cases[] = {
        {VideoGravity::ResizeAspect, QRectF(0, 20, 160, 120), "black", "red"},
        {VideoGravity::ResizeAspectFill, QRectF(-26.666, 0, 213.333, 160), "red", "red"},
        {VideoGravity::Resize, QRectF(0, 0, 160, 160), "red", "red"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.gravity));
        // Each case gets a fresh screen and player, so nothing carries over from the previous
        // gravity.
        PlayerScreen screen(QRectF(QPointF(40, 60), viewSize), c.gravity);
        auto player = Player::create(PlayerItem::create(QUrl::fromLocalFile(redThenGreen())));
        screen.view->setPlayer(player);
        ASSERT_TRUE(showFirstPicture(*player, screen));

        // The presentation size is the clip's own size, whatever the gravity.
        EXPECT_EQ(player->presentationSize(), QSize(kClipWidth, kClipHeight));
        const QRectF rect = screen.view->videoRect();
        // A tolerance of 0.01 covers the thirds in the ResizeAspectFill rectangle.
        EXPECT_NEAR(rect.x(), c.videoRect.x(), 0.01);
        EXPECT_NEAR(rect.y(), c.videoRect.y(), 0.01);
        EXPECT_NEAR(rect.width(), c.videoRect.width(), 0.01);
        EXPECT_NEAR(rect.height(), c.videoRect.height(), 0.01);
        // The first frame is red, so the centre of the view is red under every gravity.
        EXPECT_EQ(screen.colourAt(screen.inView(80, 80)), "red");
        EXPECT_EQ(screen.colourAt(screen.inView(80, 2)), c.top);
        EXPECT_EQ(screen.colourAt(screen.inView(2, 80)), c.left);
        // Nothing is painted outside the view, however far the picture
        // reaches.
        EXPECT_EQ(screen.colourAt(screen.inView(-2, 80)), "white");
        // Probes two points outside the view. Under fill the picture would reach these places, so
        // "white" shows it is clipped to the view.
        EXPECT_EQ(screen.colourAt(screen.inView(80, -2)), "white");
        // The same check just past the view's right edge.
        EXPECT_EQ(screen.colourAt(screen.inView(viewSize.width() + 2, 80)), "white");
        // One snapshot per gravity, named after the gravity's number.
        screen.driver.snapshotPng(QStringLiteral("player-gravity-%1.png").arg(int(c.gravity)));
    }
}

// Runs only on machines with no audio output, to check that the video still plays and the item
// still ends when the sound cannot be played.
TEST(Player, PlaysThePicturesOfAClipWithSoundWhenThereIsNoAudioDevice) {
    // A 160x120 view at the window origin.
    PlayerScreen screen(QRectF(0, 0, 160, 120));
    // The clip has both a blue picture and a tone.
    auto item = PlayerItem::create(QUrl::fromLocalFile(blueWithSound()));
    // No view is attached until the skip decision has been made.
    auto player = Player::create(item);
    // Whether there is sound is known once the media module is in.
    ASSERT_TRUE(waitUntil([&] { return item->status() != PlayerItem::Status::Unknown; }, kPlaybackMilliseconds));
    // On a machine that has an audio device the case is not what this test checks, so it skips
    // rather than fails.
    if (player->isAudioAvailable()) {
        GTEST_SKIP() << "this machine has an audio device";
    }
    // Only now is the player attached to the view.
    screen.view->setPlayer(player);
    int ends = 0;
    // Counts the item's end notifications.
    Subscription ended = NotificationCenter::defaultCenter().addObserver(
        PlayerItem::kDidPlayToEndTimeNotification, item.get(), [&](const Notification&) { ++ends; });
    // Starts playback even though the audio cannot be played.
    player->play();
    ASSERT_TRUE(waitUntil([&] { return !player->currentFrame().isNull(); }, kPlaybackMilliseconds));
    // Paints after the first frame arrives, so the colour check reads the new picture.
    screen.paint();
    // The middle of the view shows the clip's blue.
    EXPECT_EQ(screen.colourAt(screen.inView(80, 60)), "blue");
    EXPECT_EQ(item->status(), PlayerItem::Status::ReadyToPlay);
    // The item still reports both tracks. Only the output side has no audio.
    EXPECT_TRUE(item->hasAudio());
    EXPECT_TRUE(item->hasVideo());
    EXPECT_FALSE(player->isAudioAvailable());
    // The item plays to its end once, on the picture track alone.
    ASSERT_TRUE(waitUntil([&] { return ends == 1; }, kPlaybackMilliseconds));
}

// Three ways to fail: a path that does not exist, a file that is not media, and an HTTP 404.
TEST(Player, AnItemThatCannotBeHadFailsWithAnErrorAndStaysFailed) {
    // A fresh folder holds the file that is not media.
    const QString folder = testing_support::makeTestFolder(QStringLiteral("unplayable"));
    QFile notMedia(folder + "/notes.mp4");
    ASSERT_TRUE(notMedia.open(QIODevice::WriteOnly));
    // Text saved under an .mp4 name.
    notMedia.write("these are words, not pictures");
    // Closing the file flushes the text to disk before a player opens it.
    notMedia.close();
    // Builds the 404 answer the test server sends.
    net::StreamingHttpServer::Answer notFound;
    notFound.status = "404 Not Found";
    // The content length matches the 9 bytes of "not found".
    notFound.contentLength = 9;
    notFound.piece = "not found";
    // The server sends that answer for every request.
    net::StreamingHttpServer server(notFound);

    // Each case has a name for the trace and a URL.
    struct Case {
        const char* name;
        QUrl url;
    };
    // Two local files and one HTTP address.
    const Case cases[] = {
        {"missing file", QUrl::fromLocalFile(folder + "/absent.mp4")},
        {"not media", QUrl::fromLocalFile(notMedia.fileName())},
        {"404", QUrl(QString::fromUtf8(server.baseUrl() + "/clip.mp4"))},
    };
    // Each case gets a new item and player.
    for (const Case& c : cases) {
        // The case name appears in any failure message.
        SCOPED_TRACE(c.name);
        // Each case opens its own URL.
        auto item = PlayerItem::create(c.url);
        // Collects every status change the item reports.
        std::vector<PlayerItem::Status> statuses;
        // The observer is attached before the player exists, so the first change is recorded too.
        Subscription observed = item->observeStatus([&](PlayerItem::Status s) { statuses.push_back(s); });
        // The player is created after the observer.
        auto player = Player::create(item);
        // Playing is what makes the item load.
        player->play();
        // Waits until the item reports failure.
        ASSERT_TRUE(waitUntil([&] { return item->status() == PlayerItem::Status::Failed; }, kPlaybackMilliseconds));
        // A failed item always carries an error.
        ASSERT_TRUE(item->error().has_value());
        // The error's domain is "Media" in every case.
        EXPECT_EQ(item->error()->domain, "Media");
        // The message is not empty.
        EXPECT_FALSE(item->error()->message.isEmpty());
        // After the failure the player is not moving.
        EXPECT_EQ(player->rate(), 0);
        // What the backend says after the failure (it may still call the
        // item loaded) changes nothing.
        QCoreApplication::processEvents();
        // Draining both the Qt event queue and the scheduler lets any late backend report arrive
        // before the single-entry check below.
        Scheduler::main().runUntilIdle();
        // Exactly one change, straight to Failed, so later backend reports do not move the item
        // out of Failed.
        EXPECT_EQ(statuses, std::vector<PlayerItem::Status>{PlayerItem::Status::Failed});
    }
}

// No media item: the reports come from the scheduler's clock, not from decoding.
TEST(Player, PeriodicTimeObserversFollowTheSchedulersClockWhilePlaying) {
    // The player has no item.
    auto player = Player::create();
    std::vector<double> times;
    // The callback fires every 0.25 s while playing, and once each time playback starts or stops.
    Subscription observer = player->addPeriodicTimeObserver(0.25, [&](double t) { times.push_back(t); });
    // Time passes while stopped.
    Scheduler::main().advance(1.0);
    EXPECT_TRUE(times.empty()); // not playing

    // Starting playback reports once.
    player->play();
    EXPECT_EQ(times.size(), 1u); // playback starts
    // One second at 0.25 s adds four reports, for 5 in all.
    Scheduler::main().advance(1.0);
    EXPECT_EQ(times.size(), 5u);
    // Pausing adds one more, making 6.
    player->pause();
    EXPECT_EQ(times.size(), 6u); // playback stops
    // A second while paused adds nothing.
    Scheduler::main().advance(1.0);
    EXPECT_EQ(times.size(), 6u);

    // Playing again reports at once, giving 7, before reset() drops the observer. Nothing after
    // that is counted.
    player->play();
    observer.reset();
    // The second that passes after the reset adds nothing.
    Scheduler::main().advance(1.0);
    EXPECT_EQ(times.size(), 7u);
}

// Looks at seeks that end early.
TEST(Player, ASeekCompletesUnfinishedWhenALaterSeekOrAnotherItemTakesOver) {
    // The red-green clip.
    auto player = Player::create(PlayerItem::create(QUrl::fromLocalFile(redThenGreen())));
    std::vector<std::pair<int, bool>> completed;
    // Makes a completion handler that records which seek it belongs to and whether it finished.
    const auto record = [&](int which) {
        return [&completed, which](bool finished) { completed.push_back({which, finished}); };
    };

    // The first seek goes to 0.5 s.
    player->seekToTime(0.5, record(1));
    // Starting a second seek completes the first one at once with false, before the scheduler has
    // run.
    player->seekToTime(1.0, record(2));
    EXPECT_EQ(completed, (std::vector<std::pair<int, bool>>{{1, false}}));
    // The later seek completes with true only once the scheduler runs.
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(completed, (std::vector<std::pair<int, bool>>{{1, false}, {2, true}}));

    // Clears the record for the second part.
    completed.clear();
    // A seek is started.
    player->seekToTime(0.5, record(3));
    // Replacing the item completes the pending seek with false.
    player->replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(redThenGreen())));
    // Lets the scheduler run.
    Scheduler::main().runUntilIdle();
    // Only the unfinished completion for the seek made before the item changed.
    EXPECT_EQ(completed, (std::vector<std::pair<int, bool>>{{3, false}}));
}

// Each way a player can go while its decoding threads still deliver, or
// while something it promised is queued: nothing it set up runs after it,
// on a freed player (AddressSanitizer checks the memory).
TEST(Player, GoingAwayMidPlaybackOrWithASeekPendingRunsNothingLater) {
    // The five moments at which the player is released.
    enum class When { Playing, SeekPending, InsideSeekCompletion, InsideEndOfItem, InsideFrameObserver };
    // Each loop pass builds its own screen, item, player and counters.
    for (When when : {When::Playing, When::SeekPending, When::InsideSeekCompletion, When::InsideEndOfItem,
                      When::InsideFrameObserver}) {
        // The moment's number appears in any failure message.
        SCOPED_TRACE(int(when));
        // The player is shown in a view while it plays.
        PlayerScreen screen(QRectF(0, 0, 160, 120));
        // The red-green clip.
        auto item = PlayerItem::create(QUrl::fromLocalFile(redThenGreen()));
        // The player is created on that item.
        auto player = Player::create(item);
        // Expires only when the last strong reference to the player is gone, which lets the test
        // see that the view and this variable were its only owners.
        std::weak_ptr<Player> weak = player;
        // The view holds the player too.
        screen.view->setPlayer(player);
        // Counters for frames, seek completions and time reports.
        int framesSeen = 0;
        // Seek completions.
        int completions = 0;
        // Time reports.
        int timeReports = 0;
        // Counts every frame.
        Subscription frames = player->observeFrames([&] {
            ++framesSeen;
            // In the frame-observer case the player is dropped from inside its own third frame
            // callback.
            if (when == When::InsideFrameObserver && framesSeen == 3) {
                // The view's reference is dropped first, so the reset below releases the last one.
                screen.view->setPlayer(nullptr);
                // The test's own reference goes last.
                player.reset();
            }
        });
        // Reports every 0.1 s. Any report after the player is gone would show up in the count.
        Subscription times = player->addPeriodicTimeObserver(0.1, [&](double) { ++timeReports; });
        // Watches for the item's end.
        Subscription ended = NotificationCenter::defaultCenter().addObserver(PlayerItem::kDidPlayToEndTimeNotification,
                                                                             item.get(), [&](const Notification&) {
                                                                                 // In the end-of-item case the player is dropped from
                                                                                 // inside the handler.
                                                                                 if (when == When::InsideEndOfItem) {
                                                                                     // The view lets go of the player.
                                                                                     screen.view->setPlayer(nullptr);
                                                                                     // Then the test drops its reference.
                                                                                     player.reset();
                                                                                 }
                                                                             });
        // Plays from the start.
        player->play();
        // Three frames show that decoding threads are running before the player is dropped.
        ASSERT_TRUE(waitUntil([&] { return framesSeen >= 3; }, kPlaybackMilliseconds));

        // Picks what to do for each case.
        switch (when) {
        // Nothing extra, playback just goes on.
        case When::Playing:
            // Leaves the switch.
            break;
        // A seek is still pending when the player is dropped below.
        case When::SeekPending:
            // The seek to 1.0 s is left pending, and its completion must not run once the player
            // is gone.
            player->seekToTime(1.0, [&](bool) { ++completions; });
            break;
        // The player is dropped from inside the seek completion.
        case When::InsideSeekCompletion:
            // A seek whose completion drops the player.
            player->seekToTime(1.0, [&](bool) {
                ++completions;
                // The completion releases the view's reference and then the test's.
                screen.view->setPlayer(nullptr);
                // The test's reference.
                player.reset();
            });
            // The completion has run once and the player is gone.
            ASSERT_TRUE(waitUntil([&] { return completions == 1; }, kPlaybackMilliseconds));
            // Leaves the switch.
            break;
        // Waits until the end handler has dropped the player.
        case When::InsideEndOfItem:
            // The clip lasts 2 s, so the end handler has run once the weak reference expires.
            ASSERT_TRUE(waitUntil([&] { return weak.expired(); }, kPlaybackMilliseconds));
            // Leaves the switch.
            break;
        // The player was already dropped in its third frame callback.
        case When::InsideFrameObserver:
            // Nothing more is needed.
            break;
        }
        // Snapshots the counters just before the final release, so the checks below count only
        // what arrives afterwards.
        const int reportsBefore = timeReports;
        // The same for completions.
        const int completionsBefore = completions;
        // Harmless when the player is already gone, as in the callback cases.
        screen.view->setPlayer(nullptr);
        // The reset is harmless too.
        player.reset();
        // The view and this variable were the player's only owners.
        EXPECT_TRUE(weak.expired());
        // Whatever was queued for the player is dropped.
        QCoreApplication::processEvents();
        // One second of scheduler time would give about ten time reports if the observer were
        // still alive.
        Scheduler::main().advance(1.0);
        // A second pass over the Qt queue.
        QCoreApplication::processEvents();
        // The scheduler runs until it has nothing left.
        Scheduler::main().runUntilIdle();
        // No time report came in after the release.
        EXPECT_EQ(timeReports, reportsBefore);
        // No seek completion ran after the player was gone.
        EXPECT_EQ(completions, completionsBefore);
    }
}

// Plays the app's intro video from its resource folder.
TEST(Player, PlaysTheIntroVideoShippedWithTheApp) {
    // A local file.
    auto item = PlayerItem::create(QUrl::fromLocalFile(Image::resourceRoot() + "/start.mp4"));
    // The player is created on that item.
    auto player = Player::create(item);
    // Starts playback.
    player->play();
    // Waits for the first frame.
    ASSERT_TRUE(waitUntil([&] { return !player->currentFrame().isNull(); }, kPlaybackMilliseconds));
    // The item loaded.
    EXPECT_EQ(item->status(), PlayerItem::Status::ReadyToPlay);
    // The intro lasts about 4 seconds.
    EXPECT_NEAR(item->duration(), 4.0, 0.1);
    // The intro's picture is 750 by 1064 pixels.
    EXPECT_EQ(player->presentationSize(), QSize(750, 1064));
}

// The screen fills its window with the player view and shows no controls.
TEST(PlayerViewController, ShowsItsPlayerOverItsWholeViewWithNoControls) {
    // A driver with its own window.
    testing_support::UiDriver driver;
    // The screen under test.
    auto screen = std::make_shared<PlayerViewController>();
    // The red-green clip.
    auto player = Player::create(PlayerItem::create(QUrl::fromLocalFile(redThenGreen())));
    // The screen gets the player.
    screen->setPlayer(player);
    // ResizeAspectFill crops the picture so it covers the whole view and leaves no letterbox bars.
    screen->setVideoGravity(VideoGravity::ResizeAspectFill);
    // The screen becomes the window's root.
    driver.window().setRootViewController(screen);
    // Shows the window.
    driver.window().makeKeyAndVisible();
    // Plays until the first frame comes in.
    player->play();
    // Waits for the frame.
    ASSERT_TRUE(waitUntil([&] { return !player->currentFrame().isNull(); }, kPlaybackMilliseconds));
    // Pausing keeps the first, red frame on screen for the corner checks.
    player->pause();
    // Renders the whole window.
    const QImage shown = driver.window().renderImage();
    // Filled edge to edge: every corner shows the picture.
    for (const QPoint corner : {QPoint(1, 1), QPoint(shown.width() - 2, 1), QPoint(1, shown.height() - 2),
                                QPoint(shown.width() - 2, shown.height() - 2)}) {
        // Probes one pixel in from each corner of the render. Red everywhere means no bars and no
        // window background shows.
        EXPECT_EQ(colourName(shown.pixel(corner)), "red");
    }
    // No subviews: the screen adds no controls of its own.
    EXPECT_TRUE(screen->playerView()->subviews().empty());
    // Saves a picture of the screen.
    driver.snapshotPng(QStringLiteral("player-screen.png"));
}

} // namespace

} // namespace player_test
