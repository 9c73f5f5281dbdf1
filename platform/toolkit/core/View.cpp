/*
 * Implements a view tree in which each view holds a model look (center, bounds, transform, alpha,
 * background) and an optional presentation, owns its subviews by shared pointer and points back to
 * its superview. Every visible change goes through invalidate, which moves paint versions up the
 * ancestor chain and asks the window, found by walking to the root, to repaint. Geometry, alpha
 * and background setters call one global hook first. A size change autoresizes subviews by their
 * masks and marks layout, which layoutIfNeeded runs from the top down. Hierarchy moves send will
 * and did notifications around the reorder, and hit testing uses model geometry.
 */
#include "platform/toolkit/core/View.h"

#include "platform/toolkit/gestures/GestureRecognizer.h"
#include "platform/toolkit/core/Renderer.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/layout/LayoutEngine.h"
#include "platform/toolkit/layout/ViewLayout.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <type_traits>
#include <typeinfo>

namespace platform {

namespace {

// Views at or below this opacity are skipped by hitTest, so a nearly invisible view no longer
// catches touches.
constexpr double kHitAlphaThreshold = 0.01;

// One hook shared by all views, called before a geometry, alpha or background change while the
// view still holds its old values; null means no hook.
View::AnimatableChangeHook gAnimatableChangeHook = nullptr;

} // namespace

// Bounds start at the origin with the frame's size, and the center is the frame's middle: frame
// (10, 20, 100, 50) gives bounds (0, 0, 100, 50) and center (60, 45).
View::View(const QRectF& frame) {
    model_.bounds = QRectF(QPointF(0, 0), frame.size());
    model_.center = frame.center();
}

Owner View::owner() const {
    // Unset while no shared pointer owns the view yet, as during construction; the lifetime's
    // owner answers then.
    Owner self = weak_from_this();
    return isUnset(self) ? lifetime().owner() : self;
}

View::~View() {
    // Subviews may outlive this view through other shared pointers, so they must not keep pointing
    // at it.
    for (auto& sub : subviews_) {
        sub->superview_ = nullptr;
    }
    // A recogniser someone else still holds is left without a view; its
    // gesture is not stopped, as its actions would see a half-destroyed view.
    for (auto& recognizer : recognizers_) {
        recognizer->view_ = nullptr;
    }
}

// Geometry

QRectF View::frame() const {
    const ViewAppearance& m = model_;
    // Without a transform the frame follows from center and bounds size alone; with one it is the
    // bounding box of the transformed bounds.
    if (m.transform.isIdentity()) {
        return QRectF(m.center.x() - m.bounds.width() / 2, m.center.y() - m.bounds.height() / 2, m.bounds.width(),
                      m.bounds.height());
    }
    return m.toSuperview().mapRect(m.bounds);
}

void View::setFrame(const QRectF& frame) {
    // Normalizing turns a negative width or height positive by moving the origin.
    const QRectF normal = frame.normalized();
    // Under a transform the frame is only a bounding box, so an equal frame is not taken to mean
    // nothing changes.
    if (model_.transform.isIdentity() && normal == this->frame()) {
        return;
    }
    const bool resizes = normal.size() != model_.bounds.size();
    geometryWillChange(resizes);
    const QSizeF oldSize = model_.bounds.size();
    model_.center = normal.center();
    // Only the bounds size changes; the bounds origin is kept.
    model_.bounds.setSize(normal.size());
    geometryDidChange(oldSize, resizes);
}

void View::setBounds(const QRectF& bounds) {
    if (bounds == model_.bounds) {
        return;
    }
    // Counted as a resize even when only the origin moves, since that shifts all the drawn
    // content.
    geometryWillChange(true);
    const QSizeF oldSize = model_.bounds.size();
    model_.bounds = bounds;
    geometryDidChange(oldSize, true);
}

void View::setCenter(const QPointF& center) {
    if (center == model_.center) {
        return;
    }
    geometryWillChange(false);
    model_.center = center;
    geometryDidChange(model_.bounds.size(), false);
}

void View::setTransform(const QTransform& transform) {
    if (transform == model_.transform) {
        return;
    }
    geometryWillChange(false);
    model_.transform = transform;
    geometryDidChange(model_.bounds.size(), false);
}

void View::setAnimatableChangeHook(AnimatableChangeHook hook) {
    gAnimatableChangeHook = hook;
}

// Runs before the model changes: the hook sees the old values, and invalidating here repaints the
// area the view is leaving.
void View::geometryWillChange(bool resizes) {
    if (gAnimatableChangeHook) {
        gAnimatableChangeHook(*this);
    }
    invalidate(resizes);
}

void View::geometryDidChange(const QSizeF& oldSize, bool resizes) {
    // Invalidating again covers the new area; a resize also marks the view's own drawing as
    // changed.
    invalidate(resizes);
    if (oldSize != model_.bounds.size()) {
        // Subviews are autoresized from the old size before layout is marked, so layoutSubviews
        // sees their adjusted frames.
        if (autoresizesSubviews_) {
            resizeSubviews(oldSize);
        }
        setNeedsLayout();
        sizeDidChange(oldSize);
    }
}

namespace {

// Shares a change of the superview's length among the flexible parts of one
// axis (leading margin, length, trailing margin), in proportion to their
// current sizes, or evenly when those are all zero.
void flexAxis(double delta, bool flexLead, bool flexLength, bool flexTrail, double& lead, double& length,
              double trail) {
    // The trailing margin is passed by value and simply takes what lead and length leave. Example:
    // delta 30 with lead 10 and trail 20 flexible gives lead 10 more, length nothing, trail the
    // other 20; were both 0, each would get 15.
    const double parts[3] = {flexLead ? lead : 0, flexLength ? length : 0, flexTrail ? trail : 0};
    const bool flexible[3] = {flexLead, flexLength, flexTrail};
    const int count = int(flexLead) + int(flexLength) + int(flexTrail);
    if (count == 0 || delta == 0) {
        return;
    }
    const double total = parts[0] + parts[1] + parts[2];
    double share[3];
    for (int i = 0; i < 3; ++i) {
        share[i] = !flexible[i] ? 0 : total > 0 ? delta * parts[i] / total : delta / count;
    }
    lead += share[0];
    length += share[1];
}

} // namespace

void View::resizeSubviews(const QSizeF& oldSize) {
    const QSizeF newSize = model_.bounds.size();
    // Iterates a copy, as setFrame on a subview runs its own hooks, which may change this list.
    for (const auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) {
        const int mask = sub->autoresizingMask_;
        if (mask == AutoresizingNone) {
            continue;
        }
        const QRectF f = sub->frame();
        double x = f.x(), w = f.width(), y = f.y(), h = f.height();
        // Margins are measured against the old size: the trailing one is the old width minus the
        // subview's right edge.
        flexAxis(newSize.width() - oldSize.width(), mask & FlexibleLeftMargin, mask & FlexibleWidth,
                 mask & FlexibleRightMargin, x, w, oldSize.width() - f.right());
        flexAxis(newSize.height() - oldSize.height(), mask & FlexibleTopMargin, mask & FlexibleHeight,
                 mask & FlexibleBottomMargin, y, h, oldSize.height() - f.bottom());
        // Shrinking can push a flexible length below zero, so width and height are clamped at 0.
        sub->setFrame(QRectF(x, y, std::max(0.0, w), std::max(0.0, h)));
    }
}

// Look

void View::setAlpha(double alpha) {
    // Out-of-range values are clamped: 1.5 stores 1 and -0.2 stores 0.
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha != model_.alpha) {
        if (gAnimatableChangeHook) {
            gAnimatableChangeHook(*this);
        }
        model_.alpha = alpha;
        // Opacity leaves the view's own pixels as they are, so only the ancestors' paint versions
        // move.
        invalidate(false);
    }
}

void View::setHidden(bool hidden) {
    // One of the two calls runs while the view is visible and repaints the area it covered or now
    // covers; the call made while hidden only schedules an update.
    if (hidden != hidden_) {
        invalidate(false);
        hidden_ = hidden;
        invalidate(false);
        hiddenDidChange();
    }
}

void View::setBackgroundColor(const Color& color) {
    if (!(color == model_.backgroundColor)) {
        if (gAnimatableChangeHook) {
            gAnimatableChangeHook(*this);
        }
        model_.backgroundColor = color;
        invalidate();
    }
}

void View::setClipsToBounds(bool clips) {
    if (clips != clipsToBounds_) {
        // Clipping changes where the view may leave paint, so both the old and the new area are
        // invalidated.
        invalidate();
        clipsToBounds_ = clips;
        invalidate();
    }
}

void View::setCornerRadius(double radius) {
    if (radius != cornerRadius_) {
        // Compared before clamping; a negative radius is stored as 0.
        cornerRadius_ = std::max(0.0, radius);
        invalidate();
    }
}

void View::setBorderWidth(double width) {
    if (width != borderWidth_) {
        borderWidth_ = std::max(0.0, width);
        invalidate();
    }
}

void View::setBorderColor(const Color& color) {
    if (!(color == borderColor_)) {
        borderColor_ = color;
        invalidate();
    }
}

void View::setShadow(const Shadow& shadow) {
    // The shadow can reach past the bounds; invalidating before and after repaints its old and new
    // extent, even for an equal shadow.
    invalidate();
    shadow_ = shadow;
    invalidate();
}

void View::setMaskPath(std::optional<QPainterPath> path) {
    // Both the old and the new mask area are repainted, with no check for equality.
    invalidate();
    maskPath_ = std::move(path);
    invalidate();
}

void View::setPresentation(std::optional<ViewAppearance> presentation) {
    // An animation of where the view sits or how opaque it is keeps its
    // cached layers; one of its bounds or background redraws them.
    const ViewAppearance& shown = presentation ? *presentation : model_;
    // Only bounds and background count: a new look differing from appearance() just in center,
    // transform or alpha leaves this false, so the view's own paint version stays.
    const bool ownLookChanged =
        shown.bounds != appearance().bounds || !(shown.backgroundColor == appearance().backgroundColor);
    // Called before and after the swap, so both the old and the new shown place are repainted.
    invalidate(ownLookChanged);
    presentation_ = std::move(presentation);
    invalidate(ownLookChanged);
}

std::shared_ptr<View> View::viewWithTag(int tag) {
    // Depth first, this view before its subviews, back to front; the first match wins.
    if (tag_ == tag) {
        return shared_from_this();
    }
    for (const auto& sub : subviews_) {
        if (auto found = sub->viewWithTag(tag)) {
            return found;
        }
    }
    return nullptr;
}

// Hierarchy

Window* View::window() const {
    const View* top = this;
    while (top->superview_) {
        top = top->superview_;
    }
    // Asked at every change of every view, also of trees still being built
    // outside any window, where a dynamic_cast would search the whole class
    // hierarchy before failing: a final class is known by its type alone.
    static_assert(std::is_final_v<Window>);
    return typeid(*top) == typeid(Window) ? static_cast<Window*>(const_cast<View*>(top)) : nullptr;
}

bool View::isDescendantOf(const View* view) const {
    // Starts at this view, so a view counts as its own descendant; attach relies on this to refuse
    // itself.
    for (const View* v = this; v; v = v->superview_) {
        if (v == view) {
            return true;
        }
    }
    return false;
}

void View::addSubview(const std::shared_ptr<View>& view) {
    attach(view, subviews_.size());
}

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
    attach(view, index);
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling) {
    const auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == sibling; });
    // A sibling not found puts the view on top.
    attach(view, it == subviews_.end() ? subviews_.size() : size_t(it - subviews_.begin()) + 1);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
    const auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == sibling; });
    // A sibling not found puts the view at the bottom.
    attach(view, it == subviews_.end() ? 0 : size_t(it - subviews_.begin()));
}

void View::attach(const std::shared_ptr<View>& view, size_t index) {
    assert(view && view.get() != this && !isDescendantOf(view.get()) && "a view cannot contain itself");
    if (!view || view.get() == this || isDescendantOf(view.get())) {
        return;
    }
    auto keep = view; // the old superview may hold the last other reference
    // Read before detaching, while the view's root still leads to its old window.
    Window* oldWindow = view->window();
    if (view->superview_ == this) {
        // Moving within the same superview: only the order changes.
        const auto it = std::find(subviews_.begin(), subviews_.end(), view);
        const size_t from = size_t(it - subviews_.begin());
        subviews_.erase(it);
        // The index counts positions before removal: moving A to 3 in [A, B, C] erases it from 0
        // and inserts at 2, giving [B, C, A].
        if (index > from) {
            --index;
        }
        subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
        // Only the stacking order changed, not the view's own drawing.
        view->invalidate(false);
        return;
    }
    // Told before it leaves its old superview, while that is still reachable.
    view->willMoveToSuperview(this);
    view->detachFromSuperview();
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
    view->superview_ = this;
    // Set directly; the setNeedsLayout below marks this view, whose layout pass then visits every
    // subview.
    view->needsLayout_ = true;
    layout::LayoutEngine::viewDidJoinTree(*view);
    Window* newWindow = window();
    view->notifyWindowChange(oldWindow, newWindow);
    view->didMoveToSuperview();
    didAddSubview(view.get());
    view->invalidate(false);
    setNeedsLayout();
}

void View::detachFromSuperview() {
    View* parent = superview_;
    if (!parent) {
        return;
    }
    // Invalidated while still attached, so its old area in the window is repainted and the old
    // ancestors' versions move.
    invalidate(false);
    parent->willRemoveSubview(this);
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [&](const auto& v) { return v.get() == this; }),
                   siblings.end());
    // Window and superview notifications are left to the callers, which already know the old
    // window.
    superview_ = nullptr;
}

void View::removeFromSuperview() {
    if (!superview_) {
        return;
    }
    auto keep = weak_from_this().lock(); // may be called while the view is being made
    // Must be read before detaching, after which window() finds no window.
    Window* oldWindow = window();
    willMoveToSuperview(nullptr);
    detachFromSuperview();
    notifyWindowChange(oldWindow, nullptr);
    didMoveToSuperview();
}

void View::notifyWindowChange(Window* oldWindow, Window* newWindow) {
    // A move within one window, or between two trees outside any, sends nothing.
    if (oldWindow == newWindow) {
        return;
    }
    if (oldWindow) {
        oldWindow->viewLeft(*this);
    }
    // Every view of the moved subtree hears didMoveToWindow, a superview before its subviews.
    announceWindowMove();
}

void View::announceWindowMove() {
    didMoveToWindow();
    for (const auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) {
        sub->announceWindowMove();
    }
}

void View::bringSubviewToFront(const View* view) {
    const auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == view; });
    // Already in front: nothing to repaint.
    if (it != subviews_.end() && it + 1 != subviews_.end()) {
        auto keep = *it;
        subviews_.erase(it);
        subviews_.push_back(keep);
        keep->invalidate(false);
    }
}

void View::sendSubviewToBack(const View* view) {
    const auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == view; });
    if (it != subviews_.end() && it != subviews_.begin()) {
        auto keep = *it;
        subviews_.erase(it);
        subviews_.insert(subviews_.begin(), keep);
        keep->invalidate(false);
    }
}

// Layout

void View::setNeedsLayout() {
    needsLayout_ = true;
    // Every superview up to one already marked (whose own superviews are).
    for (View* v = superview_; v && !v->subtreeNeedsLayout_; v = v->superview_) {
        v->subtreeNeedsLayout_ = true;
    }
    if (Window* w = window()) {
        // Every call schedules a window update, even when the marks were already set.
        w->scheduleUpdate();
    }
}

void View::layoutIfNeeded() {
    auto keep = weak_from_this().lock(); // null while the view is being made
    // Constraint layout: solved first, and constrained subviews placed
    // before layoutSubviews, which may then adjust them. Solving may mark
    // views here, so the marks are read after it.
    const layout::LayoutPass constraintPass(*this);
    if (!needsLayout_ && !subtreeNeedsLayout_) {
        return;
    }
    // Cleared before the subviews run, so a subview that marks itself again during this pass marks
    // its ancestors anew.
    subtreeNeedsLayout_ = false;
    if (needsLayout_) {
        needsLayout_ = false;
        if (auto* listener = dynamic_cast<LayoutListener*>(controller_)) {
            listener->viewWillLayout(*this);
        }
        layout::LayoutEngine::applyConstrainedFrames(*this);
        layoutSubviews();
        // Asked again: the controller may have let go of the view meanwhile.
        if (auto* listener = dynamic_cast<LayoutListener*>(controller_)) {
            listener->viewDidLayout(*this);
        }
    }
    // Copy: layout may add or remove subviews.
    for (const auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) {
        sub->layoutIfNeeded();
    }
}

void View::sizeToFit() {
    // The current size is offered as the space to fit in; the top-left stays where it is.
    const QSizeF fitted = sizeThatFits(bounds().size());
    const QRectF f = frame();
    setFrame(QRectF(f.topLeft(), fitted));
}

// Drawing

void View::setNeedsDisplay() {
    invalidate();
}

void View::setNeedsDisplayInRect(const QRectF& rect) {
    // Paint versions move even when the rectangle misses the bounds and nothing is repainted.
    paintChanged(true);
    Window* w = window();
    if (!w || hidden_) {
        if (w && hidden_) {
            w->scheduleUpdate();
        }
        return;
    }
    const QRectF changed = rect.intersected(bounds());
    if (!changed.isEmpty()) {
        // Converted to the window's coordinates; a part outside the bounds is dropped, so a rect
        // wholly outside repaints nothing.
        w->invalidateRect(convertRectTo(changed, nullptr));
    }
}

void View::invalidate() {
    invalidate(true);
}

void View::paintChanged(bool ownLookChanged) {
    // The view's own version moves only when its own drawing may differ; each ancestor's always
    // does, since what it paints includes this view.
    if (ownLookChanged) {
        ++paintVersion_;
    }
    for (View* v = superview_; v; v = v->superview_) {
        ++v->paintVersion_;
    }
}

void View::invalidate(bool ownLookChanged) {
    paintChanged(ownLookChanged);
    Window* w = window();
    // Outside a window nothing is repainted; a hidden view paints nothing, so only an update is
    // scheduled.
    if (!w || hidden_) {
        if (w && hidden_) {
            w->scheduleUpdate();
        }
        return;
    }
    w->invalidateView(*this);
}

QImage View::snapshot(double scale) const {
    return snapshot(scale, snapshotCanvas(snapshotPixels(scale), scale));
}

QImage View::snapshot(double scale, QImage canvas) const {
    const QSize pixels = snapshotPixels(scale);
    // A canvas of the wrong size, scale or format is replaced by a fresh transparent one.
    if (canvas.size() != pixels || canvas.devicePixelRatio() != scale
        || canvas.format() != QImage::Format_ARGB32_Premultiplied) {
        canvas = snapshotCanvas(pixels, scale);
    }
    // Empty bounds give a 0 by 0 image, which is null and returned unpainted.
    if (canvas.isNull()) {
        return canvas;
    }
    const QRectF b = appearance().bounds;
    QPainter painter(&canvas);
    // The bounds origin lands on the canvas's top-left; the view's center and transform play no
    // part, but its shown alpha does.
    painter.translate(-b.topLeft());
    painter.setOpacity(appearance().alpha);
    Renderer::paintContents(*this, painter, b);
    return canvas;
}

QSize View::snapshotPixels(double scale) const {
    const QRectF b = appearance().bounds;
    // Rounded up so partial pixels are kept: bounds 100.3 by 50 at scale 2 give 201 by 100 pixels.
    return QSize(int(std::ceil(b.width() * scale)), int(std::ceil(b.height() * scale)));
}

QImage View::snapshotCanvas(QSize pixels, double scale) {
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painter works in points rather than pixels.
    canvas.setDevicePixelRatio(scale);
    canvas.fill(Qt::transparent);
    return canvas;
}

// Conversions

QTransform View::transformToRoot(Geometry geometry) const {
    QTransform t;
    const View* v = this;
    while (v->superview_) {
        // Each step maps into the superview's coordinates, ending in the root's bounds
        // coordinates; the root's own placement is left out.
        t = t * (geometry == Geometry::Presented ? v->appearance() : v->model_).toSuperview();
        v = v->superview_;
    }
    return t;
}

QPointF View::convertPointTo(const QPointF& point, const View* to) const {
    const QPointF inRoot = transformToRoot().map(point);
    // A null target means root coordinates; points pass through the root, so both views must share
    // one.
    return to ? to->transformToRoot().inverted().map(inRoot) : inRoot;
}

QPointF View::convertPointFrom(const QPointF& point, const View* from) const {
    const QPointF inRoot = from ? from->transformToRoot().map(point) : point;
    return transformToRoot().inverted().map(inRoot);
}

QRectF View::convertRectTo(const QRectF& rect, const View* to) const {
    QTransform t = transformToRoot();
    if (to) {
        t = t * to->transformToRoot().inverted();
    }
    return t.mapRect(rect);
}

QRectF View::convertRectFrom(const QRectF& rect, const View* from) const {
    // A null source means the rect is already in root coordinates.
    QTransform t = from ? from->transformToRoot() : QTransform();
    t = t * transformToRoot().inverted();
    return t.mapRect(rect);
}

// Touch targeting

bool View::pointInside(const QPointF& point, const TouchEvent*) const {
    const QRectF b = model_.bounds;
    // Half open: with bounds (0, 0, 100, 50), x = 100 lies outside. Model bounds are used, not an
    // animation's.
    return point.x() >= b.left() && point.x() < b.right() && point.y() >= b.top() && point.y() < b.bottom();
}

std::shared_ptr<View> View::hitTest(const QPointF& point, const TouchEvent* event) {
    if (hidden_ || !userInteractionEnabled_ || model_.alpha <= kHitAlphaThreshold || interactionBlocked_ > 0) {
        return nullptr;
    }
    // Checked before the subviews, so a subview sticking out of its superview cannot be hit
    // outside it.
    if (!pointInside(point, event)) {
        return nullptr;
    }
    // Front to back, so the topmost subview under the point wins.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        const auto& sub = *it;
        bool invertible = false;
        const QTransform toSub = sub->model_.toSuperview().inverted(&invertible);
        // A transform that cannot be inverted, such as a zero scale, leaves the subview
        // untouchable.
        if (!invertible) {
            continue;
        }
        if (auto hit = sub->hitTest(toSub.map(point), event)) {
            return hit;
        }
    }
    return shared_from_this();
}

// Gestures

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer) {
        return;
    }
    // Adding to a second view moves it; adding again to the same view moves it to the end.
    if (View* old = recognizer->view_) {
        old->removeGestureRecognizer(recognizer.get());
    }
    recognizers_.push_back(recognizer);
    recognizer->setView(this);
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    const auto it =
        std::find_if(recognizers_.begin(), recognizers_.end(), [&](const auto& r) { return r.get() == recognizer; });
    if (it != recognizers_.end()) {
        // Keeps the recognizer alive through setView, since the list may have held its last
        // reference.
        auto keep = *it;
        recognizers_.erase(it);
        keep->setView(nullptr);
    }
}

Responder* View::nextResponder() const {
    // A controller comes before the superview in the chain.
    if (controller_) {
        return controller_;
    }
    return superview_;
}

} // namespace platform
