/*
 * The top of a view tree, which tracks the key window, the root view and root controller, the
 * dirty region in device pixels, and one pending update. Invalidation maps a view's painted bounds
 * into window points, turns them into device pixels, adds them to dirty_ and schedules an update.
 * That update lays out and then calls the display callback, and the host takes the region and
 * calls render. Touches go through the dispatcher after a layout, and viewLeft clears touch and
 * focus state that points into a subtree leaving the window.
 */
#include "platform/ui/core/Window.h"

#include "platform/foundation/Scheduler.h"
#include "platform/ui/navigation/PresentationController.h"
#include "platform/ui/core/Renderer.h"
#include "platform/ui/gestures/TouchDispatcher.h"
#include "platform/ui/navigation/ViewController.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace platform {

namespace {
// The window that most recently called makeKeyAndVisible; the destructor clears it.
Window* gKeyWindow = nullptr;
}

Window::Window(const ScreenMetrics& screen)
    : View(QRectF(0, 0, screen.width, screen.height)), screen_(screen),
      dispatcher_(std::make_unique<TouchDispatcher>(*this)) {
    // The window starts fully dirty. Its size is rounded up, so 100×50 points at scale 2.5 gives
    // 250×125 pixels.
    dirty_ = QRegion(QRect(0, 0, int(std::ceil(screen.width * screen.scale)), int(std::ceil(screen.height * screen.scale))));
}

Window::~Window() {
    if (gKeyWindow == this) {
        gKeyWindow = nullptr;
    }
    // The screens and views still here leave while the window is whole:
    // what they do on the way out (a presentation taking its views down)
    // still reaches the window's dirty region and touch dispatcher.
    rootViewController_.reset();
    while (!subviews().empty()) {
        // Always removes the last subview, until none are left.
        subviews().back()->removeFromSuperview();
    }
    // Released last. viewLeft checks for null, so any removal after this point is harmless.
    dispatcher_.reset();
}

void Window::setRootView(const std::shared_ptr<View>& view) {
    auto old = root_.lock();
    if (old == view) {
        return;
    }
    if (old) {
        old->removeFromSuperview();
        // Whoever replaced the root may be code of the old tree: keep it
        // alive until that code has returned.
        Scheduler::main().async([old] {});
    }
    root_ = view;
    if (view) {
        // Inserted at index 0, below any overlays, and sized to fill the window.
        view->setFrame(bounds());
        insertSubview(view, 0);
    }
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    auto old = rootViewController_;
    if (old == controller) {
        return;
    }
    const bool showing = isShowing();
    // Callbacks run only while the window is key and not hidden. The order is: old begins
    // disappearing, its presentations are torn down, new begins appearing, the swap, old ends,
    // then the presentations' ending, then new ends.
    if (showing && old) {
        old->beginAppearanceTransition(false, false);
    }
    // What the old root presents goes with it.
    const auto endPresentations = old ? PresentationController::tearDown(*old) : std::function<void()>();
    if (showing && controller) {
        controller->beginAppearanceTransition(true, false);
    }
    rootViewController_ = controller;
    setRootView(controller ? controller->view() : nullptr);
    if (showing && old) {
        old->endAppearanceTransition();
    }
    if (endPresentations) {
        endPresentations();
    }
    if (showing && controller) {
        controller->endAppearanceTransition();
    }
    if (old) {
        // As with the root view: the caller may be the old screen's code.
        Scheduler::main().async([old] {});
    }
}

std::shared_ptr<ViewController> Window::topViewControllerForSystemQuestions(SystemQuestion question) const {
    // With no root controller there is no one to answer, and the callers fall back.
    return rootViewController_ ? rootViewController_->topViewControllerForSystemQuestions(question) : nullptr;
}

bool Window::prefersStatusBarHidden() const {
    const auto top = topViewControllerForSystemQuestions(SystemQuestion::StatusBar);
    return top && top->prefersStatusBarHidden();
}

bool Window::shouldAutorotate() const {
    const auto top = topViewControllerForSystemQuestions(SystemQuestion::Orientation);
    return top && top->shouldAutorotate();
}

int Window::supportedInterfaceOrientations() const {
    const auto top = topViewControllerForSystemQuestions(SystemQuestion::Orientation);
    // With no one to answer, only portrait is allowed.
    return top ? top->supportedInterfaceOrientations() : OrientationPortrait;
}

void Window::makeKeyAndVisible() {
    gKeyWindow = this;
    setHidden(false);
    // A root covered by a full-screen presentation has its view out of the
    // window and stays as it is.
    if (rootViewController_ && rootViewController_->isViewLoaded() && rootViewController_->view()->window() == this) {
        rootViewController_->beginAppearanceTransition(true, false);
        rootViewController_->endAppearanceTransition();
    }
    scheduleUpdate();
}

Window* Window::keyWindow() {
    return gKeyWindow;
}

void Window::scheduleUpdate() {
    // However many calls come in before the task runs, they schedule only one update.
    if (updateScheduled_) {
        return;
    }
    updateScheduled_ = true;
    Scheduler::main().async(lifetime_.owner(), [this] {
        // The flag is cleared before layout, so invalidations made during layout schedule another
        // pass.
        updateScheduled_ = false;
        layoutIfNeededNow();
        if (!dirty_.isEmpty() && displayCallback_) {
            displayCallback_();
        }
    });
}

void Window::layoutIfNeededNow() {
    layoutIfNeeded();
}

void Window::invalidateView(const View& view) {
    if (&view == this) {
        invalidateRect(bounds());
        return;
    }
    // Uses the presented geometry and the full painted bounds, so shadows and overhanging subviews
    // count.
    invalidateRect(view.transformToRoot(View::Geometry::Presented).mapRect(Renderer::paintedBounds(view)));
}

void Window::invalidateRect(const QRectF& windowRect) {
    if (windowRect.isEmpty()) {
        return;
    }
    const double s = screen_.scale;
    // One device pixel more on every side for antialiased edges.
    const QRect pixels = QRectF(windowRect.x() * s, windowRect.y() * s, windowRect.width() * s, windowRect.height() * s)
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1);
    // Clipped to the window's pixel size, so off-screen areas never enter the region.
    dirty_ += pixels & QRect(0, 0, int(std::ceil(bounds().width() * s)), int(std::ceil(bounds().height() * s)));
    scheduleUpdate();
}

QRegion Window::takeDirtyRegion() {
    return std::exchange(dirty_, QRegion());
}

void Window::render(QPainter& painter, const QRectF& clip) {
    Renderer::paintContents(*this, painter, clip);
}

QImage Window::renderImage() {
    layoutIfNeededNow();
    const double s = screen_.scale;
    QImage image(QSize(int(std::ceil(bounds().width() * s)), int(std::ceil(bounds().height() * s))),
                 QImage::Format_ARGB32_Premultiplied);
    // The pixel ratio lets render draw in points.
    image.setDevicePixelRatio(s);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    render(painter, bounds());
    return image;
}

void Window::sendTouch(int touchId, Touch::Phase phase, const QPointF& point, double timestamp) {
    // Laid out first so that hit testing sees the current frames.
    layoutIfNeededNow();
    dispatcher_->handle(touchId, phase, point, timestamp);
}

void Window::viewLeft(View& view) {
    if (dispatcher_) {
        dispatcher_->viewLeft(view);
    }
    if (firstResponder_) {
        // The responder may not be a view. Focus is resigned only when the focused view lies
        // inside the subtree that is leaving.
        if (auto* focusedView = dynamic_cast<View*>(firstResponder_); focusedView && focusedView->isDescendantOf(&view)) {
            focusedView->resignFirstResponder();
            // Cleared only if resigning did not already move focus somewhere else.
            if (firstResponder_ == focusedView) {
                firstResponder_ = nullptr;
            }
        }
    }
}

} // namespace platform
