#pragma once

#include "platform/toolkit/core/View.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/ViewController.h"
#include "platform/toolkit/scroll/IndexPath.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform {
class Button;
class DatePicker;
class TableView;
class TableViewCell;
} // namespace platform

namespace testing_support {

// Drives a window the way a person would: finds views, taps, drags and
// swipes through Window::sendTouch on the manual clock (advancing it
// between the steps of a gesture), and saves what the window shows.
// Points are in window coordinates (points, not pixels).
class UiDriver {
public:
    using Predicate = std::function<bool(const platform::View&)>;

    // How long a tap rests on the screen, and the shape of a drag and of a
    // swipe unless told otherwise.
    static constexpr double kTapHoldTime = 0.05;
    static constexpr int kDragSteps = 10;
    static constexpr double kDragDuration = 0.3;
    static constexpr int kSwipeSteps = 4;
    static constexpr double kSwipeDuration = 0.08;
    // Longer than any transition of a screen, and the steps a settle
    // takes to get there.
    static constexpr double kTransitionTime = 1.5;
    static constexpr int kSettleSteps = 10;

    // Owns a new window of the app's screen metrics, made key and visible.
    UiDriver();
    // Drives an existing window.
    explicit UiDriver(std::shared_ptr<platform::Window> window);

    platform::Window& window() const { return *window_; }
    const std::shared_ptr<platform::Window>& sharedWindow() const { return window_; }
    // Makes `view` the window's root and lays the window out.
    void setRootView(const std::shared_ptr<platform::View>& view);

    // Finding: depth first, in painting order, hidden views included.
    std::shared_ptr<platform::View> find(const Predicate& predicate) const;
    std::vector<std::shared_ptr<platform::View>> findAll(const Predicate& predicate) const;
    std::shared_ptr<platform::View> findByTag(int tag) const;
    template <class T>
    std::shared_ptr<T> findByTag(int tag) const {
        return std::dynamic_pointer_cast<T>(findByTag(tag));
    }
    template <class T>
    std::shared_ptr<T> findByType() const {
        return std::dynamic_pointer_cast<T>(find([](const platform::View& v) { return dynamic_cast<const T*>(&v); }));
    }
    template <class T>
    std::vector<std::shared_ptr<T>> findAllByType() const {
        std::vector<std::shared_ptr<T>> found;
        for (const auto& view : findAll([](const platform::View& v) { return dynamic_cast<const T*>(&v); })) {
            found.push_back(std::dynamic_pointer_cast<T>(view));
        }
        return found;
    }
    // The first T whose text() reads `text`: any view type with a text()
    // (a label, a button), e.g. findByText<platform::Label>("OK").
    template <class T>
    std::shared_ptr<T> findByText(const QString& text) const {
        return std::dynamic_pointer_cast<T>(find([&](const platform::View& v) {
            const auto* typed = dynamic_cast<const T*>(&v);
            return typed && typed->text() == text;
        }));
    }

    // The first button whose current title reads `title`, in the window
    // or inside `within`.
    std::shared_ptr<platform::Button> buttonTitled(const QString& title) const;
    std::shared_ptr<platform::Button> buttonTitled(const QString& title,
                                                   const std::shared_ptr<platform::View>& within) const;
    // The details text of every heads-up view in the window, blank ones
    // (a bare spinner) included, in painting order.
    std::vector<QString> headsUpTexts() const;
    // The notices up: the heads-up views that say something, by their text.
    std::vector<QString> notices() const;
    // Whether a heads-up view with this details text is up.
    bool noticeShown(const QString& text) const;

    // Where a view's centre is in the window.
    QPointF centerOf(const platform::View& view) const;
    // Where a view is in the window, as it is laid out now.
    static QRectF frameOf(const platform::View& view);
    // The colour the window shows at a point, rendered now.
    QColor colorAt(const QPointF& point) const;

    // The cell a table shows now for a row, once the window is laid out;
    // null when that row is not on screen.
    std::shared_ptr<platform::TableViewCell> visibleCell(platform::TableView& table, const platform::IndexPath& path);
    // The cell of a row once it is scrolled to the middle of its table and
    // the window laid out.
    std::shared_ptr<platform::TableViewCell> cellScrolledIntoView(platform::TableView& table,
                                                                  const platform::IndexPath& path);

    // Presents `screen` from `presenter`, animated, lets `transition`
    // seconds pass, and fails the test unless `presenter` presents it.
    void presentOver(platform::ViewController& presenter, const std::shared_ptr<platform::ViewController>& screen,
                     double transition);

    // Whole gestures with touch id 0.
    void tap(const platform::View& view);
    // Taps the view with this tag; fails the test when there is none.
    void tapTag(int tag);
    // Taps the first button titled so, in the window or inside `within`;
    // fails the test when there is none.
    void tapButtonTitled(const QString& title, const std::shared_ptr<platform::View>& within = nullptr);
    // Drags a wheel of a date picker by whole rows (up: later), rests the
    // finger until it has no speed left and lifts it.
    void turnWheel(const platform::DatePicker& picker, int wheel, int rows);
    // Taps a row where the table shows it now; fails the test when the row
    // is not on screen.
    void tapVisibleRow(platform::TableView& table, const platform::IndexPath& path);
    // Scrolls the row to the middle of its table, lays the window out and
    // taps the row's centre.
    void tapRow(platform::TableView& table, const platform::IndexPath& path);
    void tapAt(const QPointF& point);
    // Two taps kTapHoldTime apart, quick enough for a double tap.
    void doubleTapAt(const QPointF& point);
    // Lands, rests for `seconds` and lifts.
    void pressAt(const QPointF& point, double seconds);
    // Lands at `from`, moves in `steps` even steps over `duration` seconds
    // and lifts at `to`.
    void drag(const QPointF& from, const QPointF& to, int steps = kDragSteps, double duration = kDragDuration);
    void swipe(const QPointF& from, const QPointF& to);

    // Single fingers, for gestures of several or with holds in between.
    void touchDown(const QPointF& point, int touchId = 0);
    void touchMove(const QPointF& point, int touchId = 0);
    void touchUp(int touchId = 0);
    void touchCancel(int touchId = 0);
    // Two fingers on a level line through `center`, `fromDistance` apart,
    // moving to `toDistance` apart a step a frame, then lifted: a pinch
    // (or a spread).
    void pinch(const QPointF& center, double fromDistance, double toDistance, int steps = 8);

    // The manual clock.
    void advance(double seconds);
    double now() const;
    // Lets `seconds` pass, then lays the window out: what a push, a
    // presentation or an animation started settles into.
    void advanceAndLayOut(double seconds);
    // The same in `steps` even steps (advanceInSteps), for what must see
    // the frames in between.
    void advanceInStepsAndLayOut(double seconds, int steps = kSettleSteps);
    // Lets pushes, pops, presentations and their animations run to their
    // end: kTransitionTime in kSettleSteps steps, then a layout.
    void finishTransitions() { advanceInStepsAndLayOut(kTransitionTime); }
    // Waits for done() over the real event loop (waitUntil), failing the
    // test when it never holds, then lays the window out: for an answer
    // from the service.
    void waitUntilAndLayOut(const std::function<bool()>& done);

    // Saves the window as a PNG at its scale. A bare file name (or none:
    // the current test's name) goes into a folder of the test's private
    // home, or of $KYLUM_UI_SNAPSHOTS when set so that a person can look
    // after the run. Returns the path written.
    QString snapshotPng(const QString& path = QString()) const;

private:
    void send(int touchId, platform::Touch::Phase phase, const QPointF& point);

    std::shared_ptr<platform::Window> window_;
    std::map<int, QPointF> fingers_; // where each finger down is
};

} // namespace testing_support
