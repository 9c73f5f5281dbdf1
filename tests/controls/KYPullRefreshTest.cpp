/*
 * Checks pull-to-refresh on a table screen. initPullRefreshWithScrollView installs a
 * KYRefreshHeader, which reloads after a pull past its height. It also installs a KYRefreshFooter,
 * which asks for the next page once the list is scrolled to its end while the footer is shown.
 * Each component moves through the RefreshComponent states. In each state it shows a text, which a
 * JSON options object can replace, and a spinner that runs only while loading. The fixture makes
 * the list the window's root and installs a recording Analytics for the test's span. Actions only
 * count into SampleList, so tests drive real drags, let the scroll view settle, and compare the
 * counts.
 */
#include "controls/UIViewControllerKYPullRefresh.h"

#include "kit/KYPalette.h"
#include "kit/KYTableViewController.h"
#include "kit/UIColorKYAdditions.h"
#include "platform/foundation/Scheduler.h"
#include "platform/services/Analytics.h"
#include "platform/testing/RecordingAnalytics.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/scroll/TableViewCell.h"
#include "tests/support/UiDriver.h"
#include "controls/KYRefreshFooter.h"
#include "controls/KYRefreshHeader.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ky_pull_refresh_test {

using namespace platform;
using namespace UIViewControllerKYPullRefresh;
using testing_support::UiDriver;
using State = RefreshComponent::State;

namespace {

// Time for the scroll view to come to rest after a drag or an animated
// move, with frames to spare.
constexpr double kSettleTime = 2.0;
// One main-queue hop.
constexpr double kHop = 0.001;

// A list screen of plain rows that counts the reloads and pages asked of it.
class SampleList : public KYTableViewController {
public:
    // Can be raised, followed by reloadData, to lengthen the list.
    int rows = 30;
    int reloads = 0;
    int pages = 0;

    // Thirty rows make the content taller than the 667-point screen, which the footer tests assert
    // before scrolling.
    int numberOfRowsInSection(TableView&, int) override { return rows; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath& indexPath) override {
        auto cell = std::make_shared<TableViewCell>();
        cell->textLabel()->setText(QStringLiteral("第%1行").arg(indexPath.row + 1));
        cell->setBackgroundColor(Color::white());
        return cell;
    }
};

class KYPullRefreshTest : public ::testing::Test {
protected:
    KYPullRefreshTest() {
        Analytics::setShared(std::make_shared<RecordingAnalytics>());
        driver.window().setRootViewController(list);
        driver.window().layoutIfNeededNow();
    }
    ~KYPullRefreshTest() override { Analytics::setShared(nullptr); }

    // The actions hold a raw pointer, not a shared_ptr, so they never keep the list alive; the
    // last test depends on this.
    RefreshingAction reload() {
        return RefreshingAction{[l = list.get()] { ++l->reloads; }};
    }
    PageAction page() {
        return PageAction{[l = list.get()] { ++l->pages; }};
    }
    void installBoth(const Json& options = Json()) {
        // The list itself is the target; the layout pass gives the header and footer frames before
        // tests read them.
        initPullRefreshWithScrollView(*list, table(), list, options, reload(), page());
        driver.window().layoutIfNeededNow();
    }

    TableView& table() const { return *list->tableView(); }
    // A reference dynamic_cast throws std::bad_cast if the installed header is of another type.
    KYRefreshHeader& header() const { return dynamic_cast<KYRefreshHeader&>(*table().refreshHeader()); }
    KYRefreshFooter& footer() const { return dynamic_cast<KYRefreshFooter&>(*table().refreshFooter()); }
    double offsetY() const { return table().contentOffset().y(); }
    double maxOffsetY() const { return table().maximumContentOffset().y(); }

    // A finger drag down the list by `distance` points (negative: up).
    void pull(double distance) { driver.drag(QPointF(187, 330 - distance / 2), QPointF(187, 330 + distance / 2)); }

    UiDriver driver;
    std::shared_ptr<SampleList> list = std::make_shared<SampleList>();
};

struct Shown {
    QString text;
    bool spinning;
};

Shown shown(const KYRefreshHeader& h) {
    // Captures the line's text and whether the spinner runs at this moment.
    return {h.label()->text(), h.loading()->isAnimating()};
}
Shown shown(const KYRefreshFooter& f) {
    return {f.label()->text(), f.loading()->isAnimating()};
}

void expectShown(const Shown& actual, const QString& text, bool spinning) {
    EXPECT_EQ(actual.text, text);
    EXPECT_EQ(actual.spinning, spinning) << actual.text.toStdString();
}

} // namespace

TEST_F(KYPullRefreshTest, ARealPullGoesThroughTheHeadersStatesAndReloadsOnceOnRelease) {
    installBoth();
    expectShown(shown(header()), "下拉刷新...", false);

    // A short pull shows the header but does not arm it.
    driver.touchDown(QPointF(187, 150));
    // The finger goes down only 50 points; with rubber banding the list shows part of the header
    // but stays above −kHeight.
    for (double y = 160; y <= 200; y += 10) {
        driver.touchMove(QPointF(187, y));
        driver.advance(0.016);
    }
    driver.window().layoutIfNeededNow();
    EXPECT_LT(offsetY(), 0);
    EXPECT_GT(offsetY(), -KYRefreshHeader::kHeight);
    EXPECT_EQ(header().state(), State::Idle);
    expectShown(shown(header()), "下拉刷新...", false);
    driver.snapshotPng(QStringLiteral("KYRefreshHeader-idle.png"));

    // Past the header's height it arms; back above, it disarms.
    for (double y = 210; y <= 450; y += 20) {
        driver.touchMove(QPointF(187, y));
        driver.advance(0.016);
    }
    driver.window().layoutIfNeededNow();
    EXPECT_LT(offsetY(), -KYRefreshHeader::kHeight);
    EXPECT_EQ(header().state(), State::Pulling);
    expectShown(shown(header()), "松开加载...", false);
    driver.snapshotPng(QStringLiteral("KYRefreshHeader-pulling.png"));
    // Back up to 190 it disarms; the next loop arms it again before release.
    for (double y = 430; y >= 190; y -= 20) {
        driver.touchMove(QPointF(187, y));
        driver.advance(0.016);
    }
    EXPECT_EQ(header().state(), State::Idle);
    expectShown(shown(header()), "下拉刷新...", false);
    for (double y = 210; y <= 450; y += 20) {
        driver.touchMove(QPointF(187, y));
        driver.advance(0.016);
    }
    ASSERT_EQ(header().state(), State::Pulling);
    EXPECT_EQ(list->reloads, 0);

    // Let go: it refreshes, and the list comes to rest with the header in view.
    driver.touchUp();
    EXPECT_EQ(header().state(), State::Refreshing);
    expectShown(shown(header()), "正在载入...", true);
    EXPECT_EQ(list->reloads, 1);
    driver.advanceAndLayOut(kSettleTime);
    // The list comes to rest with the header in view: the top inset equals the header's height and
    // the header sits just above the rows.
    EXPECT_EQ(offsetY(), -KYRefreshHeader::kHeight);
    EXPECT_EQ(table().contentInset().top, KYRefreshHeader::kHeight);
    EXPECT_EQ(header().frame(), QRectF(0, -KYRefreshHeader::kHeight, 375, KYRefreshHeader::kHeight));
    expectShown(shown(header()), "正在载入...", true);
    driver.snapshotPng(QStringLiteral("KYRefreshHeader-refreshing.png"));

    // Pulling again while it refreshes asks for nothing more.
    pull(300);
    driver.advanceAndLayOut(kSettleTime);
    EXPECT_EQ(list->reloads, 1);
    EXPECT_EQ(header().state(), State::Refreshing);

    // Ending gives the room back and the list returns to its top.
    header().endRefreshing();
    expectShown(shown(header()), "下拉刷新...", false);
    EXPECT_EQ(table().contentInset().top, 0);
    driver.advanceAndLayOut(kSettleTime);
    EXPECT_EQ(offsetY(), 0);
    EXPECT_EQ(list->reloads, 1);
}

TEST_F(KYPullRefreshTest, APullLetGoBeforeTheHeaderArmsOnlySpringsBack) {
    installBoth();
    pull(60); // under the header's height, once the rubber band has its say
    driver.advanceAndLayOut(kSettleTime);
    EXPECT_EQ(header().state(), State::Idle);
    EXPECT_EQ(offsetY(), 0);
    EXPECT_EQ(list->reloads, 0);
}

TEST_F(KYPullRefreshTest, BeginningFromCodeBringsTheHeaderIntoViewAndFiresTheActionOnce) {
    installBoth();
    // Scrolled 300 down, so beginning must also scroll back to show the header.
    table().setContentOffset(QPointF(0, 300));
    header().beginRefreshing();
    EXPECT_EQ(header().state(), State::Refreshing);
    expectShown(shown(header()), "正在载入...", true);
    header().beginRefreshing(); // already refreshing: nothing new
    EXPECT_EQ(list->reloads, 0) << "the action comes from the main queue, not from inside the call";
    driver.advance(kHop);
    EXPECT_EQ(list->reloads, 1);
    driver.advanceAndLayOut(kSettleTime);
    EXPECT_EQ(list->reloads, 1);
    EXPECT_EQ(offsetY(), -KYRefreshHeader::kHeight) << "scrolled up to show the header";

    header().endRefreshing();
    EXPECT_EQ(header().state(), State::Idle);
    expectShown(shown(header()), "下拉刷新...", false);
    driver.advanceAndLayOut(kSettleTime);
    EXPECT_EQ(offsetY(), 0);
    EXPECT_EQ(table().contentInset().top, 0);

    // Ended before the action came due, or with its target gone: no action.
    header().beginRefreshing();
    header().endRefreshing();
    driver.advance(kHop);
    EXPECT_EQ(list->reloads, 1);
    auto gone = std::make_shared<int>(0);
    // The target is a separate int; with it freed the action is not run. This header-only set-up
    // also replaces the header.
    initPullRefreshWithScrollView(*list, table(), gone, RefreshingAction{[l = list.get()] { ++l->reloads; }});
    gone.reset();
    header().beginRefreshing();
    driver.advance(kHop);
    EXPECT_EQ(list->reloads, 1);
}

TEST_F(KYPullRefreshTest, TheStatusLineIsACentredGreyTextWithTheWheelLeftOfIt) {
    installBoth();
    // The footer starts hidden, so it is shown here for its layout to be checked.
    footer().setHidden(false);
    driver.window().layoutIfNeededNow();
    struct Case {
        const char* name;
        RefreshComponent& component;
        const std::shared_ptr<Label>& label;
        const std::shared_ptr<ActivityIndicatorView>& loading;
        double height;
        double shift;
    } cases[] = {
        {"header", header(), header().label(), header().loading(), 44, 55},
        {"footer", footer(), footer().label(), footer().loading(), 50, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.component.bounds(), QRectF(0, 0, 375, c.height));
        EXPECT_EQ(c.label->frame(), c.component.bounds());
        EXPECT_EQ(c.label->textColor(), UIColorKYAdditions::colorWithHex(0x818181));
        EXPECT_EQ(c.label->font(), Font::system(14));
        EXPECT_EQ(c.label->textAlignment(), TextAlignment::Center);
        EXPECT_EQ(c.loading->style(), ActivityIndicatorView::Style::Gray);
        // The spinner is vertically centred and left of centre by the shift: the header gives
        // (132.5, 22), the footer (127.5, 25).
        EXPECT_EQ(c.loading->center(), QPointF(375.0 / 2 - c.shift, c.height / 2));
    }
    EXPECT_EQ(footer().frame().top(), table().contentSize().height()) << "the footer sits right below the rows";
}

TEST_F(KYPullRefreshTest, OptionsReplaceOnlyTheTextsTheyGive) {
    const QString defaults[] = {"下拉刷新...",  "松开加载...", "正在载入...",
                                "上拉加载更多", "正在载入...", "没有数据了"};
    struct Case {
        const char* name;
        Json options;
        // An empty list of expected texts means the defaults are used.
        std::vector<QString> expected; // header idle, pulling, refreshing; footer idle, refreshing, no more data
    } cases[] = {
        {"none", Json(), {}},
        {"not an object", Json::array({Json("headerIdle"), Json("x")}), {}},
        {"a text", Json("headerIdle"), {}},
        {"only headerRefreshing",
         Json::object({{"headerRefreshing", Json("刷新中")}}),
         {"下拉刷新...", "松开加载...", "刷新中", "上拉加载更多", "正在载入...", "没有数据了"}},
        {"a value that is not a text", Json::object({{"footerIdle", Json(3)}, {"headerPulling", Json()}}), {}},
        {"all six",
         Json::object({{"headerIdle", Json("a")},
                       {"headerPulling", Json("b")},
                       {"headerRefreshing", Json("c")},
                       {"footerIdle", Json("d")},
                       {"footerRefreshing", Json("e")},
                       {"footerNoMoreData", Json("f")}}),
         {"a", "b", "c", "d", "e", "f"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The caller's options go before the texts are shown.
            Json options = std::move(c.options);
            installBoth(options);
        }
        if (c.expected.empty()) {
            c.expected.assign(std::begin(defaults), std::end(defaults));
        }
        const State headerStates[] = {State::Idle, State::Pulling, State::Refreshing};
        const State footerStates[] = {State::Idle, State::Refreshing, State::NoMoreData};
        // The current state's text shows from the start, given or not.
        EXPECT_EQ(header().label()->text(), c.expected[0]);
        EXPECT_EQ(footer().label()->text(), c.expected[3]);
        // Walking 2, 1, 0 makes each setState a real change: the header starts Idle, then goes
        // Refreshing, Pulling and back to Idle.
        for (int i = 2; i >= 0; --i) { // from another state into each
            header().setState(headerStates[i]);
            EXPECT_EQ(header().label()->text(), c.expected[size_t(i)]) << i;
            footer().setState(footerStates[i]);
            EXPECT_EQ(footer().label()->text(), c.expected[size_t(i) + 3]) << i;
        }
        header().endRefreshing();
        // Both components are reset and the queue drained before the next case installs again.
        footer().endRefreshing();
        driver.advance(kHop);
    }
}

TEST_F(KYPullRefreshTest, SettingTheCurrentStateRewritesNothingAndOtherStatesChangeNothing) {
    installBoth();
    header().label()->setText(QStringLiteral("mine"));
    header().loading()->startAnimating();
    // Setting the current state must not rewrite the text or stop the spinner.
    header().setState(State::Idle);
    EXPECT_EQ(header().label()->text(), "mine");
    EXPECT_TRUE(header().loading()->isAnimating()) << "not stopped again";

    header().setState(State::Refreshing);
    driver.advance(0.25);
    // A non-zero spoke after 0.25 s shows the spinner has turned; an unchanged spoke after the
    // repeat shows it was not restarted.
    const int spoke = header().loading()->leadingSpoke();
    EXPECT_NE(spoke, 0);
    header().setState(State::Refreshing);
    EXPECT_EQ(header().loading()->leadingSpoke(), spoke) << "not restarted";

    // A state the header has no text for leaves the line as it was.
    header().setState(State::NoMoreData);
    expectShown(shown(header()), "正在载入...", true);
    footer().label()->setText(QStringLiteral("mine"));
    // The footer has no text for Pulling, so its line and stopped spinner stay as they were.
    footer().setState(State::Pulling);
    expectShown(shown(footer()), "mine", false);
}

TEST_F(KYPullRefreshTest, OneSidedSetUpsHideTheOtherSideAndANewSetUpReplacesTheOld) {
    installBoth();
    std::weak_ptr<RefreshHeader> firstHeader = table().refreshHeader();
    std::weak_ptr<RefreshFooter> firstFooter = table().refreshFooter();
    footer().setHidden(false);
    // A shown footer reserves its height as bottom inset.
    EXPECT_EQ(table().contentInset().bottom, KYRefreshFooter::kHeight);

    // Header only: a new header, the shown footer hidden.
    initPullRefreshWithScrollView(*list, table(), list, reload());
    EXPECT_TRUE(firstHeader.expired()) << "the old header left the list";
    EXPECT_EQ(table().refreshFooter(), firstFooter.lock());
    EXPECT_TRUE(footer().isHidden());
    EXPECT_EQ(table().contentInset().bottom, 0);
    EXPECT_FALSE(header().isHidden());

    // Footer only: the header hidden, so a pull does nothing.
    initPullRefreshWithScrollView(*list, table(), list, page());
    EXPECT_TRUE(firstFooter.expired());
    EXPECT_TRUE(footer().isHidden()) << "a new footer starts hidden";
    EXPECT_TRUE(header().isHidden());
    pull(300);
    driver.advanceAndLayOut(kSettleTime);
    EXPECT_EQ(header().state(), State::Idle);
    EXPECT_EQ(list->reloads, 0);
    EXPECT_EQ(offsetY(), 0);
}

TEST_F(KYPullRefreshTest, TheFooterLoadsWhenTheListIsScrolledToItsEndAndOnlyOnceShown) {
    installBoth();
    ASSERT_TRUE(footer().isHidden());
    const double contentHeight = table().contentSize().height();
    ASSERT_GT(contentHeight, 667);

    // Hidden: to the end and past it, nothing.
    table().setContentOffset(QPointF(0, maxOffsetY() - 100));
    pull(-400);
    driver.advanceAndLayOut(kSettleTime);
    EXPECT_EQ(offsetY(), maxOffsetY());
    EXPECT_EQ(footer().state(), State::Idle);
    driver.advance(kHop);
    EXPECT_EQ(list->pages, 0);

    // Shown (the screen found more pages): it takes room below the rows.
    footer().setHidden(false);
    driver.window().layoutIfNeededNow();
    EXPECT_EQ(table().contentInset().bottom, KYRefreshFooter::kHeight);
    // The footer sits directly below the rows, full width.
    EXPECT_EQ(footer().frame(), QRectF(0, contentHeight, 375, KYRefreshFooter::kHeight));
    expectShown(shown(footer()), "上拉加载更多", false);

    // Well before the end a drag asks for nothing.
    table().setContentOffset(QPointF(0, 100));
    pull(-200);
    driver.advanceAndLayOut(kSettleTime);
    driver.advance(kHop);
    EXPECT_EQ(list->pages, 0);

    // Scrolled to where the footer shows whole, it loads.
    table().setContentOffset(QPointF(0, maxOffsetY() - 150));
    pull(-60);
    EXPECT_EQ(footer().state(), State::Idle) << "not there yet";
    pull(-200);
    EXPECT_EQ(footer().state(), State::Refreshing);
    expectShown(shown(footer()), "正在载入...", true);
    driver.advance(kHop);
    EXPECT_EQ(list->pages, 1);
    driver.advanceAndLayOut(kSettleTime);
    driver.snapshotPng(QStringLiteral("KYRefreshFooter-refreshing.png"));
    pull(-200); // still loading: no second ask
    driver.advanceAndLayOut(kSettleTime);
    EXPECT_EQ(list->pages, 1);

    // The page arrives; at the end again it asks for the next one.
    footer().endRefreshing();
    expectShown(shown(footer()), "上拉加载更多", false);
    // Ten more rows: after reloading, the footer follows the new content height.
    list->rows += 10;
    table().reloadData();
    driver.window().layoutIfNeededNow();
    EXPECT_EQ(footer().frame().top(), table().contentSize().height());
    table().setContentOffset(QPointF(0, maxOffsetY() - 150));
    pull(-300);
    driver.advance(kHop);
    EXPECT_EQ(list->pages, 2);

    // No more data: it says so and asks no more.
    footer().endRefreshingWithNoMoreData();
    expectShown(shown(footer()), "没有数据了", false);
    driver.advanceAndLayOut(kSettleTime);
    driver.snapshotPng(QStringLiteral("KYRefreshFooter-noMoreData.png"));
    pull(-300);
    driver.advanceAndLayOut(kSettleTime);
    EXPECT_EQ(list->pages, 2);
    // Resetting brings back the idle text, so later drags may load again.
    footer().resetNoMoreData();
    expectShown(shown(footer()), "上拉加载更多", false);

    // Hidden again while loading: the loading ends and the room goes.
    footer().beginRefreshing();
    // Hiding while loading ends the loading and gives back the inset at once.
    footer().setHidden(true);
    EXPECT_EQ(footer().state(), State::Idle);
    EXPECT_EQ(table().contentInset().bottom, 0);
}

TEST_F(KYPullRefreshTest, OnAShortListADragUpLoadsOnlyWhenTheFooterShows) {
    list->rows = 3;
    table().reloadData();
    installBoth();
    // Three rows are shorter than the screen, so any drag reaches the end.
    ASSERT_LT(table().contentSize().height(), 667);

    pull(-150);
    driver.advanceAndLayOut(kSettleTime);
    driver.advance(kHop);
    EXPECT_EQ(list->pages, 0) << "hidden";

    footer().setHidden(false);
    // Pulling down reloads and never asks for a page.
    pull(150); // down is a reload, not a page
    driver.advance(kHop);
    EXPECT_EQ(list->pages, 0);
    EXPECT_EQ(list->reloads, 1);
    // The header is ended first so it stops refreshing before the drag up.
    header().endRefreshing();
    driver.advanceAndLayOut(kSettleTime);
    pull(-150);
    driver.advance(kHop);
    EXPECT_EQ(list->pages, 1);
    EXPECT_EQ(footer().state(), State::Refreshing);
}

TEST_F(KYPullRefreshTest, TheListScreenGoesWithItsHeaderAndFooter) {
    installBoth();
    // The header is refreshing and the footer shown, which must not keep the screen alive.
    header().beginRefreshing();
    footer().setHidden(false);
    std::weak_ptr<SampleList> weakList = list;
    std::weak_ptr<RefreshHeader> weakHeader = table().refreshHeader();
    // A new root controller drops the window's hold on the list; with the fixture's pointer reset
    // too, the list and its header must both be freed.
    driver.window().setRootViewController(std::make_shared<ViewController>());
    list.reset();
    driver.advance(kSettleTime);
    EXPECT_TRUE(weakList.expired());
    EXPECT_TRUE(weakHeader.expired());
}

} // namespace ky_pull_refresh_test
