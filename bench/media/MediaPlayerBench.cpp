// The lesson page's video player.
//
// BM_KYPlayerViewFrame: the main thread's share of one painted frame of a
// 720p video in the player view filling a 750x1334-pixel window, its bar
// shown: taking the newest picture the decoding side left (already scaled
// to the view, as the media module's converter thread does; not timed),
// invalidating and repainting the window's kept pixels. The reference
// (BM_KYPlayerViewFrameReference) draws the same picture at the same place
// on a canvas of the same size with a bare QPainter.
// BM_KYPlayerViewFrameInTurns measures the two in turns within one run
// (measureInTurns).
//
// BM_FirstFrameFromTheEmbeddedService: from play to the first picture on
// the main thread, for a lesson video served by the app's embedded service
// on its own thread, over 20 opens (after one that loads the module). The
// reference, in the same run, is a bare QMediaPlayer with a QVideoSink on
// the same address, timed from play() to its first valid frame.
#include "media/KYPlayerView.h"
#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/Scheduler.h"
#include "platform/media/MediaBackend.h"
#include "platform/media/MediaModule.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerView.h"
#include "platform/net/Reachability.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/Window.h"
#include "service/courses/CourseEndpoints.h"
#include "service/EmbeddedService.h"
#include "support/FrameStats.h"
#include "support/Measure.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

namespace {

using namespace platform;

constexpr QSize kWindowPixels(750, 1334);
constexpr QSize kVideoPixels(1280, 720);
constexpr int kOpens = 20;
// Frames of a turn, and of ours in all, when the player and the reference
// take turns: ten seconds of video at 60 frames a second, for ten turns
// each. Playing has no pauses, so a turn's first, colder frames stay a
// small share of the frames.
constexpr int kTurnFrames = 600;
constexpr int kInTurnsFrames = 10 * kTurnFrames;
constexpr int kStepTimeoutMs = 30000;
const QString kClipPath = CourseEndpoints::kMediaFolder + QStringLiteral("/clip-play.mp4");

// Plays nothing; hands the receiver whatever the benchmark gives it.
class StandInEngine final : public MediaEngine {
public:
    class Playback final : public MediaPlayback {
    public:
        explicit Playback(MediaPlaybackEvents& events) : events_(events) {}
        void setSource(const QUrl&) override { events_.mediaReady(60, false, true); }
        void play() override {}
        void pause() override {}
        void setRate(double) override {}
        void seek(double) override {}
        double position() const override { return 0; }
        void setVolume(double) override {}
        void setMuted(bool) override {}
        bool hasAudioOutput() const override { return false; }

    private:
        MediaPlaybackEvents& events_;
    };

    std::unique_ptr<MediaPlayback> createPlayback(MediaPlaybackEvents& events,
                                                  std::shared_ptr<MediaFrameReceiver> frames) override {
        receiver = std::move(frames);
        return std::make_unique<Playback>(events);
    }

    std::shared_ptr<MediaFrameReceiver> receiver;
};

QImage videoPicture(QColor colour) {
    QImage image(kVideoPixels, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The player view filling the window, playing, its bar shown, on an
// engine that plays nothing: frame() hands it the next picture and paints.
class PlayerOnScreen {
public:
    PlayerOnScreen() : engine_(std::make_shared<StandInEngine>()) {
        MediaModule::setEngineForTesting(engine_);
        net::Reachability::shared().setStatusForTesting(net::Reachability::Status::ReachableViaWiFi);
        ScreenMetrics screen{kWindowPixels.width() / 2.0, kWindowPixels.height() / 2.0, 2};
        window_ = std::make_shared<Window>(screen);
        auto root = View::create(window_->bounds());
        window_->setRootView(root);
        window_->makeKeyAndVisible();
        view_ =
            View::create<KYPlayerView>(QUrl(QStringLiteral("http://127.0.0.1:1/media/lesson.mp4")), window_->bounds());
        root->addSubview(view_);
        Scheduler::main().runUntilIdle(); // ready: playing, bar shown
        canvas_ = window_->renderImage();
        window_->takeDirtyRegion();
        // The decoding side's pictures, scaled where the view wants them.
        const QSize wanted = engine_->receiver->wantedSize(kVideoPixels);
        pictures_[0] = videoPicture(Qt::red).scaled(wanted);
        pictures_[1] = videoPicture(Qt::green).scaled(wanted);
    }
    ~PlayerOnScreen() {
        view_->shutdown();
        view_.reset();
        window_.reset();
        MediaModule::setEngineForTesting(nullptr);
    }
    PlayerOnScreen(const PlayerOnScreen&) = delete;
    PlayerOnScreen& operator=(const PlayerOnScreen&) = delete;

    // One frame, timed into `stats`: the picture handed over (not timed),
    // then the main thread's share.
    void frame(bench::FrameStats& stats) {
        engine_->receiver->frameArrived(pictures_[n_ % 2], kVideoPixels, n_ / 30.0);
        ++n_;
        auto sample = stats.sample();
        Scheduler::main().runUntilIdle();
        benchmark::DoNotOptimize(window_->paintUpdate(canvas_));
    }

private:
    std::shared_ptr<StandInEngine> engine_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<KYPlayerView> view_;
    QImage canvas_;
    QImage pictures_[2];
    int n_ = 0;
};

// The reference: the same pictures drawn at the same place on a canvas of
// the window's size with a bare QPainter.
class BareVideoFrame {
public:
    BareVideoFrame() : canvas_(kWindowPixels, QImage::Format_ARGB32_Premultiplied) {
        canvas_.fill(Qt::black);
        place_ = videoRectFor(QSizeF(kVideoPixels), QRectF(QPointF(0, 0), QSizeF(kWindowPixels)),
                              VideoGravity::ResizeAspect);
        pictures_[0] = videoPicture(Qt::red).scaled(place_.size().toSize());
        pictures_[1] = videoPicture(Qt::green).scaled(place_.size().toSize());
    }

    void frame(bench::FrameStats& stats) {
        const QImage& next = pictures_[n_++ % 2];
        auto sample = stats.sample();
        QPainter painter(&canvas_);
        painter.drawImage(place_.topLeft().toPoint(), next);
    }

private:
    QImage canvas_;
    QRectF place_;
    QImage pictures_[2];
    int n_ = 0;
};

void BM_KYPlayerViewFrame(benchmark::State& state) {
    PlayerOnScreen player;
    bench::measureFrames(state, player);
}
BENCHMARK(BM_KYPlayerViewFrame)->Unit(benchmark::kMicrosecond);

void BM_KYPlayerViewFrameReference(benchmark::State& state) {
    BareVideoFrame reference;
    bench::measureFrames(state, reference);
}
BENCHMARK(BM_KYPlayerViewFrameReference)->Unit(benchmark::kMicrosecond);

// The two in turns within one run, so that a shared machine's slow spells
// fall on both alike.
void BM_KYPlayerViewFrameInTurns(benchmark::State& state) {
    PlayerOnScreen player;
    BareVideoFrame reference;
    bench::measureInTurns(state, kTurnFrames, player, reference);
}
BENCHMARK(BM_KYPlayerViewFrameInTurns)->Iterations(kInTurnsFrames)->Unit(benchmark::kMicrosecond);

// Runs the event loop (and the main queue) until `done` holds; false when
// it never did.
bool runLoopUntil(const std::function<bool()>& done) {
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer poll;
    poll.start(1);
    while (!done()) {
        if (elapsed.elapsed() > kStepTimeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        Scheduler::main().runUntilIdle();
    }
    return true;
}

// One open through the platform player: milliseconds from play to the
// first picture, or a negative number when none came.
double openThroughThePlayer(const QUrl& address) {
    auto player = Player::create(PlayerItem::create(address));
    QElapsedTimer timer;
    timer.start();
    player->play();
    if (!runLoopUntil([&] { return !player->currentFrame().isNull(); })) {
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// The same with a bare QMediaPlayer and its video sink.
double openThroughQt(const QUrl& address) {
    QMediaPlayer player;
    QVideoSink sink;
    player.setVideoSink(&sink);
    bool shown = false;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink,
                     [&](const QVideoFrame& frame) { shown = shown || frame.isValid(); });
    player.setSource(address);
    QElapsedTimer timer;
    timer.start();
    player.play();
    if (!runLoopUntil([&] { return shown; })) {
        return -1;
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    player.stop();
    return ms;
}

void BM_FirstFrameFromTheEmbeddedService(benchmark::State& state) {
    QTemporaryDir folder;
    EmbeddedService service(EmbeddedService::Options{folder.path() + QStringLiteral("/service.sqlite"),
                                                     QStringLiteral("bench-secret"),
                                                     Image::resourceRoot() + CourseEndpoints::kMediaFolder});
    service.start();
    if (!runLoopUntil([&] { return service.isServing(); })) {
        state.SkipWithError("the service did not start");
        return;
    }
    const QUrl address(service.mediaAddress(kClipPath));
    // The first open loads the media module; both sides are warm after.
    if (openThroughThePlayer(address) < 0 || openThroughQt(address) < 0) {
        state.SkipWithError("the clip did not play");
        return;
    }
    std::vector<double> ours;
    std::vector<double> qt;
    for (auto _ : state) {
        const double mine = openThroughThePlayer(address);
        const double theirs = openThroughQt(address);
        if (mine < 0 || theirs < 0) {
            state.SkipWithError("an open showed no picture");
            return;
        }
        ours.push_back(mine);
        qt.push_back(theirs);
        state.SetIterationTime(mine / 1000);
    }
    using bench::FrameStats;
    state.counters["p50_ms"] = FrameStats::percentile(ours, 0.50);
    state.counters["p99_ms"] = FrameStats::percentile(ours, 0.99);
    state.counters["qt_p50_ms"] = FrameStats::percentile(qt, 0.50);
    state.counters["qt_p99_ms"] = FrameStats::percentile(qt, 0.99);
}
BENCHMARK(BM_FirstFrameFromTheEmbeddedService)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kOpens);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QTemporaryDir home;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        qputenv(name, (home.path() + '/' + QString::fromLatin1(name)).toUtf8());
    }
    QGuiApplication app(argc, argv);
    platform::AppIdentity::set({QStringLiteral("kylum-bench"), QStringLiteral("KYLUM_BENCH_")});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
