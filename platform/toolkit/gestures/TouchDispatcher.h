#pragma once

#include "platform/toolkit/gestures/Touch.h"

#include <QPointF>

#include <memory>

namespace platform {

class Window;
class View;

// Delivers a window's touches, the way the system does on a phone:
//
// - A touch is hit-tested once, when it lands. The enabled recognisers of
//   the hit view and its ancestors (deepest first, each view's in the order
//   they were added) that accept it through their delegate take part.
// - Every phase of the touch goes to those recognisers first, in that
//   order, then to the hit view (whose default forwards up the responder
//   chain).
// - A recogniser may begin or recognise only if the recognisers it requires
//   to fail have failed (until then its move waits), its delegate agrees,
//   every view from the hit view up to its own agrees
//   (View::gestureRecognizerShouldBegin: how a control keeps ancestors'
//   taps off its touches), and no recogniser already under way prevents it.
//   It then fails (or cancels) every other recogniser that it can prevent
//   and that may not recognise simultaneously with it, and every one that
//   requires it to fail. Being first in the order, the deepest wins.
// - Once a recogniser that cancels touches in its view begins or
//   recognises, the hit view gets touchesCancelled and nothing more of
//   those touches. delaysTouchesBegan holds the view's touchesBegan while
//   the recogniser is possible; delaysTouchesEnded holds its touchesEnded.
// - A recogniser is reset once it has finished and its touches have lifted,
//   at the end of the dispatch (or of the timer that finished it).
class TouchDispatcher {
public:
    explicit TouchDispatcher(Window& window);
    ~TouchDispatcher();
    TouchDispatcher(const TouchDispatcher&) = delete;
    TouchDispatcher& operator=(const TouchDispatcher&) = delete;

    void handle(int touchId, Touch::Phase phase, const QPointF& windowPoint, double timestamp);
    // Cancels every touch under way (the window lost focus, say).
    void cancelAll();
    // A view left the window: its touches are cancelled for it, and the
    // recognisers of its subtree stop.
    void viewLeft(const View& view);
    // A touch is down.
    bool isTracking() const;

private:
    class Session;
    std::shared_ptr<Session> session_;
};

} // namespace platform
