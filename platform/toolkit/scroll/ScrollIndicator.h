#pragma once

#include "platform/foundation/Timer.h"
#include "platform/toolkit/core/View.h"

#include <memory>

namespace platform {

// The thin bar a scroll view shows along its right or bottom edge while it
// scrolls: where the visible part lies in the content and how much of it
// shows. It lives among the scroll view's subviews (so it scrolls with the
// bounds like any content), kept above the content, and never takes
// touches.
class ScrollIndicator : public View {
public:
    enum class Axis { Horizontal, Vertical };

    static constexpr double kThickness = 2.5;
    // Gap between the bar and the scroll view's edge.
    static constexpr double kEdgeGap = 2.5;
    // Shortest the bar gets, however long the content or far the overscroll.
    static constexpr double kMinimumLength = 7;
    // Stays this long after scrolling stops, then fades out.
    static constexpr double kFadeDelay = 0.4;
    static constexpr double kFadeDuration = 0.25;

    explicit ScrollIndicator(Axis axis);

    Axis axis() const { return axis_; }

    // Where the bar goes, in the scroll view's bounds coordinates: `visible`
    // is the scroll view's bounds (its origin the content offset).
    // `otherShown` leaves the corner free for the other bar.
    struct Placement {
        QRectF visible;
        QSizeF contentSize;
        EdgeInsets contentInset;
        EdgeInsets indicatorInsets;
        bool otherShown = false;
    };
    static QRectF frameFor(Axis axis, const Placement& placement);

    // Shows at once, cancelling a fade under way.
    void show();
    // Fades out after a pause, unless shown again meanwhile.
    void scheduleFade();
    // Hides at once.
    void hide();
    bool isShowing() const { return alpha() > 0; }

private:
    void fadeStep();

    Axis axis_;
    std::shared_ptr<Timer> timer_;
    double fadeStart_ = 0;
};

} // namespace platform
