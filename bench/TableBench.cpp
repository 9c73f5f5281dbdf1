// Scrolling a long grouped list a screen at a time: the table's own work
// (recycling and placing cells, laying out their labels), then that plus
// painting what changed, then plus painting the whole frame. Then a finger
// dragging it frame by frame, and the coast after a flick, the whole way
// to the window's pixels, against bare Qt doing a drag's step by hand.
#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/core/Window.h"

#include "support/FrameStats.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace platform;

constexpr int kSections = 3;
constexpr int kRowsPerSection = 1000;
constexpr double kRowHeight = 60;
const QString kIdentifier = QStringLiteral("entry");
const QString kNote = QStringLiteral("妈妈记录 · 我们一起去公园散步，看到了很多小鸟");

// Diary entries with Chinese titles and notes, as a parent's list shows them.
class Diary : public TableViewDataSource, public TableViewDelegate {
public:
    int cellsMade = 0;

    // TableViewDataSource:
    int numberOfSections(TableView&) override { return kSections; }
    int numberOfRowsInSection(TableView&, int) override { return kRowsPerSection; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& p) override {
        auto cell = table.dequeueReusableCellWithIdentifier(kIdentifier);
        if (!cell) {
            cell = View::create<TableViewCell>(TableViewCellStyle::Subtitle, kIdentifier);
            cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
            ++cellsMade;
        }
        const int day = p.section * kRowsPerSection + p.row + 1;
        cell->textLabel()->setText(QStringLiteral("第%1天：宝宝今天学会了自己用勺子吃饭").arg(day));
        cell->detailTextLabel()->setText(kNote);
        return cell;
    }

    // TableViewDelegate:
    double heightForRowAtIndexPath(TableView&, const IndexPath&) override { return kRowHeight; }
};

struct Scene {
    std::shared_ptr<Window> window = std::make_shared<Window>(ScreenMetrics{375, 667, 2});
    std::shared_ptr<TableView> table = View::create<TableView>(QRectF(), TableViewStyle::Grouped);
    std::shared_ptr<Diary> diary = std::make_shared<Diary>();
    double offset = 0;

    Scene() {
        table->setDataSource(diary);
        table->setDelegate(diary);
        window->setRootView(table);
        window->layoutIfNeededNow();
    }

    // The next screen down, back to the top after the last.
    void scrollOneScreen() {
        offset += table->bounds().height();
        if (offset > table->maximumContentOffset().y()) {
            offset = 0;
        }
        table->setContentOffset(QPointF(0, offset));
        window->layoutIfNeededNow();
    }

    void report(benchmark::State& state) const {
        state.counters["cells_made"] = diary->cellsMade;
        state.counters["rows"] = kSections * kRowsPerSection;
    }
};

void BM_TableScrollLayoutOnly(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.scrollOneScreen();
        scene.window->takeDirtyRegion();
    }
    scene.report(state);
}
BENCHMARK(BM_TableScrollLayoutOnly)->Unit(benchmark::kMicrosecond);

void BM_TableScrollRenderDirty(benchmark::State& state) {
    Scene scene;
    QImage frame(750, 1334, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    for (auto _ : state) {
        scene.scrollOneScreen();
        const QRect dirty = scene.window->takeDirtyRegion().boundingRect();
        const QRectF clip(dirty.x() / 2.0, dirty.y() / 2.0, dirty.width() / 2.0, dirty.height() / 2.0);
        QPainter painter(&frame);
        painter.setClipRect(clip);
        scene.window->render(painter, clip);
    }
    scene.report(state);
}
BENCHMARK(BM_TableScrollRenderDirty)->Unit(benchmark::kMillisecond);

void BM_TableScrollRenderFullFrame(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.scrollOneScreen();
        scene.window->takeDirtyRegion();
        benchmark::DoNotOptimize(scene.window->renderImage());
    }
    scene.report(state);
}
BENCHMARK(BM_TableScrollRenderFullFrame)->Unit(benchmark::kMillisecond);

// A finger drag: kDragStep points a frame from near the bottom to near the
// top, lifted after resting (so no coasting) and put down again.
constexpr double kDragStep = 10;
constexpr double kDragStart = 600;
constexpr double kDragEnd = 100;
constexpr double kFrameInterval = 1.0 / 60;
constexpr int kDragFrames = 600;

// The scene painted into a backing image frame by frame, as the host
// shows it, counting the share of its pixels each frame repaints.
struct PaintedScene : Scene {
    QImage backing;
    double repaintedShare = 0;
    int frames = 0;

    // Wants the manual clock in use already.
    PaintedScene() {
        const double scale = window->scale();
        backing = QImage(QSize(int(375 * scale), int(667 * scale)), QImage::Format_ARGB32_Premultiplied);
        backing.setDevicePixelRatio(scale);
        backing.fill(Qt::transparent);
        window->setDisplayCallback([this] {
            const QRegion changed = window->dirtyRegion();
            double pixels = 0;
            for (const QRect& r : changed) {
                pixels += double(r.width()) * r.height();
            }
            repaintedShare += pixels / (double(backing.width()) * backing.height());
            window->paintUpdate(backing);
        });
        Scheduler::main().advance(kFrameInterval); // the first, full picture
        repaintedShare = 0;
    }

    void report(benchmark::State& state) const {
        Scene::report(state);
        state.counters["repainted_share"] = frames > 0 ? repaintedShare / frames : 0;
    }
};

void BM_TableDragScroll(benchmark::State& state) {
    Scheduler::main().useManualClock();
    PaintedScene scene;
    bench::FrameStats stats;
    double y = kDragStart;
    bool down = false;
    for (auto _ : state) {
        if (!down) {
            Scheduler::main().advance(0.5);
            scene.window->sendTouch(1, Touch::Phase::Began, QPointF(180, y), Scheduler::main().now());
            down = true;
        }
        {
            auto sample = stats.sample();
            y -= kDragStep;
            scene.window->sendTouch(1, Touch::Phase::Moved, QPointF(180, y), Scheduler::main().now());
            Scheduler::main().advance(kFrameInterval); // layout and paint
        }
        ++scene.frames;
        if (y <= kDragEnd) {
            Scheduler::main().advance(0.5);
            scene.window->sendTouch(1, Touch::Phase::Ended, QPointF(180, y), Scheduler::main().now());
            y = kDragStart;
            down = false;
        }
    }
    stats.report(state);
    scene.report(state);
    Scheduler::main().runUntilIdle();
}
BENCHMARK(BM_TableDragScroll)->Iterations(kDragFrames)->Unit(benchmark::kMillisecond);

// A quick flick (kFlickSteps moves of kFlickStep points, one a frame),
// then the frames of the coast after the finger lifts, each measured
// from the scroll view's step to the window's pixels; the flick itself is
// not measured. A new flick starts when the coast has come to rest.
constexpr double kFlickStep = 40;
constexpr int kFlickSteps = 4;
constexpr int kCoastFrames = 600;

void BM_TableFlickCoast(benchmark::State& state) {
    Scheduler::main().useManualClock();
    PaintedScene scene;
    bench::FrameStats stats;
    for (auto _ : state) {
        if (!scene.table->isDecelerating()) {
            const double coastShare = scene.repaintedShare; // the coasts' frames only
            Scheduler::main().advance(0.5);
            if (scene.table->contentOffset().y() > scene.table->maximumContentOffset().y() / 2) {
                scene.table->setContentOffset(QPointF(0, 0));
                Scheduler::main().advance(kFrameInterval);
            }
            QPointF at(180, kDragStart);
            scene.window->sendTouch(1, Touch::Phase::Began, at, Scheduler::main().now());
            for (int i = 0; i < kFlickSteps; ++i) {
                Scheduler::main().advance(kFrameInterval);
                at.ry() -= kFlickStep;
                scene.window->sendTouch(1, Touch::Phase::Moved, at, Scheduler::main().now());
            }
            Scheduler::main().advance(0); // the flick's last frame painted
            scene.window->sendTouch(1, Touch::Phase::Ended, at, Scheduler::main().now());
            scene.repaintedShare = coastShare;
        }
        {
            auto sample = stats.sample();
            Scheduler::main().advance(kFrameInterval); // step, layout and paint
        }
        ++scene.frames;
    }
    stats.report(state);
    scene.report(state);
    Scheduler::main().runUntilIdle();
}
BENCHMARK(BM_TableFlickCoast)->Iterations(kCoastFrames)->Unit(benchmark::kMillisecond);

// The same step in bare Qt: the visible pixels move up by the drag, then
// the uncovered strip gets its rows (background, two lines of laid-out
// text, separator, chevron) and the indicator bar is drawn again.
void BM_QtDragScrollReference(benchmark::State& state) {
    constexpr double kScale = 2;
    constexpr double kWidth = 375;
    constexpr double kHeight = 667;
    QImage backing(QSize(int(kWidth * kScale), int(kHeight * kScale)), QImage::Format_ARGB32_Premultiplied);
    backing.setDevicePixelRatio(kScale);
    backing.fill(QColor(239, 239, 244));
    QFont titleFont;
    titleFont.setPixelSize(17);
    QFont detailFont;
    detailFont.setPixelSize(12);
    // Cached layouts, one per distinct text a row shows.
    constexpr int kTexts = 64;
    std::vector<QStaticText> titles;
    std::vector<QStaticText> details;
    for (int i = 0; i < kTexts; ++i) {
        titles.emplace_back(QStringLiteral("第%1天：宝宝今天学会了自己用勺子吃饭").arg(i + 1));
        titles.back().prepare(QTransform::fromScale(kScale, kScale), titleFont);
        details.emplace_back(kNote);
        details.back().prepare(QTransform::fromScale(kScale, kScale), detailFont);
    }
    QPainterPath chevron;
    chevron.moveTo(0, 0);
    chevron.lineTo(4.5, 4.5);
    chevron.lineTo(0, 9);

    bench::FrameStats stats;
    double offset = 0;
    QRectF indicator;
    const int stepPixels = int(kDragStep * kScale);
    for (auto _ : state) {
        auto sample = stats.sample();
        offset += kDragStep;
        // Move what shows up by the step.
        uchar* bits = backing.bits();
        const qsizetype line = backing.bytesPerLine();
        for (int row = stepPixels; row < backing.height(); ++row) {
            std::memmove(bits + (row - stepPixels) * line, bits + row * line, size_t(line));
        }
        QPainter painter(&backing);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF strip(0, kHeight - kDragStep, kWidth, kDragStep);
        painter.setClipRect(strip);
        painter.fillRect(strip, QColor(239, 239, 244));
        const int first = int((offset + strip.top()) / kRowHeight);
        const int last = int((offset + strip.bottom()) / kRowHeight);
        for (int row = first; row <= last; ++row) {
            const double top = row * kRowHeight - offset;
            painter.fillRect(QRectF(0, top, kWidth, kRowHeight), Qt::white);
            painter.setFont(titleFont);
            painter.setPen(Qt::black);
            painter.drawStaticText(QPointF(15, top + 10), titles[size_t(row % kTexts)]);
            painter.setFont(detailFont);
            painter.drawStaticText(QPointF(15, top + 34), details[size_t(row % kTexts)]);
            painter.setPen(QPen(QColor(200, 199, 204), 0.5));
            painter.drawLine(QPointF(15, top + kRowHeight - 0.25), QPointF(kWidth, top + kRowHeight - 0.25));
            painter.setPen(QPen(QColor(199, 199, 204), 2));
            painter.drawPath(chevron.translated(kWidth - 22, top + kRowHeight / 2 - 4.5));
        }
        // The indicator: its old place (moved with the pixels) and new one.
        painter.setClipping(false);
        const QRectF column(kWidth - 6, 0, 6, kHeight);
        painter.fillRect(column, QColor(239, 239, 244));
        indicator = QRectF(kWidth - 5, 3 + std::fmod(offset * 0.003, kHeight - 40), 3, 36);
        painter.setBrush(QColor(0, 0, 0, 89));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(indicator, 1.5, 1.5);
    }
    stats.report(state);
}
BENCHMARK(BM_QtDragScrollReference)->Iterations(kDragFrames)->Unit(benchmark::kMillisecond);

} // namespace
