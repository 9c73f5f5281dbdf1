#include "platform/toolkit/core/Window.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/PresentationController.h"
#include "platform/toolkit/core/Renderer.h"
#include "platform/toolkit/gestures/TouchDispatcher.h"
#include "platform/toolkit/navigation/ViewController.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <utility>

namespace platform {

namespace {

Window* gKeyWindow = nullptr;

// Views at or below this alpha paint nothing.
constexpr double kWindowInvisibleAlpha = 0.01;
// Past this many pixel moves in one frame, repainting their areas is
// simpler (and rarely slower) than keeping them in order.
constexpr size_t kMaxPendingMoves = 8;
// Past this many dirty rectangles, one repaint of their bounding box is
// cheaper than a walk of the tree for each.
constexpr int kMaxDirtyRects = 8;

bool isWholeNumber(double value) {
    return std::abs(value - std::round(value)) < 1e-6;
}

// A look that paints the same pixels wherever the bounds origin puts the
// content, except for the content itself: nothing fixed to the view's
// frame (border, rounded corners, mask, shadow) and nothing of what is
// below showing through.
bool paintsOpaqueRectangle(const View& view) {
    const ViewAppearance& a = view.appearance();
    return !view.isHidden() && a.alpha >= 1 && view.clipsToBounds() && view.cornerRadius() <= 0
           && (view.borderWidth() <= 0 || view.borderColor().alpha() <= 0) && !view.maskPath()
           && view.shadow().opacity <= 0 && a.backgroundColor.space() != Color::Space::Pattern
           && a.backgroundColor.alpha() >= 1;
}

// An ancestor composes its subviews straight onto the window: no group
// opacity, mask or shadow layer.
bool composesDirectly(const View& view) {
    const ViewAppearance& a = view.appearance();
    return !view.isHidden() && a.alpha >= 1 && !view.maskPath() && view.shadow().opacity <= 0
           && !(view.clipsToBounds() && view.cornerRadius() > 0);
}

// Moves the pixels of `area` by `delta`, within `area`; what moves out is
// lost and what is uncovered keeps its old pixels.
void movePixels(QImage& image, const QRect& area, const QPoint& delta) {
    const QRect inside = area & image.rect();
    const QRect source = inside & inside.translated(-delta);
    if (source.isEmpty() || delta.isNull()) {
        return;
    }
    const int bytesPerPixel = image.depth() / 8;
    const qsizetype bytesPerLine = image.bytesPerLine();
    uchar* bits = image.bits();
    const size_t rowBytes = size_t(source.width()) * size_t(bytesPerPixel);
    const auto copyRow = [&](int y) {
        std::memmove(bits + (y + delta.y()) * bytesPerLine + (source.x() + delta.x()) * bytesPerPixel,
                     bits + y * bytesPerLine + source.x() * bytesPerPixel, rowBytes);
    };
    // Rows are read before they are overwritten.
    if (delta.y() > 0) {
        for (int y = source.bottom(); y >= source.top(); --y) {
            copyRow(y);
        }
    } else {
        for (int y = source.top(); y <= source.bottom(); ++y) {
            copyRow(y);
        }
    }
}

} // namespace

Window::Window(const ScreenMetrics& screen)
    : View(QRectF(0, 0, screen.width, screen.height)), screen_(screen),
      dispatcher_(std::make_unique<TouchDispatcher>(*this)) {
    dirty_ =
        QRegion(QRect(0, 0, int(std::ceil(screen.width * screen.scale)), int(std::ceil(screen.height * screen.scale))));
}

Window::~Window() {
    if (gKeyWindow == this) {
        gKeyWindow = nullptr;
        AppInfo::shared().setScreenLandscape(false);
    }
    // The screens and views still here leave while the window is whole:
    // what they do on the way out (a presentation taking its views down)
    // still reaches the window's dirty region and touch dispatcher.
    rootViewController_.reset();
    while (!subviews().empty()) {
        subviews().back()->removeFromSuperview();
    }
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
    return top ? top->supportedInterfaceOrientations() : OrientationPortrait;
}

bool Window::goBack() {
    if (!rootViewController_) {
        return false;
    }
    auto front = rootViewController_;
    while (auto presented = front->presentedViewController()) {
        front = presented;
    }
    if (front->isBeingPresented() || front->isBeingDismissed()) {
        return false;
    }
    // Down through the children on screen, front-most first.
    std::vector<std::shared_ptr<ViewController>> shownPath;
    for (auto controller = front; controller;) {
        shownPath.push_back(controller);
        std::shared_ptr<ViewController> shown;
        const auto& children = controller->childViewControllers();
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            if ((*child)->isViewLoaded() && (*child)->view()->window() == this && !(*child)->view()->isHidden()) {
                shown = *child;
                break;
            }
        }
        controller = shown;
    }
    for (auto controller = shownPath.rbegin(); controller != shownPath.rend(); ++controller) {
        if ((*controller)->tapBackArrow()) {
            return true;
        }
        const auto stack = std::dynamic_pointer_cast<NavigationController>(*controller);
        if (stack && stack->tapBackButton()) {
            return true;
        }
    }
    return false;
}

void Window::makeKeyAndVisible() {
    gKeyWindow = this;
    AppInfo::shared().setScreenLandscape(isLandscape());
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

void Window::setInterfaceOrientation(int orientation) {
    orientation_ = orientation;
    const bool landscape = (orientation & OrientationMaskLandscape) != 0;
    if (isKeyWindow()) {
        AppInfo::shared().setScreenLandscape(landscape);
    }
    if (landscape == isLandscape()) {
        return;
    }
    resizeScreen(screen_.height, screen_.width);
}

void Window::setScreenSize(const QSizeF& size) {
    assert(size.width() > 0 && size.height() > 0);
    if (size == QSizeF(screen_.width, screen_.height)) {
        return;
    }
    const bool landscape = size.width() > size.height();
    if (landscape != isLandscape()) {
        orientation_ = landscape ? OrientationLandscapeLeft : OrientationPortrait;
        if (isKeyWindow()) {
            AppInfo::shared().setScreenLandscape(landscape);
        }
    }
    resizeScreen(size.width(), size.height());
}

void Window::resizeScreen(double width, double height) {
    screen_.width = width;
    screen_.height = height;
    const QRectF old = bounds();
    setFrame(QRectF(0, 0, screen_.width, screen_.height));
    for (const auto& view : std::vector<std::shared_ptr<View>>(subviews())) {
        if (view->frame() == old) {
            view->setFrame(bounds());
        }
    }
    moves_.clear();
    dirty_ = QRegion(toDevicePixels(bounds()));
    if (resizeCallback_) {
        resizeCallback_();
    }
    scheduleUpdate();
}

void Window::scheduleUpdate() {
    if (updateScheduled_) {
        return;
    }
    updateScheduled_ = true;
    Scheduler::main().async(owner(), [this] {
        updateScheduled_ = false;
        layoutIfNeededNow();
        if ((!dirty_.isEmpty() || !moves_.empty()) && displayCallback_) {
            displayCallback_();
        }
    });
}

void Window::setAwaitsFirstFrame(bool awaits) {
    if (awaits == awaitsFirstFrame_) {
        return;
    }
    awaitsFirstFrame_ = awaits;
    if (!awaits) {
        // On the next turn: the work runs after what put the frame on
        // screen. A subscription ended before then still stops it.
        std::shared_ptr<ObserverList<>> waiting = std::exchange(firstFrameWork_, std::make_unique<ObserverList<>>());
        Scheduler::main().async([waiting] { waiting->notify(); });
    }
}

Subscription Window::afterFirstFrame(std::function<void()> work) {
    if (!awaitsFirstFrame_) {
        return Scheduler::main().scheduleAfter(0, std::move(work));
    }
    return firstFrameWork_->add(std::move(work));
}

void Window::layoutIfNeededNow() {
    layoutIfNeeded();
}

void Window::invalidateView(const View& view) {
    if (&view == movingView_) {
        return;
    }
    if (&view == this) {
        invalidateRect(bounds());
        return;
    }
    invalidateRect(shownRect(view, Renderer::paintedBounds(view)));
}

void Window::invalidateRect(const QRectF& windowRect) {
    if (windowRect.isEmpty()) {
        return;
    }
    dirty_ += toDevicePixels(windowRect);
    scheduleUpdate();
}

QRectF Window::shownRect(const View& view, QRectF rect) const {
    // Presented geometry, up the tree; a turned view's rect grows to its
    // bounding box at each step, which only repaints a little more.
    for (const View* v = &view; v->superview_ && v != this;) {
        const ViewAppearance& a = v->appearance();
        if (const std::optional<QPointF> shift = a.shiftToSuperview()) {
            rect.translate(*shift);
        } else {
            rect = a.toSuperview().mapRect(rect);
        }
        v = v->superview_;
        if (v->clipsToBounds() || v->maskPath()) {
            rect &= v->appearance().bounds;
            if (rect.isEmpty()) {
                return {};
            }
        }
    }
    return rect;
}

QRect Window::toDevicePixels(const QRectF& windowRect) const {
    const double s = screen_.scale;
    // One device pixel more on every side for antialiased edges.
    const QRect pixels = QRectF(windowRect.x() * s, windowRect.y() * s, windowRect.width() * s, windowRect.height() * s)
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1);
    return pixels & QRect(0, 0, int(std::ceil(bounds().width() * s)), int(std::ceil(bounds().height() * s)));
}

QRect Window::reachedPixels(const QRectF& windowRect) const {
    const double s = screen_.scale;
    // An edge a hair past a whole pixel is that pixel's edge: the hair is
    // rounding on the way up the tree.
    const auto whole = [](double value) { return isWholeNumber(value) ? std::round(value) : value; };
    const double left = whole(windowRect.left() * s);
    const double top = whole(windowRect.top() * s);
    const double right = whole(windowRect.right() * s);
    const double bottom = whole(windowRect.bottom() * s);
    const QRect pixels(QPoint(int(std::floor(left)), int(std::floor(top))),
                       QPoint(int(std::ceil(right)) - 1, int(std::ceil(bottom)) - 1));
    return pixels & QRect(0, 0, int(std::ceil(bounds().width() * s)), int(std::ceil(bounds().height() * s)));
}

std::optional<QRect> Window::movableArea(const View& view) const {
    if (view.window() != this || &view == this || !paintsOpaqueRectangle(view)) {
        return std::nullopt;
    }
    // What shows of the view: its bounds within every clipping ancestor,
    // taken up the tree one superview at a time.
    QRectF visible = view.appearance().bounds;
    for (const View* v = &view; v->superview_;) {
        const std::optional<QPointF> shift = v->appearance().shiftToSuperview();
        if (!shift) {
            return std::nullopt; // scaled or turned: pixels do not move one for one
        }
        visible.translate(*shift);
        v = v->superview_;
        if (v == this) {
            visible &= v->appearance().bounds; // the window paints itself as it is
            break;
        }
        if (!composesDirectly(*v)) {
            return std::nullopt;
        }
        if (v->clipsToBounds()) {
            visible &= v->appearance().bounds;
        }
        // A border is drawn over the subviews: it must stay clear of what
        // moves (its rounded corners reach further in).
        if (v->borderWidth() > 0 && v->borderColor().alpha() > 0) {
            const double inset = v->borderWidth() + v->cornerRadius() + 1 / screen_.scale;
            if (!v->appearance().bounds.adjusted(inset, inset, -inset, -inset).contains(visible)) {
                return std::nullopt;
            }
        }
    }
    const double s = screen_.scale;
    const QRectF pixels(visible.x() * s, visible.y() * s, visible.width() * s, visible.height() * s);
    if (pixels.isEmpty() || !isWholeNumber(pixels.left()) || !isWholeNumber(pixels.top())
        || !isWholeNumber(pixels.right()) || !isWholeNumber(pixels.bottom())) {
        return std::nullopt; // edge pixels shared with what is around
    }
    return pixels.toRect();
}

void Window::scrollBoundsOrigin(View& view, const QPointF& origin) {
    const QRectF target(origin, view.bounds().size());
    const std::optional<QRect> area = movableArea(view);
    if (!area || view.hasPresentation()) {
        view.setBounds(target);
        return;
    }
    const QPointF before = view.bounds().topLeft();
    const QRectF paintedBefore = shownRect(view, Renderer::paintedBounds(view));
    movingView_ = &view;
    view.setBounds(target);
    movingView_ = nullptr;
    // An animation may have taken the change over, and the view's place
    // on screen must not have changed with it.
    const QPointF shift = (before - view.appearance().bounds.topLeft()) * screen_.scale;
    if (view.hasPresentation() || movableArea(view) != area || !isWholeNumber(shift.x()) || !isWholeNumber(shift.y())) {
        invalidateRect(paintedBefore);
        invalidateView(view);
        return;
    }
    if (!shift.isNull()) {
        addMove(view, *area, shift.toPoint());
    }
}

void Window::addMove(const View& view, const QRect& area, const QPoint& delta) {
    // The pixels of the area are taken to have moved now: what was dirty in
    // it moves along, and invalidations from here on are where things are
    // after the move.
    QRegion moved = (dirty_ & area).translated(delta);
    moved += QRegion(area) - QRegion(area.translated(delta)); // uncovered
    // Views painted above the scroll view moved with its pixels: repainted
    // where they are and where their moved pixels went.
    for (const View* v = &view; v->superview_; v = v->superview_) {
        const auto& siblings = v->superview_->subviews();
        auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& s) { return s.get() == v; });
        for (++it; it < siblings.end(); ++it) {
            const View& above = **it;
            if (above.isHidden() || above.appearance().alpha <= kWindowInvisibleAlpha) {
                continue;
            }
            // Only the pixels its paint can reach: with the margin of an
            // invalidation, a bar that ends where a list begins would have
            // the list's first line repainted at every frame.
            const QRectF shown = shownRect(above, Renderer::paintedBounds(above));
            const QRect covered = shown.isEmpty() ? QRect() : reachedPixels(shown) & area;
            if (!covered.isEmpty()) {
                moved += covered;
                moved += covered.translated(delta);
            }
        }
    }
    dirty_ += moved & area;
    if (!moves_.empty() && moves_.back().area == area) {
        moves_.back().delta += delta;
    } else {
        moves_.push_back({area, delta});
    }
    // A move whose pixels are all repainted anyway is dropped; only the
    // last, as the ones after it read what it left.
    while (!moves_.empty() && (dirty_ & moves_.back().area) == QRegion(moves_.back().area)) {
        moves_.pop_back();
    }
    if (moves_.size() > kMaxPendingMoves) {
        for (const PixelMove& move : moves_) {
            dirty_ += move.area;
        }
        moves_.clear();
    }
    scheduleUpdate();
}

Window::Update Window::takeUpdate() {
    Update update{std::exchange(moves_, {}), std::exchange(dirty_, QRegion())};
    while (!update.moves.empty() && (update.dirty & update.moves.back().area) == QRegion(update.moves.back().area)) {
        update.moves.pop_back();
    }
    return update;
}

QRegion Window::takeDirtyRegion() {
    for (const PixelMove& move : std::exchange(moves_, {})) {
        dirty_ += move.area;
    }
    return std::exchange(dirty_, QRegion());
}

QRegion Window::paintUpdate(QImage& image) {
    const Update update = takeUpdate();
    QRegion changed;
    for (const PixelMove& move : update.moves) {
        movePixels(image, move.area, move.delta);
        changed += move.area;
    }
    if (update.dirty.isEmpty()) {
        return changed;
    }
    const double scale = screen_.scale;
    std::vector<QRect> rects(update.dirty.begin(), update.dirty.end());
    if (int(rects.size()) > kMaxDirtyRects) {
        rects = {update.dirty.boundingRect()};
    }
    QPainter painter(&image);
    const auto inPoints = [scale](const QRect& r) {
        return QRectF(r.x() / scale, r.y() / scale, r.width() / scale, r.height() / scale);
    };
    for (const QRect& pixels : rects) {
        // Whole device pixels of the image, in points.
        const QRectF clip = inPoints(pixels);
        painter.save();
        painter.setClipRect(clip);
        // The old pixels go, but for those opaque paint is about to cover.
        QRegion stale(pixels);
        if (Renderer::skipsCoveredPainting()) {
            const QRectF opaque = Renderer::opaquePart(*this, clip);
            const QRectF device(opaque.x() * scale, opaque.y() * scale, opaque.width() * scale,
                                opaque.height() * scale);
            // Pixels covered all but a millionth (rounding) are covered.
            constexpr double kSlack = 1e-6;
            const QRect inner(
                QPoint(int(std::ceil(device.left() - kSlack)), int(std::ceil(device.top() - kSlack))),
                QPoint(int(std::floor(device.right() + kSlack)) - 1, int(std::floor(device.bottom() + kSlack)) - 1));
            if (!opaque.isEmpty() && inner.isValid()) {
                stale -= inner;
            }
        }
        if (!stale.isEmpty()) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& part : stale) {
                painter.fillRect(inPoints(part), Qt::transparent);
            }
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        render(painter, clip);
        painter.restore();
        changed += pixels;
    }
    return changed;
}

void Window::render(QPainter& painter, const QRectF& clip) {
    Renderer::paintContents(*this, painter, clip);
}

QImage Window::renderImage() {
    layoutIfNeededNow();
    const double s = screen_.scale;
    QImage image(QSize(int(std::ceil(bounds().width() * s)), int(std::ceil(bounds().height() * s))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(s);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    render(painter, bounds());
    return image;
}

void Window::sendTouch(int touchId, Touch::Phase phase, const QPointF& point, double timestamp) {
    layoutIfNeededNow();
    dispatcher_->handle(touchId, phase, point, timestamp);
}

void Window::viewLeft(View& view) {
    if (dispatcher_) {
        dispatcher_->viewLeft(view);
    }
    if (firstResponder_) {
        if (auto* focusedView = dynamic_cast<View*>(firstResponder_);
            focusedView && focusedView->isDescendantOf(&view)) {
            focusedView->resignFirstResponder();
            if (firstResponder_ == focusedView) {
                firstResponder_ = nullptr;
            }
        }
    }
}

} // namespace platform
