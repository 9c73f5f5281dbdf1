/*
 * Tests the collection view and its flow layout. Table-driven cases check item frames and content
 * size in both scroll directions, and a sweep compares itemsIn with a brute-force overlap check. A
 * fixture builds a paging, horizontal collection view of ten full-screen items inside a UiDriver
 * window. One Items object serves as both data source and delegate and records which rows were
 * given cells and which stopped being displayed. CountingCell counts reuses and resets its row to
 * -1 in prepareForReuse, so handing out a reused cell that was never prepared fails an
 * expectation.
 */
#include "platform/toolkit/scroll/CollectionView.h"

#include "platform/toolkit/core/Window.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace collection_view_test {

using namespace platform;
using testing_support::UiDriver;

namespace {

const QString kIdentifier = QStringLiteral("item");

class CountingCell : public CollectionViewCell {
public:
    using CollectionViewCell::CollectionViewCell;
    int reuses = 0;
    int item = -1;
    void prepareForReuse() override {
        CollectionViewCell::prepareForReuse();
        ++reuses;
        // Reset to -1 so cellForItemAtIndexPath can check that a dequeued cell was prepared before
        // it is used again.
        item = -1;
    }
};

// Items of one size each, recording what the collection view told.
class Items : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    int count = 0;
    std::vector<QSizeF> sizes; // empty: the layout's own size
    std::vector<int> made;
    std::vector<int> ended;
    int cellsCreated = 0;

    // CollectionViewDataSource:
    int numberOfItemsInSection(CollectionView&, int) override { return count; }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& view,
                                                               const IndexPath& indexPath) override {
        // The cast holds because the fixture's only factory registered for kIdentifier makes
        // CountingCell.
        auto cell = std::static_pointer_cast<CountingCell>(view.dequeueReusableCell(kIdentifier, indexPath));
        EXPECT_EQ(cell->item, -1) << "a reused cell was prepared";
        cell->item = indexPath.row;
        made.push_back(indexPath.row);
        return cell;
    }
    // CollectionViewDelegate:
    std::optional<QSizeF> sizeForItemAtIndexPath(CollectionView&, const IndexPath& indexPath) override {
        if (sizes.empty()) {
            return std::nullopt;
        }
        // Sizes cycle by row: with two sizes, row 3 gets sizes[1].
        return sizes[size_t(indexPath.row) % sizes.size()];
    }
    void didEndDisplayingCell(CollectionView&, CollectionViewCell& cell, const IndexPath& indexPath) override {
        // The cell must still carry its row when it is reported ended, which shows the delegate is
        // told before the cell is prepared for reuse.
        EXPECT_EQ(static_cast<CountingCell&>(cell).item, indexPath.row);
        ended.push_back(indexPath.row);
    }
};

// Keeps only the rows; the section part of each index path is dropped.
std::vector<int> visibleItems(CollectionView& view) {
    std::vector<int> items;
    for (const IndexPath& path : view.indexPathsForVisibleItems()) {
        items.push_back(path.row);
    }
    return items;
}

// Worked grid case: a 5 inset, 90-wide items and 5 spacing put the items at x 5, 100, 195 and 290.
// The fourth ends at 380, leaving exactly the 5 inset on the 385-wide view, so a fifth would not
// fit and wraps to y = 5 + 90 + 5 = 100. The content height is 5 + 90 + 5 + 90 + 5 = 195. With no
// items, the horizontal layout still takes the view's 667 height.
TEST(CollectionViewFlowLayout, LinesWrapAtTheViewsEdgeInEitherDirection) {
    struct Case {
        const char* name;
        CollectionViewScrollDirection direction;
        QSizeF itemSize;
        double interitem;
        double line;
        EdgeInsets inset;
        int count;
        std::vector<QRectF> frames;
        QSizeF contentSize;
    };
    const Case cases[] = {
        {"pages side by side",
         CollectionViewScrollDirection::Horizontal,
         {385, 667},
         0,
         0,
         {},
         3,
         {{0, 0, 385, 667}, {385, 0, 385, 667}, {770, 0, 385, 667}},
         {1155, 667}},
        {"a grid of four across",
         CollectionViewScrollDirection::Vertical,
         {90, 90},
         5,
         5,
         {5, 5, 5, 5},
         5,
         {{5, 5, 90, 90}, {100, 5, 90, 90}, {195, 5, 90, 90}, {290, 5, 90, 90}, {5, 100, 90, 90}},
         {385, 195}},
        {"nothing", CollectionViewScrollDirection::Horizontal, {50, 50}, 0, 0, {}, 0, {}, {0, 667}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectionViewFlowLayout layout;
        layout.scrollDirection = c.direction;
        layout.itemSize = c.itemSize;
        layout.minimumInteritemSpacing = c.interitem;
        layout.minimumLineSpacing = c.line;
        layout.sectionInset = c.inset;
        layout.prepare(c.count, QSizeF(385, 667));
        // Stops the case before frames are compared if the layout holds a different number of
        // items than the case expects.
        ASSERT_EQ(layout.count(), c.count);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(layout.frameForItem(i), c.frames[size_t(i)]) << i;
        }
        EXPECT_EQ(layout.contentSize(), c.contentSize);
    }
}

// The items found for a rect are those whose frames meet it, for every rect
// of a sweep down (or across) long layouts: uniform grids, lines of mixed
// depths, and lines that overlap.
TEST(CollectionViewFlowLayout, ItemsInARectAreExactlyThoseWhoseFramesMeetIt) {
    struct Case {
        const char* name;
        CollectionViewScrollDirection direction;
        double line;
        std::vector<QSizeF> sizes;
    };
    const Case cases[] = {
        {"a grid of three across", CollectionViewScrollDirection::Vertical, 8, {{114.33, 114.33}}},
        {"lines of mixed depths",
         CollectionViewScrollDirection::Vertical,
         4,
         {{100, 40}, {150, 90}, {60, 10}, {200, 0}}},
        {"overlapping lines", CollectionViewScrollDirection::Vertical, -30, {{120, 50}, {120, 20}}},
        {"columns side by side", CollectionViewScrollDirection::Horizontal, 0, {{80, 300}, {50, 200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectionViewFlowLayout layout;
        layout.scrollDirection = c.direction;
        layout.minimumInteritemSpacing = 8;
        layout.minimumLineSpacing = c.line;
        layout.sectionInset = {8, 8, 8, 8};
        // The size callback cycles the case's sizes by item index, giving lines of uneven depth. A
        // negative line spacing of -30 makes lines overlap, and a zero-height size tests items
        // with no area.
        layout.prepare(300, QSizeF(375, 667), [&](int item) { return c.sizes[size_t(item) % c.sizes.size()]; });
        const bool horizontal = c.direction == CollectionViewScrollDirection::Horizontal;
        const double length = horizontal ? layout.contentSize().width() : layout.contentSize().height();
        // Sweeps from 50 before the content to 50 past it in steps of 7.25, with rects that are
        // very thin, medium or screen-sized.
        for (double at = -50; at < length + 50; at += 7.25) {
            for (double extent : {0.5, 61.0, 667.0}) {
                const QRectF rect = horizontal ? QRectF(at, 0, extent, 667) : QRectF(0, at, 375, extent);
                std::vector<int> meeting;
                for (int i = 0; i < layout.count(); ++i) {
                    const QRectF frame = layout.frameForItem(i);
                    // The checks are strict, so a frame that only touches an edge of the rect does
                    // not count as meeting it.
                    if (frame.left() < rect.right() && frame.right() > rect.left() && frame.top() < rect.bottom()
                        && frame.bottom() > rect.top()) {
                        meeting.push_back(i);
                    }
                }
                // Requires the same items in the same ascending index order, and stops at the
                // first rect that differs.
                ASSERT_EQ(layout.itemsIn(rect), meeting) << "at " << at << ", " << extent << " long";
            }
        }
    }
}

// Each item is exactly the view's 375 by 667 size with no spacing, so one item fills a page and
// the content is 10 times 375 = 3750 wide.
class CollectionViewTest : public ::testing::Test {
protected:
    CollectionViewTest() {
        CollectionViewFlowLayout layout;
        layout.scrollDirection = CollectionViewScrollDirection::Horizontal;
        layout.minimumInteritemSpacing = 0;
        layout.minimumLineSpacing = 0;
        view = View::create<CollectionView>(QRectF(0, 0, 375, 667), layout);
        // Counts each cell the factory makes, so tests can tell newly made cells from reused ones.
        view->registerCellFactory(kIdentifier, [this] {
            ++items->cellsCreated;
            return View::create<CountingCell>();
        });
        items->count = 10;
        items->sizes = {QSizeF(375, 667)};
        view->setDataSource(items);
        view->setDelegate(items);
        view->setPagingEnabled(true);
        driver.setRootView(view);
        // Runs the first layout now, so the cell for item 0 already exists when each test starts.
        driver.window().layoutIfNeededNow();
    }

    UiDriver driver;
    std::shared_ptr<Items> items = std::make_shared<Items>();
    std::shared_ptr<CollectionView> view;
};

TEST_F(CollectionViewTest, OnlyItemsInViewHaveCellsAndLeavingOnesAreReused) {
    EXPECT_EQ(visibleItems(*view), std::vector<int>{0});
    EXPECT_EQ(view->contentSize(), QSizeF(3750, 667));
    // The visible span 200 to 575 meets item 0 (0 to 375) and item 1 (375 to 750).
    view->setContentOffset(QPointF(200, 0));
    driver.window().layoutIfNeededNow();
    EXPECT_EQ(visibleItems(*view), (std::vector<int>{0, 1}));
    EXPECT_TRUE(items->ended.empty());

    // The offset 1875 shows exactly item 5's frame. Items 4 and 6 only touch its edges, so they
    // get no cell, and the cells for items 0 and 1 end and are reused.
    view->setContentOffset(QPointF(375 * 5, 0));
    driver.window().layoutIfNeededNow();
    EXPECT_EQ(visibleItems(*view), std::vector<int>{5});
    EXPECT_EQ(items->ended, (std::vector<int>{0, 1}));
    EXPECT_EQ(items->cellsCreated, 2) << "the cells that left came back";
    const auto cell = std::static_pointer_cast<CountingCell>(view->cellForItemAtIndexPath(IndexPath{0, 5}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuses, 1);
    EXPECT_EQ(cell->frame(), QRectF(375 * 5, 0, 375, 667));
    EXPECT_EQ(cell->contentView()->frame(), QRectF(0, 0, 375, 667));
    EXPECT_EQ(view->indexPathForCell(*cell), (IndexPath{0, 5}));
    EXPECT_FALSE(view->cellForItemAtIndexPath(IndexPath{0, 4}));
}

TEST_F(CollectionViewTest, ASwipePagesToTheNextItem) {
    driver.swipe(QPointF(300, 300), QPointF(100, 300));
    // Advancing the driver by 1 lets the swipe's paging scroll settle on the next whole page.
    driver.advance(1);
    EXPECT_EQ(view->contentOffset(), QPointF(375, 0));
    EXPECT_EQ(visibleItems(*view), std::vector<int>{1});
    EXPECT_EQ(items->ended, std::vector<int>{0});
}

TEST_F(CollectionViewTest, ReloadingAsksAgainAndEndsTheShownCells) {
    items->count = 2;
    items->made.clear();
    view->reloadData();
    driver.window().layoutIfNeededNow();
    // Reloading ends the cell already shown for item 0 and asks for item 0 again. With the count
    // now 2, the content is 2 × 375 = 750 wide.
    EXPECT_EQ(items->ended, std::vector<int>{0});
    EXPECT_EQ(items->made, std::vector<int>{0});
    EXPECT_EQ(view->numberOfItemsInSection(0), 2);
    EXPECT_EQ(view->contentSize(), QSizeF(750, 667));
}

} // namespace

} // namespace collection_view_test
