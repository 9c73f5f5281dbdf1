// The main thread's share of showing a video picture at 750x1334 device
// pixels: taking the newest picture the decoding side left, invalidating
// the player view and repainting it in the window's kept pixels. The
// decoding side (here a stand-in engine that hands over ready pictures, as
// the media module's converter thread does) is not timed. The reference
// copies the same picture onto a canvas of the same size with a bare
// QPainter.
#include "platform/foundation/Scheduler.h"
#include "platform/media/MediaBackend.h"
#include "platform/media/MediaModule.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerView.h"
#include "platform/toolkit/core/Window.h"
#include "support/FrameStats.h"

#include <benchmark/benchmark.h>

#include <QPainter>

namespace {

using namespace platform;

constexpr QSize kFramePixels(750, 1334);

QImage picture(QColor colour) {
    QImage image(kFramePixels, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Plays nothing; hands the receiver whatever the benchmark gives it.
class StandInEngine final : public MediaEngine {
public:
    class Playback final : public MediaPlayback {
    public:
        void setSource(const QUrl&) override {}
        void play() override {}
        void pause() override {}
        void setRate(double) override {}
        void seek(double) override {}
        double position() const override { return 0; }
        void setVolume(double) override {}
        void setMuted(bool) override {}
        bool hasAudioOutput() const override { return false; }
    };

    std::unique_ptr<MediaPlayback> createPlayback(MediaPlaybackEvents&,
                                                  std::shared_ptr<MediaFrameReceiver> frames) override {
        receiver = std::move(frames);
        return std::make_unique<Playback>();
    }

    std::shared_ptr<MediaFrameReceiver> receiver;
};

void BM_PlayerViewFrame(benchmark::State& state) {
    auto engine = std::make_shared<StandInEngine>();
    MediaModule::setEngineForTesting(engine);
    {
        ScreenMetrics screen;
        screen.width = kFramePixels.width() / 2.0;
        screen.height = kFramePixels.height() / 2.0;
        screen.scale = 2;
        auto window = std::make_shared<Window>(screen);
        auto view = View::create<PlayerView>(window->bounds());
        view->setVideoGravity(VideoGravity::ResizeAspectFill);
        auto player = Player::create(PlayerItem::create(QUrl(QStringLiteral("file:///stand-in.mp4"))));
        view->setPlayer(player);
        window->setRootView(view);
        window->makeKeyAndVisible();
        QImage canvas = window->renderImage();
        window->takeDirtyRegion();

        const QImage pictures[] = {picture(Qt::red), picture(Qt::green)};
        bench::FrameStats stats;
        int n = 0;
        for (auto _ : state) {
            // The decoding side: a new picture, already at the view's size.
            engine->receiver->frameArrived(pictures[n % 2], QSize(640, 1138), n / 30.0);
            ++n;
            auto sample = stats.sample();
            Scheduler::main().runUntilIdle();
            benchmark::DoNotOptimize(window->paintUpdate(canvas));
        }
        stats.report(state);
    }
    MediaModule::setEngineForTesting(nullptr);
}
BENCHMARK(BM_PlayerViewFrame)->Unit(benchmark::kMicrosecond);

void BM_PlayerViewFrameReference(benchmark::State& state) {
    QImage canvas(kFramePixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    const QImage pictures[] = {picture(Qt::red), picture(Qt::green)};
    bench::FrameStats stats;
    int n = 0;
    for (auto _ : state) {
        const QImage& next = pictures[n++ % 2];
        auto sample = stats.sample();
        QPainter painter(&canvas);
        painter.drawImage(QPoint(0, 0), next);
    }
    stats.report(state);
}
BENCHMARK(BM_PlayerViewFrameReference)->Unit(benchmark::kMicrosecond);

} // namespace
