// The plan list in a real window against the app's own service and its
// seeded family: which tab loads when, paging both tabs to their ends,
// swipes, collect changes made elsewhere, and the rows.

#include "courses/KYClassListController.h"

#include "accounts/KYAuthManager.h"
#include "api/KYEndpoints.h"
#include "courses/KYClassListCell.h"
#include "kit/KYCommonData.h"
#include "kit/KYLoading.h"
#include "kit/KYRequest.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/net/Reachability.h"
#include "platform/toolkit/core/ImageLoader.h"
#include "platform/toolkit/controls/SegmentedControl.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/scroll/RefreshFooter.h"
#include "platform/toolkit/text/Label.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/ScreenFixture.h"
#include "tests/support/app/SignedInUser.h"
#include "controls/KYNoDataView.h"

#include <gtest/gtest.h>

namespace ky_class_list_controller_test {

using platform::Json;
using platform::Scheduler;
using testing_support::waitUntil;

namespace {

// Drives the plan list controller inside a real window against the local service, telling the two
// tabs apart by the "tab" form field of each request sent to kListPath. show() builds the
// controller for a starting type, makes it the root of a navigation controller in the window and
// lays out. askedTabs() reads the service's recorded list requests in order, so tests can compare
// exact request sequences. pageToTheEnd() asks for one footer page at a time until the footer
// hides, and snapshots first wait for image loads so the pictures appear in the PNG.
const QString kListPath = KYRequest::path(api::courseList);

class KYClassListControllerTest : public testing_support::ScreenFixture {
protected:
    // Each test signs its parent in.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startService(QStringLiteral("plan-list"))); }
    // Drops only the fixture's own reference to the controller; the window's navigation controller
    // may still hold one.
    void releaseScreens() override { screen.reset(); }

    // The type goes straight to the controller: the tests below expect 0 to open on the collected
    // tab, asking "collection", and 1 to open on all plans, asking "more".
    void show(qint64 type) {
        screen = std::make_shared<KYClassListController>(type);
        driver.window().setRootViewController(std::make_shared<platform::NavigationController>(screen));
        // Advancing one second and laying out lets the new screen appear before a test starts
        // waiting on it.
        driver.advanceAndLayOut(1.0);
    }
    // The tabs asked for so far, in order.
    std::vector<QString> askedTabs() const {
        std::vector<QString> tabs;
        // Requests come back in the order they were sent and duplicates are kept, so three sends
        // for one tab show up as three equal entries.
        for (const auto& request : service.requestsTo(kListPath)) {
            tabs.push_back(request->formField(QStringLiteral("tab")));
        }
        return tabs;
    }
    // The pictures asked for so far, arrived, before a snapshot.
    void snapshotOncePicturesArrived(const QString& name) {
        // Polls until the shared image loader has nothing in flight. This is an EXPECT rather than
        // an ASSERT, so the snapshot is still taken if the images never finish.
        EXPECT_TRUE(testing_support::waitUntilWithBackground(
            [] { return platform::ImageLoader::shared().requestsInFlight() == 0; }));
        // The extra advance lets the arrived images be drawn into their views before the PNG is
        // captured.
        driver.advanceAndLayOut(1.0);
        driver.snapshotPng(name);
    }
    // Loads pages of the shown tab until its footer hides.
    void pageToTheEnd(platform::TableView& table) {
        // The cap of 20 pages stops the loop if the footer never hides, and the EXPECT after the
        // loop then reports it. Each round notes the request count, starts a footer refresh, and
        // waits for both a new request and the end of refreshing, so a page is only asked for
        // after the previous one finished.
        for (int pages = 0; pages < 20 && !table.refreshFooter()->isHidden(); ++pages) {
            const auto before = askedTabs().size();
            table.refreshFooter()->beginRefreshing();
            // An ASSERT failing here returns from this helper only, not from the calling test.
            ASSERT_TRUE(
                waitUntil([&] { return askedTabs().size() > before && !table.refreshFooter()->isRefreshing(); }));
        }
        EXPECT_TRUE(table.refreshFooter()->isHidden());
    }

    // The controller under test, replaced on each show() call.
    std::shared_ptr<KYClassListController> screen;
};

} // namespace

// Opening on type 0 must ask only for the collection tab. The all-plans tab is asked for when the
// segment first switches to it, and only once, however often the segment is toggled while that
// page loads.
TEST_F(KYClassListControllerTest, EachTabLoadsWhenFirstShownAndBothPageToTheirEnds) {
    signIn(AccountEndpoints::kMotherPhone);
    show(0);
    // A non-empty collected list means the first collection page has arrived; at that point no
    // all-plans request may have been sent yet.
    ASSERT_TRUE(waitUntil([&] { return !screen->collectionCourses().empty(); }));
    driver.advanceAndLayOut(1.0);
    EXPECT_EQ(askedTabs(), std::vector<QString>{"collection"});
    EXPECT_EQ(screen->titleSegment()->selectedSegmentIndex(), 0);
    pageToTheEnd(*screen->collectTable());
    snapshotOncePicturesArrived(QStringLiteral("plan-list-collected.png"));

    // Quick taps while the first all-plans page loads ask once.
    for (int i = 0; i < 3; ++i) {
        // Each programmatic index change is paired with an explicit call to the change handler, as
        // a tap would cause both.
        screen->titleSegment()->setSelectedSegmentIndex(1);
        screen->segmentedControlValueChanged();
        screen->titleSegment()->setSelectedSegmentIndex(0);
        screen->segmentedControlValueChanged();
    }
    // Ending on index 1 leaves all plans selected, and that is the tab the following waits check.
    screen->titleSegment()->setSelectedSegmentIndex(1);
    screen->segmentedControlValueChanged();
    // Waiting for the overlay to go too means the load has finished, not only that rows have
    // arrived.
    ASSERT_TRUE(waitUntil([&] { return !screen->courses().empty() && !overlayShown(); }));
    driver.advanceAndLayOut(1.0);
    const std::vector<QString> tabs = askedTabs();
    // The count of "more" entries is compared instead of the whole list, because the collection
    // paging requests come first. Exactly one means that all six toggles and the final switch
    // shared a single first-page request.
    EXPECT_EQ(std::count(tabs.begin(), tabs.end(), QStringLiteral("more")), 1);
    ASSERT_TRUE(screen->expertCourses());
    // Once expertCourses is set, the expert head view must be the header of section 0 of the
    // all-plans table.
    EXPECT_EQ(screen->moreClassTable()->headerViewForSection(0), screen->expertHeadView());
    snapshotOncePicturesArrived(QStringLiteral("plan-list-all.png"));
    pageToTheEnd(*screen->moreClassTable());

    // Collected elsewhere: the matching rows of all plans follow.
    const auto entry = screen->courses().front();
    // Sending the opposite of the current state keeps the test valid whichever way the seed has
    // this plan.
    const bool was = entry->collected();
    // Stays empty until a callback runs: true on success, false on failure. The wait below ends
    // either way, and the next assert tells the two apart.
    std::optional<bool> done;
    auto task = KYCourseModel::courseWithCollected(
        !was, entry->courseID(), entry->suiteID(), [&] { done = true; },
        [&](const std::optional<QString>&) { done = false; });
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
    ASSERT_TRUE(*done);
    // The model object the screen itself holds shows the new state once the request succeeds.
    EXPECT_EQ(entry->collected(), !was);
}

// Opening on type 1 asks only for "more". A drag past half the pager's width moves the segment,
// but letting go after coming back keeps the page and the type, and sends no new request.
TEST_F(KYClassListControllerTest, OpensOnAllPlansAndAHalfSwipeOnlyMovesTheSegment) {
    signIn(AccountEndpoints::kMotherPhone);
    show(1);
    ASSERT_TRUE(waitUntil([&] { return !screen->courses().empty() && !overlayShown(); }));
    driver.advanceAndLayOut(1.0);
    EXPECT_EQ(askedTabs(), std::vector<QString>{"more"});
    EXPECT_EQ(screen->type(), 1);

    // The finger goes more than half way back, and returns before letting go.
    const auto pager = screen->backScrollView();
    const QPointF centre = driver.centerOf(*pager);
    const double width = pager->bounds().width();
    // The touch starts 40% of the width left of centre and moves right by 10% per step. After 8
    // steps it is 40% right of centre, 80% of the width in all: at width 375 it goes from x 37.5
    // to x 337.5, past the half-way mark.
    driver.touchDown(centre - QPointF(width * 0.4, 0));
    for (int step = 1; step <= 8; ++step) {
        driver.touchMove(centre - QPointF(width * 0.4, 0) + QPointF(width * 0.1 * step, 0));
        // Each step advances 0.03 s, so the pager sees a steady drag instead of a jump.
        driver.advance(0.03);
    }
    EXPECT_EQ(screen->titleSegment()->selectedSegmentIndex(), 0) << "the segment follows the finger";
    EXPECT_EQ(screen->type(), 1);
    // Steps 7 down to 0 bring the finger back to where it started, so the net travel at touch-up
    // is zero.
    for (int step = 7; step >= 0; --step) {
        driver.touchMove(centre - QPointF(width * 0.4, 0) + QPointF(width * 0.1 * step, 0));
        driver.advance(0.03);
    }
    driver.touchUp();
    driver.advanceAndLayOut(1.0);
    EXPECT_EQ(screen->titleSegment()->selectedSegmentIndex(), 1);
    EXPECT_EQ(screen->type(), 1);
    // No collection request means a segment that only followed the finger never loads its tab.
    EXPECT_EQ(askedTabs(), std::vector<QString>{"more"});
}

// This account's collection tab comes back empty. The empty view is added to the hierarchy and
// shows its tip, and the footer is hidden so no further page can be asked for.
TEST_F(KYClassListControllerTest, AnEmptyTabShowsItsEmptyView) {
    signIn(AccountEndpoints::kNewParentPhone);
    show(0);
    ASSERT_TRUE(waitUntil([&] { return screen->noCollectView()->superview() != nullptr && !overlayShown(); }));
    driver.advanceAndLayOut(1.0);
    EXPECT_EQ(screen->noCollectView()->tips(), "暂无收藏");
    EXPECT_TRUE(screen->collectTable()->refreshFooter()->isHidden());
    snapshotOncePicturesArrived(QStringLiteral("plan-list-empty.png"));
}

TEST_F(KYClassListControllerTest, RowsDecodeTagsMarkFavouritesAndHaveTheirHeights) {
    signIn(AccountEndpoints::kMotherPhone);
    show(1);
    ASSERT_TRUE(waitUntil([&] { return !screen->courses().empty() && !overlayShown(); }));
    const double width = screen->moreClassTable()->bounds().width();
    // At the table's width an all-plans series row is 160 high and a collection series row 156;
    // plain class rows are a fixed 72.
    EXPECT_DOUBLE_EQ(KYClassListController::allPlansSeriesRowHeight(width), 160);
    EXPECT_DOUBLE_EQ(KYClassListController::collectionSeriesRowHeight(width), 156);
    EXPECT_DOUBLE_EQ(KYClassListController::kClassRowHeight, 72);

    // The first tag's value carries an HTML-escaped ampersand, and the cell must show it
    // unescaped.
    const auto entry = KYBaseModel::withJSON<KYClassListModel>(
        Json::object({{"course_type", "suite"},
                      {"id", 1},
                      {"has_collected", true},
                      {"tags", Json::array({Json::object({{"display_value", "亲子&amp;阅读"}}),
                                            Json::object({{"display_value", "3-6岁"}})})}}));
    auto cell = platform::View::create<KYClassListCell>();
    // A fixed width of 375 lets the mark's right edge be checked against 375 whatever the screen
    // size.
    cell->setFrame(QRectF(0, 0, 375, 160));
    cell->setModel(entry);
    cell->layoutIfNeeded();
    const auto& tags = cell->tagScroll()->subviews();
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(std::static_pointer_cast<platform::Label>(tags[0])->text(), "亲子&阅读");
    EXPECT_DOUBLE_EQ(tags[0]->frame().left(), 0);
    // Tags start at x 0 in the tag scroll and are laid end to end with a 7-point gap.
    EXPECT_DOUBLE_EQ(tags[1]->frame().left(), tags[0]->frame().right() + 7);
    EXPECT_DOUBLE_EQ(cell->backImageView()->frame().height(), 150);
    // With has_collected true, the favourite mark shows, flush with the cell's right edge.
    EXPECT_FALSE(cell->favImageView()->isHidden());
    EXPECT_DOUBLE_EQ(cell->favImageView()->frame().right(), 375);

    // Reused for a plan without tags or mark.
    cell->setModel(KYBaseModel::withJSON<KYClassListModel>(Json::object({{"course_type", "suite"}, {"id", 2}})));
    // A reused cell must drop the old tag labels and hide the mark when the new model has no tags
    // and no has_collected.
    EXPECT_TRUE(cell->tagScroll()->subviews().empty());
    EXPECT_TRUE(cell->favImageView()->isHidden());
}

} // namespace ky_class_list_controller_test
