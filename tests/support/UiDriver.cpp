/*
 * Drives a Window in tests by searching its view tree and playing touches into it on the main
 * scheduler's manual clock. Every search goes through collect, a depth-first walk from the window
 * or from a given view. Gestures are built from touchDown, touchMove and touchUp, which track each
 * finger in fingers_ and pass through send; send stamps the touch with the clock's time and drains
 * the main queue. The clock is advanced between the steps of a gesture, so time-based recognizers
 * see the intervals the test picks. Positions are read after forcing layout, and snapshots render
 * the window to PNG.
 */
#include "tests/support/UiDriver.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/DatePicker.h"
#include "platform/toolkit/controls/HeadsUpView.h"
#include "platform/toolkit/gestures/PanGestureRecognizer.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/scroll/TableViewCell.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cassert>

namespace testing_support {

using platform::Scheduler;
using platform::Touch;
using platform::View;
using platform::Window;

namespace {

// Pre-order: each view is tested before its subviews, in the order subviews() returns them. With
// firstOnly the walk stops at the first match, both in this view and, through the found check, in
// every caller up the recursion.
void collect(const std::shared_ptr<View>& view, const UiDriver::Predicate& predicate, bool firstOnly,
             std::vector<std::shared_ptr<View>>& found) {
    // Without firstOnly, a match's subviews are still searched, so nested matches are all
    // returned.
    if (predicate(*view)) {
        found.push_back(view);
        if (firstOnly) {
            return;
        }
    }
    for (const auto& sub : view->subviews()) {
        collect(sub, predicate, firstOnly, found);
        if (firstOnly && !found.empty()) {
            return;
        }
    }
}

// A folder chosen through the environment is made on each call and left after the run. The default
// one is made once per process inside the test home and goes with it.
QString snapshotFolder() {
    const QString chosen = qEnvironmentVariable("KYLUM_UI_SNAPSHOTS");
    if (!chosen.isEmpty()) {
        QDir().mkpath(chosen);
        return chosen;
    }
    static const QString folder = makeTestFolder("snapshots");
    return folder;
}

// Outside a running test this falls back to "snapshot". '/' from parameterized suites or tests is
// replaced so the name stays one file: "Inst/Suite" with "Case/0" gives "Inst_Suite.Case_0".
QString currentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info) {
        return QStringLiteral("snapshot");
    }
    QString name = QString::fromUtf8(info->test_suite_name()) + "." + QString::fromUtf8(info->name());
    return name.replace('/', '_');
}

} // namespace

UiDriver::UiDriver() : window_(std::make_shared<Window>()) {
    window_->makeKeyAndVisible();
}

// A window passed in is not made key or visible; its state is left as the caller set it.
UiDriver::UiDriver(std::shared_ptr<Window> window) : window_(std::move(window)) {
    assert(window_);
}

void UiDriver::setRootView(const std::shared_ptr<View>& view) {
    window_->setRootView(view);
    // Laying out at once gives the views frames before the first find, centre or tap.
    window_->layoutIfNeededNow();
}

// The walk starts at the window itself, so the window can match too.
std::shared_ptr<View> UiDriver::find(const Predicate& predicate) const {
    std::vector<std::shared_ptr<View>> found;
    collect(window_, predicate, true, found);
    return found.empty() ? nullptr : found.front();
}

std::vector<std::shared_ptr<View>> UiDriver::findAll(const Predicate& predicate) const {
    std::vector<std::shared_ptr<View>> found;
    collect(window_, predicate, false, found);
    return found;
}

std::shared_ptr<View> UiDriver::findByTag(int tag) const {
    return window_->viewWithTag(tag);
}

std::shared_ptr<platform::Button> UiDriver::buttonTitled(const QString& title) const {
    return std::dynamic_pointer_cast<platform::Button>(find([&](const View& view) {
        const auto* button = dynamic_cast<const platform::Button*>(&view);
        return button && button->currentTitle() == title;
    }));
}

// The walk starts at `within`, which can itself be the match.
std::shared_ptr<platform::Button> UiDriver::buttonTitled(const QString& title,
                                                         const std::shared_ptr<View>& within) const {
    std::vector<std::shared_ptr<View>> found;
    collect(
        within,
        [&](const View& view) {
            const auto* button = dynamic_cast<const platform::Button*>(&view);
            return button && button->currentTitle() == title;
        },
        true, found);
    return found.empty() ? nullptr : std::dynamic_pointer_cast<platform::Button>(found.front());
}

std::vector<QString> UiDriver::headsUpTexts() const {
    std::vector<QString> texts;
    for (const auto& hud : findAllByType<platform::HeadsUpView>()) {
        texts.push_back(hud->detailsText());
    }
    return texts;
}

// Drops blank details: {"", "Saved"} gives {"Saved"}.
std::vector<QString> UiDriver::notices() const {
    std::vector<QString> texts = headsUpTexts();
    texts.erase(std::remove_if(texts.begin(), texts.end(), [](const QString& text) { return text.isEmpty(); }),
                texts.end());
    return texts;
}

bool UiDriver::noticeShown(const QString& text) const {
    return find([&](const View& view) {
               const auto* hud = dynamic_cast<const platform::HeadsUpView*>(&view);
               return hud && hud->detailsText() == text;
           })
           != nullptr;
}

// Laying out first means a pending layout change is reflected; the point is mapped into window
// coordinates.
QPointF UiDriver::centerOf(const View& view) const {
    window_->layoutIfNeededNow();
    return view.convertPointTo(view.bounds().center(), nullptr);
}

// Static and without a layout, so it shows the frames as they stand; lay out first if a change is
// still pending.
QRectF UiDriver::frameOf(const View& view) {
    return view.convertRectTo(view.bounds(), nullptr);
}

// Renders the whole window on each call. The point is in window points, scaled to pixels: at scale
// 2, (10.5, 20) reads pixel (21, 40).
QColor UiDriver::colorAt(const QPointF& point) const {
    const QImage image = window_->renderImage();
    return image.pixelColor((point * window_->scale()).toPoint());
}

// Lays out, then searches the visible cells one by one for the one whose index path matches.
std::shared_ptr<platform::TableViewCell> UiDriver::visibleCell(platform::TableView& table,
                                                               const platform::IndexPath& path) {
    window_->layoutIfNeededNow();
    for (const auto& cell : table.visibleCells()) {
        if (table.indexPathForCell(*cell) == path) {
            return cell;
        }
    }
    return nullptr;
}

std::shared_ptr<platform::TableViewCell> UiDriver::cellScrolledIntoView(platform::TableView& table,
                                                                        const platform::IndexPath& path) {
    table.scrollToRowAtIndexPath(path, platform::TableViewScrollPosition::Middle);
    window_->layoutIfNeededNow();
    return table.cellForRowAtIndexPath(path);
}

// ASSERT_EQ returns only from this helper; the calling test goes on unless it checks for a fatal
// failure.
void UiDriver::presentOver(platform::ViewController& presenter, const std::shared_ptr<platform::ViewController>& screen,
                           double transition) {
    presenter.presentViewController(screen, true);
    advance(transition);
    ASSERT_EQ(presenter.presentedViewController(), screen);
}

void UiDriver::tap(const View& view) {
    tapAt(centerOf(view));
}

void UiDriver::tapTag(int tag) {
    const auto found = findByTag(tag);
    ASSERT_TRUE(found) << "no view with tag " << tag;
    tap(*found);
}

void UiDriver::tapButtonTitled(const QString& title, const std::shared_ptr<View>& within) {
    const auto button = within ? buttonTitled(title, within) : buttonTitled(title);
    ASSERT_TRUE(button) << "no button titled " << title.toStdString();
    tap(*button);
}

// The finger lands on the wheel's column at the centre of the selection band. Positive rows move
// it up, negative rows move it down.
void UiDriver::turnWheel(const platform::DatePicker& picker, int wheel, int rows) {
    const QPointF start = picker.convertPointTo(
        QPointF(picker.rectForWheel(wheel).center().x(), picker.selectionBand().center().y()), nullptr);
    // Past the pan's threshold first: the wheel follows from there.
    const QPointF engaged =
        start + QPointF(0, (rows >= 0 ? -1 : 1) * (platform::PanGestureRecognizer::kHysteresis + 2));
    touchDown(start);
    advance(0.02);
    touchMove(engaged);
    advance(0.02);
    // Rows are counted from the engaged point, not from the start: rows 2 ends 2 × kRowHeight past
    // the point where the pan took hold.
    touchMove(engaged - QPointF(0, rows * platform::DatePicker::kRowHeight));
    // Resting past kVelocityStaleAfter lets the finger lift with no speed left, so the wheel
    // settles where it was dragged rather than flinging on.
    advance(platform::PanGestureRecognizer::kVelocityStaleAfter + 0.05);
    touchUp();
}

void UiDriver::tapVisibleRow(platform::TableView& table, const platform::IndexPath& path) {
    const auto cell = visibleCell(table, path);
    ASSERT_TRUE(cell) << "row " << path.section << "/" << path.row << " is not on screen";
    tap(*cell);
}

// Taps the row's own rectangle in window coordinates rather than a cell, after scrolling and
// laying out.
void UiDriver::tapRow(platform::TableView& table, const platform::IndexPath& path) {
    table.scrollToRowAtIndexPath(path, platform::TableViewScrollPosition::Middle);
    window_->layoutIfNeededNow();
    tapAt(table.convertRectTo(table.rectForRowAtIndexPath(path), nullptr).center());
}

void UiDriver::tapAt(const QPointF& point) {
    pressAt(point, kTapHoldTime);
}

// Timeline: down at 0, up at 0.05, down at 0.10, up at 0.15.
void UiDriver::doubleTapAt(const QPointF& point) {
    tapAt(point);
    advance(kTapHoldTime);
    tapAt(point);
}

void UiDriver::pressAt(const QPointF& point, double seconds) {
    touchDown(point);
    advance(seconds);
    touchUp();
}

// The first move comes one step after landing, and the last one lands exactly on `to`: (0,0) to
// (0,100) in 4 steps moves to y 25, 50, 75 and 100.
void UiDriver::drag(const QPointF& from, const QPointF& to, int steps, double duration) {
    assert(steps > 0);
    touchDown(from);
    for (int i = 1; i <= steps; ++i) {
        advance(duration / steps);
        touchMove(from + (to - from) * (double(i) / steps));
    }
    touchUp();
}

void UiDriver::swipe(const QPointF& from, const QPointF& to) {
    drag(from, to, kSwipeSteps, kSwipeDuration);
}

// Fingers 0 and 1 sit left and right of the centre, and each step is one 60 Hz frame. Going from
// 100 to 200 apart in 4 steps gives 125, 150, 175 and 200. Both fingers lift at the same clock
// time.
void UiDriver::pinch(const QPointF& center, double fromDistance, double toDistance, int steps) {
    const auto apart = [&](double distance) { return QPointF(distance / 2, 0); };
    touchDown(center - apart(fromDistance), 0);
    touchDown(center + apart(fromDistance), 1);
    for (int step = 1; step <= steps; ++step) {
        advance(1.0 / 60);
        const double distance = fromDistance + (toDistance - fromDistance) * step / steps;
        touchMove(center - apart(distance), 0);
        touchMove(center + apart(distance), 1);
    }
    touchUp(1);
    touchUp(0);
}

void UiDriver::touchDown(const QPointF& point, int touchId) {
    // Landing again with a finger that is already down moves it and sends another Began.
    fingers_[touchId] = point;
    send(touchId, Touch::Phase::Began, point);
}

void UiDriver::touchMove(const QPointF& point, int touchId) {
    assert(fingers_.count(touchId) && "touchMove without touchDown");
    fingers_[touchId] = point;
    send(touchId, Touch::Phase::Moved, point);
}

void UiDriver::touchUp(int touchId) {
    assert(fingers_.count(touchId) && "touchUp without touchDown");
    // Ended is sent at the finger's last recorded position, after the finger is forgotten.
    const QPointF point = fingers_[touchId];
    fingers_.erase(touchId);
    send(touchId, Touch::Phase::Ended, point);
}

void UiDriver::touchCancel(int touchId) {
    assert(fingers_.count(touchId) && "touchCancel without touchDown");
    const QPointF point = fingers_[touchId];
    fingers_.erase(touchId);
    send(touchId, Touch::Phase::Cancelled, point);
}

void UiDriver::send(int touchId, Touch::Phase phase, const QPointF& point) {
    // Each touch carries the manual clock's current time, so the gaps between touches are exactly
    // what advance() put between them.
    window_->sendTouch(touchId, phase, point, now());
    // What the touch set off on the main queue runs before the next step.
    Scheduler::main().runUntilIdle();
}

void UiDriver::advance(double seconds) {
    Scheduler::main().advance(seconds);
}

double UiDriver::now() const {
    return Scheduler::main().now();
}

void UiDriver::advanceAndLayOut(double seconds) {
    advance(seconds);
    window_->layoutIfNeededNow();
}

void UiDriver::advanceInStepsAndLayOut(double seconds, int steps) {
    advanceInSteps(seconds, steps);
    window_->layoutIfNeededNow();
}

// When waitUntil times out, the ASSERT returns here without laying out.
void UiDriver::waitUntilAndLayOut(const std::function<bool()>& done) {
    ASSERT_TRUE(waitUntil(done));
    window_->layoutIfNeededNow();
}

QString UiDriver::snapshotPng(const QString& path) const {
    // An empty path gives "<Suite>.<Test>.png". A relative path, subfolders included, goes under
    // the snapshot folder, while an absolute path is used as is.
    QString target = path.isEmpty() ? currentTestName() + ".png" : path;
    if (QFileInfo(target).isRelative()) {
        target = snapshotFolder() + "/" + target;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    const bool saved = window_->renderImage().save(target, "PNG");
    // A failed save is a non-fatal failure; the path is returned either way.
    EXPECT_TRUE(saved) << "could not write " << target.toStdString();
    return target;
}

} // namespace testing_support
