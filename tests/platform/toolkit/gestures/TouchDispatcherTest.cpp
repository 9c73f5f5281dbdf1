// How a window's touches are shared between recognisers and views.
#include "platform/toolkit/gestures/TouchDispatcher.h"

#include "platform/toolkit/gestures/LongPressGestureRecognizer.h"
#include "platform/toolkit/gestures/PanGestureRecognizer.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/core/Window.h"

#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace touch_dispatcher_test {

using namespace platform;
using testing_support::UiDriver;
using State = GestureRecognizer::State;

namespace {

// Writes down the touch calls it gets, and keeps them from going further
// up the chain.
class RecordingView : public View {
public:
    using View::View;
    // Names of the touch calls, in order, with a run of moves kept as one entry.
    std::vector<std::string> calls;

    void touchesBegan(const TouchSet&, const TouchEvent&) override { calls.push_back("began"); }
    void touchesMoved(const TouchSet&, const TouchEvent&) override {
        if (calls.empty() || calls.back() != "moved") {
            calls.push_back("moved"); // one entry for a run of moves
        }
    }
    void touchesEnded(const TouchSet&, const TouchEvent&) override { calls.push_back("ended"); }
    void touchesCancelled(const TouchSet&, const TouchEvent&) override { calls.push_back("cancelled"); }
};

// Behaves like a button: its own touches make its action, and it keeps the
// single-tap recognisers of its ancestors off them.
class ButtonLikeView : public View {
public:
    using View::View;
    // Counts ended touches, which stand for presses.
    int presses = 0;

    void touchesBegan(const TouchSet&, const TouchEvent&) override {}
    void touchesEnded(const TouchSet&, const TouchEvent&) override { ++presses; }
    // Returns false only for a TapGestureRecognizer that wants one tap with one touch and is
    // attached to some other view. Its own recognisers, multi-tap ones and every other kind may
    // begin.
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override {
        const auto* tap = dynamic_cast<const TapGestureRecognizer*>(&recognizer);
        const bool ancestorsSingleTap = tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1
                                        && recognizer.view().get() != this;
        return !ancestorsSingleTap;
    }
};

// Three switches that a test flips between runs. By default a recogniser may begin and receive
// every touch but may not share recognition.
class Delegate : public GestureRecognizerDelegate {
public:
    bool begin = true;
    bool receive = true;
    bool simultaneous = false;
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return begin; }
    bool shouldReceiveTouch(GestureRecognizer&, const Touch&) override { return receive; }
    bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override { return simultaneous; }
};

// Attaches a fresh T to view and counts into fired once per gesture.
template <class T>
std::shared_ptr<T> addRecognizer(View& view, int& fired) {
    auto recognizer = std::make_shared<T>();
    // Once per gesture: on Began, or on Recognized for a discrete one.
    recognizer->addTarget([&fired, underWay = false](GestureRecognizer& r) mutable {
        if (!underWay && hasRecognized(r.state())) {
            ++fired;
        }
        underWay = r.state() == State::Began || r.state() == State::Changed;
    });
    view.addGestureRecognizer(recognizer);
    return recognizer;
}

// Outer 300x300 view holding an inner 100x100 view at (100, 100).
class TouchDispatcherTest : public ::testing::Test {
protected:
    // Makes outer the driver's root view and puts inner inside it; the members are already
    // initialised, in declaration order, when this body runs.
    TouchDispatcherTest() {
        driver.setRootView(outer);
        outer->addSubview(inner);
    }

    // (150, 150) is inner's centre; (30, 30) lies on outer alone.
    QPointF insideInner() const { return QPointF(150, 150); }
    QPointF outsideInner() const { return QPointF(30, 30); }

    UiDriver driver;
    std::shared_ptr<View> outer = View::create(QRectF(0, 0, 300, 300));
    std::shared_ptr<RecordingView> inner = View::create<RecordingView>(QRectF(100, 100, 100, 100));
};

} // namespace

TEST_F(TouchDispatcherTest, DeepestRecognizerWins) {
    int outerTaps = 0;
    int innerTaps = 0;
    addRecognizer<TapGestureRecognizer>(*outer, outerTaps);
    addRecognizer<TapGestureRecognizer>(*inner, innerTaps);

    driver.tapAt(insideInner());
    // Both recognisers see the touch inside inner, and the one on the deeper view wins; outer's
    // gets nothing.
    EXPECT_EQ(innerTaps, 1);
    EXPECT_EQ(outerTaps, 0);

    // A second of clock time separates the next tap from the first.
    driver.advance(1);
    driver.tapAt(outsideInner());
    EXPECT_EQ(innerTaps, 1);
    // Outside inner, only outer's recogniser sees the touch.
    EXPECT_EQ(outerTaps, 1);
}

TEST_F(TouchDispatcherTest, ARecognizerThatRecognisesStopsThoseStillPossible) {
    int outerTaps = 0;
    int innerDoubleTaps = 0;
    addRecognizer<TapGestureRecognizer>(*outer, outerTaps);
    addRecognizer<TapGestureRecognizer>(*inner, innerDoubleTaps)->setNumberOfTapsRequired(2);

    // The first tap is the outer single's; the inner double, which was
    // half way, starts again from nothing at the second.
    driver.doubleTapAt(insideInner());
    driver.advance(1);
    EXPECT_EQ(outerTaps, 2);
    EXPECT_EQ(innerDoubleTaps, 0);
}

TEST_F(TouchDispatcherTest, ButtonInsideATappableViewStillGetsItsTap) {
    int outerTaps = 0;
    int outerDoubleTaps = 0;
    addRecognizer<TapGestureRecognizer>(*outer, outerTaps);
    auto button = View::create<ButtonLikeView>(QRectF(10, 10, 40, 40));
    inner->addSubview(button);

    // tap(*button) taps button's centre, window (130, 130). button vetoes outer's single tap, so
    // only its own press counts.
    driver.tap(*button);
    EXPECT_EQ(button->presses, 1);
    EXPECT_EQ(outerTaps, 0);

    // Only single taps are kept off: a double tap of an ancestor still works.
    auto doubleTap = addRecognizer<TapGestureRecognizer>(*outer, outerDoubleTaps);
    doubleTap->setNumberOfTapsRequired(2);
    driver.advance(1);
    // The veto does not cover outer's new double tap, so two taps on button give one outer double
    // and still no single.
    driver.doubleTapAt(driver.centerOf(*button));
    EXPECT_EQ(outerDoubleTaps, 1);
    EXPECT_EQ(outerTaps, 0);

    driver.advance(1);
    driver.tapAt(outsideInner());
    driver.advance(1);
    // Away from button nothing vetoes, and outer's single tap fires.
    EXPECT_EQ(outerTaps, 1);
}

TEST_F(TouchDispatcherTest, RecognizersHoldAndCancelTheViewsTouches) {
    using Calls = std::vector<std::string>;
    // Each case lists the view's calls right after the gesture, and again once the clock has run a
    // second more.
    struct Case {
        const char* what;
        std::function<void(View&)> setUp;
        std::function<void(UiDriver&, QPointF)> perform;
        Calls whileWaiting; // right after the gesture
        Calls afterWaiting; // once the clock has moved on
    };
    const auto tap = [](UiDriver& d, QPointF p) { d.tapAt(p); };
    // A drag 40 points to the right of the given point.
    const auto drag = [](UiDriver& d, QPointF p) { d.drag(p, p + QPointF(40, 0), 4, 0.2); };
    const auto addTap = [](View& view, int taps) {
        auto recognizer = std::make_shared<TapGestureRecognizer>();
        recognizer->setNumberOfTapsRequired(taps);
        view.addGestureRecognizer(recognizer);
        return recognizer;
    };
    // In turn: a recognised tap cancels the view's touch, and with cancelsTouchesInView off the
    // touch ends normally. A pending double tap holds the ended call until the clock moves on.
    // delaysTouchesBegan hides the whole touch when the tap is recognised, but after a drag fails
    // the tap the view gets began, moved and ended all the same. A pan cancels after its moves. A
    // long press cancels once the clock has moved on, while the touch is still down.
    const Case cases[] = {
        {"a tap that cancels touches",
         [&](View& v) { addTap(v, 1); },
         tap,
         {"began", "cancelled"},
         {"began", "cancelled"}},
        {"a tap that leaves touches alone",
         [&](View& v) { addTap(v, 1)->setCancelsTouchesInView(false); },
         tap,
         {"began", "ended"},
         {"began", "ended"}},
        {"a double tap, while it may still come", [&](View& v) { addTap(v, 2); }, tap, {"began"}, {"began", "ended"}},
        {"a double tap that does not delay ends",
         [&](View& v) { addTap(v, 2)->setDelaysTouchesEnded(false); },
         tap,
         {"began", "ended"},
         {"began", "ended"}},
        {"a tap that delays began, recognised",
         [&](View& v) { addTap(v, 1)->setDelaysTouchesBegan(true); },
         tap,
         {},
         {}},
        {"a tap that delays began, failed by a drag",
         [&](View& v) { addTap(v, 1)->setDelaysTouchesBegan(true); },
         drag,
         {"began", "moved", "ended"},
         {"began", "moved", "ended"}},
        {"a pan that cancels touches",
         [&](View& v) { v.addGestureRecognizer(std::make_shared<PanGestureRecognizer>()); },
         drag,
         {"began", "moved", "cancelled"},
         {"began", "moved", "cancelled"}},
        {"a long press, on the clock",
         [&](View& v) { v.addGestureRecognizer(std::make_shared<LongPressGestureRecognizer>()); },
         [](UiDriver& d, QPointF p) { d.touchDown(p); },
         {"began"},
         {"began", "cancelled"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh view on top of inner with the same frame, touched at (120, 150)
        // inside it.
        auto view = View::create<RecordingView>(QRectF(100, 100, 100, 100));
        outer->addSubview(view);
        c.setUp(*view);
        c.perform(driver, QPointF(120, 150));
        EXPECT_EQ(view->calls, c.whileWaiting);
        driver.advance(1);
        EXPECT_EQ(view->calls, c.afterWaiting);
        // Clears any touch left down, as in the long press case, and then removes the view. The
        // next case thus starts with nothing tracked and no old view in the way.
        driver.window().touchDispatcher().cancelAll();
        view->removeFromSuperview();
    }
}

TEST_F(TouchDispatcherTest, AViewThatLeavesTheWindowLosesItsTouchButAncestorsKeepIt) {
    int pans = 0;
    auto pan = addRecognizer<PanGestureRecognizer>(*outer, pans);
    std::vector<State> panStates;
    pan->addTarget([&](GestureRecognizer& r) { panStates.push_back(r.state()); });

    // The touch begins on inner, and outer's pan also sees it.
    driver.touchDown(insideInner());
    inner->removeFromSuperview();
    // Leaving the window cancels inner's touch at once.
    EXPECT_EQ(inner->calls, (std::vector<std::string>{"began", "cancelled"}));

    driver.touchMove(insideInner() + QPointF(0, 30));
    driver.touchUp();
    // The same touch, moving 30 points and then lifting, still drives outer's pan from Began to
    // Ended.
    EXPECT_EQ(panStates, (std::vector<State>{State::Began, State::Ended}));
    EXPECT_EQ(inner->calls.size(), 2u) << "nothing more for the view that left";
}

TEST_F(TouchDispatcherTest, RecognizersOfAViewThatLeavesStop) {
    int pans = 0;
    auto pan = addRecognizer<PanGestureRecognizer>(*inner, pans);
    std::vector<State> panStates;
    pan->addTarget([&](GestureRecognizer& r) { panStates.push_back(r.state()); });
    driver.touchDown(insideInner());
    // The 30-point move begins inner's pan.
    driver.touchMove(insideInner() + QPointF(0, 30));
    inner->removeFromSuperview();
    driver.touchMove(insideInner() + QPointF(0, 60));
    driver.touchUp();
    // Removal cancels the pan, and the later move and lift report nothing more; the pan is then
    // back at Possible.
    EXPECT_EQ(panStates, (std::vector<State>{State::Began, State::Cancelled}));
    EXPECT_EQ(pan->state(), State::Possible);
}

TEST_F(TouchDispatcherTest, ADragBeatsATapAndATapBeatsADrag) {
    int taps = 0;
    int pans = 0;
    addRecognizer<TapGestureRecognizer>(*inner, taps);
    addRecognizer<PanGestureRecognizer>(*outer, pans); // a scroll view around a cell, say

    // A 5-point move still ends as the inner tap, and the outer pan does not begin.
    driver.drag(insideInner(), insideInner() + QPointF(0, 5), 2, 0.1);
    EXPECT_EQ(taps, 1) << "a small slip is still a tap";
    EXPECT_EQ(pans, 0);

    driver.advance(1);
    // A 50-point move fails the tap, and the pan on outer takes the touch.
    driver.drag(insideInner(), insideInner() + QPointF(0, 50));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(pans, 1);
}

TEST_F(TouchDispatcherTest, DelegatesDecideWhoTakesPart) {
    int outerTaps = 0;
    int innerTaps = 0;
    addRecognizer<TapGestureRecognizer>(*outer, outerTaps);
    auto innerTap = addRecognizer<TapGestureRecognizer>(*inner, innerTaps);
    auto delegate = std::make_shared<Delegate>();
    innerTap->setDelegate(delegate);

    struct Case {
        const char* what;
        bool begin;
        bool receive;
        bool innerEnabled;
        int innerExpected;
        int outerExpected;
    };
    // Inner's tap takes the touch only when its delegate allows it to begin and to receive the
    // touch and it is enabled. Otherwise outer's tap gets it.
    const Case cases[] = {
        {"all agree", true, true, true, 1, 0},
        {"inner may not begin", false, true, true, 0, 1},
        {"inner takes no touches", true, false, true, 0, 1},
        {"inner disabled", true, true, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counters are reset, and a second of clock time follows each tap, so every case starts
        // afresh.
        outerTaps = innerTaps = 0;
        delegate->begin = c.begin;
        delegate->receive = c.receive;
        innerTap->setEnabled(c.innerEnabled);
        driver.tapAt(insideInner());
        driver.advance(1);
        EXPECT_EQ(innerTaps, c.innerExpected);
        EXPECT_EQ(outerTaps, c.outerExpected);
    }
}

TEST_F(TouchDispatcherTest, SimultaneousRecognitionIsUpToTheDelegate) {
    for (const bool together : {false, true}) {
        SCOPED_TRACE(together ? "simultaneous" : "exclusive");
        auto view = View::create(QRectF(100, 100, 100, 100));
        outer->addSubview(view);
        int innerPans = 0;
        int outerPans = 0;
        auto innerPan = addRecognizer<PanGestureRecognizer>(*view, innerPans);
        auto outerPan = addRecognizer<PanGestureRecognizer>(*outer, outerPans);
        auto delegate = std::make_shared<Delegate>();
        delegate->simultaneous = together;
        outerPan->setDelegate(delegate); // either side's delegate may allow it
        // Drags from (150, 150) down 50 points, inside both the fresh view and outer.
        driver.drag(QPointF(150, 150), QPointF(150, 200));
        // The pan on the deeper view always recognises; outer's joins only when the delegate
        // allows both together.
        EXPECT_EQ(innerPans, 1);
        EXPECT_EQ(outerPans, together ? 1 : 0);
        // Removing the view and outer's pan returns the fixture to its earlier state for the next
        // run.
        view->removeFromSuperview();
        outer->removeGestureRecognizer(outerPan.get());
    }
}

TEST_F(TouchDispatcherTest, CancellingEverythingCancelsRecognizersAndViews) {
    int pans = 0;
    auto pan = addRecognizer<PanGestureRecognizer>(*outer, pans);
    std::vector<State> panStates;
    pan->addTarget([&](GestureRecognizer& r) { panStates.push_back(r.state()); });
    driver.touchDown(insideInner());
    EXPECT_TRUE(driver.window().touchDispatcher().isTracking());

    driver.window().touchDispatcher().cancelAll();
    // Cancelling before the pan began cancels inner's touch and stops tracking.
    EXPECT_EQ(inner->calls, (std::vector<std::string>{"began", "cancelled"}));
    EXPECT_FALSE(driver.window().touchDispatcher().isTracking());
    EXPECT_TRUE(panStates.empty()) << "it had not begun: it fails quietly";

    // A touch with id 1 moved 30 points begins the pan, so cancelling now reports Cancelled.
    driver.touchDown(insideInner(), 1);
    driver.touchMove(insideInner() + QPointF(30, 0), 1);
    driver.window().touchDispatcher().cancelAll();
    EXPECT_EQ(panStates, (std::vector<State>{State::Began, State::Cancelled}));
}

TEST_F(TouchDispatcherTest, AViewThatTakesOneTouchIgnoresASecondFinger) {
    driver.touchDown(insideInner(), 0);
    // Without multiple touch enabled, the second finger (id 1) never reaches inner; only finger
    // 0's began and ended are recorded.
    driver.touchDown(insideInner() + QPointF(10, 0), 1);
    driver.touchUp(1);
    driver.touchUp(0);
    EXPECT_EQ(inner->calls, (std::vector<std::string>{"began", "ended"}));

    inner->calls.clear();
    inner->setMultipleTouchEnabled(true);
    driver.touchDown(insideInner(), 0);
    driver.touchDown(insideInner() + QPointF(10, 0), 1);
    driver.touchUp(1);
    driver.touchUp(0);
    // With it enabled, both fingers arrive, each in its own began and ended call.
    EXPECT_EQ(inner->calls, (std::vector<std::string>{"began", "began", "ended", "ended"}));
}

} // namespace touch_dispatcher_test
