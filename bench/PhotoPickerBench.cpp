// The photo picker's grid dragged through 1000 library photos at the
// window's pixels at scale 2 (750x1334), and one full-size colour filter of
// the crop editor. Compare with the references of the same run:
// BM_QtGridScrollReference (bare Qt moving a grid by a drag's step and
// drawing the cells that come in from thumbnails already in memory) and
// BM_QtPixelLoopFilterReference (a plain QImage pixel loop doing the same
// arithmetic).
//
// The drags also report what the interface thread should never do while
// the grid moves: interface_file_reads (picture files it opened or decoded;
// 0), and late_cells (cells on screen at the end of a frame still without
// their picture, over all frames: the reading ahead falling behind).
#include "media/KYPhotoPicker.h"
#include "media/KYPhotoPickerMatrix.h"

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Scheduler.h"
#include "platform/photos/PhotoFileInfo.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/PrivacyAccess.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/Window.h"
#include "support/BlitScroll.h"
#include "support/FrameStats.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace {

using namespace platform;

constexpr int kAssets = 1000;
constexpr double kFrameInterval = 1.0 / 60;
constexpr double kDragStep = 45; // a quick fling: about the whole grid in 900 frames
constexpr double kGridSide = (375.0 - 32) / 3;

QImage samplePhoto(int seed) {
    QImage image(QSize(640, 480), QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 37 % 360, 160, 200));
    QPainter painter(&image);
    painter.setBrush(QColor::fromHsv(seed * 91 % 360, 200, 120));
    painter.drawEllipse(QRect(80 + seed % 200, 60, 300, 300));
    return image;
}

// A library folder of kAssets photos, written once per run.
const QString& libraryFolder() {
    static QTemporaryDir* folder = [] {
        auto* dir = new QTemporaryDir();
        for (int i = 0; i < kAssets; ++i) {
            samplePhoto(i).save(dir->path() + QStringLiteral("/photo%1.jpg").arg(i, 4, 10, QLatin1Char('0')), "JPG",
                                85);
        }
        return dir;
    }();
    static const QString path = folder->path();
    return path;
}

// Drags the picker's grid from the top to the end, a step a frame.
void dragGrid(benchmark::State& state, bool thumbnailsReady) {
    Scheduler::main().useManualClock();
    QTemporaryDir thumbnails;
    auto library = std::make_shared<PhotoLibrary>(libraryFolder(), thumbnails.path());
    PhotoLibrary::setSharedForTesting(library);
    PrivacyAccess::setStatus(PrivacyResource::PhotoLibrary, AuthorizationStatus::Authorized);
    bool loaded = false;
    library->load(noOwner, [&loaded] { loaded = true; });
    while (!loaded) {
        Scheduler::main().waitForBackground();
    }
    if (thumbnailsReady) {
        const double side = kGridSide * 2 * 0.8;
        library->prepareThumbnails(
            library->fetchAssets(library->smartAlbums().front(), {{PhotoMediaType::Image}, true}),
            QSize(int(std::ceil(side - 1e-6)), int(std::ceil(side - 1e-6))), PhotoContentMode::AspectFill);
        library->waitForThumbnails();
    }
    auto window = std::make_shared<Window>(ScreenMetrics{375, 667, 2});
    window->makeKeyAndVisible();
    auto presenter = std::make_shared<ViewController>();
    window->setRootViewController(presenter);
    window->layoutIfNeededNow();
    auto picker = std::make_shared<KYPhotoPicker>();
    picker->setPickerType(KYPhotoPickerTypeMultiplePhotos);
    picker->presentInViewController(presenter);
    Scheduler::main().advance(1);
    while (!picker->albumInited()) {
        Scheduler::main().waitForBackground();
    }
    window->layoutIfNeededNow();

    QImage backing(QSize(750, 1334), QImage::Format_ARGB32_Premultiplied);
    backing.setDevicePixelRatio(2);
    backing.fill(Qt::transparent);
    window->setDisplayCallback([&] { window->paintUpdate(backing); });
    Scheduler::main().advance(kFrameInterval);

    auto grid = picker->collectionView();
    bench::FrameStats stats;
    const double end = grid->contentSize().height() - grid->bounds().height();
    double offset = 0;
    double lateCells = 0;
    const quint64 readsBefore = photo_files::interfaceThreadFileAccesses();
    for (auto _ : state) {
        {
            auto sample = stats.sample();
            offset = offset + kDragStep > end ? 0 : offset + kDragStep;
            grid->setContentOffset(QPointF(0, offset));
            Scheduler::main().advance(kFrameInterval); // layout and paint
        }
        for (const auto& cell : grid->visibleCells()) {
            auto photo = std::dynamic_pointer_cast<KYPhotoPickerCollectionCell>(cell);
            lateCells += photo && photo->model().index >= 0 && photo->photoImageView()->image().isNull() ? 1 : 0;
        }
    }
    stats.report(state);
    state.counters["interface_file_reads"] = double(photo_files::interfaceThreadFileAccesses() - readsBefore);
    state.counters["late_cells"] = lateCells;
    state.counters["assets"] = double(picker->assets().size());
    state.counters["albums"] = double(library->smartAlbums().size());
    state.counters["shown"] = picker->isViewLoaded() && picker->view()->window() ? 1 : 0;
    window->setRootViewController(nullptr);
    Scheduler::main().waitForBackground();
    library->waitForThumbnails();
    PhotoLibrary::setSharedForTesting(nullptr);
}

// The first pass: thumbnails read off the main thread as the cells ask for
// them, and shown as they come.
void BM_PickerGridScrollFirstPass(benchmark::State& state) {
    dragGrid(state, false);
}
BENCHMARK(BM_PickerGridScrollFirstPass)->Iterations(900)->Unit(benchmark::kMillisecond);

// Once the library has made the thumbnails ahead.
void BM_PickerGridScroll(benchmark::State& state) {
    dragGrid(state, true);
}
BENCHMARK(BM_PickerGridScroll)->Iterations(900)->Unit(benchmark::kMillisecond);

// Bare Qt, as a hand-written grid would do a drag's step: the grid's pixels
// (below the bar) move up by the step, and the cells that meet the strip
// coming into view are drawn from thumbnails decoded in memory: the middle
// square of each picture scaled into its cell, and the select button's ring
// over it, where the picker's grid draws them.
void BM_QtGridScrollReference(benchmark::State& state) {
    constexpr double kScale = 2;
    constexpr double kPitch = kGridSide + 8;
    const QRectF grid(0, 64, 375, 667 - 64);
    const QColor background(0xF3, 0xF3, 0xF3);
    QImage backing(QSize(750, 1334), QImage::Format_ARGB32_Premultiplied);
    backing.setDevicePixelRatio(kScale);
    backing.fill(background);
    std::vector<QImage> thumbnails;
    for (int i = 0; i < 64; ++i) {
        thumbnails.push_back(samplePhoto(i)
                                 .scaled(QSize(183, 183), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_RGB32));
    }
    const QImage ring = Image::named(QStringLiteral("icon_unselect")).bitmap();
    const QSizeF ringSize = Image::named(QStringLiteral("icon_unselect")).size();
    bench::FrameStats stats;
    double offset = 0;
    for (auto _ : state) {
        auto sample = stats.sample();
        offset += kDragStep;
        const QRectF strip = bench::blitScroll(backing, grid, kDragStep, kScale);
        QPainter painter(&backing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipRect(strip);
        painter.fillRect(strip, background);
        const double top = strip.top() - grid.top() + offset;
        const double bottom = strip.bottom() - grid.top() + offset;
        for (int row = std::max(0, int((top - 8) / kPitch)); row <= int((bottom - 8) / kPitch); ++row) {
            for (int column = 0; column < 3; ++column) {
                const QRectF cell(8 + column * kPitch, grid.top() + 8 + row * kPitch - offset, kGridSide, kGridSide);
                if (!cell.intersects(strip)) {
                    continue;
                }
                const QImage& picture = thumbnails[size_t((row * 3 + column) % 64)];
                const int side = std::min(picture.width(), picture.height());
                painter.drawImage(cell, picture,
                                  QRectF((picture.width() - side) / 2.0, (picture.height() - side) / 2.0, side, side));
                painter.drawImage(
                    QRectF(QPointF(cell.right() - 20 - ringSize.width() / 2, cell.top() + 20 - ringSize.height() / 2),
                           ringSize),
                    ring);
            }
        }
    }
    stats.report(state);
}
BENCHMARK(BM_QtGridScrollReference)->Iterations(900)->Unit(benchmark::kMillisecond);

// One full-size photo (1242 x 1656) through the "午茶" filter.
void BM_PickerFilterFullSize(benchmark::State& state) {
    const Image photo(samplePhoto(3).scaled(QSize(1242, 1656)), 1);
    const auto& matrix = *KYPhotoPickerMatrix::matrixForFilter(3);
    bench::FrameStats stats;
    for (auto _ : state) {
        auto sample = stats.sample();
        benchmark::DoNotOptimize(KYPhotoPickerMatrix::imageWithImage(photo, matrix));
    }
    stats.report(state);
}
BENCHMARK(BM_PickerFilterFullSize)->Iterations(40)->Unit(benchmark::kMillisecond);

// The same arithmetic as a plain QImage loop over pixel() and setPixel().
void BM_QtPixelLoopFilterReference(benchmark::State& state) {
    const QImage source = samplePhoto(3).scaled(QSize(1242, 1656));
    const auto& m = *KYPhotoPickerMatrix::matrixForFilter(3);
    bench::FrameStats stats;
    for (auto _ : state) {
        auto sample = stats.sample();
        QImage out = source.copy();
        for (int y = 0; y < out.height(); ++y) {
            for (int x = 0; x < out.width(); ++x) {
                const QRgb p = out.pixel(x, y);
                const float r = float(qRed(p));
                const float g = float(qGreen(p));
                const float b = float(qBlue(p));
                out.setPixel(x, y,
                             qRgb(KYPhotoPickerMatrix::channelByte(r * m[0] + g * m[1] + b * m[2] + m[3]),
                                  KYPhotoPickerMatrix::channelByte(r * m[4] + g * m[5] + b * m[6] + m[7]),
                                  KYPhotoPickerMatrix::channelByte(r * m[8] + g * m[9] + b * m[10] + m[11])));
            }
        }
        benchmark::DoNotOptimize(out);
    }
    stats.report(state);
}
BENCHMARK(BM_QtPixelLoopFilterReference)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace
