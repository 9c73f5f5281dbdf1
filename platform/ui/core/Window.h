#pragma once

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Lifetime.h"
#include "platform/ui/core/View.h"

#include <QRegion>

#include <functional>
#include <memory>

namespace platform {

class TouchDispatcher;
class ViewController;
enum class SystemQuestion;

// The top of a view tree: holds the root view (a controller's view, later)
// with overlays above it, keeps the tree laid out and tells its host what
// to repaint. Sized in points from the screen metrics.
class Window : public View {
public:
    explicit Window(const ScreenMetrics& screen = AppInfo::shared().screen());
    ~Window() override;

    const ScreenMetrics& screen() const { return screen_; }
    double scale() const { return screen_.scale; }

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
    // The dirty region in device pixels, emptied.
    QRegion takeDirtyRegion();
    // The host's repaint request, called after an update that left
    // something to repaint.
    void setDisplayCallback(std::function<void()> callback) { displayCallback_ = std::move(callback); }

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

    ScreenMetrics screen_;
    std::weak_ptr<View> root_;
    std::shared_ptr<ViewController> rootViewController_;
    QRegion dirty_;
    bool updateScheduled_ = false;
    std::function<void()> displayCallback_;
    std::unique_ptr<TouchDispatcher> dispatcher_;
    Responder* firstResponder_ = nullptr;
    Lifetime lifetime_;
};

} // namespace platform
