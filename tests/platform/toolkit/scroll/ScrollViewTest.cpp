/*
 * Exercises ScrollView end to end through a real Window. Finger sends timed touches to the window,
 * and Recorder, set as the delegate, logs the callbacks in the order they arrive. Time is the
 * shared main Scheduler, advanced by hand, so animations, decelerations, indicator fades and
 * mode-bound timers run only when a test advances it. The fixture builds a 320x480 window with a
 * full-window scroll view over 2000 pt of content, which gives a vertical range of 0 to 1520. The
 * tests cover offsets and insets, animation, dragging, deceleration, paging, bounce, nesting,
 * zoom, the wheel and the indicators.
 */
#include "platform/toolkit/scroll/ScrollView.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/gestures/PanGestureRecognizer.h"
#include "platform/toolkit/scroll/ScrollIndicator.h"
#include "platform/toolkit/core/Window.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Readable points in failure messages (beside the type, where GoogleTest
// looks for it).
static void PrintTo(const QPointF& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}

namespace scroll_view_test {

using namespace platform;

namespace {

// Gap on the manual clock between successive finger moves; it is close to one 1/60 frame, which is
// the step the bounce loop below uses.
constexpr double kMoveInterval = 0.016;

// Every helper and test shares this one scheduler, so advancing it from anywhere runs all pending
// timers and animations.
Scheduler& scheduler() {
    return Scheduler::main();
}

// Keeps what the scroll view told, in order; runs of didScroll (and of
// didZoom) are kept as one entry so that sequences read like UIKit's.
class Recorder : public ScrollViewDelegate {
public:
    // Example: didScroll, didScroll, willEndDragging is logged as {"didScroll",
    // "willEndDragging"}.
    std::vector<std::string> log;
    // Holds one entry per logged callback other than didScroll and didZoom, so it lines up with
    // the non-scroll entries of log.
    std::vector<bool> trackingAt; // tracking mode at each non-scroll callback
    QPointF velocity;
    QPointF reportedTarget;
    // When set, it replaces the target that willEndDragging reports, so a test can steer where a
    // deceleration stops.
    std::optional<QPointF> overrideTarget;
    std::shared_ptr<View> zoomView;
    // Counts every didScroll call, including those merged into one log entry, so it shows how many
    // real offset changes happened.
    int scrolls = 0;

    void scrollViewDidScroll(ScrollView&) override {
        ++scrolls;
        note("didScroll");
    }
    void scrollViewWillBeginDragging(ScrollView&) override { note("willBeginDragging"); }
    // Saves the release velocity and the target the scroll view proposed before any override, so
    // tests can check the proposal even when they replace it.
    void scrollViewWillEndDragging(ScrollView&, QPointF v, QPointF* target) override {
        velocity = v;
        reportedTarget = *target;
        if (overrideTarget) {
            *target = *overrideTarget;
        }
        note("willEndDragging");
    }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        note(decelerate ? "didEndDragging(true)" : "didEndDragging(false)");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { note("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { note("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { note("didEndScrollingAnimation"); }
    std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) override { return zoomView; }
    void scrollViewDidZoom(ScrollView&) override { note("didZoom"); }
    void scrollViewDidEndZooming(ScrollView&, View*, double) override { note("didEndZooming"); }

    // Leaves velocity, reportedTarget, overrideTarget and zoomView alone, so those settings carry
    // over into the next step of a test.
    void clear() {
        log.clear();
        trackingAt.clear();
        scrolls = 0;
    }

private:
    void note(const std::string& what) {
        // Only repeats of didScroll or didZoom are dropped; any other repeated callback is logged
        // again.
        if (!log.empty() && log.back() == what && (what == "didScroll" || what == "didZoom")) {
            return;
        }
        log.push_back(what);
        if (what != "didScroll" && what != "didZoom") {
            // Samples the tracking mode at the moment of the callback, which lets a test see
            // exactly when tracking ends.
            trackingAt.push_back(scheduler().isTracking());
        }
    }
};

// One finger on the window, moved in even steps with the manual clock
// advancing between them, as a real drag arrives.
class Finger {
public:
    // The id ties the Began, Moved and Ended phases into one touch.
    Finger(Window& window, int id = 1) : window_(window), id_(id) {}

    // Does not advance the clock, so the touch begins at the scheduler's current time.
    void down(QPointF at) {
        at_ = at;
        window_.sendTouch(id_, Touch::Phase::Began, at_, scheduler().now());
    }
    // Splits the offset evenly and advances the clock before each step; for example, move((0,-8),
    // 2) sends two moves of -4, each 0.016 apart, and the pace is what sets the release speed.
    void move(QPointF by, int steps, double interval = kMoveInterval) {
        for (int i = 0; i < steps; ++i) {
            scheduler().advance(interval);
            at_ += by / steps;
            window_.sendTouch(id_, Touch::Phase::Moved, at_, scheduler().now());
        }
    }
    // Stays still long enough for the pan to see no speed left.
    void rest() { scheduler().advance(0.5); }
    // Lifts at the last moved position with no clock advance, so a finger that did not rest lifts
    // while still carrying its speed.
    void up() { window_.sendTouch(id_, Touch::Phase::Ended, at_, scheduler().now()); }

private:
    Window& window_;
    int id_;
    QPointF at_;
};

// Records touches that reach it, to tell whether content was pressed.
class TouchedView : public View {
public:
    using View::View;
    // Only touch-down is counted; the other phases are overridden as empty.
    int began = 0;
    void touchesBegan(const TouchSet&, const TouchEvent&) override { ++began; }
    void touchesMoved(const TouchSet&, const TouchEvent&) override {}
    void touchesEnded(const TouchSet&, const TouchEvent&) override {}
    void touchesCancelled(const TouchSet&, const TouchEvent&) override {}
};

class ScrollViewTest : public ::testing::Test {
protected:
    // The window is 320x480 at scale 2 and the scroll view fills it; the 2000 pt content height
    // gives a maximum offset of 2000 - 480 = 1520, the figure later tests rely on.
    void SetUp() override {
        window = std::make_shared<Window>(ScreenMetrics{320, 480, 2});
        scroll = View::create<ScrollView>(QRectF(0, 0, 320, 480));
        window->addSubview(scroll);
        recorder = std::make_shared<Recorder>();
        scroll->setDelegate(recorder);
        scroll->setContentSize(QSizeF(320, 2000));
    }

    // Advances until the scroll view is at rest (or gives up).
    void letScrollRest(ScrollView* which = nullptr, double limit = 10) {
        // Defaults to the fixture's scroll view; the pager test passes its outer scroll view.
        which = which ? which : scroll.get();
        // Passes a predicate of decelerating or dragging, a step of 0.1 and the time limit.
        testing_support::advanceWhile([&] { return which->isDecelerating() || which->isDragging(); }, 0.1, limit);
        // One more tick after motion stops lets timers queued at its end fire before the test
        // checks them, such as the Default-mode timer in the flick test.
        scheduler().advance(0.1);
    }

    // Flicks upward (scrolling down) by `distance` in `steps` quick moves.
    QPointF flickUp(double distance, int steps, QPointF from = QPointF(160, 400)) {
        // There is no rest before the lift, so the pace of the moves becomes the release velocity;
        // flickUp(100, 5) moves 20 pt every 0.016.
        Finger finger(*window);
        finger.down(from);
        finger.move(QPointF(0, -distance), steps);
        // Read before the lift, so the caller can measure the distance covered by deceleration
        // alone.
        const QPointF released = scroll->contentOffset();
        finger.up();
        return released;
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<Recorder> recorder;
};

} // namespace

TEST_F(ScrollViewTest, OffsetIsTheBoundsOriginWithinARangeSetByContentAndInsets) {
    auto row = View::create(QRectF(0, 300, 320, 44));
    scroll->addSubview(row);
    // The row sits at y 300 in content; with the offset at 250 it appears at y 50 in the window.
    scroll->setContentOffset(QPointF(0, 250));
    EXPECT_EQ(scroll->bounds().topLeft(), QPointF(0, 250));
    EXPECT_EQ(row->convertPointTo(QPointF(0, 0), nullptr), QPointF(0, 50)) << "content scrolls by the offset";
    EXPECT_TRUE(scroll->clipsToBounds());

    scroll->setContentInset(EdgeInsets{64, 0, 49, 0});
    // The top inset lets the offset go 64 above zero; the maximum is 2000 - 480 + 49 = 1569.
    EXPECT_EQ(scroll->minimumContentOffset(), QPointF(0, -64));
    EXPECT_EQ(scroll->maximumContentOffset(), QPointF(0, 2000 - 480 + 49));
    scroll->setContentSize(QSizeF(100, 100));
    // With 100 pt of content the computed maximum would be below the minimum, so it is raised to
    // the minimum, -64.
    EXPECT_EQ(scroll->maximumContentOffset(), QPointF(0, -64)) << "short content rests at the top";

    // Code may put the offset anywhere; the delegate hears each real change.
    recorder->clear();
    scroll->setContentOffset(QPointF(0, -120));
    // The repeated value is not a change, so scrolls stays at 1.
    scroll->setContentOffset(QPointF(0, -120));
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, -120));
    EXPECT_EQ(recorder->scrolls, 1);
}

TEST_F(ScrollViewTest, AnimatedOffsetEasesOnCommonModeFramesAndReportsItsEnd) {
    // Common mode: it runs even while another scroll view holds tracking.
    scheduler().setTracking(true);
    scroll->animateContentOffset(QPointF(0, 600));
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 0)) << "nothing moves before the first frame";
    scheduler().advance(ScrollView::kAnimationDuration / 2);
    const double halfway = scroll->contentOffset().y();
    // The bounds 200 and 400 only require the motion to be partway at half time.
    EXPECT_GT(halfway, 200);
    EXPECT_LT(halfway, 400);
    // The animation's frames each send didScroll, and the log merges them into this one entry.
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"didScroll"}));
    // The extra 0.05 makes sure the last frame has passed.
    scheduler().advance(ScrollView::kAnimationDuration / 2 + 0.05);
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 600));
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"didScroll", "didEndScrollingAnimation"}));
    scheduler().setTracking(false);

    // Setting the offset stops an animation under way, which then reports
    // no end; animating to where it already is reports nothing at all.
    recorder->clear();
    // This starts an animation back to 0, which the direct set below cancels after 0.1.
    scroll->animateContentOffset(QPointF(0, 0));
    scheduler().advance(0.1);
    scroll->setContentOffset(QPointF(0, 42));
    scheduler().advance(1);
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 42));
    scroll->animateContentOffset(QPointF(0, 42));
    scheduler().advance(1);
    // The single entry merges the cancelled animation's frames and the direct set; no end is
    // reported, and the no-op animation to 42 adds nothing.
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"didScroll"}));
}

TEST_F(ScrollViewTest, DraggingFollowsTheFingerFromWhereThePanBegan) {
    Finger finger(*window);
    finger.down(QPointF(160, 400));
    // 8 pt in two steps stays inside the pan's threshold.
    finger.move(QPointF(0, -8), 2);
    EXPECT_FALSE(scroll->isDragging()) << "within the pan's threshold nothing moves";
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 0));
    // Past the threshold (12 pt > 10 pt) the drag begins without a jump;
    // from then on the content moves with the finger, point for point.
    finger.move(QPointF(3, -4), 1);
    EXPECT_TRUE(scroll->isDragging());
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 0));
    // 5 pt sideways is dropped because the content is exactly as wide as the view, so only the 150
    // pt upward movement scrolls.
    finger.move(QPointF(5, -150), 10);
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 150)) << "sideways movement is ignored: the content fits across";
    // Moving the finger back down 50 pt scrolls back from 150 to 100.
    finger.move(QPointF(0, 50), 5);
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 100));

    // Held still before lifting: no speed, so no deceleration.
    finger.rest();
    recorder->clear();
    finger.up();
    // With the finger held still, velocity is zero, so didEndDragging reports no deceleration and
    // no willBeginDecelerating follows.
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"willEndDragging", "didEndDragging(false)"}));
    EXPECT_EQ(recorder->velocity, QPointF(0, 0));
    // With no speed the proposed target is the current offset.
    EXPECT_EQ(recorder->reportedTarget, QPointF(0, 100));
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_FALSE(scheduler().isTracking());
}

TEST_F(ScrollViewTest, AFlickReportsInUIKitOrderAndTracksUntilItRests) {
    bool defaultModeRan = false;
    // The timer is due at 0.05, before the flick's 5 x 0.016 = 0.08 of moves ends, but it is bound
    // to Default mode, which waits while tracking.
    scheduler().after(
        0.05, noOwner, [&] { defaultModeRan = true; }, RunLoopMode::Default);
    flickUp(100, 5);
    EXPECT_TRUE(scroll->isDecelerating());
    EXPECT_TRUE(scheduler().isTracking());
    EXPECT_FALSE(defaultModeRan) << "Default-mode work waits while the scroll view moves";
    letScrollRest();
    EXPECT_TRUE(defaultModeRan);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_FALSE(scheduler().isTracking());
    EXPECT_EQ(recorder->log,
              (std::vector<std::string>{"willBeginDragging", "didScroll", "willEndDragging", "didEndDragging(true)",
                                        "willBeginDecelerating", "didScroll", "didEndDecelerating"}));
    // Tracking holds from the start of dragging through willBeginDecelerating and has ended by
    // didEndDecelerating.
    EXPECT_EQ(recorder->trackingAt, (std::vector<bool>{true, true, true, true, false}));
    // The finger moved 20 pt every 16 ms during this flick.
    EXPECT_GT(recorder->velocity.y(), 0) << "scrolling toward the end: positive, in points per millisecond";
    EXPECT_LT(recorder->velocity.y(), 10);
    // With no override the deceleration ends exactly on the target it reported at release.
    EXPECT_EQ(scroll->contentOffset(), recorder->reportedTarget) << "it rests where it said it would";
}

TEST_F(ScrollViewTest, DecelerationGoesFurtherForFasterFlicksAndHonoursAChosenTarget) {
    struct Case {
        double distance;
        int steps;
    };
    double previousTravel = 0;
    // The pace rises through 10, 20 and 40 pt per step, which SCOPED_TRACE prints; each case must
    // travel further than the one before.
    for (const Case& c : {Case{60, 6}, Case{60, 3}, Case{120, 3}}) {
        SCOPED_TRACE(c.distance / c.steps);
        // Each case restarts from the top so the cases compare alike.
        scroll->setContentOffset(QPointF(0, 0));
        recorder->clear();
        const QPointF released = flickUp(c.distance, c.steps);
        letScrollRest();
        const double travel = scroll->contentOffset().y() - released.y();
        EXPECT_GT(travel, previousTravel);
        EXPECT_EQ(recorder->log.back(), "didEndDecelerating");
        previousTravel = travel;
    }

    // A fast-rate scroll view stops sooner.
    scroll->setContentOffset(QPointF(0, 0));
    // The fast rate stays set for the target-override part below.
    scroll->setDecelerationRate(ScrollView::kDecelerationFast);
    const QPointF released = flickUp(120, 3);
    letScrollRest();
    // Compared with the 40 pt-per-step case at normal rate, the same flick must travel less than a
    // third as far.
    EXPECT_LT(scroll->contentOffset().y() - released.y(), previousTravel / 3);

    // The delegate may choose where it stops.
    scroll->setContentOffset(QPointF(0, 0));
    // The override replaces the computed target inside willEndDragging, and the deceleration must
    // end exactly there.
    recorder->overrideTarget = QPointF(0, 777);
    flickUp(60, 3);
    letScrollRest();
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 777));
}

TEST_F(ScrollViewTest, PagingComesToRestOnPages) {
    // Four pages, each 320 wide, give offsets 0, 320, 640 and 960.
    scroll->setContentSize(QSizeF(320 * 4, 480));
    scroll->setPagingEnabled(true);
    struct Case {
        const char* what;
        double startPage;
        // A negative dx moves the finger left, which scrolls toward later pages.
        double dx; // finger movement, in steps of kMoveInterval
        int steps;
        bool hold; // held still before lifting
        double expectedPage;
    };
    const Case cases[] = {
        {"a short flick goes to the next page", 0, -40, 3, false, 1},
        {"a short flick back goes to the previous page", 2, 40, 3, false, 1},
        {"a slow short drag returns", 1, -100, 10, true, 1},
        {"a slow long drag goes to the nearest page", 1, -200, 10, true, 2},
        {"no page past the last", 3, -60, 3, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scroll->setContentOffset(QPointF(c.startPage * 320, 0));
        recorder->clear();
        Finger finger(*window);
        finger.down(QPointF(200, 240));
        finger.move(QPointF(c.dx, 0), c.steps);
        if (c.hold) {
            finger.rest();
        }
        finger.up();
        // Checked right at the lift, before any deceleration frame runs.
        EXPECT_EQ(recorder->reportedTarget, QPointF(c.expectedPage * 320, 0));
        letScrollRest();
        EXPECT_EQ(scroll->contentOffset(), QPointF(c.expectedPage * 320, 0));
        EXPECT_FALSE(scheduler().isTracking());
    }
}

TEST_F(ScrollViewTest, EdgesClampWithoutBounceAndRubberBandWithIt) {
    // Without bounce the content stops at the top, and a drag back moves it
    // at once.
    scroll->setBounces(false);
    Finger finger(*window);
    finger.down(QPointF(160, 100));
    // The 20 pt steps cross the pan threshold at once; every point pulls past the top, and without
    // bounce the offset stays at 0.
    finger.move(QPointF(0, 160), 8);
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 0));
    finger.move(QPointF(0, -60), 3);
    // Nothing of the 160 pt pulled past the edge has to be undone, so 60 pt up scrolls 60 pt.
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 60));
    finger.rest();
    finger.up();

    // With bounce, pulling past the top moves the content less and less
    // than the finger, and it springs back once let go.
    scroll->setBounces(true);
    scroll->setContentOffset(QPointF(0, 0));
    recorder->clear();
    finger.down(QPointF(160, 100));
    // The 12 pt begins the pan without moving the content, so the pulls below start from offset 0.
    finger.move(QPointF(0, 12), 1); // the pan begins
    finger.move(QPointF(0, 100), 5);
    // Offsets above the top are negative, so the pull distance is the negated y.
    const double firstPull = -scroll->contentOffset().y();
    finger.move(QPointF(0, 100), 5);
    const double secondPull = -scroll->contentOffset().y() - firstPull;
    EXPECT_GT(firstPull, 20);
    EXPECT_LT(firstPull, 100);
    // The second 100 pt pull adds less than the first, showing the resistance grows with distance
    // past the edge.
    EXPECT_LT(secondPull, firstPull);
    finger.move(QPointF(0, -100), 5);
    // The stretch depends only on how far the finger is past the edge, so returning to the first
    // pull's position gives the same offset.
    EXPECT_NEAR(-scroll->contentOffset().y(), firstPull, 1e-6) << "pulling back retraces the band";
    finger.rest();
    finger.up();
    // Past the edge the proposed target is the edge itself, even though the finger was held still.
    EXPECT_EQ(recorder->reportedTarget, QPointF(0, 0));
    EXPECT_TRUE(scroll->isDecelerating()) << "let go past the edge, it springs back";
    letScrollRest();
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 0));
    EXPECT_EQ(recorder->log.back(), "didEndDecelerating");

    // A flick into the bottom edge runs past it and bounces back to rest
    // there; without bounce it stops at the edge.
    for (bool bounces : {true, false}) {
        SCOPED_TRACE(bounces ? "bounces" : "no bounce");
        scroll->setBounces(bounces);
        // From 1400 a 150 pt flick heads past the maximum of 1520.
        scroll->setContentOffset(QPointF(0, 1400));
        double furthest = 0;
        recorder->clear();
        flickUp(150, 3);
        // The loop steps one 1/60 frame at a time for up to 600 frames and records the deepest
        // offset seen.
        for (int frame = 0; frame < 600 && scroll->isDecelerating(); ++frame) {
            scheduler().advance(1.0 / 60);
            furthest = std::max(furthest, scroll->contentOffset().y());
        }
        EXPECT_EQ(scroll->contentOffset(), QPointF(0, 1520));
        if (bounces) {
            // With bounce it must run more than 10 pt past the end before settling back.
            EXPECT_GT(furthest, 1530);
        } else {
            // Without bounce no frame may go beyond the edge.
            EXPECT_EQ(furthest, 1520);
        }
    }
}

TEST_F(ScrollViewTest, ADecelerationRunsOnIntoContentThatGrowsUnderIt) {
    // Heading for the end (1520) fast enough to pass it; more content
    // arrives before it gets there, as a footer loading more rows does.
    scroll->setContentOffset(QPointF(0, 1000));
    flickUp(150, 3);
    // The flick would pass the end, so the proposed target is clamped to the current maximum,
    // 1520.
    EXPECT_EQ(recorder->reportedTarget, QPointF(0, 1520));
    scheduler().advance(0.05);
    // This raises the maximum to 4000 - 480 = 3520 while the deceleration is still running.
    scroll->setContentSize(QSizeF(320, 4000));
    letScrollRest();
    // It ends beyond the old 2000 pt content but short of the new end, so the deceleration kept
    // going instead of stopping at the old target.
    EXPECT_GT(scroll->contentOffset().y(), 2000);
    EXPECT_LT(scroll->contentOffset().y(), 3520);
    EXPECT_EQ(recorder->log.back(), "didEndDecelerating");
}

TEST_F(ScrollViewTest, AlwaysBounceLetsShortContentBeDragged) {
    // 200 pt of content is shorter than the 480 pt view, so there is no vertical range.
    scroll->setContentSize(QSizeF(320, 200));
    Finger finger(*window);
    finger.down(QPointF(160, 100));
    finger.move(QPointF(0, 80), 4);
    // The pan does not begin, so no drag starts at all.
    EXPECT_FALSE(scroll->isDragging()) << "nothing to scroll: the pan is left to others";
    finger.up();

    scroll->setAlwaysBounceVertical(true);
    finger.down(QPointF(160, 100));
    finger.move(QPointF(0, 80), 4);
    EXPECT_TRUE(scroll->isDragging());
    // Pulling down moves the offset above the top into the stretch region.
    EXPECT_LT(scroll->contentOffset().y(), 0);
    finger.up();
    letScrollRest();
    // On lift it springs back to the top.
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 0));
}

TEST_F(ScrollViewTest, DirectionalLockKeepsAMostlyStraightDragOnItsAxis) {
    // 2000 by 2000 content gives room to scroll on both axes from 500, 500.
    scroll->setContentSize(QSizeF(2000, 2000));
    scroll->setContentOffset(QPointF(500, 500));
    struct Case {
        bool lock;
        QPointF start; // movement that begins the pan
        bool movesX;
        bool movesY;
    };
    const Case cases[] = {
        {true, QPointF(3, -12), false, true},
        {true, QPointF(-12, 3), true, false},
        {true, QPointF(-9, -9), true, true}, // diagonal: not locked
        {false, QPointF(3, -12), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lock << " " << c.start.x() << "," << c.start.y());
        scroll->setDirectionalLockEnabled(c.lock);
        scroll->setContentOffset(QPointF(500, 500));
        Finger finger(*window);
        finger.down(QPointF(160, 240));
        finger.move(c.start, 1);
        // If the opening move does not start a drag, the axis checks would mean nothing, so the
        // case stops here.
        ASSERT_TRUE(scroll->isDragging());
        // This movement is diagonal, so only a lock can keep one coordinate at 500.
        finger.move(QPointF(-40, -40), 4);
        EXPECT_EQ(scroll->contentOffset().x() != 500, c.movesX);
        EXPECT_EQ(scroll->contentOffset().y() != 500, c.movesY);
        finger.rest();
        finger.up();
        // Each case lets the scroll view settle before the next one resets the offset.
        letScrollRest();
    }
}

TEST_F(ScrollViewTest, ATouchStopsADecelerationWithoutPressingTheContent) {
    // The view covers the whole content, so any touch passed to content reaches it.
    auto content = View::create<TouchedView>(QRectF(0, 0, 320, 2000));
    scroll->addSubview(content);
    flickUp(120, 3);
    // Gives the deceleration time to start before the catching touch.
    scheduler().advance(0.1);
    ASSERT_TRUE(scroll->isDecelerating());
    // The flick's own touch-down may have reached the content; taking a baseline keeps that out of
    // the count.
    const int pressed = content->began; // the flick's own touch-down

    Finger tap(*window);
    tap.down(QPointF(160, 240));
    // The stop takes effect on touch-down, before any move or lift.
    EXPECT_FALSE(scroll->isDecelerating());
    const QPointF caught = scroll->contentOffset();
    // Stopping by touch still ends the deceleration with its normal callback.
    EXPECT_EQ(recorder->log.back(), "didEndDecelerating");
    scheduler().advance(0.5);
    tap.up();
    letScrollRest();
    EXPECT_EQ(scroll->contentOffset(), caught) << "it stays where the finger stopped it";
    EXPECT_EQ(content->began, pressed) << "the tap only stopped the scroll";
    EXPECT_FALSE(scheduler().isTracking());

    // At rest, content gets its touches.
    tap.down(QPointF(160, 240));
    tap.up();
    EXPECT_EQ(content->began, pressed + 1);
}

TEST_F(ScrollViewTest, AVerticalScrollViewLeavesSidewaysDragsToAnOuterPager) {
    auto pager = View::create<ScrollView>(QRectF(0, 0, 320, 480));
    window->addSubview(pager);
    // Three horizontal pages; the inner scroll view then sits on page 0 of the pager's content.
    pager->setContentSize(QSizeF(320 * 3, 480));
    pager->setPagingEnabled(true);
    // Removed from the window so it can become the pager's subview.
    scroll->removeFromSuperview();
    pager->addSubview(scroll);

    Finger finger(*window);
    finger.down(QPointF(200, 240));
    // The inner content is only 320 wide, so it cannot scroll sideways and the horizontal pan goes
    // to the pager.
    finger.move(QPointF(-100, 0), 5);
    EXPECT_TRUE(pager->isDragging());
    EXPECT_FALSE(scroll->isDragging());
    finger.up();
    letScrollRest(pager.get());
    // A quick 100 pt move is a short flick, which pages one page on to offset 320.
    EXPECT_EQ(pager->contentOffset(), QPointF(320, 0));

    // Snapping back to page 0 puts the inner scroll view under the finger again.
    pager->setContentOffset(QPointF(0, 0));
    finger.down(QPointF(200, 240));
    finger.move(QPointF(0, -100), 5);
    EXPECT_TRUE(scroll->isDragging());
    EXPECT_FALSE(pager->isDragging());
    finger.rest();
    finger.up();
    // The vertical drag stays with the inner view, so the pager does not move.
    EXPECT_EQ(pager->contentOffset(), QPointF(0, 0));
    EXPECT_GT(scroll->contentOffset().y(), 50);
}

TEST_F(ScrollViewTest, ZoomScalesTheDelegatesViewAndTheContent) {
    scroll->setFrame(QRectF(0, 0, 300, 300));
    auto image = View::create(QRectF(0, 0, 300, 300));
    scroll->addSubview(image);
    recorder->zoomView = image;
    scroll->setContentSize(QSizeF(300, 300));
    scroll->setMinimumZoomScale(1);
    scroll->setMaximumZoomScale(4);

    // (100,100 50x50) would need 6x: limited to 4x, centred on the rect.
    scroll->zoomToRect(QRectF(100, 100, 50, 50));
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 4);
    EXPECT_EQ(scroll->contentSize(), QSizeF(1200, 1200));
    EXPECT_EQ(image->frame(), QRectF(0, 0, 1200, 1200));
    EXPECT_EQ(scroll->contentOffset(), QPointF(350, 350));
    // Zooming both moves the offset and scales the content, giving one merged entry of each.
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"didScroll", "didZoom"}));

    // Near an edge the offset stays inside the content.
    scroll->zoomToRect(QRectF(0, 250, 150, 150));
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2);
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 300));

    // A scale keeps the middle of what shows, within the limits.
    scroll->setZoomScale(10);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 4);
    // The view's middle is content point (75,225) at 2x. At the 4x limit that is (300,900), and
    // less 150 gives (150,750).
    EXPECT_EQ(scroll->contentOffset(), QPointF(150, 750));
    scroll->setZoomScale(0.5);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1);
    // At 1x the middle point gives (-75,75), which is clamped into the only valid offset, (0,0),
    // since the content matches the view.
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 0));

    recorder->clear();
    // A 100 pt rect gives 300 / 100 = 3x, centred at (50,50) x 3 - 150 = (0,0).
    scroll->animateZoomToRect(QRectF(0, 0, 100, 100));
    scheduler().advance(ScrollView::kAnimationDuration / 2);
    EXPECT_GT(scroll->zoomScale(), 1);
    EXPECT_LT(scroll->zoomScale(), 3);
    scheduler().advance(ScrollView::kAnimationDuration);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 3);
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 0));
    // The animated zoom ends with didEndZooming as its last callback.
    EXPECT_EQ(recorder->log.back(), "didEndZooming");
}

TEST_F(ScrollViewTest, WheelScrollsWithinTheEdges) {
    // The return value reports that the wheel scrolled; the 30 pt sideways part is dropped.
    EXPECT_TRUE(scroll->scrollByWheel(QPointF(30, 120)));
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 120)) << "no sideways scroll when the content fits across";
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"didScroll"}));
    // -500 is clamped at the top and still counts as handled because the offset changed.
    EXPECT_TRUE(scroll->scrollByWheel(QPointF(0, -500)));
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 0));
    // Already at the top, nothing moves, so it returns false and leaves the wheel to other
    // handlers.
    EXPECT_FALSE(scroll->scrollByWheel(QPointF(0, -10))) << "at the edge the wheel is left to others";
    scroll->setScrollEnabled(false);
    // With scrolling disabled the wheel is not handled, even where there is room to move.
    EXPECT_FALSE(scroll->scrollByWheel(QPointF(0, 10)));
}

TEST_F(ScrollViewTest, IndicatorsShowAboveTheContentWhileScrollingThenFade) {
    // 1920 pt of content gives a maximum of 1440 and a visible fraction of 480 / 1920 = 1/4.
    scroll->setContentSize(QSizeF(320, 1920));
    // No bar exists until the first scroll.
    EXPECT_EQ(scroll->verticalScrollIndicator(), nullptr);
    scroll->scrollByWheel(QPointF(0, 1440)); // to the end
    auto bar = scroll->verticalScrollIndicator();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(scroll->horizontalScrollIndicator(), nullptr) << "nothing to scroll across";
    EXPECT_TRUE(bar->isShowing());
    // A quarter of the content shows, so the bar is a quarter of its track,
    // at the track's end, scrolled along with the bounds.
    const double track = 480 - 2 * ScrollIndicator::kEdgeGap;
    EXPECT_NEAR(bar->frame().height(), track / 4, 1e-9);
    // The bar sits in scroll-view coordinates, so its bottom follows the bounds origin at 1440
    // plus the 480 pt height, less the edge gap.
    EXPECT_NEAR(bar->frame().bottom(), 1440 + 480 - ScrollIndicator::kEdgeGap, 1e-9);
    EXPECT_NEAR(bar->frame().right(), 320 - ScrollIndicator::kEdgeGap, 1e-9);
    // The bar does not take touches, so they go to the content beneath it.
    EXPECT_FALSE(bar->isUserInteractionEnabled());

    auto late = View::create(QRectF(0, 0, 320, 100));
    scroll->addSubview(late);
    // Even after this later addSubview, the bar stays the last subview, drawn on top.
    EXPECT_EQ(scroll->subviews().back(), bar) << "content added later stays below the bar";

    // Past the fade delay plus its duration, the bar is hidden.
    scheduler().advance(ScrollIndicator::kFadeDelay + ScrollIndicator::kFadeDuration + 0.1);
    EXPECT_FALSE(bar->isShowing());

    // Once the vertical indicator is turned off, flashing does not bring it back.
    scroll->setShowsVerticalScrollIndicator(false);
    scroll->flashScrollIndicators();
    EXPECT_FALSE(bar->isShowing());
}

namespace {

// Keeps the sizes the content had before each change it heard of.
class SizeWatcher : public ScrollView {
public:
    using ScrollView::ScrollView;

    // Gets one entry per notification, holding the size before that change.
    std::vector<QSizeF> oldSizes;

protected:
    // Records only the old size; the new one is read from contentSize.
    void contentSizeDidChange(const QSizeF& oldSize) override { oldSizes.push_back(oldSize); }
};

} // namespace

TEST(ScrollViewContentSize, ASubclassHearsOfEachChangeOnce) {
    // No window is needed here; the test only changes and zooms content.
    auto scroll = View::create<SizeWatcher>(QRectF(0, 0, 300, 300));
    scroll->setContentSize(QSizeF(300, 600));
    // Setting the same size again is not a change and sends no notification.
    scroll->setContentSize(QSizeF(300, 600));
    // The first notification reports the empty default size it started from.
    EXPECT_EQ(scroll->oldSizes, (std::vector<QSizeF>{QSizeF()}));

    // A zoom changes the content size too.
    auto image = View::create(QRectF(0, 0, 300, 600));
    scroll->addSubview(image);
    auto delegate = std::make_shared<Recorder>();
    delegate->zoomView = image;
    scroll->setDelegate(delegate);
    // The maximum must be raised first, or the scale of 2 would be held at the limit.
    scroll->setMaximumZoomScale(2);
    scroll->setZoomScale(2);
    // Zooming to 2x scales the 300x600 content to 600x1200 and must notify once, with 300x600 as
    // the old size.
    EXPECT_EQ(scroll->contentSize(), QSizeF(600, 1200));
    EXPECT_EQ(scroll->oldSizes, (std::vector<QSizeF>{QSizeF(), QSizeF(300, 600)}));
}

} // namespace scroll_view_test
