// Frames of the photo browser at 750x1334 device pixels with 4000x3000
// pictures: swiping from page to page, and zooming a page (the double
// tap's animated zoom and a pinch's scale steps). Each frame moves the
// browser, lets the main queue run and repaints the window's kept pixels.
// The references draw the same scaled picture with a bare QPainter onto a
// canvas of the same size. Peak memory after ten pages swiped is reported
// as peak_MB.
#include "media/KYPhotoBrowser.h"
#include "media/KYPhotoBrowserCell.h"
#include "media/KYPhotoBrowserModel.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Window.h"
#include "support/FrameStats.h"

#include <benchmark/benchmark.h>

#include <QPainter>

#include <sys/resource.h>

namespace {

using namespace platform;

constexpr QSize kScreenPixels(750, 1334);
constexpr QSize kPicturePixels(4000, 3000);
constexpr int kPages = 10;
// A swipe from one page to the next, in frames.
constexpr int kSwipeFrames = 20;
// A double tap's animated zoom: 0.3 s at 60 frames a second.
constexpr int kZoomFrames = 18;

QImage pictureOf(int n) {
    QImage image(kPicturePixels, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((n * 36) % 360, 160, 220));
    QPainter painter(&image);
    painter.setPen(QPen(Qt::white, 40));
    painter.drawEllipse(QRect(QPoint(0, 0), kPicturePixels).adjusted(600, 400, -600, -400));
    return image;
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A window of the benchmark's size showing a browser of `pages` pictures.
struct Stage {
    std::shared_ptr<Window> window;
    std::shared_ptr<KYPhotoBrowser> browser;
    QImage canvas;

    explicit Stage(int pages) {
        ScreenMetrics screen;
        screen.width = kScreenPixels.width() / 2.0;
        screen.height = kScreenPixels.height() / 2.0;
        screen.scale = 2;
        window = std::make_shared<Window>(screen);
        std::vector<std::shared_ptr<KYPhotoBrowserModel>> models;
        for (int i = 0; i < pages; ++i) {
            models.push_back(KYPhotoBrowserModel::photoWithImage(Image(pictureOf(i)), QString(), nullptr));
        }
        browser = KYPhotoBrowser::initWithModelArray(std::move(models), 0);
        window->setRootViewController(browser);
        window->makeKeyAndVisible();
        canvas = window->renderImage();
        window->takeDirtyRegion();
    }

    void frame() {
        Scheduler::main().runUntilIdle();
        benchmark::DoNotOptimize(window->paintUpdate(canvas));
    }

    std::shared_ptr<KYPhotoBrowserCell> page(int index) {
        return std::dynamic_pointer_cast<KYPhotoBrowserCell>(
            browser->collectionView()->cellForItemAtIndexPath(IndexPath{0, index}));
    }
};

void BM_PhotoBrowserSwipe(benchmark::State& state) {
    Stage stage(kPages);
    const auto& collection = stage.browser->collectionView();
    const double pageWidth = collection->frame().width();
    bench::FrameStats stats;
    int step = 0;
    double peak = 0;
    for (auto _ : state) {
        // Back and forth over the ten pages, a page every kSwipeFrames.
        const int span = (kPages - 1) * kSwipeFrames;
        const int position = step % (2 * span);
        const double x = (position <= span ? position : 2 * span - position) * pageWidth / kSwipeFrames;
        ++step;
        auto sample = stats.sample();
        collection->setContentOffset(QPointF(x, 0));
        stage.frame();
        if (step == (kPages - 1) * kSwipeFrames) {
            peak = peakMegabytes();
        }
    }
    stats.report(state);
    state.counters["peak_MB"] = peak > 0 ? peak : peakMegabytes();
}
BENCHMARK(BM_PhotoBrowserSwipe)->Unit(benchmark::kMicrosecond)->Iterations(400);

// Two neighbouring pictures, scaled to the screen's width, sliding by.
void BM_PhotoBrowserSwipeReference(benchmark::State& state) {
    QImage canvas(kScreenPixels, QImage::Format_ARGB32_Premultiplied);
    const QImage pictures[] = {pictureOf(0), pictureOf(1)};
    const double height = kScreenPixels.width() * 3.0 / 4.0;
    const QRectF fitted(0, (kScreenPixels.height() - height) / 2, kScreenPixels.width(), height);
    bench::FrameStats stats;
    int step = 0;
    for (auto _ : state) {
        const double x = (step++ % kSwipeFrames) * (kScreenPixels.width() + 20.0) / kSwipeFrames;
        auto sample = stats.sample();
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(canvas.rect(), Qt::black);
        painter.drawImage(fitted.translated(-x, 0), pictures[0]);
        painter.drawImage(fitted.translated(kScreenPixels.width() + 20.0 - x, 0), pictures[1]);
    }
    stats.report(state);
}
BENCHMARK(BM_PhotoBrowserSwipeReference)->Unit(benchmark::kMicrosecond)->Iterations(400);

// arg 0: the double tap's zoom in and out, animated; arg 1: a pinch, the
// scale moved a step each frame.
void BM_PhotoBrowserZoom(benchmark::State& state) {
    Stage stage(1);
    const auto page = stage.page(0);
    const auto& scroll = page->scrollView();
    const double maximum = scroll->maximumZoomScale();
    const bool pinch = state.range(0) == 1;
    bench::FrameStats stats;
    int step = 0;
    for (auto _ : state) {
        auto sample = stats.sample();
        // A double tap's zoom runs kZoomFrames frames in and as many out
        // along the ease-in-out curve, about the picture's middle; a pinch
        // moves the scale evenly.
        const int cycle = pinch ? 60 : 2 * kZoomFrames;
        const int position = step % cycle;
        const double half = cycle / 2.0;
        double t = (position <= half ? position : cycle - position) / half;
        if (!pinch) {
            t = t * t * (3 - 2 * t);
        }
        scroll->setZoomScale(1 + (maximum - 1) * t);
        ++step;
        stage.frame();
    }
    stats.report(state);
}
BENCHMARK(BM_PhotoBrowserZoom)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(400);

// The same picture drawn at a zoom scale moving between 1 and its maximum.
void BM_PhotoBrowserZoomReference(benchmark::State& state) {
    QImage canvas(kScreenPixels, QImage::Format_ARGB32_Premultiplied);
    const QImage picture = pictureOf(0);
    const double maximum = kPicturePixels.width() / (kScreenPixels.width() / 2.0);
    bench::FrameStats stats;
    int step = 0;
    for (auto _ : state) {
        const int position = step++ % 60;
        const double scale = 1 + (maximum - 1) * (position <= 30 ? position : 60 - position) / 30.0;
        const double width = kScreenPixels.width() * scale;
        const double height = width * 3.0 / 4.0;
        const QRectF target((kScreenPixels.width() - width) / 2, (kScreenPixels.height() - height) / 2, width, height);
        auto sample = stats.sample();
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(canvas.rect(), Qt::black);
        painter.drawImage(target, picture);
    }
    stats.report(state);
}
BENCHMARK(BM_PhotoBrowserZoomReference)->Unit(benchmark::kMicrosecond)->Iterations(400);

} // namespace
