#include "controls/KYSegmentedView.h"

#include "platform/toolkit/controls/SegmentedControl.h"
#include "platform/toolkit/scroll/ScrollView.h"
#include "platform/toolkit/core/Window.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ky_segmented_view_test {

using namespace platform;
using testing_support::UiDriver;

namespace {

constexpr double kEpsilon = 1e-6;
// An animated page change and a frame to spare.
constexpr double kScrollTime = ScrollView::kAnimationDuration + 0.05;

// Pages in colours of their own; every page it makes is counted. Odd pages
// are scroll views, so that the status-bar tap can be followed.
class Pages : public KYSegmentedViewDataSource {
public:
    explicit Pages(std::vector<QString> titles) : titles(std::move(titles)) {}

    std::vector<QString> sectionTitlesInKYSegmentedView(::KYSegmentedView&) override { return titles; }
    std::shared_ptr<View> KYSegmentedView(::KYSegmentedView&, std::size_t index) override {
        ++made[index];
        std::shared_ptr<View> page =
            index % 2 ? std::static_pointer_cast<View>(View::create<ScrollView>()) : View::create();
        page->setBackgroundColor(Color::hsb(static_cast<double>(index) / 5, 0.3, 1));
        return page;
    }

    std::vector<QString> titles;
    std::map<std::size_t, int> made;
};

// Records what it hears, with the view's selectedIndex at that moment.
class Recorder : public KYSegmentedViewDelegate {
public:
    void KYSegmentedView(::KYSegmentedView& view, std::size_t to, std::size_t from) override {
        heard.push_back("will " + std::to_string(to) + " from " + std::to_string(from) + " at "
                        + std::to_string(view.selectedIndex()));
    }
    void KYSegmentedView(::KYSegmentedView& view, std::size_t to) override {
        heard.push_back("did " + std::to_string(to) + " at " + std::to_string(view.selectedIndex()));
    }
    std::vector<std::string> heard;
};

std::vector<QString> titles(int n) {
    static const QString names[] = {QStringLiteral("我的任务"), QStringLiteral("配偶任务"), QStringLiteral("已完成"),
                                    QStringLiteral("全部")};
    return std::vector<QString>(names, names + n);
}

class KYSegmentedViewTest : public ::testing::Test {
protected:
    void show(int sections) {
        pages = std::make_shared<Pages>(titles(sections));
        view = KYSegmentedView::create(driver.window().bounds());
        view->setDelegate(recorder);
        view->setDataSource(pages);
        driver.setRootView(view);
        driver.window().layoutIfNeededNow();
    }

    SegmentedControl& control() const { return *view->segmentedControl(); }
    ScrollView& scroller() const { return *view->scrollView(); }
    double width() const { return view->bounds().width(); }
    QPointF segmentCentre(int segment) const {
        const QRectF r = control().rectForSegment(static_cast<std::size_t>(segment));
        return control().convertPointTo(r.center(), nullptr);
    }
    void tapSegment(int segment) { driver.tapAt(segmentCentre(segment)); }
    QPointF pagesCentre() const { return driver.centerOf(scroller()); }
    // Lets every motion run out.
    void runMotionOut() {
        testing_support::advanceWhile([&] { return scroller().isDecelerating() || view->tapToSwitch(); }, 0.05, 5);
        driver.advance(kScrollTime);
    }
    // The pages rest on a page, the control shows it and takes taps again.
    void expectAtRestOn(std::size_t page) const {
        EXPECT_NEAR(scroller().contentOffset().x(), width() * static_cast<double>(page), kEpsilon);
        EXPECT_EQ(view->selectedIndex(), page);
        EXPECT_EQ(control().selectedSegmentIndex(), static_cast<int>(page));
        EXPECT_FALSE(view->tapToSwitch());
        EXPECT_TRUE(control().isUserInteractionEnabled());
    }

    UiDriver driver;
    std::shared_ptr<Pages> pages;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<KYSegmentedView> view;
};

TEST(KYSegmentedViewLayout, SegmentsNarrowOnlyWhenTheyWouldCrowdTheWidth) {
    struct Case {
        int sections;
        double segmentWidth;
    };
    for (const Case c : {Case{2, 100}, Case{3, 100}, Case{4, 77.5}}) {
        SCOPED_TRACE(c.sections);
        auto pages = std::make_shared<Pages>(titles(c.sections));
        auto view = KYSegmentedView::create(QRectF(0, 0, 320, 480));
        view->setDataSource(pages);
        view->layoutSubviews();
        const auto control = view->segmentedControl();
        EXPECT_DOUBLE_EQ(view->titleWidth(), c.segmentWidth);
        EXPECT_DOUBLE_EQ(control->rectForSegment(c.sections - 1).width(), c.segmentWidth);
        const QRectF controlFrame = control->frame();
        EXPECT_DOUBLE_EQ(controlFrame.width(), c.segmentWidth * c.sections);
        EXPECT_DOUBLE_EQ(controlFrame.center().x(), 160);
        EXPECT_DOUBLE_EQ(controlFrame.top(), KYSegmentedView::kControlTop);

        const double y0 = controlFrame.bottom() + KYSegmentedView::kPagesGap;
        EXPECT_EQ(view->scrollView()->frame(), QRectF(0, y0, 320, 480 - y0));
        EXPECT_EQ(view->scrollView()->contentSize(), QSizeF(320.0 * c.sections, 480 - y0));
        for (int i = 0; i < c.sections; ++i) {
            EXPECT_EQ(view->sectionViews()[i]->frame(), QRectF(320.0 * i, 0, 320, 480 - y0));
        }
    }
}

TEST_F(KYSegmentedViewTest, PagesAreMadeOnceAndAppearOnce) {
    show(4);
    ASSERT_EQ(view->sectionCount(), 4u);
    // Lay out, page around and lay out again: nothing is made or added twice.
    tapSegment(2);
    runMotionOut();
    driver.swipe(pagesCentre(), pagesCentre() - QPointF(width() / 2, 0));
    runMotionOut();
    view->setNeedsLayout();
    driver.window().layoutIfNeededNow();

    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pages->made[i], 1) << i;
        const auto& children = scroller().subviews();
        EXPECT_EQ(std::count(children.begin(), children.end(), view->sectionViews()[i]), 1) << i;
    }
    EXPECT_EQ(control().numberOfSegments(), 4u);
    EXPECT_EQ(view->segmentedControl().get(), &control());
    EXPECT_EQ(view->scrollView().get(), &scroller());
}

TEST_F(KYSegmentedViewTest, SwipingMovesControlLiveAndPageAtRest) {
    show(3);
    const QPointF start = pagesCentre();
    driver.touchDown(start);
    // A first step starts the drag; from then on the pages follow the finger.
    driver.touchMove(start - QPointF(30, 0));
    driver.advance(0.02);
    const double fingerAtOffsetZero = start.x() - 30 + scroller().contentOffset().x();
    // Just short of half a page: the control stays; past it, it follows;
    // back below, it returns. The current page waits for the rest.
    for (const auto& [offset, segment] :
         std::vector<std::pair<double, int>>{{width() / 2 - 2, 0}, {width() / 2 + 2, 1}, {width() / 2 - 2, 0}}) {
        driver.touchMove(QPointF(fingerAtOffsetZero - offset, start.y()));
        driver.advance(0.02);
        ASSERT_NEAR(scroller().contentOffset().x(), offset, 1);
        EXPECT_EQ(control().selectedSegmentIndex(), segment) << offset;
        EXPECT_EQ(view->selectedIndex(), 0u);
    }
    driver.touchMove(start - QPointF(width() / 2 + 40, 0));
    driver.advance(0.02);
    driver.touchUp();
    runMotionOut();
    expectAtRestOn(1);
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"will 1 from 0 at 0", "did 1 at 1"}));
    // Only the current page answers the status-bar tap.
    EXPECT_TRUE(std::static_pointer_cast<ScrollView>(view->sectionViews()[1])->scrollsToTop());
}

TEST_F(KYSegmentedViewTest, TappingScrollsWithoutFlickerAndIgnoresASecondTap) {
    show(4);
    tapSegment(3);
    EXPECT_TRUE(view->tapToSwitch());
    for (int i = 0; i < 4; ++i) {
        driver.advance(ScrollView::kAnimationDuration / 5);
        EXPECT_EQ(control().selectedSegmentIndex(), 3);
        EXPECT_EQ(view->selectedIndex(), 0u);
        if (i == 1) {
            tapSegment(1); // mid-scroll: ignored
        }
    }
    runMotionOut();
    expectAtRestOn(3);
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"will 3 from 0 at 0", "did 3 at 3"}));

    // The current page again: nothing moves, nobody hears.
    recorder->heard.clear();
    view->setSelectedIndex(3);
    runMotionOut();
    expectAtRestOn(3);
    EXPECT_TRUE(recorder->heard.empty());
}

// A tap on the control while the pages still coast from a swipe: the pages
// and the control end together on one page, and the control takes taps.
TEST_F(KYSegmentedViewTest, TapWhilePagesDecelerateEndsOnTheRestingPage) {
    struct Case {
        int tapped;
        std::size_t rest;
    };
    // 0 is the stale current page (the swipe has not ended); 1 is where
    // the pages coast to anyway; 2 is further on.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}}) {
        SCOPED_TRACE(c.tapped);
        show(3);
        driver.swipe(pagesCentre() + QPointF(width() / 4, 0), pagesCentre() - QPointF(width() / 4, 0));
        ASSERT_TRUE(scroller().isDecelerating());
        driver.advance(0.03);
        ASSERT_TRUE(scroller().isDecelerating());
        ASSERT_EQ(view->selectedIndex(), 0u);
        tapSegment(c.tapped);
        runMotionOut();
        expectAtRestOn(c.rest);
        // A later tap works as ever.
        tapSegment(0);
        runMotionOut();
        expectAtRestOn(0);
    }
}

TEST_F(KYSegmentedViewTest, Snapshot) {
    show(2);
    tapSegment(1);
    runMotionOut();
    const QString path = driver.snapshotPng(QStringLiteral("KYSegmentedView.png"));
    QImage image(path);
    ASSERT_FALSE(image.isNull());
    // The selected segment is filled with the tint.
    const double scale = image.width() / driver.window().bounds().width();
    const QPointF onSelected = segmentCentre(1) + QPointF(control().rectForSegment(1).width() / 2 - 4, 0);
    EXPECT_EQ(image.pixelColor((onSelected * scale).toPoint()).rgb(), QColor(0x6A, 0xDD, 0xC0).rgb());
}

} // namespace

} // namespace ky_segmented_view_test
