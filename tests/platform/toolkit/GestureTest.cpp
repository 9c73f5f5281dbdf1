// The recognisers, each driven through a real window on the manual clock.
#include "platform/toolkit/gestures/LongPressGestureRecognizer.h"
#include "platform/toolkit/gestures/PanGestureRecognizer.h"
#include "platform/toolkit/gestures/PinchGestureRecognizer.h"
#include "platform/toolkit/gestures/SwipeGestureRecognizer.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"

#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace gesture_test {

using namespace platform;
using testing_support::UiDriver;
using State = GestureRecognizer::State;

namespace {

// What a recogniser's actions saw, in order.
struct ActionLog {
    std::vector<State> states;
    std::vector<QPointF> locations; // in the recogniser's view

    // The target snapshots the recogniser's state and its location in its own view at each call,
    // so states and locations stay the same length and index-aligned.
    void attach(GestureRecognizer& recognizer) {
        recognizer.addTarget([this](GestureRecognizer& r) {
            states.push_back(r.state());
            locations.push_back(r.locationInView(r.view().get()));
        });
    }
    // Counts the calls that saw the given state, such as the Changed calls of a pan.
    int count(State state) const { return int(std::count(states.begin(), states.end(), state)); }
};

// A window with one 200x200 view at (50, 100) holding the recognisers.
class GestureTest : public ::testing::Test {
protected:
    // root becomes the driver's root view before target goes under it, so target's frame origin
    // (50, 100) is in root's space and at() can convert through to the window.
    GestureTest() {
        driver.setRootView(root);
        root->addSubview(target);
    }

    // The log is hooked up before the recogniser is added, so no action call is missed; the
    // returned pointer lets a test configure the recogniser and later remove it.
    template <class T>
    std::shared_ptr<T> add(ActionLog& log) {
        auto recognizer = std::make_shared<T>();
        log.attach(*recognizer);
        target->addGestureRecognizer(recognizer);
        return recognizer;
    }

    // Converts a point in target's coordinates to window coordinates (nullptr), which is what the
    // driver's touch calls take, so every case can be written in the view's own 200x200 space.
    QPointF at(double x, double y) const { return target->convertPointTo(QPointF(x, y), nullptr); }

    UiDriver driver;
    std::shared_ptr<View> root = View::create();
    std::shared_ptr<View> target = View::create(QRectF(50, 100, 200, 200));
};

} // namespace

TEST_F(GestureTest, TapRecognisesOnlyQuickStillTapsOfTheRequiredCount) {
    using Perform = std::function<void(UiDriver&, QPointF)>;
    const Perform tap = [](UiDriver& d, QPointF p) { d.tapAt(p); };
    const Perform doubleTap = [](UiDriver& d, QPointF p) { d.doubleTapAt(p); };
    struct Case {
        const char* what;
        int taps;
        int touches;
        Perform perform;
        bool recognised;
        QPointF location; // where the fingers lifted, in the view
    };
    const Case cases[] = {
        {"one tap", 1, 1, tap, true, {60, 70}},
        {"moved a little",
         1,
         1,
         [](UiDriver& d, QPointF p) {
             // A 6-point diagonal move stays within the allowed movement, and the reported
             // location is the lift point (60 + 6, 70 + 6) = (66, 76), not where the finger went
             // down.
             d.touchDown(p);
             d.touchMove(p + QPointF(6, 6));
             d.touchUp();
         },
         true,
         {66, 76}},
        {"moved past the allowable movement",
         1,
         1,
         [](UiDriver& d, QPointF p) {
             d.touchDown(p);
             // One point past kAllowableMovement fails the tap, even though the finger comes back
             // to its start before lifting.
             d.touchMove(p + QPointF(TapGestureRecognizer::kAllowableMovement + 1, 0));
             d.touchMove(p);
             d.touchUp();
         },
         false,
         {}},
        {"held too long",
         1,
         1,
         [](UiDriver& d, QPointF p) { d.pressAt(p, TapGestureRecognizer::kMaximumTapDuration + 0.05); },
         false,
         {}},
        {"double tap for a double", 2, 1, doubleTap, true, {60, 70}},
        {"single tap for a double", 2, 1, tap, false, {}},
        {"taps too far apart in time",
         2,
         1,
         [](UiDriver& d, QPointF p) {
             d.tapAt(p);
             // The second tap starts 0.05 s after the window for a following tap has closed.
             d.advance(TapGestureRecognizer::kMaximumTapInterval + 0.05);
             d.tapAt(p);
         },
         false,
         {}},
        {"second tap lands elsewhere",
         2,
         1,
         [](UiDriver& d, QPointF p) {
             d.tapAt(p);
             d.tapAt(p + QPointF(TapGestureRecognizer::kMaximumTapSeparation + 5, 0));
         },
         false,
         {}},
        {"two fingers for two",
         1,
         2,
         [](UiDriver& d, QPointF p) {
             // Two fingers 30 points apart, held 0.05 s; the reported location is their midpoint,
             // x = (60 + 90) / 2 = 75, y = 70.
             d.touchDown(p, 0);
             d.touchDown(p + QPointF(30, 0), 1);
             d.advance(0.05);
             d.touchUp(0);
             d.touchUp(1);
         },
         true,
         {75, 70}},
        {"one finger for two", 1, 2, tap, false, {}},
        {"two fingers for one",
         1,
         1,
         [](UiDriver& d, QPointF p) {
             // The same two fingers, but only one touch is required, so the extra finger fails the
             // tap.
             d.touchDown(p, 0);
             d.touchDown(p + QPointF(30, 0), 1);
             d.touchUp(0);
             d.touchUp(1);
         },
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ActionLog log;
        // Here tap names the recogniser and hides the tap action declared above; cases reach that
        // action only through c.perform.
        auto tap = add<TapGestureRecognizer>(log);
        tap->setNumberOfTapsRequired(c.taps);
        tap->setNumberOfTouchesRequired(c.touches);
        c.perform(driver, at(60, 70));
        driver.advance(1); // any pending wait times out
        if (c.recognised) {
            ASSERT_EQ(log.states, std::vector<State>{GestureRecognizer::Recognized});
            EXPECT_EQ(log.locations.front(), c.location);
        } else {
            EXPECT_TRUE(log.states.empty());
        }
        EXPECT_EQ(tap->state(), State::Possible) << "reset once the gesture is over";
        // Leaves target bare for the next case, so a recogniser from an earlier case can neither
        // fire nor block.
        target->removeGestureRecognizer(tap.get());
    }
}

TEST_F(GestureTest, SingleTapThatRequiresTheDoubleToFailWaitsForTheDoubleTapWindow) {
    ActionLog singleLog;
    ActionLog doubleLog;
    auto single = add<TapGestureRecognizer>(singleLog);
    auto twice = add<TapGestureRecognizer>(doubleLog);
    twice->setNumberOfTapsRequired(2);
    // single now holds back its recognition until twice fails, which for a lone tap happens only
    // when the double-tap interval runs out.
    single->requireGestureRecognizerToFail(twice);

    driver.tapAt(at(20, 20));
    // At 0.05 s short of kMaximumTapInterval, a second tap could still come; the next 0.1 s puts
    // the clock 0.05 s past the interval.
    driver.advance(TapGestureRecognizer::kMaximumTapInterval - 0.05);
    EXPECT_TRUE(singleLog.states.empty()) << "the double may still come";
    driver.advance(0.1);
    EXPECT_EQ(singleLog.states, std::vector<State>{GestureRecognizer::Recognized});
    EXPECT_NEAR(singleLog.locations.front().x(), 20, 0.01) << "where the tap was, though it fired later";
    EXPECT_TRUE(doubleLog.states.empty());

    // A full second lets both recognisers settle before the double tap.
    driver.advance(1);
    driver.doubleTapAt(at(20, 20));
    driver.advance(1);
    EXPECT_EQ(doubleLog.states, std::vector<State>{GestureRecognizer::Recognized});
    EXPECT_EQ(singleLog.states.size(), 1u) << "a double tap fires the double only";
}

TEST_F(GestureTest, PanBeginsPastItsHysteresisAndReportsTranslationAndVelocity) {
    ActionLog log;
    auto pan = add<PanGestureRecognizer>(log);
    std::vector<QPointF> translations;
    QPointF endVelocity;
    pan->addTarget([&](GestureRecognizer&) {
        translations.push_back(pan->translationInView(target.get()));
        if (pan->state() == State::Ended) {
            endVelocity = pan->velocityInView(target.get());
        }
    });

    // 8 points: not a pan.
    driver.drag(at(20, 20), at(28, 20), 4, 0.2);
    EXPECT_TRUE(log.states.empty());

    // 100 points right in 10 steps over half a second.
    driver.drag(at(20, 20), at(120, 20), 10, 0.5);
    // The run needs at least Began, one Changed and Ended; count(Changed) == size - 2 then means
    // every call between the first and last was a change.
    ASSERT_GE(log.states.size(), 3u);
    EXPECT_EQ(log.states.front(), State::Began);
    EXPECT_EQ(log.count(State::Changed), int(log.states.size()) - 2);
    EXPECT_EQ(log.states.back(), State::Ended);
    // Steps are 10 points, so the first reported translation, (20, 0), is the second step: Began
    // fires only past the hysteresis but reports the whole distance from touch-down.
    EXPECT_EQ(translations.front(), QPointF(20, 0)) << "measured from touch-down, hysteresis included";
    EXPECT_EQ(translations.back(), QPointF(100, 0));
    // 100 points in 0.5 s is 100 / 0.5 = 200 points per second on x.
    EXPECT_NEAR(endVelocity.x(), 200, 0.5);
    EXPECT_NEAR(endVelocity.y(), 0, 0.01);
}

TEST_F(GestureTest, PanTranslationCanBeSetAndFollowsTheViewsAxes) {
    ActionLog log;
    auto pan = add<PanGestureRecognizer>(log);
    // With a scale of two, one target point spans two window points, so the same drag reads half
    // as far in target's axes.
    target->setTransform(QTransform::fromScale(2, 2));
    QPointF lastInTarget;
    QPointF lastInWindow;
    pan->addTarget([&](GestureRecognizer&) {
        // Zeroing the translation at Began in target's space makes later readings count only the
        // movement after that point.
        if (pan->state() == State::Began) {
            pan->setTranslation(QPointF(), target.get());
        }
        lastInTarget = pan->translationInView(target.get());
        lastInWindow = pan->translationInView(nullptr);
    });
    const QPointF start = target->convertPointTo(QPointF(50, 50), nullptr);
    driver.drag(start, start + QPointF(0, 60), 6, 0.3); // began at 20, reset there
    // The 60-point window drag, less the 20 already travelled at Began, leaves 40; in target's
    // axes that is 40 / 2 = 20.
    EXPECT_EQ(lastInWindow, QPointF(0, 40));
    EXPECT_EQ(lastInTarget, QPointF(0, 20)) << "the view is scaled by two";
}

TEST_F(GestureTest, PanVelocityFadesWhenTheFingerRestsBeforeLifting) {
    ActionLog log;
    auto pan = add<PanGestureRecognizer>(log);
    // Starts at (-1, -1), so a zero result can only come from the Ended call.
    QPointF endVelocity{-1, -1};
    pan->addTarget([&](GestureRecognizer&) {
        if (pan->state() == State::Ended) {
            endVelocity = pan->velocityInView(nullptr);
        }
    });
    driver.touchDown(at(20, 20));
    // Five 10-point moves 0.02 s apart would give 10 / 0.02 = 500 points per second if the finger
    // lifted at once.
    for (int i = 1; i <= 5; ++i) {
        driver.advance(0.02);
        driver.touchMove(at(20, 20 + 10 * i));
    }
    // Resting past kVelocityStaleAfter leaves those samples too old, so the test expects zero
    // rather than 500 at the lift.
    driver.advance(PanGestureRecognizer::kVelocityStaleAfter + 0.1);
    driver.touchUp();
    EXPECT_EQ(log.states.back(), State::Ended);
    EXPECT_EQ(endVelocity, QPointF(0, 0));
}

TEST_F(GestureTest, LongPressBeginsAfterItsDurationThenFollowsTheFinger) {
    ActionLog log;
    auto press = add<LongPressGestureRecognizer>(log);

    driver.touchDown(at(30, 30));
    // At 0.01 s before minimumPressDuration nothing has fired; the next 0.02 s crosses it by 0.01
    // s.
    driver.advance(press->minimumPressDuration() - 0.01);
    EXPECT_TRUE(log.states.empty());
    driver.advance(0.02);
    EXPECT_EQ(log.states, std::vector<State>{State::Began}) << "on the clock, with no touch event";
    driver.touchMove(at(90, 30)); // far: after it began, movement is a change
    driver.touchUp();
    EXPECT_EQ(log.states, (std::vector<State>{State::Began, State::Changed, State::Ended}));
    // The Ended location follows the last touch, x = 90 in the view.
    EXPECT_NEAR(log.locations.back().x(), 90, 0.01);

    struct Case {
        const char* what;
        std::function<void()> perform;
    };
    // Both failures reuse the same recogniser and log; each starts from a cleared log and ends
    // with a second of clock, so any pending timer has run out.
    const Case failures[] = {
        {"lifted too soon", [&] { driver.pressAt(at(30, 30), press->minimumPressDuration() / 2); }},
        {"moved too far first",
         [&] {
             driver.touchDown(at(30, 30));
             // Moving one point beyond allowableMovement before the duration elapses fails the
             // press, so waiting twice the duration afterwards begins nothing.
             driver.touchMove(at(30, 30 + press->allowableMovement() + 1));
             driver.advance(press->minimumPressDuration() * 2);
             driver.touchUp();
         }},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.what);
        log.states.clear();
        c.perform();
        driver.advance(1);
        EXPECT_TRUE(log.states.empty());
    }
}

TEST_F(GestureTest, SwipeRecognisesQuickStrokesInItsDirectionsOnly) {
    using D = SwipeGestureRecognizer;
    struct Case {
        const char* what;
        int directions;
        QPointF from;
        QPointF to;
        double duration;
        bool recognised;
    };
    // In the diagonal cases, 30 sideways against 100 down passes for Down, while 150 sideways
    // against 70 down does not; the last two use the first case's right stroke, taking 2 s or only
    // 20 points long.
    const Case cases[] = {
        {"right, allowed", D::Right, {20, 100}, {120, 100}, 0.1, true},
        {"left, only right allowed", D::Right, {120, 100}, {20, 100}, 0.1, false},
        {"left, either allowed", D::Right | D::Left, {120, 100}, {20, 100}, 0.1, true},
        {"up", D::Up, {100, 150}, {100, 50}, 0.1, true},
        {"up, only down allowed", D::Down, {100, 150}, {100, 50}, 0.1, false},
        {"down and sideways within the deviation", D::Down, {100, 50}, {130, 150}, 0.1, true},
        {"mostly sideways for a downward swipe", D::Down, {50, 50}, {200, 120}, 0.1, false},
        {"too slow", D::Right, {20, 100}, {120, 100}, 2.0, false},
        {"too short", D::Right, {20, 100}, {40, 100}, 0.1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ActionLog log;
        auto swipe = add<SwipeGestureRecognizer>(log);
        swipe->setDirection(c.directions);
        // Eight steps along the stroke, with both ends converted from the view to the window; the
        // recognised location is checked back in view coordinates.
        driver.drag(at(c.from.x(), c.from.y()), at(c.to.x(), c.to.y()), 8, c.duration);
        driver.advance(1);
        if (c.recognised) {
            ASSERT_EQ(log.states, std::vector<State>{GestureRecognizer::Recognized});
            EXPECT_EQ(log.locations.front(), c.from) << "where the stroke began";
        } else {
            EXPECT_TRUE(log.states.empty());
        }
        // Removing the recogniser keeps each case's swipe alone on target.
        target->removeGestureRecognizer(swipe.get());
    }
}

TEST_F(GestureTest, PinchScalesWithTheDistanceBetweenTwoFingers) {
    ActionLog log;
    auto pinch = add<PinchGestureRecognizer>(log);
    std::vector<double> scales;
    double endVelocity = 0;
    pinch->addTarget([&](GestureRecognizer&) {
        scales.push_back(pinch->scale());
        if (pinch->state() == State::Ended) {
            endVelocity = pinch->velocity();
        }
    });

    // One finger is not a pinch, however it moves.
    driver.drag(at(50, 100), at(150, 100), 5, 0.2);
    EXPECT_TRUE(log.states.empty());

    // Fingers 50 apart move to 100 apart in 10 steps over 0.5 s.
    driver.touchDown(at(75, 100), 0);
    driver.touchDown(at(125, 100), 1);
    // Only finger 1 moves, 5 points per 0.05 s step, ending at x = 175, so the gap grows from 50
    // to 100 and the final scale is 100 / 50 = 2.
    for (int i = 1; i <= 10; ++i) {
        driver.advance(0.05);
        driver.touchMove(at(125 + 5 * i, 100), 1);
    }
    driver.touchUp(0);
    driver.touchUp(1);

    ASSERT_FALSE(log.states.empty());
    EXPECT_EQ(log.states.front(), State::Began);
    EXPECT_EQ(log.states.back(), State::Ended);
    // Exactly one Ended, though the two fingers lift one after the other.
    EXPECT_EQ(log.count(State::Ended), 1);
    EXPECT_NEAR(scales.back(), 2.0, 1e-9);
    EXPECT_NEAR(endVelocity, 2.0, 1e-6) << "one scale unit per half second";
    // With the fingers at 75 and 175 at the end, the midpoint is x = (75 + 175) / 2 = 125.
    EXPECT_NEAR(log.locations.back().x(), 125, 0.01) << "the pinch is about the middle of the fingers";
}

TEST_F(GestureTest, PinchScaleCanBeResetToReadChangesAlone) {
    ActionLog log;
    auto pinch = add<PinchGestureRecognizer>(log);
    double product = 1;
    pinch->addTarget([&](GestureRecognizer&) {
        // Each reading is multiplied in and the scale is set back to 1, so every reading is
        // relative to the previous call; 40 apart growing to 80 apart multiplies out to 2.
        product *= pinch->scale();
        pinch->setScale(1);
    });
    driver.touchDown(at(80, 100), 0);
    driver.touchDown(at(120, 100), 1);
    for (int i = 1; i <= 4; ++i) {
        driver.advance(0.05);
        driver.touchMove(at(120 + 10 * i, 100), 1);
    }
    driver.touchUp(0);
    driver.touchUp(1);
    EXPECT_NEAR(product, 2.0, 1e-9) << "the changes multiply to the whole pinch";
}

// Recognisers wired in a view's constructor

namespace {

// A view that puts a tap on itself in its own constructor, as a screen's
// view does, its action vouched for by a Lifetime member.
class SelfTappingView : public View {
public:
    // The action captures this and is bound to lifetime_'s owner, so it must stop running once the
    // view and lifetime_ are destroyed; taps_ refers to the test's counter.
    SelfTappingView(const QRectF& frame, int& taps) : View(frame), taps_(taps) {
        tap_ = std::make_shared<TapGestureRecognizer>();
        tap_->addTarget(lifetime_.owner(), [this](GestureRecognizer&) { ++taps_; });
        addGestureRecognizer(tap_);
    }
    const std::shared_ptr<TapGestureRecognizer>& tap() const { return tap_; }

private:
    int& taps_;
    std::shared_ptr<TapGestureRecognizer> tap_;
    // Declared last, so by C++ member order it is destroyed first, before tap_ is released.
    Lifetime lifetime_;
};

} // namespace

TEST_F(GestureTest, AViewThatAddsARecognizerInItsConstructorGetsTaps) {
    int taps = 0;
    // The recogniser already links to the new view, so the link made inside the constructor is in
    // place once create returns.
    auto view = View::create<SelfTappingView>(QRectF(0, 0, 100, 100), taps);
    EXPECT_EQ(view->tap()->view(), view);
    target->addSubview(view);
    driver.tapAt(at(50, 50));
    EXPECT_EQ(taps, 1);

    // The recogniser outlives its view (the test holds it): its link is
    // gone, not dangling, and its action never reaches the dead view.
    const std::shared_ptr<GestureRecognizer> tap = view->tap();
    view->removeFromSuperview();
    view.reset();
    EXPECT_EQ(tap->view(), nullptr);
    // Forcing Ended would run the action if its owner were alive; taps staying at 1 shows it was
    // skipped.
    tap->setState(State::Ended);
    EXPECT_EQ(taps, 1);
}

TEST(GestureRecognizerView, TheLinkFollowsTheRecognizerOnAndOffViews) {
    auto recognizer = std::make_shared<TapGestureRecognizer>();
    auto first = View::create();
    auto second = View::create();
    EXPECT_EQ(recognizer->view(), nullptr);

    first->addGestureRecognizer(recognizer);
    EXPECT_EQ(recognizer->view(), first);
    // Added elsewhere, it leaves the first view.
    second->addGestureRecognizer(recognizer);
    EXPECT_EQ(recognizer->view(), second);
    EXPECT_TRUE(first->gestureRecognizers().empty());
    second->removeGestureRecognizer(recognizer.get());
    EXPECT_EQ(recognizer->view(), nullptr);
    EXPECT_TRUE(second->gestureRecognizers().empty());

    // A view that dies clears the link, so moving the recogniser on never
    // reaches back into the dead view.
    first->addGestureRecognizer(recognizer);
    first.reset();
    EXPECT_EQ(recognizer->view(), nullptr);
    second->addGestureRecognizer(recognizer);
    EXPECT_EQ(recognizer->view(), second);
    // Exactly one entry after re-adding, so moving on from the dead view added nothing twice.
    EXPECT_EQ(second->gestureRecognizers().size(), 1u);
}

TEST(GestureRecognizerDeathTest, AnOwnedTargetNeedsASetOwner) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are off: an unset Owner is checked where they are on, and here the target never fires";
#endif
    auto recognizer = std::make_shared<TapGestureRecognizer>();
    // A default-constructed Owner is unset; with assertions on, addTarget aborts with a message
    // containing "unset Owner".
    EXPECT_DEATH(recognizer->addTarget(Owner(), [](GestureRecognizer&) {}), "unset Owner");
}

} // namespace gesture_test
