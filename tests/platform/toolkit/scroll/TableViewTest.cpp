/*
 * Exercises TableView through a fake data source and delegate and a UiDriver that hosts the table
 * as the window's root view and feeds it touches and time. Rows serves sections of item numbers,
 * makes CountingCell cells through the table's reuse pools, and records every request, display,
 * end of display, selection and button tap, so tests can compare what the table asked for with
 * what is on screen. The fixture builds the table, scrolls synchronously and derives the expected
 * visible rows by walking every row rect.
 */
#include "platform/toolkit/scroll/TableView.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/gestures/PanGestureRecognizer.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/scroll/TableViewCell.h"
#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/core/WindowHost.h"
#include "tests/support/IndexPathPrinting.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace table_view_test {

using namespace platform;
using testing_support::UiDriver;

namespace {

// Two reuse identifiers keep button cells in their own pool, so a plain row never receives a cell
// with a button, nor the reverse.
const QString kRowIdentifier = QStringLiteral("row");
const QString kButtonIdentifier = QStringLiteral("button");

// Counts its reuses and whether it was ever highlighted.
class CountingCell : public TableViewCell {
public:
    using TableViewCell::TableViewCell;
    int reuses = 0;
    bool everHighlighted = false;
    std::shared_ptr<Button> button; // cells with kButtonIdentifier

    // Calls the base first so the cell's own reset runs, then counts; the reuse test expects one
    // call for each request served from a pool.
    void prepareForReuse() override {
        TableViewCell::prepareForReuse();
        ++reuses;
    }

protected:
    // Sticky: once the cell is highlighted at any selection change, this stays true.
    void selectionStateDidChange(bool) override { everHighlighted = everHighlighted || isHighlighted(); }
};

// Formats a path as section/row for log entries such as end 0/1.
std::string name(const IndexPath& p) {
    return std::to_string(p.section) + "/" + std::to_string(p.row);
}

// Data source and delegate over sections of item numbers; a row shows its
// item. Records what the table asked and told.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<std::vector<int>> items;
    // Heights are keyed by item rather than by path, so a row keeps its height when inserts or
    // deletes move it.
    std::function<double(int item)> rowHeight; // unset: the table's
    std::map<int, double> headerHeights;       // by section; absent: automatic
    std::map<int, double> footerHeights;
    std::map<int, QString> headerTitles;
    std::function<std::vector<TableViewRowAction>(const IndexPath&)> actions;
    std::set<IndexPath> notEditable;
    // Only this path gets cells from the button pool.
    std::optional<IndexPath> buttonRow; // gets a button in its content
    std::weak_ptr<TableView> table;

    int cellsMade = 0;
    int requests = 0;
    std::vector<IndexPath> asked; // every row asked for, in order
    // Counts requests for rows whose rect does not overlap the table's bounds, which is how the
    // tests detect rows made ahead of view.
    int requestsOutOfView = 0;
    int displayed = 0;
    int ended = 0;
    int scrolls = 0;
    std::vector<std::string> log;
    std::vector<std::weak_ptr<CountingCell>> made;

    // Numbers items consecutively across sections, so counts {2, 1} give sections {0, 1} and {2},
    // and a row's text identifies its item.
    void setCounts(const std::vector<int>& counts) {
        items.clear();
        int next = 0;
        for (int count : counts) {
            std::vector<int> section;
            for (int r = 0; r < count; ++r) {
                section.push_back(next++);
            }
            items.push_back(section);
        }
    }
    int reuses() const {
        // Sums only over cells still alive; a cell the table has released no longer adds its
        // reuses.
        int total = 0;
        for (const auto& weak : made) {
            if (auto cell = weak.lock()) {
                total += cell->reuses;
            }
        }
        return total;
    }

    // TableViewDataSource:
    int numberOfSections(TableView&) override { return int(items.size()); }
    int numberOfRowsInSection(TableView&, int section) override { return int(items[size_t(section)].size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, const IndexPath& p) override {
        ++requests;
        asked.push_back(p);
        // Checked against the table's bounds at the moment of the request.
        if (!tableView.rectForRowAtIndexPath(p).intersects(tableView.bounds())) {
            ++requestsOutOfView;
        }
        const QString identifier = buttonRow == p ? kButtonIdentifier : kRowIdentifier;
        // Cells only ever come from this data source, so everything in both pools is a
        // CountingCell.
        auto cell = std::static_pointer_cast<CountingCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
        if (!cell) {
            cell = View::create<CountingCell>(TableViewCellStyle::Subtitle, identifier);
            ++cellsMade;
            made.push_back(cell);
            if (identifier == kButtonIdentifier) {
                cell->button = View::create<Button>(ButtonType::System);
                cell->button->setFrame(QRectF(280, 7, 80, 30));
                cell->button->setTitle(QStringLiteral("关注"));
                // The handler logs button through this Rows, so a tap on the button shows in
                // selections() as its own entry, not as a select.
                cell->button->addTarget(cell, ControlEvent::TouchUpInside,
                                        [this](Control&) { log.push_back("button"); });
                cell->contentView()->addSubview(cell->button);
            }
        }
        // Set on every request, made or reused, so a reused cell never keeps a previous row's
        // text.
        cell->textLabel()->setText(QString::number(items[size_t(p.section)][size_t(p.row)]));
        return cell;
    }
    QString titleForHeaderInSection(TableView&, int section) override {
        auto it = headerTitles.find(section);
        return it == headerTitles.end() ? QString() : it->second;
    }
    bool canEditRowAtIndexPath(TableView&, const IndexPath& p) override { return !notEditable.count(p); }

    // TableViewDelegate:
    double heightForRowAtIndexPath(TableView&, const IndexPath& p) override {
        // Returning the automatic dimension lets the table use its own default height.
        return rowHeight ? rowHeight(items[size_t(p.section)][size_t(p.row)]) : TableView::kAutomaticDimension;
    }
    double heightForHeaderInSection(TableView&, int section) override {
        auto it = headerHeights.find(section);
        return it == headerHeights.end() ? TableView::kAutomaticDimension : it->second;
    }
    double heightForFooterInSection(TableView&, int section) override {
        auto it = footerHeights.find(section);
        return it == footerHeights.end() ? TableView::kAutomaticDimension : it->second;
    }
    void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) override { ++displayed; }
    void didEndDisplayingCell(TableView&, TableViewCell&, const IndexPath& p) override {
        ++ended;
        log.push_back("end " + name(p));
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& p) override { log.push_back("select " + name(p)); }
    void didDeselectRowAtIndexPath(TableView&, const IndexPath& p) override { log.push_back("deselect " + name(p)); }
    std::vector<TableViewRowAction> editActionsForRowAtIndexPath(TableView&, const IndexPath& p) override {
        return actions ? actions(p) : std::vector<TableViewRowAction>{};
    }
    // ScrollViewDelegate:
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }

    std::vector<std::string> selections() const {
        std::vector<std::string> picked;
        for (const auto& entry : log) {
            // rfind at position 0 is a prefix test; end-of-display entries are left out.
            if (entry.rfind("select", 0) == 0 || entry.rfind("deselect", 0) == 0 || entry == "button") {
                picked.push_back(entry);
            }
        }
        return picked;
    }
};

class TableViewTest : public ::testing::Test {
protected:
    void makeTable(TableViewStyle style = TableViewStyle::Plain) {
        // An empty frame; the driver sizes the root view, and the expected numbers below assume
        // 375 by 667.
        table = View::create<TableView>(QRectF(), style);
        table->setDataSource(rows);
        table->setDelegate(rows);
        // A weak reference, so the data source does not keep the table alive.
        rows->table = table;
        driver.setRootView(table);
    }

    void scrollTo(double y) {
        table->setContentOffset(QPointF(0, y));
        // Lays out at once so the cells for the new offset are in place before any check.
        table->layoutIfNeeded();
    }

    int cellSubviews() const {
        int count = 0;
        for (const auto& sub : table->subviews()) {
            // Counts only direct subviews that are cells, leaving out header and footer views.
            count += dynamic_cast<TableViewCell*>(sub.get()) ? 1 : 0;
        }
        return count;
    }

    // Rows whose rects overlap what the table shows.
    std::vector<IndexPath> rowsInView() const {
        std::vector<IndexPath> inView;
        const QRectF visible = table->bounds();
        for (int s = 0; s < table->numberOfSections(); ++s) {
            for (int r = 0; r < table->numberOfRowsInSection(s); ++r) {
                const QRectF rect = table->rectForRowAtIndexPath({s, r});
                // bounds() is the visible rectangle in content coordinates; overlap is strict, so
                // a row that only touches an edge is not in view.
                if (rect.top() < visible.bottom() && rect.bottom() > visible.top()) {
                    inView.push_back({s, r});
                }
            }
        }
        return inView;
    }

    QPointF rowPoint(const IndexPath& p, double x = 200) const {
        const QRectF rect = table->rectForRowAtIndexPath(p);
        // Converted to window coordinates, which the driver's touches use.
        return table->convertPointTo(QPointF(x, rect.center().y()), nullptr);
    }

    std::shared_ptr<CountingCell> cellAt(const IndexPath& p) const {
        return std::static_pointer_cast<CountingCell>(table->cellForRowAtIndexPath(p));
    }

    std::vector<QString> visibleTexts() const {
        std::vector<QString> texts;
        for (const auto& cell : table->visibleCells()) {
            texts.push_back(cell->textLabel()->text());
        }
        return texts;
    }

    // Lets every motion and animation run out.
    void runAnimationsOut() {
        // Five seconds of driver time for motions and animations, then the scheduler runs the work
        // they left queued.
        driver.advance(5);
        Scheduler::main().runUntilIdle();
    }

    UiDriver driver;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<TableView> table;
};

} // namespace

// Cells and reuse

TEST_F(TableViewTest, MakesCellsOnlyForRowsInViewAndReusesThemWhileScrolling) {
    rows->setCounts({1000, 1000, 1000});
    makeTable(TableViewStyle::Grouped);

    const auto inView = rowsInView();
    ASSERT_EQ(inView.size(), 15u); // an 18-point header, then 44-point rows in 667 points
    EXPECT_EQ(table->indexPathsForVisibleRows(), inView);
    EXPECT_EQ(rows->cellsMade, 15);
    EXPECT_EQ(cellSubviews(), 15);

    // A row at a time for a few screens, then a screen at a time to the end.
    for (double y = 0; y < 3000; y += 7) {
        scrollTo(y);
    }
    // The largest offset that still fills the screen; the loop below checks at each whole-screen
    // step and then lands on it exactly.
    const double end = table->contentSize().height() - table->bounds().height();
    for (double y = 3000; y < end; y += 667) {
        scrollTo(y);
        ASSERT_EQ(table->indexPathsForVisibleRows(), rowsInView()) << "at " << y;
        ASSERT_EQ(cellSubviews(), int(rowsInView().size())) << "at " << y;
    }
    scrollTo(end);
    EXPECT_EQ(table->indexPathsForVisibleRows().back(), (IndexPath{2, 999}));
    EXPECT_LE(rows->cellsMade, 17); // at most 17 rows of 44 points overlap 667
    // Without prefetching the table asks only for rows in view.
    EXPECT_EQ(rows->requestsOutOfView, 0);
    // Every request that did not make a cell was served from a pool, each running prepareForReuse
    // once.
    EXPECT_EQ(rows->reuses(), rows->requests - rows->cellsMade);
    EXPECT_GT(rows->reuses(), 2900);
    // Each willDisplay is matched by a didEndDisplaying except for the cells still on the table.
    EXPECT_EQ(rows->displayed - rows->ended, cellSubviews());
    for (const auto& cell : table->visibleCells()) {
        EXPECT_TRUE(cell->frame().intersects(table->bounds()));
        EXPECT_EQ(cell->superview(), table);
    }
}

TEST_F(TableViewTest, PrefetchingMakesRowsReadyWhileStillAndShowsThemAsTheyComeIntoView) {
    rows->setCounts({12, 12, 12, 12, 12, 12});
    for (int s = 0; s < 6; ++s) {
        rows->headerTitles[s] = QStringLiteral("Week %1").arg(s);
    }
    makeTable(TableViewStyle::Grouped);
    // Rows ahead are made as idle work, which runUntilIdle drains.
    table->setPrefetchesRows(true);
    Scheduler::main().runUntilIdle();
    EXPECT_GT(rows->requestsOutOfView, 0) << "rows below made ready";
    EXPECT_EQ(rows->displayed, int(rowsInView().size())) << "only the rows in view are shown";

    // Each row shows its own item, and each header is on the table: none
    // stays where it was made ready, none shows another row's content.
    const auto expectShown = [&](const std::string& when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(table->indexPathsForVisibleRows(), rowsInView());
        EXPECT_EQ(rows->displayed - rows->ended, cellSubviews());
        for (const IndexPath& p : table->indexPathsForVisibleRows()) {
            EXPECT_EQ(cellAt(p)->textLabel()->text(), QString::number(rows->items[size_t(p.section)][size_t(p.row)]))
                << "row " << name(p);
        }
        for (int s = 0; s < table->numberOfSections(); ++s) {
            if (table->rectForHeaderInSection(s).intersects(table->bounds())) {
                const auto header = table->headerViewForSection(s);
                ASSERT_TRUE(header) << "section " << s;
                EXPECT_EQ(header->superview(), table) << "section " << s;
            }
        }
    };
    // Under a screen from where the list rested: every row was ready.
    const int asked = rows->requests;
    // Less than a screen down, every newly shown row was among those made ahead, so there are no
    // new requests.
    scrollTo(table->bounds().height() * 0.9);
    EXPECT_EQ(rows->requests, asked);
    expectShown("a screen down");

    // New data: rows made ready for the old data are never shown.
    for (auto& section : rows->items) {
        for (int& item : section) {
            // Shifting every item by 1000 makes any cell prepared for the old data show a wrong
            // number.
            item += 1000;
        }
    }
    table->reloadData();
    Scheduler::main().runUntilIdle();
    // Scrolls relative to the current offset, forward and then partly back, checking both
    // directions after the reload.
    scrollTo(table->contentOffset().y() + table->bounds().height() * 0.9);
    expectShown("after a reload");
    scrollTo(table->contentOffset().y() - table->bounds().height() * 0.5);
    expectShown("back up");
}

// Rows made ready ahead wait for the window's first frame on screen: before
// it they would only delay it.
TEST_F(TableViewTest, RowsAreMadeReadyOnlyOnceTheHostedWindowsFirstFrameIsPainted) {
    rows->setCounts({40});
    // At the host's own ratio, so that it paints nothing until it is shown.
    const auto window = std::make_shared<Window>(ScreenMetrics{320, 480, qApp->devicePixelRatio()});
    WindowHost host(window);
    table = View::create<TableView>(QRectF(), TableViewStyle::Plain);
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->setPrefetchesRows(true);
    window->setRootView(table);
    Scheduler::main().runUntilIdle();
    // Before the host is shown the window still awaits its first frame, so nothing is made ahead
    // although the rows in view were shown.
    EXPECT_TRUE(window->awaitsFirstFrame());
    EXPECT_EQ(rows->requestsOutOfView, 0) << "nothing ahead before the first frame";
    EXPECT_EQ(rows->displayed, int(rowsInView().size()));

    host.show();
    // Waits until the host window is exposed; the test stops here if it never is.
    ASSERT_TRUE(testing_support::waitUntil([&] { return host.isExposed(); }));
    Scheduler::main().runUntilIdle();
    EXPECT_FALSE(window->awaitsFirstFrame());
    EXPECT_GT(rows->requestsOutOfView, 0) << "rows below made ready once it is painted";
}

// A list that slides in with its screen makes nothing ahead until it stops:
// what it made mid-slide would land in the slide's frames.
TEST_F(TableViewTest, RowsAreMadeReadyOnlyOnceTheListStopsMovingWithItsScreen) {
    rows->setCounts({40});
    makeTable();
    table->setPrefetchesRows(true);
    table->layoutIfNeeded();
    const QRectF rest = table->frame();
    // Moves the table one width to the right, then animates it back over 0.3 seconds.
    table->setFrame(rest.translated(rest.width(), 0));
    Animator::animate(0.3, [&] { table->setFrame(rest); });
    // At 0.2 seconds the slide is still running.
    driver.advance(0.2);
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(rows->requestsOutOfView, 0) << "nothing ahead mid-slide";
    // At 0.6 seconds the slide has ended, so making rows ahead may start.
    driver.advance(0.4);
    Scheduler::main().runUntilIdle();
    EXPECT_GT(rows->requestsOutOfView, 0) << "rows below made ready once it stopped";
}

// A row that scrolls out but stays within a screen of those in view is
// kept made: the rest after the drag does not make it again, and it comes
// back as itself. Rows far behind go back to the pool, so a long drag with
// no rest holds no more cells than about three screens of rows.
TEST_F(TableViewTest, PrefetchingKeepsRowsThatScrollOutWithinReachAndLetsFarOnesGo) {
    rows->setCounts({400});
    makeTable();
    table->setPrefetchesRows(true);
    Scheduler::main().runUntilIdle();
    const auto before = rowsInView();
    scrollTo(table->bounds().height() / 2);
    const auto after = rowsInView();
    ASSERT_LT(before.front(), after.front());
    // Clears the record so only what is asked after the scroll is checked.
    rows->asked.clear();
    Scheduler::main().runUntilIdle();
    EXPECT_GT(rows->asked.size(), 0u) << "rows further down made ready";
    for (const IndexPath& p : rows->asked) {
        // Rows that scrolled out above are still held, so they are never asked for again.
        EXPECT_GE(p, after.front()) << "row " << name(p) << " scrolled out and was made again";
    }

    const int asked = rows->requests;
    scrollTo(0);
    // Scrolling back asks for nothing: the first rows were kept and come back with their own
    // texts.
    EXPECT_EQ(rows->requests, asked);
    EXPECT_EQ(table->indexPathsForVisibleRows(), before);
    EXPECT_EQ(rows->displayed - rows->ended, cellSubviews());
    for (const IndexPath& p : before) {
        EXPECT_EQ(cellAt(p)->textLabel()->text(), QString::number(rows->items[0][size_t(p.row)])) << "row " << name(p);
    }

    const double screen = table->bounds().height();
    for (double y = 0; y < 10 * screen; y += 7) {
        scrollTo(y);
    }
    // A screen can overlap at most int(height / row height) + 2 rows; a long drag may make no more
    // than three screens of them.
    const int perScreen = int(screen / TableView::kDefaultRowHeight) + 2;
    EXPECT_LE(rows->cellsMade, 3 * perScreen);
    EXPECT_EQ(table->indexPathsForVisibleRows(), rowsInView());
    EXPECT_EQ(rows->displayed - rows->ended, cellSubviews());
}

TEST_F(TableViewTest, DraggingScrollsAndRecyclesCells) {
    rows->setCounts({200});
    makeTable();
    const auto first = cellAt({0, 0});
    // A 500-point upward drag whose momentum runAnimationsOut lets finish.
    driver.drag(QPointF(200, 600), QPointF(200, 100));
    runAnimationsOut();
    EXPECT_GT(table->contentOffset().y(), 400);
    EXPECT_EQ(table->indexPathsForVisibleRows(), rowsInView());
    EXPECT_EQ(cellSubviews(), int(rowsInView().size()));
    EXPECT_LE(rows->cellsMade, 17); // at most 17 rows of 44 points overlap 667
    // The first row's cell went to the pool and was handed out again.
    EXPECT_GT(first->reuses, 0);
    EXPECT_TRUE(rows->selections().empty());
    // scrollViewDidScroll on the table's delegate is called throughout the drag.
    EXPECT_GT(rows->scrolls, 10); // the table's delegate hears the scrolling
}

TEST_F(TableViewTest, RegisteredFactoryAlwaysGivesACell) {
    rows->setCounts({3});
    makeTable();
    int made = 0;
    table->registerCellFactory("made", [&] {
        ++made;
        return View::create<TableViewCell>();
    });
    // With a registered factory, the path-taking dequeue makes a cell when the pool is empty and
    // gives it the identifier.
    const auto cell = table->dequeueReusableCell("made", {0, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "made");
    EXPECT_EQ(made, 1);
    // The cell made above was handed out, not pooled, so the identifier-only dequeue still finds
    // nothing.
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("made"), nullptr);
}

// Geometry

TEST_F(TableViewTest, HeaderAndFooterHeightsFollowTheDelegateRules) {
    constexpr double kAuto = TableView::kAutomaticDimension;
    struct Case {
        TableViewStyle style;
        double header;
        double footer;
        QString title;
        double expectedHeader;
        double expectedFooter;
    };
    // Grouped: automatic or zero gives 18, positive heights stay, and a title makes the automatic
    // header kGroupedTitledHeaderHeight while an explicit height still wins. Plain: automatic
    // gives 0 without a title, a title gives 22 even when the delegate returns zero, and positive
    // heights stay.
    const Case cases[] = {
        {TableViewStyle::Grouped, kAuto, kAuto, {}, 18, 18},
        {TableViewStyle::Grouped, 0, 0, {}, 18, 18},
        {TableViewStyle::Grouped, 0.01, 0.01, {}, 0.01, 0.01},
        {TableViewStyle::Grouped, 0.5, 30, {}, 0.5, 30},
        {TableViewStyle::Grouped, kAuto, kAuto, "标题", TableView::kGroupedTitledHeaderHeight, 18},
        {TableViewStyle::Grouped, 10, kAuto, "标题", 10, 18},
        {TableViewStyle::Plain, kAuto, kAuto, {}, 0, 0},
        {TableViewStyle::Plain, 0, 0, "标题", 22, 0},
        {TableViewStyle::Plain, 0.01, 40, {}, 0.01, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "header " << c.header << " footer " << c.footer << " title "
                                        << c.title.toStdString() << " grouped "
                                        << (c.style == TableViewStyle::Grouped));
        // Each case starts from a new data source and a new table, so earlier cases leave no
        // heights behind.
        rows = std::make_shared<Rows>();
        rows->setCounts({2, 3, 2});
        rows->headerHeights[1] = c.header;
        rows->footerHeights[1] = c.footer;
        rows->headerTitles[1] = c.title;
        makeTable(c.style);

        const QRectF header = table->rectForHeaderInSection(1);
        const QRectF footer = table->rectForFooterInSection(1);
        EXPECT_EQ(header.height(), c.expectedHeader);
        EXPECT_EQ(footer.height(), c.expectedFooter);
        // Whatever the heights, spans stay contiguous: section 0's footer, section 1's header, its
        // rows, its footer, then section 2's header.
        EXPECT_EQ(header.top(), table->rectForFooterInSection(0).bottom());
        EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}).top(), header.bottom());
        EXPECT_EQ(footer.top(), table->rectForRowAtIndexPath({1, 2}).bottom());
        EXPECT_EQ(table->rectForHeaderInSection(2).top(), footer.bottom());
        // A section's rect runs from its header's top to its footer's bottom.
        EXPECT_EQ(table->rectForSection(1), header.united(footer));
    }
}

TEST_F(TableViewTest, GroupedRowsSitBetweenDefaultHeadersAndFooters) {
    rows->setCounts({2, 1});
    rows->rowHeight = [](int item) { return 50.0 + item; };
    makeTable(TableViewStyle::Grouped);
    // Heights are 50 + item: rows of 50 and 51 after the 18 header end at 119; the footer runs to
    // 137, section 1's header to 155, its 52 row to 207, and the last footer to 225.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), QRectF(0, 18, 375, 50));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), QRectF(0, 68, 375, 51));
    EXPECT_EQ(table->rectForHeaderInSection(1), QRectF(0, 137, 375, 18));
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}), QRectF(0, 155, 375, 52));
    EXPECT_EQ(table->contentSize(), QSizeF(375, 225));
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 1}), QRectF());
    // y 120 lies in section 0's footer, 119 to 137, and points in header or footer spans map to no
    // row.
    EXPECT_EQ(table->indexPathForRowAtPoint(QPointF(10, 120)), std::nullopt); // in a footer
    EXPECT_EQ(table->indexPathForRowAtPoint(QPointF(10, 160)), (IndexPath{1, 0}));
}

TEST_F(TableViewTest, TableHeaderAndFooterViewsFrameTheSections) {
    rows->setCounts({30});
    makeTable();
    table->setTableHeaderView(View::create(QRectF(0, 0, 10, 120)));
    table->setTableFooterView(View::create(QRectF(0, 0, 10, 60)));
    table->layoutIfNeeded();
    // The table stretches both views to its full width and keeps their heights, with the sections
    // between them: 30 rows of 44 end at 120 + 1320 = 1440, and the content ends 60 later at 1500.
    EXPECT_EQ(table->tableHeaderView()->frame(), QRectF(0, 0, 375, 120));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).top(), 120);
    EXPECT_EQ(table->tableFooterView()->frame(), QRectF(0, 120 + 30 * 44, 375, 60));
    EXPECT_EQ(table->contentSize().height(), 120 + 30 * 44 + 60);
    EXPECT_EQ(cellAt({0, 0})->frame().top(), 120);
}

TEST_F(TableViewTest, ScrollsToRowsWithinTheInsets) {
    rows->setCounts({100});
    makeTable();
    // Insets of 64 and 49 leave 667 - 113 = 554 visible points; maxY = 4400 - 667 + 49 = 3782 is
    // the furthest offset.
    table->setContentInset(EdgeInsets{64, 0, 49, 0});
    const double maxY = 100 * 44 - 667 + 49;
    struct Case {
        IndexPath row;
        TableViewScrollPosition position;
        double from;
        double expected;
    };
    // Row 50 spans 2200 to 2244. Top puts 2200 just under the top inset, 2136; Bottom puts 2244
    // just above the bottom inset, 1626; Middle puts its centre 2222 at the middle of the 554
    // visible points, 2222 - 277 - 64 = 1881. Row 0 at Top goes to -64, and row 99 at Top is
    // clamped to maxY.
    const Case cases[] = {
        {{0, 50}, TableViewScrollPosition::Top, 0, 50 * 44 - 64},
        {{0, 50}, TableViewScrollPosition::Bottom, 0, 51 * 44 - 667 + 49},
        {{0, 50}, TableViewScrollPosition::Middle, 0, 50 * 44 + 22 - (667 - 64 - 49) / 2.0 - 64},
        {{0, 0}, TableViewScrollPosition::Top, 500, -64},
        {{0, 99}, TableViewScrollPosition::Top, 0, maxY},
        {{0, 30}, TableViewScrollPosition::None, 30 * 44 - 64 - 100, 30 * 44 - 64 - 100}, // already in view
        {{0, 30}, TableViewScrollPosition::None, 30 * 44, 30 * 44 - 64},                  // above: to the top
        {{0, 30}, TableViewScrollPosition::None, 0, 31 * 44 - 667 + 49},                  // below: to the bottom
    };
    // For None: from 1156 the visible content runs 1220 to 1774 and holds row 30 (1320 to 1364),
    // so nothing moves; from 1320 the row is above and gets the Top offset 1256; from 0 it is
    // below and gets the Bottom offset 1364 - 667 + 49 = 746.
    for (const Case& c : cases) {
        scrollTo(c.from);
        table->scrollToRowAtIndexPath(c.row, c.position);
        EXPECT_DOUBLE_EQ(table->contentOffset().y(), c.expected)
            << "row " << c.row.row << " position " << int(c.position) << " from " << c.from;
    }
    scrollTo(0);
    table->animateScrollToRowAtIndexPath({0, 50}, TableViewScrollPosition::Top);
    runAnimationsOut();
    EXPECT_DOUBLE_EQ(table->contentOffset().y(), 50 * 44 - 64);
    // After the animated scroll the row's cell sits at its content position, not shifted by the
    // inset.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 50})->frame().top(), 50 * 44);
}

TEST_F(TableViewTest, PlainSectionHeadersFloatUntilTheirSectionEnds) {
    rows->setCounts({20, 20});
    rows->headerTitles = {{0, "一"}, {1, "二"}};
    makeTable();
    table->setContentInset(EdgeInsets{64, 0, 0, 0});
    const QRectF natural = table->rectForHeaderInSection(1);
    // Plain headers with titles are 22 and plain footers 0, so section 1's header starts after 22
    // plus twenty 44-point rows, at 902.
    EXPECT_EQ(natural, QRectF(0, 22 + 20 * 44, 375, 22));

    scrollTo(natural.top() + 300 - 64); // well into section 1
    ASSERT_TRUE(table->headerViewForSection(1));
    // Well inside section 1, its header view floats just under the top inset while
    // rectForHeaderInSection still gives the unfloated position; section 0's header is off screen
    // and has no view.
    EXPECT_EQ(table->headerViewForSection(1)->frame().top(), table->contentOffset().y() + 64);
    EXPECT_EQ(table->rectForHeaderInSection(1), natural);
    EXPECT_EQ(table->headerViewForSection(0), nullptr);

    scrollTo(natural.top() - 10 - 64); // section 0's header is pushed up by its end
    ASSERT_TRUE(table->headerViewForSection(0));
    // Ten points before section 1 starts, section 0's floating header is pushed up so its bottom
    // meets section 1's header top.
    EXPECT_EQ(table->headerViewForSection(0)->frame().bottom(), natural.top());
    EXPECT_EQ(table->headerViewForSection(1)->frame().top(), natural.top());
    // The header view's first subview is its title label.
    auto* title = dynamic_cast<Label*>(table->headerViewForSection(1)->subviews().front().get());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "二");
}

// Changes of the data

TEST_F(TableViewTest, ReloadingARowThatNoLongerExistsIsIgnored) {
    rows->setCounts({5});
    makeTable();
    const auto cells = table->visibleCells();
    const int requests = rows->requests;
    // Section 3, row 7 and row -1 do not exist; all are skipped with no request and no change of
    // cells.
    table->reloadRowsAtIndexPaths({{0, 7}, {3, 0}, {0, -1}});
    table->layoutIfNeeded();
    EXPECT_EQ(rows->requests, requests);
    EXPECT_EQ(table->visibleCells(), cells);

    // A row that exists is asked for again, height included.
    rows->rowHeight = [](int item) { return item == 2 ? 80.0 : 44.0; };
    // Only row 2 is asked for again; its new height of 80 moves row 3 to 2 * 44 + 80 = 168.
    table->reloadRowsAtIndexPaths({{0, 2}, {0, 9}});
    table->layoutIfNeeded();
    EXPECT_EQ(rows->requests, requests + 1);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 3}).top(), 2 * 44 + 80);
    EXPECT_EQ(cellAt({0, 3})->frame().top(), 2 * 44 + 80);

    // The data lost a row without a delete: the reload of the gone row
    // reloads everything instead of asking for a row that is not there.
    rows->items[0].pop_back();
    table->reloadRowsAtIndexPaths({{0, 4}});
    table->layoutIfNeeded();
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    EXPECT_EQ(visibleTexts(), (std::vector<QString>{"0", "1", "2", "3"}));
}

TEST_F(TableViewTest, ReloadingASectionAsksForItAgain) {
    rows->setCounts({3, 3});
    makeTable();
    const auto kept = cellAt({0, 1});
    rows->items[1] = {70, 71, 72, 73};
    // Section 5 does not exist and is skipped; section 0's cells keep their identity.
    table->reloadSections({1, 5});
    table->layoutIfNeeded();
    EXPECT_EQ(table->numberOfRowsInSection(1), 4);
    EXPECT_EQ(cellAt({0, 1}), kept);
    EXPECT_EQ(visibleTexts(), (std::vector<QString>{"0", "1", "2", "70", "71", "72", "73"}));
}

TEST_F(TableViewTest, InsertingAndDeletingRowsMovesTheOthers) {
    rows->setCounts({10});
    rows->rowHeight = [](int item) { return 40.0 + item; };
    makeTable();
    const auto third = cellAt({0, 3});
    const double height = table->contentSize().height();
    // Row 6 is selected so its path can be followed through the edits.
    table->selectRowAtIndexPath({0, 6});

    rows->items[0] = {0, 1, 3, 4, 6, 7, 8, 9};
    // Delete paths are given out of order and refer to rows before the change; items 2 and 5
    // leave.
    table->deleteRowsAtIndexPaths({{0, 5}, {0, 2}});
    table->layoutIfNeeded();
    EXPECT_EQ(table->numberOfRowsInSection(0), 8);
    EXPECT_EQ(cellAt({0, 2}), third);
    // Heights are 40 + item, so row 2, now holding item 3, is 43 tall and starts after 40 and 41,
    // at 81; the content loses the 42 and 45 of the deleted items.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}), QRectF(0, 40 + 41, 375, 43));
    EXPECT_EQ(third->frame(), table->rectForRowAtIndexPath({0, 2}));
    EXPECT_EQ(table->contentSize().height(), height - 42 - 45);
    // Two rows before it were deleted, so the selection moves from 6 to 4.
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 4}));
    EXPECT_EQ(visibleTexts(), (std::vector<QString>{"0", "1", "3", "4", "6", "7", "8", "9"}));

    rows->items[0].insert(rows->items[0].begin(), 10);
    rows->items[0].push_back(11);
    // Insert paths refer to rows after the change: item 10 at the top, 50 tall, and item 11 at the
    // end.
    table->insertRowsAtIndexPaths({{0, 0}, {0, 9}});
    table->layoutIfNeeded();
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).top(), 50);
    EXPECT_EQ(cellAt({0, 3}), third);
    // One row was inserted before the selection, moving it from 4 to 5, and the cell there shows
    // it as selected.
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 5}));
    EXPECT_TRUE(cellAt({0, 5})->isSelected());
    EXPECT_EQ(visibleTexts(), (std::vector<QString>{"10", "0", "1", "3", "4", "6", "7", "8", "9", "11"}));
    // All ten rows fit on screen, so each has a cell on the table.
    EXPECT_EQ(cellSubviews(), 10);
}

TEST_F(TableViewTest, ChangesThatDoNotAddUpReloadEverything) {
    rows->setCounts({5, 5});
    makeTable();
    // Changes the data by one row in a section, then tells the table of
    // other rows.
    auto insert = [&](int section, const std::vector<IndexPath>& told) {
        rows->items[size_t(section)].push_back(99);
        table->insertRowsAtIndexPaths(told);
    };
    auto remove = [&](int section, const std::vector<IndexPath>& told) {
        rows->items[size_t(section)].pop_back();
        table->deleteRowsAtIndexPaths(told);
    };
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"insert past the end",
         [&] {
             insert(0, {{0, 9}});
         }},
        {"insert counted twice",
         [&] {
             insert(0, {{0, 0}, {0, 0}});
         }},
        {"delete of a row that was not there",
         [&] {
             remove(1, {{1, 6}});
         }},
        {"delete with no change of data",
         [&] {
             table->deleteRowsAtIndexPaths({{0, 0}});
         }},
        {"delete in another section",
         [&] {
             remove(0, {{1, 0}});
         }},
        {"section added",
         [&] {
             rows->items.push_back({50});
             table->insertRowsAtIndexPaths({{2, 0}});
         }},
    };
    // Each case resets to two sections of five, reloads, applies a change that does not match the
    // data, and expects the table to have rebuilt from the data: its counts equal the data's and
    // every row, at most 11 here, has a visible cell.
    for (const Case& c : cases) {
        rows->setCounts({5, 5});
        table->reloadData();
        table->layoutIfNeeded();
        c.change();
        table->layoutIfNeeded();
        ASSERT_EQ(table->numberOfSections(), int(rows->items.size())) << c.what;
        for (int s = 0; s < table->numberOfSections(); ++s) {
            EXPECT_EQ(table->numberOfRowsInSection(s), int(rows->items[size_t(s)].size())) << c.what;
        }
        size_t rowCount = 0;
        for (const auto& section : rows->items) {
            rowCount += section.size();
        }
        EXPECT_EQ(table->visibleCells().size(), rowCount) << c.what;
    }
}

TEST_F(TableViewTest, FadedDeletionLeavesWhenTheFadeEnds) {
    rows->setCounts({5});
    makeTable();
    const auto leaving = cellAt({0, 1});
    rows->items[0].erase(rows->items[0].begin() + 1);
    rows->log.clear();
    table->deleteRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::Fade);
    // During the fade the leaving cell is still on the table but already out of visibleCells.
    EXPECT_EQ(leaving->superview(), table);
    EXPECT_EQ(table->visibleCells().size(), 4u);
    EXPECT_EQ(cellAt({0, 1})->frame().top(), 44); // the row below moved up at once
    driver.advance(TableView::kRowAnimationDuration / 2);
    // appearance() reads the in-flight alpha; alpha() below reads the model value, which is 1 once
    // the cell has left.
    EXPECT_GT(leaving->appearance().alpha, 0);
    EXPECT_LT(leaving->appearance().alpha, 1);
    // didEndDisplayingCell is not called until the fade ends.
    EXPECT_TRUE(rows->log.empty());
    runAnimationsOut();
    EXPECT_EQ(leaving->superview(), nullptr);
    EXPECT_EQ(leaving->alpha(), 1);
    EXPECT_EQ(rows->log, (std::vector<std::string>{"end 0/1"}));
    EXPECT_EQ(cellSubviews(), 4);
}

// Selection

TEST_F(TableViewTest, TapSelectsOnceAndMovesTheSelection) {
    rows->setCounts({20});
    makeTable();
    driver.tapAt(rowPoint({0, 2}));
    EXPECT_EQ(rows->selections(), (std::vector<std::string>{"select 0/2"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2}));
    EXPECT_TRUE(cellAt({0, 2})->isSelected());

    // A row that never shows a selection still reports it.
    driver.advance(1);
    cellAt({0, 4})->setSelectionStyle(TableViewCellSelectionStyle::None);
    driver.tapAt(rowPoint({0, 4}));
    // Moving the selection reports the old row's deselect before the new row's select.
    EXPECT_EQ(rows->selections(), (std::vector<std::string>{"select 0/2", "deselect 0/2", "select 0/4"}));
    EXPECT_FALSE(cellAt({0, 2})->isSelected());
    EXPECT_TRUE(cellAt({0, 4})->isSelected());
    // Selection style None keeps the selection look off the cell while it is selected.
    EXPECT_EQ(cellAt({0, 4})->selectedBackgroundView()->superview(), nullptr);
}

TEST_F(TableViewTest, DragsAndButtonsDoNotSelect) {
    rows->setCounts({40});
    rows->buttonRow = IndexPath{0, 1};
    makeTable();

    // A vertical drag scrolls and never highlights.
    driver.drag(rowPoint({0, 5}), rowPoint({0, 5}) - QPointF(0, 150));
    runAnimationsOut();
    EXPECT_GT(table->contentOffset().y(), 100);
    for (const auto& weak : rows->made) {
        EXPECT_FALSE(weak.lock()->everHighlighted);
    }
    scrollTo(0);

    // A finger that rests highlights the row, and the drag that follows
    // takes the highlight away.
    driver.touchDown(rowPoint({0, 6}));
    // Holding past kHighlightDelay highlights the row under the finger.
    driver.advance(TableView::kHighlightDelay + 0.05);
    EXPECT_TRUE(cellAt({0, 6})->isHighlighted());
    // Five moves of 10 points, 0.02 seconds apart, turn the touch into a drag, which clears the
    // highlight.
    for (int i = 1; i <= 5; ++i) {
        driver.advance(0.02);
        driver.touchMove(rowPoint({0, 6}) - QPointF(0, 10.0 * i));
    }
    EXPECT_FALSE(cellAt({0, 6})->isHighlighted());
    driver.touchUp();
    runAnimationsOut();
    scrollTo(0);

    // A sideways drag on a row without actions is no tap either.
    driver.drag(rowPoint({0, 3}, 300), rowPoint({0, 3}, 100));
    runAnimationsOut();
    EXPECT_EQ(table->contentOffset().y(), 0);

    // A button in a cell takes its own tap.
    driver.tap(*cellAt({0, 1})->button);
    // Nothing from the drags or the held touch was reported as a selection; only the button's
    // handler ran.
    EXPECT_EQ(rows->selections(), (std::vector<std::string>{"button"}));
}

TEST_F(TableViewTest, AnimatedDeselectFadesTheHighlightOut) {
    rows->setCounts({10});
    makeTable();
    driver.tapAt(rowPoint({0, 3}));
    const auto cell = cellAt({0, 3});
    const auto look = cell->selectedBackgroundView();
    ASSERT_EQ(look->superview(), cell);
    // The look is painted with the cell class's shared selection colour.
    EXPECT_EQ(look->backgroundColor(), TableViewCell::selectedBackgroundColor());

    table->animateDeselectRowAtIndexPath({0, 3});
    // The table's selection state clears at once; only the look fades.
    EXPECT_FALSE(cell->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    driver.advance(TableViewCell::kSelectionFadeDuration / 2);
    EXPECT_EQ(look->superview(), cell);
    // Halfway through kSelectionFadeDuration the look is still attached and partly transparent.
    EXPECT_GT(look->appearance().alpha, 0.1);
    EXPECT_LT(look->appearance().alpha, 0.9);
    // After the full fade, a small margin and the queued work, the look is removed from the cell.
    driver.advance(TableViewCell::kSelectionFadeDuration / 2 + 0.02);
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(look->superview(), nullptr);

    // Without animation it goes at once.
    table->selectRowAtIndexPath({0, 4});
    EXPECT_EQ(cellAt({0, 4})->selectedBackgroundView()->superview(), cellAt({0, 4}));
    table->deselectRowAtIndexPath({0, 4});
    EXPECT_EQ(cellAt({0, 4})->selectedBackgroundView()->superview(), nullptr);
    // Programmatic select, deselect and animated deselect are not reported to the delegate; the
    // only entry is the earlier tap.
    EXPECT_TRUE(rows->selections() == (std::vector<std::string>{"select 0/3"}));
}

TEST_F(TableViewTest, ReuseResetsSelectionLook) {
    rows->setCounts({100});
    makeTable();
    table->selectRowAtIndexPath({0, 0});
    // At 1320 points down, row 0 is far out of view and none of the shown rows is selected.
    scrollTo(44 * 30);
    for (const auto& visible : table->visibleCells()) {
        EXPECT_FALSE(visible->isSelected());
        EXPECT_FALSE(visible->isHighlighted());
    }
    scrollTo(0);
    // The table keeps the selection by path, so row 0 is selected again when it comes back.
    EXPECT_TRUE(cellAt({0, 0})->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 0}));
    for (const auto& visible : table->visibleCells()) {
        EXPECT_EQ(visible->isSelected(), (table->indexPathForCell(*visible) == IndexPath{0, 0}));
    }
}

// Swipe actions

class TableSwipeTest : public TableViewTest {
protected:
    void SetUp() override {
        rows->setCounts({30});
        // Row 4 cannot be edited; every other row offers two actions that record the path they ran
        // for.
        rows->notEditable = {{0, 4}};
        rows->actions = [this](const IndexPath&) {
            return std::vector<TableViewRowAction>{
                {QStringLiteral("删除"), Color::rgb(1, 0.23, 0.19),
                 [this](const IndexPath& p) { handled.push_back(p); }},
                {QStringLiteral("置顶"), Color::grey(0.78), [this](const IndexPath& p) { handled.push_back(p); }},
            };
        };
        makeTable();
    }

    void swipeLeft(const IndexPath& p) {
        // A 200-point leftward drag across the row, from x 340 to 140.
        driver.drag(rowPoint(p, 340), rowPoint(p, 140));
        runAnimationsOut();
    }

    std::shared_ptr<Button> actionButton(const QString& title) const {
        // Searches the driver's window for a button by title, giving null when none is shown.
        return std::static_pointer_cast<Button>(driver.find([&](const View& view) {
            const auto* button = dynamic_cast<const Button*>(&view);
            return button && button->currentTitle() == title;
        }));
    }

    std::vector<IndexPath> handled;
};

TEST_F(TableSwipeTest, LeftSwipeRevealsTheActionsAndATapRunsOne) {
    swipeLeft({0, 2});
    ASSERT_EQ(table->indexPathForSwipedRow(), (IndexPath{0, 2}));
    const auto remove = actionButton("删除");
    const auto top = actionButton("置顶");
    ASSERT_TRUE(remove && top);
    const QRectF removeFrame = remove->convertRectTo(remove->bounds(), nullptr);
    const QRectF topFrame = top->convertRectTo(top->bounds(), nullptr);
    const QRectF row = table->convertRectTo(table->rectForRowAtIndexPath({0, 2}), nullptr);
    // The first action is rightmost at the window's right edge, the second just left of it, both
    // as tall as the row.
    EXPECT_EQ(removeFrame.right(), 375);
    EXPECT_EQ(topFrame.right(), removeFrame.left());
    EXPECT_EQ(removeFrame.top(), row.top());
    EXPECT_EQ(removeFrame.height(), row.height());
    // The content slid left by the buttons' width.
    const auto cell = cellAt({0, 2});
    EXPECT_EQ(cell->contentView()->convertRectTo(cell->contentView()->bounds(), nullptr).left(),
              -(removeFrame.width() + topFrame.width()));
    // The swipe moved nothing vertically.
    EXPECT_EQ(table->contentOffset().y(), 0);

    driver.tap(*remove);
    EXPECT_EQ(handled, (std::vector<IndexPath>{{0, 2}}));
    // Running an action closes the row at once; the slide back finishes during runAnimationsOut,
    // returning the cell's bounds origin to 0, and the buttons are gone.
    EXPECT_EQ(table->indexPathForSwipedRow(), std::nullopt);
    runAnimationsOut();
    EXPECT_EQ(cell->bounds().x(), 0);
    EXPECT_EQ(actionButton("删除"), nullptr);
    EXPECT_TRUE(rows->selections().empty());
}

TEST_F(TableSwipeTest, OneRowOpensAtATimeAndAnythingElseClosesIt) {
    swipeLeft({0, 2});
    // Opening a second row closes the first.
    swipeLeft({0, 5});
    EXPECT_EQ(table->indexPathForSwipedRow(), (IndexPath{0, 5}));
    EXPECT_EQ(cellAt({0, 2})->bounds().x(), 0);

    // A tap elsewhere closes it without selecting.
    driver.tapAt(rowPoint({0, 8}));
    EXPECT_EQ(table->indexPathForSwipedRow(), std::nullopt);
    runAnimationsOut();
    EXPECT_TRUE(rows->selections().empty());
    EXPECT_EQ(cellAt({0, 5})->bounds().x(), 0);

    // So does a tap on the open row's own content.
    swipeLeft({0, 5});
    driver.tapAt(rowPoint({0, 5}, 50));
    EXPECT_EQ(table->indexPathForSwipedRow(), std::nullopt);
    runAnimationsOut();
    EXPECT_TRUE(rows->selections().empty());

    // And scrolling.
    swipeLeft({0, 5});
    // scrollTo only sets the offset, and that alone closes the open row.
    scrollTo(30);
    EXPECT_EQ(table->indexPathForSwipedRow(), std::nullopt);
    runAnimationsOut();
    EXPECT_EQ(cellAt({0, 5})->bounds().x(), 0);
    EXPECT_TRUE(handled.empty());

    // Nothing of an opened row keeps the table alive.
    swipeLeft({0, 3});
    std::weak_ptr<TableView> weak = table;
    // Detaches the table from the window and drops the fixture's pointer; once the animations run
    // out, nothing else holds the table, opened row included.
    driver.window().setRootView(nullptr);
    table.reset();
    runAnimationsOut();
    EXPECT_TRUE(weak.expired());
}

TEST_F(TableSwipeTest, OnlyLeftwardSwipesOnEditableRowsOpen) {
    // To the right.
    driver.drag(rowPoint({0, 2}, 140), rowPoint({0, 2}, 340));
    runAnimationsOut();
    // A rightward drag on a closed row opens nothing.
    EXPECT_EQ(table->indexPathForSwipedRow(), std::nullopt);
    // A row that cannot be edited.
    swipeLeft({0, 4});
    EXPECT_EQ(table->indexPathForSwipedRow(), std::nullopt);
    // The non-editable row neither opens nor slides.
    EXPECT_EQ(cellAt({0, 4})->bounds().x(), 0);
    // A short, slow pull springs back.
    driver.drag(rowPoint({0, 2}, 300), rowPoint({0, 2}, 270), 10, 1.0);
    runAnimationsOut();
    EXPECT_EQ(table->indexPathForSwipedRow(), std::nullopt);
    EXPECT_EQ(cellAt({0, 2})->bounds().x(), 0);
    // An open row swiped back to the right closes.
    swipeLeft({0, 2});
    driver.drag(rowPoint({0, 2}, 140), rowPoint({0, 2}, 340));
    runAnimationsOut();
    EXPECT_EQ(table->indexPathForSwipedRow(), std::nullopt);
    EXPECT_EQ(cellAt({0, 2})->bounds().x(), 0);
    // None of these drags reported a selection.
    EXPECT_TRUE(rows->selections().empty());
}

// Painting

TEST_F(TableViewTest, GroupedTablePaintsSectionsSeparatorsAndSelection) {
    rows->setCounts({3, 3});
    makeTable(TableViewStyle::Grouped);
    table->selectRowAtIndexPath({0, 1});
    // The image has two pixels per point, as colourAt multiplies by 2, and the alpha byte is
    // masked off before comparing.
    const QImage image = driver.window().renderImage();
    auto colourAt = [&](double x, double y) { return image.pixelColor(int(x * 2), int(y * 2)).rgb() & 0xFFFFFF; };
    // y 9 is inside section 0's 18-point header; row 1, at 18 + 44 + 20, is the selected one.
    EXPECT_EQ(colourAt(100, 9), 0xEFEFF4u);              // the header gap
    EXPECT_EQ(colourAt(100, 18 + 20), 0xFFFFFFu);        // row 0
    EXPECT_EQ(colourAt(100, 18 + 44 + 20), 0xD9D9D9u);   // the selected row 1
    // A quarter point above row 0's bottom lies on its separator; at x 5 the same line is white,
    // since it starts inset from the left, while under the section's last row, at 18 + 3 * 44 =
    // 150, it reaches x 5.
    EXPECT_EQ(colourAt(100, 18 + 44 - 0.25), 0xC8C7CCu); // the line under row 0
    EXPECT_EQ(colourAt(5, 18 + 44 - 0.25), 0xFFFFFFu);   // ... inset from the left
    EXPECT_EQ(colourAt(5, 18 + 132 - 0.25), 0xC8C7CCu);  // the last row's line is full width
    // The footer gap below the section's last row.
    EXPECT_EQ(colourAt(100, 18 + 132 + 9), 0xEFEFF4u);   // the footer gap

    table->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    const QImage plain = driver.window().renderImage();
    // With no separators the same pixel is white, and the content view keeps the full 44-point
    // height.
    EXPECT_EQ(plain.pixelColor(200, int((18 + 44 - 0.25) * 2)).rgb() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(cellAt({0, 0})->contentView()->frame().height(), 44);
}

TEST(TableViewRecognizers, BothPansAreOnTheTableFromItsMakingTheScrollPanFirst) {
    // Out of any window: nothing waits for one to attach them.
    auto table = View::create<TableView>(QRectF(0, 0, 320, 480));
    const auto& recognizers = table->gestureRecognizers();
    ASSERT_EQ(recognizers.size(), 2u);
    // The scroll pan comes first in the list, and every recognizer is bound to the table.
    EXPECT_EQ(recognizers.front().get(), table->panGestureRecognizer().get());
    for (const auto& recognizer : recognizers) {
        EXPECT_EQ(recognizer->view(), table);
    }
}

} // namespace table_view_test
