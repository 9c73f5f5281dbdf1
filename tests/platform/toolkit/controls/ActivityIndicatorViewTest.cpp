/*
 * Checks the spinner's size for each style, its hide-when-stopped rule and its turning. The
 * turning is driven by the shared main Scheduler: the test advances that clock by hand and reads
 * which spoke leads. The spinner turns only while animating and inside a window, and it keeps
 * turning while the scheduler is in tracking mode.
 */
#include "platform/toolkit/controls/ActivityIndicatorView.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/core/Window.h"
#include "tests/platform/toolkit/TestImages.h"

#include <gtest/gtest.h>

namespace activity_indicator_view_test {

using namespace platform;

namespace {

// Seconds per spoke. After 3.5 steps the leading spoke has moved from 0 to 3, because the half
// step is not enough to reach 4.
constexpr double kStep = ActivityIndicatorView::kSecondsPerTurn / ActivityIndicatorView::kSpokeCount;

} // namespace

TEST(ActivityIndicatorView, SizesByStyle) {
    using Style = ActivityIndicatorView::Style;
    // Both the intrinsic size and the bounds the constructor gives match each style's side.
    for (auto [style, side] : {std::pair{Style::Gray, 20.0}, {Style::White, 20.0}, {Style::WhiteLarge, 37.0}}) {
        ActivityIndicatorView view(style);
        EXPECT_EQ(view.intrinsicContentSize(), QSizeF(side, side));
        EXPECT_EQ(view.bounds().size(), QSizeF(side, side));
    }
}

TEST(ActivityIndicatorView, HidesWhenStoppedUnlessToldNotTo) {
    ActivityIndicatorView view;
    EXPECT_TRUE(view.isHidden());
    view.startAnimating();
    EXPECT_TRUE(view.isAnimating());
    EXPECT_FALSE(view.isHidden());
    view.stopAnimating();
    EXPECT_TRUE(view.isHidden());

    // Turning the rule off while stopped shows the view at once.
    view.setHidesWhenStopped(false);
    EXPECT_FALSE(view.isHidden());
    view.startAnimating();
    view.stopAnimating();
    EXPECT_FALSE(view.isHidden());
}

TEST(ActivityIndicatorView, TurnsOnceASecondInAWindowEvenWhileAListIsDragged) {
    auto window = View::create<Window>();
    auto view = View::create<ActivityIndicatorView>(ActivityIndicatorView::Style::Gray);
    window->addSubview(view);
    view->setCenter(QPointF(100, 100));
    Scheduler& clock = Scheduler::main();

    view->startAnimating();
    EXPECT_EQ(view->leadingSpoke(), 0);
    clock.advance(kStep * 3.5);
    EXPECT_EQ(view->leadingSpoke(), 3);
    clock.setTracking(true);
    // The test takes one second as a whole turn, so the spoke comes back round to 3 even while
    // tracking.
    clock.advance(1);
    EXPECT_EQ(view->leadingSpoke(), 3); // a whole turn later
    clock.setTracking(false);

    // What it paints changes as it turns.
    const QImage before = window->renderImage();
    clock.advance(kStep);
    EXPECT_NE(window->renderImage(), before);

    // Stopped, or out of the window, it stands still.
    view->stopAnimating();
    const int stoppedAt = view->leadingSpoke();
    clock.advance(1.5 * kStep);
    EXPECT_EQ(view->leadingSpoke(), stoppedAt);
    view->startAnimating();
    view->removeFromSuperview();
    clock.advance(1.5 * kStep);
    // Started again but out of the window, the spinner does not move.
    EXPECT_EQ(view->leadingSpoke(), stoppedAt);
    window->addSubview(view);
    clock.advance(1.5 * kStep);
    // Back in the window, 1.5 steps move it one spoke from where it stopped, wrapping past the
    // last spoke to 0.
    EXPECT_EQ(view->leadingSpoke(), (stoppedAt + 1) % ActivityIndicatorView::kSpokeCount);
}

} // namespace activity_indicator_view_test
