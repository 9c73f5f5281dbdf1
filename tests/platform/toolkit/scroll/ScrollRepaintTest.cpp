// Scrolling moves the pixels already painted and repaints only what came
// into view or changed: after every frame the host's backing image must be
// the picture a fresh render of the same tree gives.
#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/core/Renderer.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/scroll/Deceleration.h"
#include "platform/toolkit/core/WindowHost.h"
#include "platform/toolkit/scroll/ScrollView.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/scroll/TableViewCell.h"
#include "platform/toolkit/text/Label.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace scroll_repaint_test {

using namespace platform;

namespace {

constexpr double kFrame = 1.0 / 60;
constexpr double kScale = 2;
const QString kRow = QStringLiteral("row");

Scheduler& scheduler() {
    return Scheduler::main();
}

// Rows of numbered text in titled sections, so every row looks different.
class Numbers : public TableViewDataSource, public TableViewDelegate {
public:
    int numberOfSections(TableView&) override { return 4; }
    int numberOfRowsInSection(TableView&, int) override { return 30; }
    QString titleForHeaderInSection(TableView&, int section) override {
        return QStringLiteral("Section %1").arg(section);
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& p) override {
        auto cell = table.dequeueReusableCellWithIdentifier(kRow);
        if (!cell) {
            cell = View::create<TableViewCell>(TableViewCellStyle::Subtitle, kRow);
        }
        cell->textLabel()->setText(QStringLiteral("Row %1 of section %2").arg(p.row).arg(p.section));
        cell->detailTextLabel()->setText(QStringLiteral("detail %1").arg(p.row * 7));
        return cell;
    }
    double heightForRowAtIndexPath(TableView&, const IndexPath& p) override { return 44 + (p.row % 3) * 7; }

    void scrollViewDidScroll(ScrollView& scroll) override {
        if (onScroll) {
            onScroll(scroll);
        }
    }
    void scrollViewWillEndDragging(ScrollView&, QPointF velocity, QPointF*) override { releaseVelocity = velocity; }

    std::function<void(ScrollView&)> onScroll;
    QPointF releaseVelocity; // points per millisecond
};

// A frame of a motion as the window saw it when the offset changed.
struct MotionFrame {
    double offset = 0;
    bool moved = false; // the window moves painted pixels for it
    int dirtyPixels = 0;
};

bool onDevicePixels(double offset) {
    return std::round(offset * kScale) == offset * kScale;
}

// How many pixels differ, and the first that does.
struct Difference {
    int count = 0;
    QPoint first;
    int largest = 0; // in any channel
};

// Pixels differing by more than `tolerance` in a channel.
Difference compare(const QImage& a, const QImage& b, int tolerance) {
    Difference d;
    if (a.size() != b.size()) {
        d.count = -1;
        return d;
    }
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        // Nearly every row of a frame is the same: the channel by channel
        // look is for the rows that are not.
        if (std::memcmp(ra, rb, size_t(a.width()) * sizeof(QRgb)) == 0) {
            continue;
        }
        for (int x = 0; x < a.width(); ++x) {
            const int by = std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                                     std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
            if (by > tolerance) {
                d.largest = std::max(d.largest, by);
                if (d.count++ == 0) {
                    d.first = QPoint(x, y);
                }
            }
        }
    }
    return d;
}

int area(const QRegion& region) {
    int pixels = 0;
    for (const QRect& r : region) {
        pixels += r.width() * r.height();
    }
    return pixels;
}

class ScrollRepaintTest : public ::testing::Test {
protected:
    ScrollRepaintTest() { window->setRootView(root); }

    void show() {
        host.reset();
        host = std::make_unique<WindowHost>(window);
        scheduler().runUntilIdle();
    }

    std::shared_ptr<TableView> addTable(TableViewStyle style, const QRectF& frame) {
        auto table = View::create<TableView>(frame, style);
        table->setDataSource(numbers);
        table->setDelegate(numbers);
        root->addSubview(table);
        return table;
    }

    // The backing image as painted frame by frame, against a fresh render.
    void expectFreshPicture(const std::string& when, int tolerance = 0) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(window->dirtyRegion().isEmpty() && window->pendingMoves().empty()) << "frame not painted yet";
        const Difference d = compare(host->backingImage(), window->renderImage(), tolerance);
        EXPECT_EQ(d.count, 0) << "first at " << d.first.x() << "," << d.first.y() << ", by up to " << d.largest;
    }

    // A finger drag in `steps` frames, checking the picture after each;
    // `eachFrame` runs before a frame's move.
    void drag(QPointF from, QPointF by, int steps, const std::function<void(int)>& eachFrame = {}) {
        QPointF at = from;
        window->sendTouch(1, Touch::Phase::Began, at, scheduler().now());
        for (int i = 0; i < steps; ++i) {
            scheduler().advance(kFrame);
            expectFreshPicture("frame " + std::to_string(i));
            if (eachFrame) {
                eachFrame(i);
            }
            at += by / steps;
            window->sendTouch(1, Touch::Phase::Moved, at, scheduler().now());
        }
        scheduler().advance(kFrame);
        expectFreshPicture("last frame");
        scheduler().advance(0.5); // no speed left: no coasting
        window->sendTouch(1, Touch::Phase::Ended, at, scheduler().now());
        scheduler().advance(kFrame);
        expectFreshPicture("lifted");
    }

    // A fresh picture after the indicators faded out.
    void expectFreshPictureAtRest() {
        testing_support::advanceInSteps(2.0, 120); // two seconds of frames
        expectFreshPicture("settled");
    }

    std::shared_ptr<Window> window = std::make_shared<Window>(ScreenMetrics{320, 480, kScale});
    std::shared_ptr<View> root = View::create(QRectF(0, 0, 320, 480));
    std::shared_ptr<Numbers> numbers = std::make_shared<Numbers>();
    std::unique_ptr<WindowHost> host;
};

TEST_F(ScrollRepaintTest, ATableDraggedSeveralTimesShowsWhatAFreshRenderShows) {
    for (const TableViewStyle style : {TableViewStyle::Grouped, TableViewStyle::Plain}) {
        SCOPED_TRACE(style == TableViewStyle::Plain ? "plain, floating headers" : "grouped");
        auto table = addTable(style, QRectF(0, 20, 320, 440));
        show();
        drag({160, 400}, {0, -300}, 20);
        drag({160, 400}, {0, -250}, 10);
        drag({160, 100}, {0, 120}, 12); // back up
        expectFreshPictureAtRest();
        EXPECT_GT(table->contentOffset().y(), 300);
        table->removeFromSuperview();
    }
}

TEST_F(ScrollRepaintTest, RowsDrawnFromTheirPicturesShowWhatPaintingThemShows) {
    // The list's top on a whole device pixel, half into one, and a share
    // of one that no binary fraction spells.
    for (const double top : {20.0, 20.25, 20.3}) {
        SCOPED_TRACE("list at " + std::to_string(top));
        auto table = addTable(TableViewStyle::Grouped, QRectF(0, top, 320, 440));
        show();
        const auto pictured = [&] {
            int count = 0;
            for (const auto& cell : table->visibleCells()) {
                const QPointF at = cell->convertRectTo(cell->bounds(), nullptr).topLeft() * kScale;
                count += Renderer::hasPicture(*cell, kScale, at) ? 1 : 0;
            }
            return count;
        };
        // Against every view painted, no picture drawn.
        const auto expectPaintedLook = [&](const std::string& when) {
            SCOPED_TRACE(when);
            Renderer::setSkipsCoveredPainting(false);
            const QImage painted = window->renderImage();
            Renderer::setSkipsCoveredPainting(true);
            const Difference d = compare(host->backingImage(), painted, 0);
            EXPECT_EQ(d.count, 0) << "first at " << d.first.x() << "," << d.first.y() << ", by up to " << d.largest;
        };
        EXPECT_EQ(pictured(), int(table->visibleCells().size())) << "made while the list is still";
        expectPaintedLook("at rest");
        drag({160, 400}, {0, -260}, 13, [&](int frame) {
            expectPaintedLook("frame " + std::to_string(frame));
            // A row that changes is painted anew, not from its picture.
            if (auto cell = table->cellForRowAtIndexPath(IndexPath{0, 8})) {
                cell->detailTextLabel()->setText(QStringLiteral("changed at %1").arg(frame));
            }
        });
        expectPaintedLook("lifted");
        EXPECT_GT(pictured(), 0) << "rows that came ready before the drag";
        expectFreshPictureAtRest();
        EXPECT_EQ(pictured(), int(table->visibleCells().size()));
        expectPaintedLook("at rest again");
        table->removeFromSuperview();
    }
}

TEST_F(ScrollRepaintTest, ViewsAboveTheTableAreRepaintedOverWhatMoved) {
    addTable(TableViewStyle::Plain, QRectF(0, 0, 320, 480));
    auto banner = View::create(QRectF(20, 150, 280, 60));
    banner->setBackgroundColor(Color::rgb(0.2, 0.4, 0.9, 0.6)); // the rows show through
    banner->setCornerRadius(8);
    root->addSubview(banner);
    auto badge = View::create(QRectF(250, 300, 40, 40));
    badge->setBackgroundColor(Color::rgb(1, 0, 0));
    window->addSubview(badge); // above the root
    show();
    drag({100, 420}, {0, -280}, 14);
    expectFreshPictureAtRest();
}

TEST_F(ScrollRepaintTest, ACellChangingWhileScrollingIsRepaintedWhereItEndsUp) {
    auto table = addTable(TableViewStyle::Plain, QRectF(0, 0, 320, 480));
    show();
    drag({160, 420}, {0, -240}, 12, [&](int frame) {
        // Before this frame's move (its old place) and after (its new one).
        if (auto cell = table->cellForRowAtIndexPath(IndexPath{0, 9})) {
            cell->textLabel()->setText(QStringLiteral("changed %1").arg(frame));
        }
        if (frame % 3 == 0) {
            table->setContentOffset(table->contentOffset() + QPointF(0, 4));
            if (auto cell = table->cellForRowAtIndexPath(IndexPath{0, 10})) {
                cell->setBackgroundColor(frame % 2 ? Color::rgb(1, 1, 0.8) : Color::white());
            }
        }
    });
    expectFreshPictureAtRest();
}

TEST_F(ScrollRepaintTest, NestedAndSideBySideScrollViewsMoveInOneFrame) {
    auto outer = View::create<ScrollView>(QRectF(0, 0, 320, 480));
    outer->setBackgroundColor(Color::white());
    outer->setContentSize(QSizeF(320, 1500));
    root->addSubview(outer);
    auto inner = View::create<ScrollView>(QRectF(10, 100, 300, 120));
    inner->setBackgroundColor(Color::grey(0.9));
    inner->setContentSize(QSizeF(1500, 120));
    outer->addSubview(inner);
    for (int i = 0; i < 20; ++i) {
        auto block = View::create(QRectF(i * 75 + 5, 10, 60, 100));
        block->setBackgroundColor(Color::rgb(i % 3 / 2.0, i % 5 / 4.0, 0.5));
        block->setCornerRadius(10);
        inner->addSubview(block);
        auto line = View::create(QRectF(10, 260 + i * 60, 300, 40));
        line->setBackgroundColor(Color::rgb(0.3, i % 4 / 3.0, i % 7 / 6.0));
        outer->addSubview(line);
    }
    auto table = addTable(TableViewStyle::Grouped, QRectF(0, 300, 320, 180)); // beside, above the outer
    show();
    drag({200, 160}, {-150, 0}, 10); // the inner one
    drag({200, 400}, {0, -200}, 10); // the outer one carries the inner

    // Both, the inner again and a container moving in the same frame.
    inner->setContentOffset(QPointF(40, 0));
    outer->setContentOffset(QPointF(0, 60));
    table->setContentOffset(QPointF(0, 90));
    scheduler().advance(kFrame);
    expectFreshPicture("three scroll views in one frame");
    outer->setContentOffset(QPointF(0, 70));
    inner->setFrame(inner->frame().translated(0, 30));
    inner->setContentOffset(QPointF(80, 0));
    scheduler().advance(kFrame);
    expectFreshPicture("the inner one moved and scrolled");
}

// What cannot move its pixels one for one is repainted whole, and still
// ends up right.
TEST_F(ScrollRepaintTest, ScrollViewsThatCannotMoveTheirPixelsAreRepaintedWhole) {
    struct Case {
        const char* name;
        std::function<void(View& scroll, View& container)> setUp;
        // A turned edge cut by a repaint's clip rounds its antialiasing a
        // level or two apart from a whole render (repainting as before).
        int tolerance = 0;
    };
    const Case cases[] = {
        {"see-through", [](View& s, View&) { s.setAlpha(0.7); }},
        {"no background", [](View& s, View&) { s.setBackgroundColor(Color::clear()); }},
        {"rounded", [](View& s, View&) { s.setCornerRadius(12); }},
        {"bordered", [](View& s, View&) { s.setBorderWidth(2); }},
        {"container turned", [](View&, View& c) { c.setTransform(QTransform().rotate(3)); }, 2},
        {"container see-through", [](View&, View& c) { c.setAlpha(0.5); }},
        {"half-pixel edge", [](View& s, View&) { s.setFrame(QRectF(10.25, 40, 300, 300)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto container = View::create(QRectF(0, 0, 320, 480));
        container->setBackgroundColor(Color::rgb(0.9, 0.8, 0.7));
        root->addSubview(container);
        auto table = View::create<TableView>(QRectF(10, 40, 300, 300), TableViewStyle::Plain);
        table->setDataSource(numbers);
        table->setDelegate(numbers);
        container->addSubview(table);
        c.setUp(*table, *container);
        show();
        table->setContentOffset(QPointF(0, 50));
        EXPECT_TRUE(window->pendingMoves().empty());
        EXPECT_GT(area(window->dirtyRegion() & QRect(20, 80, 600, 600)), 600 * 600 * 8 / 10);
        scheduler().advance(kFrame);
        expectFreshPicture("after the offset changed", c.tolerance);
        container->removeFromSuperview();
        host.reset();
    }
}

TEST_F(ScrollRepaintTest, AScrollFrameDirtiesOnlyTheUncoveredStripAndWhatChanged) {
    auto table = addTable(TableViewStyle::Grouped, QRectF(0, 0, 320, 480));
    show();
    QPointF at(160, 400);
    window->sendTouch(1, Touch::Phase::Began, at, scheduler().now());
    const double step = 9;
    for (int i = 0; i < 6; ++i) {
        scheduler().advance(kFrame);
        at.ry() -= step;
        const double offsetBefore = table->contentOffset().y();
        window->sendTouch(1, Touch::Phase::Moved, at, scheduler().now());
        window->layoutIfNeededNow();
        const double moved = table->contentOffset().y() - offsetBefore;
        if (moved == 0) {
            continue; // the pan has not begun yet
        }
        SCOPED_TRACE(i);
        EXPECT_EQ(moved, step);
        ASSERT_EQ(window->pendingMoves().size(), 1u);
        EXPECT_EQ(window->pendingMoves()[0].area, QRect(0, 0, 640, 960));
        EXPECT_EQ(window->pendingMoves()[0].delta, QPoint(0, -int(step * kScale)));
        // The strip that came into view (and the row edges and the
        // indicator's antialiasing pixel around it), plus the indicator.
        const QRect strip(0, 960 - int(step * kScale) - 1, 640, int(step * kScale) + 1);
        const auto indicator = table->verticalScrollIndicator();
        ASSERT_TRUE(indicator);
        const QRectF bar = indicator->convertRectTo(indicator->bounds(), nullptr);
        const QRect indicatorColumn(int(bar.left() * kScale) - 1, 0, int(bar.width() * kScale) + 2, 960);
        const QRegion rest = window->dirtyRegion() - strip - indicatorColumn;
        EXPECT_TRUE(rest.isEmpty()) << "dirty beyond the strip: " << rest.boundingRect().x() << ","
                                    << rest.boundingRect().y() << " " << rest.boundingRect().width() << "x"
                                    << rest.boundingRect().height();
        EXPECT_LT(area(window->dirtyRegion()), 640 * 960 / 10) << "a tenth of the screen at most";
        scheduler().advance(0); // painted
        expectFreshPicture("frame");
    }
    window->sendTouch(1, Touch::Phase::Ended, at, scheduler().now());
}

// A bar ending where the table begins, as a navigation bar over a list
// does, with antialiased paint right along its lower edge: the table's
// first line moves with the rest instead of being repainted at every frame
// for the bar, and the bar's edge stays as a fresh render draws it.
TEST_F(ScrollRepaintTest, ABarEndingWhereTheTableBeginsLeavesTheTablesFirstLineToTheMove) {
    auto table = addTable(TableViewStyle::Grouped, QRectF(0, 64, 320, 416));
    auto bar = View::create(QRectF(0, 0, 320, 64));
    bar->setBackgroundColor(Color::rgb(0.96, 0.96, 0.96));
    auto pill = View::create(QRectF(100.5, 44, 120, 20));
    pill->setBackgroundColor(Color::rgb(0.2, 0.4, 0.9));
    pill->setCornerRadius(10);
    bar->addSubview(pill);
    root->addSubview(bar);
    show();
    QPointF at(160, 400);
    window->sendTouch(1, Touch::Phase::Began, at, scheduler().now());
    int moves = 0;
    for (int i = 0; i < 8; ++i) {
        scheduler().advance(kFrame);
        at.ry() -= 9;
        window->sendTouch(1, Touch::Phase::Moved, at, scheduler().now());
        window->layoutIfNeededNow();
        if (window->pendingMoves().empty()) {
            continue; // the pan has not begun yet
        }
        SCOPED_TRACE(i);
        ++moves;
        const auto indicator = table->verticalScrollIndicator();
        ASSERT_TRUE(indicator);
        const QRectF column = indicator->convertRectTo(indicator->bounds(), nullptr);
        const QRect indicatorColumn(int(column.left() * kScale) - 1, 0, int(column.width() * kScale) + 2, 960);
        const QRegion firstLine = (window->dirtyRegion() & QRect(0, int(64 * kScale), 640, 1)) - indicatorColumn;
        EXPECT_TRUE(firstLine.isEmpty()) << "repainted from x " << firstLine.boundingRect().x();
        scheduler().advance(0); // painted
        expectFreshPicture("frame");
    }
    window->sendTouch(1, Touch::Phase::Ended, at, scheduler().now());
    EXPECT_GT(moves, 3);
}

// After a flick every frame but the last lands on whole device pixels,
// so the window moves what it painted; the last puts the table exactly
// where the coast comes to rest.
TEST_F(ScrollRepaintTest, ACoastingTableMovesItsPixelsAndRestsWhereTheCoastEnds) {
    for (const TableViewStyle style : {TableViewStyle::Grouped, TableViewStyle::Plain}) {
        SCOPED_TRACE(style == TableViewStyle::Plain ? "plain, floating headers" : "grouped");
        auto table = addTable(style, QRectF(0, 0, 320, 480));
        show();
        // Whole-point steps: the drag itself ends on whole pixels.
        QPointF at(160, 420);
        window->sendTouch(1, Touch::Phase::Began, at, scheduler().now());
        for (int i = 0; i < 4; ++i) {
            scheduler().advance(kFrame);
            at.ry() -= 40;
            window->sendTouch(1, Touch::Phase::Moved, at, scheduler().now());
        }
        const double released = table->contentOffset().y();
        ASSERT_TRUE(onDevicePixels(released));
        std::vector<MotionFrame> frames;
        numbers->onScroll = [&](ScrollView& scroll) {
            frames.push_back(
                {scroll.contentOffset().y(), !window->pendingMoves().empty(), area(window->dirtyRegion())});
        };
        window->sendTouch(1, Touch::Phase::Ended, at, scheduler().now());
        ASSERT_TRUE(table->isDecelerating());
        const Deceleration coast =
            Deceleration::coast(released, numbers->releaseVelocity.y() * 1000, table->decelerationRate(),
                                {table->minimumContentOffset().y(), table->maximumContentOffset().y()}, true);
        ASSERT_GT(coast.restingPosition(), released + 100) << "a coast, not a nudge";
        ASSERT_LT(coast.restingPosition(), table->maximumContentOffset().y()) << "clear of the end";
        ASSERT_FALSE(onDevicePixels(coast.restingPosition())) << "the rounding must not reach the end";
        for (int i = 0; i < 600 && table->isDecelerating(); ++i) {
            scheduler().advance(kFrame);
            expectFreshPicture("coasting frame " + std::to_string(i));
        }
        numbers->onScroll = nullptr;
        EXPECT_FALSE(table->isDecelerating());
        EXPECT_DOUBLE_EQ(table->contentOffset().y(), coast.restingPosition());
        ASSERT_GT(frames.size(), 10u);
        for (size_t i = 0; i + 1 < frames.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "frame " << i << " at " << frames[i].offset);
            EXPECT_TRUE(onDevicePixels(frames[i].offset));
            EXPECT_TRUE(frames[i].moved) << "repainted whole instead of moved";
            EXPECT_LT(frames[i].dirtyPixels, 640 * 960 / 3);
        }
        EXPECT_EQ(frames.back().offset, table->contentOffset().y());
        expectFreshPictureAtRest();
        table->removeFromSuperview();
    }
}

TEST_F(ScrollRepaintTest, AnAnimatedOffsetMovesOnWholePixelsAndEndsExactlyOnItsTarget) {
    auto table = addTable(TableViewStyle::Grouped, QRectF(0, 0, 320, 480));
    show();
    std::vector<MotionFrame> frames;
    numbers->onScroll = [&](ScrollView& scroll) {
        frames.push_back({scroll.contentOffset().y(), !window->pendingMoves().empty(), 0});
    };
    const QPointF target(0, 123.3);
    table->animateContentOffset(target);
    for (int i = 0; i < 60; ++i) {
        scheduler().advance(kFrame);
        expectFreshPicture("animation frame " + std::to_string(i));
    }
    numbers->onScroll = nullptr;
    EXPECT_EQ(table->contentOffset(), target);
    ASSERT_GT(frames.size(), 5u);
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i << " at " << frames[i].offset);
        EXPECT_TRUE(onDevicePixels(frames[i].offset));
        EXPECT_TRUE(frames[i].moved);
    }
}

TEST_F(ScrollRepaintTest, NothingMovesBeforeTheWindowWasPainted) {
    auto table = addTable(TableViewStyle::Grouped, QRectF(0, 0, 320, 480));
    window->layoutIfNeededNow();
    table->setContentOffset(QPointF(0, 100));
    EXPECT_TRUE(window->pendingMoves().empty()) << "every pixel is to be painted anyway";
    show();
    expectFreshPicture("first picture");
}

} // namespace

} // namespace scroll_repaint_test
