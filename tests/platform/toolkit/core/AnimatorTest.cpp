/*
 * Tests Animator against the shared main scheduler, advanced by hand. A block passed to animate
 * changes model values, which code reads at once, while appearance() gives the presentation values
 * that are interpolated over the duration. The completion runs with true when an animation ends
 * and with false when it is removed or replaced. An advance(0) lets pending completions run
 * without moving time.
 */
#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/core/Window.h"

#include "platform/foundation/Scheduler.h"

#include <gtest/gtest.h>

namespace animator_test {

using namespace platform;

namespace {
Scheduler& scheduler() {
    return Scheduler::main();
}
} // namespace

TEST(Animator, ModelChangesAtOnceWhileThePresentationMovesOverTheDuration) {
    auto view = View::create(QRectF(0, 0, 100, 100));
    std::optional<bool> finished;
    Animator::animate(
        1.0, [&] { view->setFrame(QRectF(100, 0, 100, 100)); }, [&](bool ok) { finished = ok; });
    EXPECT_EQ(view->frame(), QRectF(100, 0, 100, 100)) << "code reads the end value at once";
    // The start frame's centre is (50, 50) and the end centre is (150, 50). Half of the 100-point
    // move at half time gives x 100.
    EXPECT_EQ(view->appearance().center, QPointF(50, 50)) << "the screen still shows the start";
    scheduler().advance(0.5);
    EXPECT_NEAR(view->appearance().center.x(), 100, 1.0) << "ease-in-out is half way at half time";
    EXPECT_FALSE(finished);
    // 0.5 + 0.51 passes the 1 s duration, so the presentation is gone and the completion has run.
    scheduler().advance(0.51);
    EXPECT_FALSE(view->hasPresentation());
    EXPECT_EQ(finished, true);
}

TEST(Animator, CurvesStartSlowOrFastAsNamed) {
    AnimationOptions o;
    struct Case {
        AnimationCurve curve;
        double atQuarter;
    };
    // Each curve's value at a quarter of the time. Every curve is also pinned to 0 at the start
    // and 1 at the end.
    for (const Case c : {Case{AnimationCurve::Linear, 0.25}, Case{AnimationCurve::EaseIn, 0.093},
                         Case{AnimationCurve::EaseOut, 0.378}, Case{AnimationCurve::EaseInOut, 0.129}}) {
        o.curve = c.curve;
        EXPECT_NEAR(Animator::progress(o, 0.25), c.atQuarter, 0.01);
        EXPECT_DOUBLE_EQ(Animator::progress(o, 0), 0);
        EXPECT_DOUBLE_EQ(Animator::progress(o, 1), 1);
    }
}

TEST(Animator, SpringReachesItsEndAndReportsFinished) {
    // The frame's centre starts at y 700 and ends at y 300. The 0.1 s delay plus a 0.3 s duration
    // puts the finish at 0.4 s, and the test checks at 0.45 s.
    auto view = View::create(QRectF(0, 600, 260, 200));
    AnimationOptions options;
    options.duration = 0.3;
    options.delay = 0.1;
    options.spring = SpringParameters{1.0, 0};
    options.curve = AnimationCurve::EaseIn;
    std::optional<bool> finished;
    Animator::animate(
        options, [&] { view->setFrame(QRectF(0, 200, 260, 200)); }, [&](bool ok) { finished = ok; });
    scheduler().advance(0.1);
    EXPECT_NEAR(view->appearance().center.y(), 700, 1e-6) << "nothing moves during the delay";
    scheduler().advance(0.15);
    const double mid = view->appearance().center.y();
    EXPECT_LT(mid, 700);
    EXPECT_GT(mid, 300);
    scheduler().advance(0.2);
    EXPECT_EQ(finished, true);
    EXPECT_EQ(view->appearance().center, QPointF(130, 300));

    // An underdamped spring overshoots on the way.
    options.spring = SpringParameters{0.3, 0};
    options.delay = 0;
    double furthest = 0;
    // Moves the centre from y 300 to 400, sampling every 0.01 s for 0.3 s. Passing 400.5 shows an
    // overshoot.
    Animator::animate(options, [&] { view->setCenter(QPointF(130, 400)); });
    for (int i = 0; i < 30; ++i) {
        scheduler().advance(0.01);
        furthest = std::max(furthest, view->appearance().center.y());
    }
    EXPECT_GT(furthest, 400.5);
}

TEST(Animator, RemovedOrSupersededAnimationsReportNotFinished) {
    auto view = View::create(QRectF(0, 0, 10, 10));
    std::optional<bool> first;
    std::optional<bool> second;
    Animator::animate(
        1.0, [&] { view->setAlpha(0); }, [&](bool ok) { first = ok; });
    // Halfway through the fade from 1 to 0, the shown alpha is near 0.5.
    scheduler().advance(0.5);
    const double shownAlpha = view->appearance().alpha;
    Animator::animate(
        1.0, [&] { view->setAlpha(1); }, [&](bool ok) { second = ok; });
    // Lets the replaced animation report false without moving time.
    scheduler().advance(0);
    EXPECT_EQ(first, false);
    EXPECT_NEAR(view->appearance().alpha, shownAlpha, 0.02) << "the new animation starts from what is shown";
    Animator::removeAllAnimations(*view);
    scheduler().advance(0);
    EXPECT_EQ(second, false);
    EXPECT_FALSE(view->hasPresentation());
    // The model keeps the last value set even though the presentation was dropped.
    EXPECT_EQ(view->alpha(), 1);
}

TEST(Animator, LayoutPassInsideABlockAnimatesTheNewFrames) {
    struct Column : View {
        using View::View;
        // Stretches the first subview across the column's width.
        void layoutSubviews() override { subviews().front()->setFrame(QRectF(0, 0, bounds().width(), 10)); }
    };
    auto column = View::create<Column>(QRectF(0, 0, 100, 100));
    auto row = View::create();
    column->addSubview(row);
    column->layoutIfNeeded();
    Animator::animate(1.0, [&] {
        column->setFrame(QRectF(0, 0, 200, 100));
        // The layout pass runs inside the block, so the row's new frame is animated too. Its model
        // width is 200 at once while its shown width stays 100 until the end.
        column->layoutIfNeeded();
    });
    EXPECT_EQ(row->frame().width(), 200);
    EXPECT_EQ(row->appearance().bounds.width(), 100);
    scheduler().advance(1.0);
    EXPECT_EQ(row->appearance().bounds.width(), 200);
}

TEST(Animator, AnimatedViewsTakeNoTouchesUnlessAllowed) {
    // A 100 x 100 window at scale 2.
    auto window = std::make_shared<Window>(ScreenMetrics{100, 100, 2});
    auto view = View::create(QRectF(0, 0, 50, 50));
    window->addSubview(view);
    Animator::animate(1.0, [&] { view->setAlpha(0.5); });
    // While the view animates, a hit test passes it by.
    EXPECT_NE(window->hitTest(QPointF(10, 10), nullptr), view);
    scheduler().advance(1.0);
    EXPECT_EQ(window->hitTest(QPointF(10, 10), nullptr), view);

    AnimationOptions options;
    options.duration = 1;
    options.allowUserInteraction = true;
    Animator::animate(options, [&] { view->setAlpha(1); });
    EXPECT_EQ(window->hitTest(QPointF(10, 10), nullptr), view);
    // Lets the second animation finish so nothing runs on into later tests.
    scheduler().advance(1.0);
}

TEST(Animator, NoChangeMeansNoAnimationButTheCompletionStillRuns) {
    auto view = View::create(QRectF(0, 0, 10, 10));
    std::optional<bool> finished;
    Animator::animate(
        0.3, [&] { view->setAlpha(1); }, [&](bool ok) { finished = ok; });
    EXPECT_FALSE(Animator::isAnimating(*view));
    scheduler().advance(0);
    EXPECT_EQ(finished, true);
    // performWithoutAnimation applies 0.2 to the presentation at once, even inside an animation
    // block.
    Animator::animate(0.3, [&] { Animator::performWithoutAnimation([&] { view->setAlpha(0.2); }); });
    EXPECT_FALSE(Animator::isAnimating(*view));
    EXPECT_EQ(view->appearance().alpha, 0.2);
}

TEST(Animator, AnimationStartedOffTheFrameGridEndsOnTime) {
    auto view = View::create(QRectF(0, 0, 10, 10));
    std::optional<bool> finished;
    scheduler().advance(0.05); // as after a tap's hold
    Animator::animate(
        0.35, [&] { view->setCenter(QPointF(100, 5)); }, [&](bool ok) { finished = ok; });
    // Started 0.05 s off the frame grid, seven 0.05 s steps cover the 0.35 s exactly, and the
    // animation must be finished by the last step.
    for (int i = 0; i < 7; ++i) {
        scheduler().advance(0.05);
    }
    EXPECT_EQ(finished, true);
    EXPECT_EQ(view->appearance().center, QPointF(100, 5));
}

} // namespace animator_test
