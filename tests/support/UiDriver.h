#pragma once

#include "platform/toolkit/core/View.h"
#include "platform/toolkit/core/Window.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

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

    // Where a view's centre is in the window.
    QPointF centerOf(const platform::View& view) const;

    // Whole gestures with touch id 0.
    void tap(const platform::View& view);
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
