/*
 * Tests the segmented control's layout, hit testing and selection. Shown inserts three titled
 * segments, fixes segment 1 at 80 points, sizes the control to fit and places it at (20, 40) under
 * a root shown through UiDriver. It counts each ValueChanged report. tapSegment turns a segment's
 * centre into window coordinates and taps there, so every tap goes through real hit testing.
 */
#include "platform/toolkit/controls/SegmentedControl.h"

#include "platform/toolkit/core/Window.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

namespace segmented_control_test {

using namespace platform;
using testing_support::UiDriver;

namespace {

struct Shown {
    UiDriver driver;
    std::shared_ptr<View> root = View::create();
    std::shared_ptr<SegmentedControl> control = View::create<SegmentedControl>();
    int changes = 0;
    Subscription subscription;

    Shown() {
        for (const char* title : {"One", "Two", "Three"}) {
            control->insertSegmentWithTitle(QString::fromLatin1(title), control->numberOfSegments(), false);
        }
        // Fixes segment 1 at 80 points. The other segments keep width 0, which sizes them by their
        // titles.
        control->setWidth(80, 1);
        control->sizeToFit();
        // Keeps the size that sizeToFit chose and moves only the origin.
        control->setFrame(QRectF(QPointF(20, 40), control->bounds().size()));
        root->setFrame(driver.window().bounds());
        root->addSubview(control);
        driver.setRootView(root);
        // Kept as a member, so it lasts as long as Shown and is not ended by a temporary.
        subscription = control->addTarget(ControlEvent::ValueChanged, [this](Control&) { ++changes; });
    }
    void tapSegment(int segment) {
        // A nullptr target converts the point into window coordinates.
        driver.tapAt(control->convertPointTo(control->rectForSegment(segment).center(), nullptr));
    }
};

} // namespace

// Segments touch end to end, the control is exactly as wide as their sum and as tall as kHeight,
// and a point left of the control hits no segment.
TEST(SegmentedControl, SegmentsSitSideBySideAtTheirWidths) {
    Shown shown;
    const auto& control = *shown.control;
    EXPECT_EQ(control.numberOfSegments(), 3u);
    EXPECT_EQ(control.titleForSegmentAtIndex(2), QStringLiteral("Three"));
    EXPECT_DOUBLE_EQ(control.widthForSegmentAtIndex(0), 0);
    EXPECT_DOUBLE_EQ(control.rectForSegment(1).width(), 80);
    EXPECT_DOUBLE_EQ(control.rectForSegment(1).left(), control.rectForSegment(0).right());
    EXPECT_GT(control.rectForSegment(0).width(), 2 * SegmentedControl::kTitlePadding);
    EXPECT_DOUBLE_EQ(control.bounds().width(), control.rectForSegment(2).right());
    EXPECT_DOUBLE_EQ(control.bounds().height(), SegmentedControl::kHeight);
    EXPECT_EQ(control.segmentAtPoint(control.rectForSegment(1).center()), 1);
    EXPECT_EQ(control.segmentAtPoint(QPointF(-1, 5)), SegmentedControl::kNoSegment);
}

// A control starts with nothing selected. Only a tap that changes the selection is reported.
TEST(SegmentedControl, ATapOnAnotherSegmentSelectsItAndReportsOnce) {
    Shown shown;
    EXPECT_EQ(shown.control->selectedSegmentIndex(), SegmentedControl::kNoSegment);
    shown.tapSegment(2);
    EXPECT_EQ(shown.control->selectedSegmentIndex(), 2);
    EXPECT_EQ(shown.changes, 1);
    // The selected one again, and a selection from code: no report.
    shown.tapSegment(2);
    shown.control->setSelectedSegmentIndex(0);
    EXPECT_EQ(shown.changes, 1);
    EXPECT_EQ(shown.control->selectedSegmentIndex(), 0);
    // Taking no touches, it changes nothing.
    shown.control->setUserInteractionEnabled(false);
    shown.tapSegment(1);
    EXPECT_EQ(shown.control->selectedSegmentIndex(), 0);
    EXPECT_EQ(shown.changes, 1);
}

// Inserting at 0 shifts the selected segment from 1 to 2, so the selection stays on "B". An index
// past the end, such as 7, clears the selection.
TEST(SegmentedControl, InsertingKeepsTheSelectionOnItsSegment) {
    SegmentedControl control;
    control.insertSegmentWithTitle(QStringLiteral("A"), 0, false);
    control.insertSegmentWithTitle(QStringLiteral("B"), 1, false);
    control.setSelectedSegmentIndex(1);
    control.insertSegmentWithTitle(QStringLiteral("Z"), 0, false);
    EXPECT_EQ(control.selectedSegmentIndex(), 2);
    EXPECT_EQ(control.titleForSegmentAtIndex(2), QStringLiteral("B"));
    control.setSelectedSegmentIndex(7);
    EXPECT_EQ(control.selectedSegmentIndex(), SegmentedControl::kNoSegment);
}

} // namespace segmented_control_test
