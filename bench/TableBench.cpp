// Scrolling a long grouped list a screen at a time: the table's own work
// (recycling and placing cells, laying out their labels), then that plus
// painting what changed, then plus painting the whole frame.
#include "platform/ui/text/Label.h"
#include "platform/ui/scroll/TableView.h"
#include "platform/ui/core/Window.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cmath>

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

} // namespace
