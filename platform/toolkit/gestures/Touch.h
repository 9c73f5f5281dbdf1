#pragma once

#include <QPointF>

#include <memory>
#include <vector>

namespace platform {

class View;
class Window;
class GestureRecognizer;

// One finger on the screen, from the moment it lands until it lifts.
class Touch {
public:
    enum class Phase { Began, Moved, Stationary, Ended, Cancelled };

    Phase phase() const { return phase_; }
    double timestamp() const { return timestamp_; }
    int tapCount() const { return tapCount_; }
    // The view it landed on (hit-tested once, when it began).
    std::shared_ptr<View> view() const { return view_.lock(); }
    Window* window() const { return window_; }
    // In the coordinates of `view`, or of the window when null.
    QPointF locationIn(const View* view) const;
    QPointF previousLocationIn(const View* view) const;
    QPointF windowLocation() const { return location_; }

    // Set by the window as the touch goes on.
    void update(Phase phase, QPointF windowLocation, double timestamp) {
        phase_ = phase;
        previous_ = phase == Phase::Began ? windowLocation : location_;
        location_ = windowLocation;
        timestamp_ = timestamp;
    }
    void setView(const std::shared_ptr<View>& view) { view_ = view; }
    void setWindow(Window* window) { window_ = window; }
    void setTapCount(int count) { tapCount_ = count; }

private:
    Phase phase_ = Phase::Began;
    QPointF location_;
    QPointF previous_;
    double timestamp_ = 0;
    int tapCount_ = 1;
    std::weak_ptr<View> view_;
    Window* window_ = nullptr;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

// The touches of one moment, as delivered to responders.
struct TouchEvent {
    double timestamp = 0;
    TouchSet allTouches;
};

} // namespace platform
