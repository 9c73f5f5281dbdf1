// The photo picker's grid dragged through 1000 library photos at the
// window's pixels at scale 2 (750x1334), and one full-size colour filter of
// the crop editor. Compare with the references of the same run:
// BM_QtGridScrollReference (bare Qt moving a grid by a drag's step and
// drawing the cells that come in from thumbnails already in memory) and
// BM_QtPixelLoopFilterReference (a plain QImage pixel loop doing the same
// arithmetic). BM_PickerGridScrollInTurns measures the drag and the grid
// reference in turns within one run (measureInTurns), for ratios a shared
// machine's slow spells do not tilt.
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
#include "support/Measure.h"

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
// Frames of a turn when the picker's drag and the reference's take turns:
// about three quarters of a second of frames, a few rows each.
constexpr int kTurnFrames = 45;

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

// The picker over the library, its grid dragged from the top to the end a
// step a frame, and from the top again.
class PickerOnScreen {
public:
    // `thumbnailsReady`: the library has made the thumbnails ahead.
    explicit PickerOnScreen(bool thumbnailsReady)
        : library_(std::make_shared<PhotoLibrary>(libraryFolder(), thumbnails_.path())),
          backing_(QSize(750, 1334), QImage::Format_ARGB32_Premultiplied) {
        Scheduler::main().useManualClock();
        PhotoLibrary::setSharedForTesting(library_);
        PrivacyAccess::setStatus(PrivacyResource::PhotoLibrary, AuthorizationStatus::Authorized);
        bool loaded = false;
        library_->load(noOwner, [&loaded] { loaded = true; });
        while (!loaded) {
            Scheduler::main().waitForBackground();
        }
        if (thumbnailsReady) {
            const double side = kGridSide * 2 * 0.8;
            library_->prepareThumbnails(
                library_->fetchAssets(library_->smartAlbums().front(), {{PhotoMediaType::Image}, true}),
                QSize(int(std::ceil(side - 1e-6)), int(std::ceil(side - 1e-6))), PhotoContentMode::AspectFill);
            library_->waitForThumbnails();
        }
        window_ = std::make_shared<Window>(ScreenMetrics{375, 667, 2});
        window_->makeKeyAndVisible();
        auto presenter = std::make_shared<ViewController>();
        window_->setRootViewController(presenter);
        window_->layoutIfNeededNow();
        picker_ = std::make_shared<KYPhotoPicker>();
        picker_->setPickerType(KYPhotoPickerTypeMultiplePhotos);
        picker_->presentInViewController(presenter);
        Scheduler::main().advance(1);
        while (!picker_->albumInited()) {
            Scheduler::main().waitForBackground();
        }
        window_->layoutIfNeededNow();

        backing_.setDevicePixelRatio(2);
        backing_.fill(Qt::transparent);
        window_->setDisplayCallback([this] { window_->paintUpdate(backing_); });
        Scheduler::main().advance(kFrameInterval);
        grid_ = picker_->collectionView();
        end_ = grid_->contentSize().height() - grid_->bounds().height();
        readsBefore_ = photo_files::interfaceThreadFileAccesses();
    }

    ~PickerOnScreen() {
        window_->setDisplayCallback(nullptr);
        window_->setRootViewController(nullptr);
        Scheduler::main().waitForBackground();
        library_->waitForThumbnails();
        PhotoLibrary::setSharedForTesting(nullptr);
    }
    PickerOnScreen(const PickerOnScreen&) = delete;
    PickerOnScreen& operator=(const PickerOnScreen&) = delete;

    // One frame of the drag, timed into `stats`.
    void frame(bench::FrameStats& stats) {
        {
            auto sample = stats.sample();
            offset_ = offset_ + kDragStep > end_ ? 0 : offset_ + kDragStep;
            grid_->setContentOffset(QPointF(0, offset_));
            Scheduler::main().advance(kFrameInterval); // layout and paint
        }
        for (const auto& cell : grid_->visibleCells()) {
            auto photo = std::dynamic_pointer_cast<KYPhotoPickerCollectionCell>(cell);
            lateCells_ += photo && photo->model().index >= 0 && photo->photoImageView()->image().isNull() ? 1 : 0;
        }
    }

    void report(benchmark::State& state) const {
        state.counters["interface_file_reads"] = double(photo_files::interfaceThreadFileAccesses() - readsBefore_);
        state.counters["late_cells"] = lateCells_;
        state.counters["assets"] = double(picker_->assets().size());
        state.counters["albums"] = double(library_->smartAlbums().size());
        state.counters["shown"] = picker_->isViewLoaded() && picker_->view()->window() ? 1 : 0;
    }

private:
    QTemporaryDir thumbnails_;
    std::shared_ptr<PhotoLibrary> library_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<KYPhotoPicker> picker_;
    std::shared_ptr<CollectionView> grid_;
    QImage backing_;
    double end_ = 0;
    double offset_ = 0;
    double lateCells_ = 0;
    quint64 readsBefore_ = 0;
};

void dragGrid(benchmark::State& state, bool thumbnailsReady) {
    PickerOnScreen picker(thumbnailsReady);
    bench::measureFrames(state, picker);
    picker.report(state);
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
class GridByHand {
public:
    GridByHand() : backing_(QSize(750, 1334), QImage::Format_ARGB32_Premultiplied) {
        backing_.setDevicePixelRatio(kScale);
        backing_.fill(kBackground);
        for (int i = 0; i < 64; ++i) {
            thumbnails_.push_back(samplePhoto(i)
                                      .scaled(QSize(183, 183), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                      .convertToFormat(QImage::Format_RGB32));
        }
    }

    void frame(bench::FrameStats& stats) {
        auto sample = stats.sample();
        offset_ += kDragStep;
        const QRectF strip = bench::blitScroll(backing_, kGrid, kDragStep, kScale);
        QPainter painter(&backing_);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipRect(strip);
        painter.fillRect(strip, kBackground);
        const double top = strip.top() - kGrid.top() + offset_;
        const double bottom = strip.bottom() - kGrid.top() + offset_;
        for (int row = std::max(0, int((top - 8) / kPitch)); row <= int((bottom - 8) / kPitch); ++row) {
            for (int column = 0; column < 3; ++column) {
                const QRectF cell(8 + column * kPitch, kGrid.top() + 8 + row * kPitch - offset_, kGridSide, kGridSide);
                if (!cell.intersects(strip)) {
                    continue;
                }
                const QImage& picture = thumbnails_[size_t((row * 3 + column) % 64)];
                const int side = std::min(picture.width(), picture.height());
                painter.drawImage(cell, picture,
                                  QRectF((picture.width() - side) / 2.0, (picture.height() - side) / 2.0, side, side));
                painter.drawImage(
                    QRectF(QPointF(cell.right() - 20 - ringSize_.width() / 2, cell.top() + 20 - ringSize_.height() / 2),
                           ringSize_),
                    ring_);
            }
        }
    }

private:
    static constexpr double kScale = 2;
    static constexpr double kPitch = kGridSide + 8;
    static constexpr QRectF kGrid{0, 64, 375, 667 - 64};
    static constexpr QColor kBackground{0xF3, 0xF3, 0xF3};

    QImage backing_;
    std::vector<QImage> thumbnails_;
    const QImage ring_ = Image::named(QStringLiteral("icon_unselect")).bitmap();
    const QSizeF ringSize_ = Image::named(QStringLiteral("icon_unselect")).size();
    double offset_ = 0;
};

void BM_QtGridScrollReference(benchmark::State& state) {
    GridByHand grid;
    bench::measureFrames(state, grid);
}
BENCHMARK(BM_QtGridScrollReference)->Iterations(900)->Unit(benchmark::kMillisecond);

// The picker's drag (thumbnails made ahead) and the bare grid's in turns,
// so that a shared machine's slow spells, and the state of its caches,
// fall on both alike.
void BM_PickerGridScrollInTurns(benchmark::State& state) {
    PickerOnScreen picker(true);
    GridByHand reference;
    bench::measureInTurns(state, kTurnFrames, picker, reference);
    picker.report(state);
}
BENCHMARK(BM_PickerGridScrollInTurns)->Iterations(900)->Unit(benchmark::kMillisecond);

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
