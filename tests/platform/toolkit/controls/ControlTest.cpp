/*
 * Tests how Control tracks a touch, highlights, fires its touch events and keeps or drops its
 * targets. Scene builds a window whose root counts the touches it gets and holds one control, with
 * a logging target on each touch event. Scene::touch sends finger 1 through the window and then
 * moves the main scheduler's clock on, and takeLog hands back and clears what fired since the last
 * call. Most tests send touches and then read the control's state and the log. The rest call
 * sendActions directly, ask the control which gesture recognisers may begin, or wire targets
 * inside a view's constructor (WiredPanel).
 */
#include "platform/toolkit/controls/Control.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/gestures/TouchDispatcher.h"
#include "platform/toolkit/core/Window.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace control_test {

using namespace platform;
using Phase = Touch::Phase;

namespace {

// Counts the touches that reach it, so a test can see them pass a control by.
class TouchCountingView : public View {
public:
    // Stays 0 for as long as the control keeps each touch, because only touches the control lets
    // pass reach the root's touchesBegan.
    int began = 0;
    void touchesBegan(const TouchSet&, const TouchEvent&) override { ++began; }
};

// A window whose root holds one control at (100, 100), 100 x 50, with a
// target on every touch event writing the event's name to a log.
struct Scene {
    std::shared_ptr<Window> window = View::create<Window>();
    std::shared_ptr<TouchCountingView> root = View::create<TouchCountingView>();
    std::shared_ptr<Control> control = View::create<Control>(QRectF(100, 100, 100, 50));
    // Names are appended in the order the control fires them, so the joined log also checks the
    // order of events.
    QStringList log;
    // Holding the Subscriptions keeps the logging targets for the Scene's life; a Subscription
    // that is reset or destroyed ends its target.
    std::vector<Subscription> subscriptions;

    Scene() {
        window->setRootView(root);
        root->addSubview(control);
        // One logging target per touch event, so the log shows every event fired and in what
        // order.
        const std::pair<ControlEvent, const char*> names[] = {
            {ControlEvent::TouchDown, "down"},
            {ControlEvent::TouchDragInside, "drag-inside"},
            {ControlEvent::TouchDragOutside, "drag-outside"},
            {ControlEvent::TouchDragEnter, "enter"},
            {ControlEvent::TouchDragExit, "exit"},
            {ControlEvent::TouchUpInside, "up-inside"},
            {ControlEvent::TouchUpOutside, "up-outside"},
            {ControlEvent::TouchCancel, "cancel"},
        };
        for (auto [event, name] : names) {
            // The lambda captures this, so a Scene must stay where it was built; copying or moving
            // it would leave the targets logging into the old object.
            subscriptions.push_back(control->addTarget(event, [this, name = QString(name)](Control&) { log << name; }));
        }
    }
    // Every touch uses id 1 and the scheduler's current time; the 0.01 s advance gives the next
    // touch a later timestamp.
    void touch(Phase phase, QPointF point) {
        window->sendTouch(1, phase, point, Scheduler::main().now());
        Scheduler::main().advance(0.01);
    }
    QString takeLog() {
        // Events are joined with ", ", so a press then a cancel reads "down, cancel" and nothing
        // fired reads as an empty string.
        const QString joined = log.join(", ");
        log.clear();
        return joined;
    }
};

} // namespace

TEST(Control, TapHighlightsWhilePressedAndFiresTouchUpInsideOnce) {
    Scene scene;
    // (150, 125) is the centre of the control, which spans x 100..200 and y 100..150.
    scene.touch(Phase::Began, {150, 125});
    EXPECT_TRUE(scene.control->isHighlighted());
    EXPECT_TRUE(scene.control->isTracking());
    EXPECT_TRUE(scene.control->state().testFlag(ControlState::Highlighted));
    EXPECT_EQ(scene.takeLog(), "down");
    scene.touch(Phase::Ended, {150, 125});
    EXPECT_FALSE(scene.control->isHighlighted());
    EXPECT_FALSE(scene.control->isTracking());
    EXPECT_EQ(scene.takeLog(), "up-inside");
    EXPECT_EQ(scene.root->began, 0); // the control kept the touch to itself
}

TEST(Control, HighlightFollowsTheFingerWithinSeventyPointsOfTheBounds) {
    // The control spans x 100..200, y 100..150; the tolerance reaches to
    // x 30..270, y 30..220.
    struct Step {
        QPointF point;
        bool highlighted;
        QString fired;
    };
    struct Case {
        const char* name;
        std::vector<Step> moves;
        QPointF end;
        QString ended;
    };
    // For example, (260, 125) is past the right edge at 200 but within 270, so it counts as a drag
    // inside; (280, 125) is past 270 and fires drag-outside, then exit. "leaves above" uses y 25,
    // below the 30 limit, and the end point (260, 210) is inside because 210 < 220.
    const Case cases[] = {
        {"slips a little", {{{260, 125}, true, "drag-inside"}}, {260, 210}, "up-inside"},
        {"leaves",
         {{{280, 125}, false, "drag-outside, exit"}, {{300, 125}, false, "drag-outside"}},
         {300, 125},
         "up-outside"},
        {"leaves above", {{{150, 25}, false, "drag-outside, exit"}}, {150, 25}, "up-outside"},
        {"leaves and comes back",
         {{{150, 300}, false, "drag-outside, exit"}, {{150, 140}, true, "drag-inside, enter"}},
         {150, 140},
         "up-inside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh Scene so no state carries over from the case before.
        Scene scene;
        scene.touch(Phase::Began, {150, 125});
        // Throws away the "down" from the press so that each step sees only the events its move
        // fired.
        scene.takeLog();
        for (const Step& step : c.moves) {
            scene.touch(Phase::Moved, step.point);
            EXPECT_EQ(scene.control->isHighlighted(), step.highlighted);
            // isTouchInside follows the same 70-point tolerance as the highlight, not the strict
            // bounds.
            EXPECT_EQ(scene.control->isTouchInside(), step.highlighted);
            EXPECT_EQ(scene.takeLog(), step.fired);
        }
        scene.touch(Phase::Ended, c.end);
        EXPECT_FALSE(scene.control->isHighlighted());
        EXPECT_EQ(scene.takeLog(), c.ended);
    }
}

TEST(Control, CancelledTouchUnhighlightsAndFiresTouchCancel) {
    Scene scene;
    scene.touch(Phase::Began, {150, 125});
    // Cancelling from the dispatcher ends the press without an end phase, and the control reports
    // this as cancel.
    scene.window->touchDispatcher().cancelAll();
    EXPECT_FALSE(scene.control->isHighlighted());
    EXPECT_EQ(scene.takeLog(), "down, cancel");

    // Taken out of the window mid-press: the same.
    scene.touch(Phase::Began, {150, 125});
    scene.control->removeFromSuperview();
    EXPECT_FALSE(scene.control->isHighlighted());
    EXPECT_FALSE(scene.control->isTracking());
    EXPECT_EQ(scene.takeLog(), "down, cancel");
}

TEST(Control, DisabledControlLetsTouchesThroughAndLetsGoOfAPress) {
    Scene scene;
    scene.control->setEnabled(false);
    EXPECT_TRUE(scene.control->state().testFlag(ControlState::Disabled));
    scene.touch(Phase::Began, {150, 125});
    scene.touch(Phase::Ended, {150, 125});
    EXPECT_FALSE(scene.control->isHighlighted());
    EXPECT_EQ(scene.takeLog(), "");
    // The disabled control lets the touch fall through hit-testing, so the root counts it.
    EXPECT_EQ(scene.root->began, 1); // what lies behind took the tap

    // Disabled while pressed: the press ends there and then.
    scene.control->setEnabled(true);
    scene.touch(Phase::Began, {150, 125});
    // Disabling mid-press ends tracking at once; the later Ended touch then fires nothing more,
    // which is why the log holds only "down, cancel".
    scene.control->setEnabled(false);
    EXPECT_FALSE(scene.control->isHighlighted());
    EXPECT_FALSE(scene.control->isTracking());
    scene.touch(Phase::Ended, {150, 125});
    EXPECT_EQ(scene.takeLog(), "down, cancel");
}

TEST(Control, TargetsEndWithTheirSubscriptionOrOwner) {
    auto control = View::create<Control>(QRectF(0, 0, 10, 10));
    int bySubscription = 0;
    int byOwner = 0;
    Subscription subscription = control->addTarget(ControlEvent::ValueChanged, [&](Control&) { ++bySubscription; });
    auto owner = std::make_shared<int>(0);
    // A single owner-bound target can listen to several events at once; the mask combines them
    // with |.
    control->addTarget(owner, ControlEvent::ValueChanged | ControlEvent::TouchUpInside, [&](Control&) { ++byOwner; });
    // allControlEvents is the union of the masks of the targets still alive.
    EXPECT_EQ(control->allControlEvents(), ControlEvent::ValueChanged | ControlEvent::TouchUpInside);

    control->sendActions(ControlEvent::ValueChanged);
    // TouchDown has no target here, so sending it changes neither counter.
    control->sendActions(ControlEvent::TouchDown); // nobody listens
    EXPECT_EQ(bySubscription, 1);
    EXPECT_EQ(byOwner, 1);

    subscription.reset();
    owner.reset();
    // Once both the subscription and the owner are gone, even AllEvents reaches neither target,
    // and the mask becomes empty.
    control->sendActions(ControlEvent::AllEvents);
    EXPECT_EQ(bySubscription, 1);
    EXPECT_EQ(byOwner, 1);
    EXPECT_EQ(control->allControlEvents(), ControlEvents());

    // Owned by nobody: it lasts as long as the control's targets do.
    int byNoOwner = 0;
    control->addTarget(noOwner, ControlEvent::ValueChanged, [&](Control&) { ++byNoOwner; });
    control->sendActions(ControlEvent::ValueChanged);
    EXPECT_EQ(byNoOwner, 1);
    control->removeAllTargets();
    control->sendActions(ControlEvent::ValueChanged);
    EXPECT_EQ(byNoOwner, 1);

    // A subscription may outlive its control.
    Subscription late = control->addTarget(ControlEvent::ValueChanged, [](Control&) {});
    control.reset();
    late.reset();
}

TEST(Control, AnActionMayRemoveTargetsOrReleaseTheControl) {
    Scene scene;
    std::weak_ptr<Control> weak = scene.control;
    Subscription second;
    bool secondRan = false;
    bool thirdSawItsControl = false;
    // The first action drops the second target and the last reference to
    // the control (as popping its screen would).
    Subscription first = scene.control->addTarget(ControlEvent::TouchUpInside, [&](Control&) {
        second.reset();
        scene.control->removeFromSuperview();
        scene.control.reset();
    });
    second = scene.control->addTarget(ControlEvent::TouchUpInside, [&](Control&) { secondRan = true; });
    // The third target still gets a live Control&, already unhighlighted, after the first action
    // released the control.
    Subscription third = scene.control->addTarget(ControlEvent::TouchUpInside,
                                                  [&](Control& c) { thirdSawItsControl = !c.isHighlighted(); });
    scene.touch(Phase::Began, {150, 125});
    scene.touch(Phase::Ended, {150, 125});
    EXPECT_FALSE(secondRan);
    EXPECT_TRUE(thirdSawItsControl);
    // The control is freed once the touch handling that was firing its actions has returned.
    EXPECT_TRUE(weak.expired());
}

// The control refuses only taps that need one tap with one touch and are on an ancestor, so double
// taps, two-finger taps, its own tap and a plain GestureRecognizer may all begin.
TEST(Control, RefusesAnAncestorsSingleTapRecogniserOnly) {
    auto outer = View::create<View>(QRectF(0, 0, 300, 300));
    auto middle = View::create<View>(QRectF(0, 0, 200, 200));
    auto control = View::create<Control>(QRectF(10, 10, 50, 50));
    outer->addSubview(middle);
    middle->addSubview(control);

    auto attach = [](const std::shared_ptr<View>& view, int taps, int touches) {
        auto tap = std::make_shared<TapGestureRecognizer>();
        tap->setNumberOfTapsRequired(taps);
        tap->setNumberOfTouchesRequired(touches);
        view->addGestureRecognizer(tap);
        return tap;
    };
    const auto outerTap = attach(outer, 1, 1);
    const auto middleTap = attach(middle, 1, 1);
    const auto doubleTap = attach(outer, 2, 1);
    const auto twoFingerTap = attach(outer, 1, 2);
    const auto ownTap = attach(control, 1, 1);
    // A plain GestureRecognizer, which is not a TapGestureRecognizer.
    auto pan = std::make_shared<GestureRecognizer>();
    outer->addGestureRecognizer(pan);

    EXPECT_FALSE(control->gestureRecognizerShouldBegin(*outerTap));
    EXPECT_FALSE(control->gestureRecognizerShouldBegin(*middleTap));
    EXPECT_TRUE(control->gestureRecognizerShouldBegin(*doubleTap));
    EXPECT_TRUE(control->gestureRecognizerShouldBegin(*twoFingerTap));
    EXPECT_TRUE(control->gestureRecognizerShouldBegin(*ownTap));
    EXPECT_TRUE(control->gestureRecognizerShouldBegin(*pan));

    // A disabled control has no tap to defend.
    control->setEnabled(false);
    // Once the control is disabled, the ancestor's single tap that it refused before may begin.
    EXPECT_TRUE(control->gestureRecognizerShouldBegin(*outerTap));
}

// Targets wired in a constructor

namespace {

// A view that wires the control it holds in its own constructor, as a
// screen's view does, with a target that ends either with its owner (a
// Lifetime member) or with a Subscription member.
class WiredPanel : public View {
public:
    // Selects how the constructor ties the TouchUpInside target's life to the panel.
    enum class Wiring { ByOwner, BySubscription };

    WiredPanel(Wiring wiring, int& taps) : View(QRectF(0, 0, 300, 300)), taps_(taps) {
        control = View::create<Control>(QRectF(100, 100, 100, 50));
        addSubview(control);
        // Touches the panel, so running after it died is a use after free.
        auto tapped = [this](Control&) { ++taps_; };
        if (wiring == Wiring::ByOwner) {
            control->addTarget(lifetime_.owner(), ControlEvent::TouchUpInside, tapped);
        } else {
            // The target lives as long as the tapped_ member holds the Subscription.
            tapped_ = control->addTarget(ControlEvent::TouchUpInside, tapped);
        }
    }

    std::shared_ptr<Control> control;

private:
    // Bound to the caller's counter, which must outlive the panel.
    int& taps_;
    Subscription tapped_;
    // Members are destroyed in reverse declaration order before the View base, so lifetime_ goes
    // first, then tapped_, and both end the target while the control may still exist.
    Lifetime lifetime_;
};

} // namespace

TEST(Control, TargetsAddedInAConstructorWorkAndEndWithTheirOwner) {
    for (const auto wiring : {WiredPanel::Wiring::ByOwner, WiredPanel::Wiring::BySubscription}) {
        SCOPED_TRACE(wiring == WiredPanel::Wiring::ByOwner ? "by owner" : "by subscription");
        int taps = 0;
        auto window = View::create<Window>();
        auto panel = View::create<WiredPanel>(wiring, taps);
        window->setRootView(panel);
        // A Began then Ended touch at the control's centre, (150, 125), makes one tap, so exactly
        // one TouchUpInside fires.
        for (const Phase phase : {Phase::Began, Phase::Ended}) {
            window->sendTouch(1, phase, {150, 125}, Scheduler::main().now());
            Scheduler::main().advance(0.01);
        }
        EXPECT_EQ(taps, 1);
        EXPECT_EQ(panel->control->allControlEvents(), ControlEvent::TouchUpInside);

        // The control outlives the panel, as one still fading out would.
        const auto control = panel->control;
        window.reset();
        panel.reset();
        // Whichever way it was wired, the target ended with the panel, so the tapped lambda, which
        // holds the panel's this, does not run and taps stays 1.
        control->sendActions(ControlEvent::TouchUpInside);
        EXPECT_EQ(taps, 1);
        EXPECT_EQ(control->allControlEvents(), ControlEvents());
    }
}

TEST(ControlDeathTest, AFireAndForgetTargetNeedsASetOwner) {
#ifdef NDEBUG
    // Without assertions the test is skipped, because the check that makes addTarget die does not
    // run.
    GTEST_SKIP() << "assertions are off: an unset Owner is checked where they are on, and here the target never fires";
#endif
    auto control = View::create<Control>(QRectF(0, 0, 10, 10));
    // A default-built Owner passed to addTarget must abort with a message that matches "unset
    // Owner".
    EXPECT_DEATH(control->addTarget(Owner(), ControlEvent::TouchUpInside, [](Control&) {}), "unset Owner");
}

} // namespace control_test
