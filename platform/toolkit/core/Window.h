#pragma once

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/ObserverList.h"
#include "platform/toolkit/core/View.h"

#include <QRegion>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class TouchDispatcher;
class ViewController;
enum class SystemQuestion;

// The top of a view tree: holds the root view (a controller's view, later)
// with overlays above it, keeps the tree laid out and tells its host what
// to repaint. Sized in points from the screen metrics.
class Window final : public View {
public:
    explicit Window(const ScreenMetrics& screen = AppInfo::shared().screen());
    ~Window() override;

    // The screen as the interface stands: in landscape its width and height
    // are swapped.
    const ScreenMetrics& screen() const { return screen_; }
    double scale() const { return screen_.scale; }

    // Turns the interface (an InterfaceOrientation value): in landscape the
    // window is as wide as the portrait screen is tall, and what filled it
    // (the root view, presentations) is sized to fill it again. A key
    // window turns the main screen's bounds with it (AppInfo::screen()).
    // Its host follows through the resize callback.
    void setInterfaceOrientation(int orientation);
    int interfaceOrientation() const { return orientation_; }
    // Another screen of the same scale (a phone of another size): the
    // window and what filled it take the new size, as when it turns; the
    // orientation follows from the new width and height.
    void setScreenSize(const QSizeF& size);
    bool isLandscape() const { return screen_.width > screen_.height; }
    void setResizeCallback(std::function<void()> callback) { resizeCallback_ = std::move(callback); }

    std::shared_ptr<View> rootView() const { return root_.lock(); }
    // The root fills the window below any overlays. The old root's tree is
    // released on the next turn of the main queue, not while the code that
    // replaced it is still running.
    void setRootView(const std::shared_ptr<View>& view);

    // The screen whose view is the root view. Replacing it: the old screen
    // (and whatever it presents) disappears and the new one appears, with
    // callbacks while the window is key and visible; the old tree is
    // released on the next turn, like an old root view.
    std::shared_ptr<ViewController> rootViewController() const { return rootViewController_; }
    void setRootViewController(std::shared_ptr<ViewController> controller);
    // Who answers the system's questions for this window (see
    // ViewController::topViewControllerForSystemQuestions), and the answers.
    std::shared_ptr<ViewController> topViewControllerForSystemQuestions(SystemQuestion question) const;
    bool prefersStatusBarHidden() const;
    bool shouldAutorotate() const;
    int supportedInterfaceOrientations() const;

    // The desktop's way back (Escape, Alt+Left, a mouse's back button): does
    // what the back button on screen does, if there is one. It is looked for
    // in the front screen (the top of the presentation chain) and the
    // children it shows, innermost first: a screen's own back arrow
    // (ViewController::setBackArrow), or a navigation stack's bar button.
    // True when one was there to tap, even if its screen then refused to go.
    bool goBack();

    // The root screen appears, if it has not.
    void makeKeyAndVisible();
    bool isKeyWindow() const { return keyWindow() == this; }
    static Window* keyWindow();

    // A layout pass and a repaint of what changed, on the next main-queue
    // turn (once however often it is asked).
    void scheduleUpdate();
    // Lays out now whatever needs it.
    void layoutIfNeededNow();
    void invalidateView(const View& view);
    void invalidateRect(const QRectF& windowRect);
    const QRegion& dirtyRegion() const { return dirty_; }

    // Moves `view`'s bounds origin (a scroll offset). Where the view is an
    // opaque, unrotated, clipping rectangle that nothing see-through
    // covers, what it already shows is moved in the window's pixels
    // instead of being repainted: only the strip that comes into view,
    // views above it and whatever changes inside it are dirtied. Anywhere
    // else this is setBounds.
    void scrollBoundsOrigin(View& view, const QPointF& origin);

    // Pixels that move within `area` by `delta` (device pixels), in order,
    // before the dirty region is repainted.
    struct PixelMove {
        QRect area;
        QPoint delta;
    };
    struct Update {
        std::vector<PixelMove> moves;
        QRegion dirty; // device pixels, to repaint after the moves
    };
    const std::vector<PixelMove>& pendingMoves() const { return moves_; }
    // What to do to the pixels painted so far, emptied.
    Update takeUpdate();
    // Everything to repaint in device pixels (the dirty region and the
    // areas of pending moves, which are dropped), emptied: for painters
    // that keep no pixels from one frame to the next.
    QRegion takeDirtyRegion();
    // Brings `image` (this window's pixels at its scale, last painted by
    // this call or fully at the start) up to date: moves what scrolled and
    // repaints what is dirty. Returns the device pixels that changed.
    QRegion paintUpdate(QImage& image);
    // The host's repaint request, called after an update that left
    // something to repaint.
    void setDisplayCallback(std::function<void()> callback) { displayCallback_ = std::move(callback); }

    // A host that puts this window on a screen awaits its first frame from
    // the start, and stops once it has painted that frame (or goes
    // first). Work that only makes things ready ahead (a list's work while
    // it is still) waits for that frame rather than delaying it; a window
    // no host shows (painted into an image) awaits nothing.
    void setAwaitsFirstFrame(bool awaits);
    bool awaitsFirstFrame() const { return awaitsFirstFrame_; }
    // Runs `work` on a later turn of the main queue: once the first frame is
    // painted, or the next turn when none is awaited. Ends with the
    // subscription.
    Subscription afterFirstFrame(std::function<void()> work);

    // Has the desktop window that shows this one brought to the front (shown,
    // restored when minimised, raised and focused): what a desktop app with
    // one instance does when it is started again. Nothing without a host.
    void bringToFront() {
        if (frontCallback_) {
            frontCallback_();
        }
    }
    void setBringToFrontCallback(std::function<void()> callback) { frontCallback_ = std::move(callback); }

    // Paints the window's area `clip` (in points) with the painter in
    // window points.
    void render(QPainter& painter, const QRectF& clip);
    // The whole window at its scale, laid out first.
    QImage renderImage();

    // Touches, in window points. The dispatcher finds their targets.
    void sendTouch(int touchId, Touch::Phase phase, const QPointF& point, double timestamp);
    TouchDispatcher& touchDispatcher() { return *dispatcher_; }

    // Keyboard focus.
    Responder* firstResponder() const { return firstResponder_; }
    void setFirstResponder(Responder* responder) { firstResponder_ = responder; }

    // A view (and its subviews) left this window.
    void viewLeft(View& view);

private:
    bool isShowing() const { return isKeyWindow() && !isHidden(); }
    // `rect` of `view` (its bounds coordinates, a view in this window) in
    // window points, cut to what its clipping superviews show: what a row
    // scrolled out of a list, or the part of a cell past the list's edge,
    // paints never reaches the window, so it is not repainted there.
    QRectF shownRect(const View& view, QRectF rect) const;
    QRect toDevicePixels(const QRectF& windowRect) const;
    // The device pixels paint within `windowRect` can reach: those it
    // covers in whole or in part, antialiased edges included, and none it
    // merely borders. Without the margin toDevicePixels adds to every
    // invalidation.
    QRect reachedPixels(const QRectF& windowRect) const;
    // Where the pixels of `view` can move with its bounds origin, in device
    // pixels: the part of its bounds on screen. None when they cannot.
    std::optional<QRect> movableArea(const View& view) const;
    void addMove(const View& view, const QRect& area, const QPoint& delta);
    // Takes the screen's new width and height: what filled the window fills
    // it again, everything is repainted and the host follows.
    void resizeScreen(double width, double height);

    ScreenMetrics screen_;
    std::weak_ptr<View> root_;
    std::shared_ptr<ViewController> rootViewController_;
    QRegion dirty_;
    std::vector<PixelMove> moves_;
    const View* movingView_ = nullptr; // its own invalidations are handled by the move
    bool updateScheduled_ = false;
    std::function<void()> displayCallback_;
    bool awaitsFirstFrame_ = false;
    // Replaced each time the wait ends, so each piece of work runs once.
    std::unique_ptr<ObserverList<>> firstFrameWork_ = std::make_unique<ObserverList<>>();
    std::function<void()> frontCallback_;
    std::function<void()> resizeCallback_;
    int orientation_ = 1; // portrait
    std::unique_ptr<TouchDispatcher> dispatcher_;
    Responder* firstResponder_ = nullptr;
};

} // namespace platform
