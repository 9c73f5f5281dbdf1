#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/core/Geometry.h"
#include "platform/toolkit/core/Responder.h"

#include <QPainterPath>
#include <QTransform>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QImage;

namespace platform {

class GestureRecognizer;
struct RenderCache;
class Window;
struct ViewAttribute;
enum class LayoutAxis;
namespace layout {
class ViewLayout;
}

// What the renderer and hit-testing see of a view's geometry and look. The
// model values are what code sets; while an animation runs, it shows
// in-between values here without touching the model.
struct ViewAppearance {
    QPointF center;
    QRectF bounds;
    QTransform transform;
    double alpha = 1;
    Color backgroundColor;

    // Maps the view's bounds coordinates to its superview's: the bounds
    // centre goes to `center`, through the transform.
    QTransform toSuperview() const {
        if (const std::optional<QPointF> shift = shiftToSuperview()) {
            return QTransform::fromTranslate(shift->x(), shift->y());
        }
        const QPointF boundsCenter = bounds.center();
        return QTransform::fromTranslate(-boundsCenter.x(), -boundsCenter.y()) * transform
               * QTransform::fromTranslate(center.x(), center.y());
    }
    // The same where the transform only moves (nearly every view): the
    // shift from the view's bounds coordinates to its superview's. None for
    // a view that is scaled, turned or skewed. Read from the matrix as it
    // is, as painting and hit-testing ask it for every view they pass.
    std::optional<QPointF> shiftToSuperview() const {
        const QTransform& t = transform;
        if (t.m11() != 1 || t.m12() != 0 || t.m13() != 0 || t.m21() != 0 || t.m22() != 1 || t.m23() != 0
            || t.m33() != 1) {
            return std::nullopt;
        }
        return center - bounds.center() + QPointF(t.dx(), t.dy());
    }
};

struct Shadow {
    Color color = Color::black();
    QSizeF offset{0, -3};
    double opacity = 0; // 0: no shadow
    double radius = 3;  // blur radius in points
};

// A rectangle on screen that draws itself and its subviews. Views are held
// by shared_ptr: a superview owns its subviews, every other link (the
// superview, the window) is non-owning. Create them with View::create<T>().
class View : public Responder, public HasLifetime, public std::enable_shared_from_this<View> {
public:
    template <class T = View, class... Args>
    static std::shared_ptr<T> create(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    explicit View(const QRectF& frame = QRectF());
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // What bounds the view's callbacks: the view itself once a shared_ptr
    // holds it (a callback running keeps it alive to its end), its
    // lifetime's owner while it is still being made.
    Owner owner() const;

    // Geometry. The frame is derived from center, bounds size and transform
    // (its bounding box in the superview); the bounds origin shifts what the
    // view shows (a scroll offset).
    QRectF frame() const;
    void setFrame(const QRectF& frame);
    QRectF bounds() const { return model_.bounds; }
    void setBounds(const QRectF& bounds);
    QPointF center() const { return model_.center; }
    void setCenter(const QPointF& center);
    QTransform transform() const { return model_.transform; }
    void setTransform(const QTransform& transform);

    // Look.
    double alpha() const { return model_.alpha; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    // After setHidden changed the flag: for views whose hiding means more
    // than not being drawn (one that reserves room in its superview, say).
    virtual void hiddenDidChange() {}
    Color backgroundColor() const { return model_.backgroundColor; }
    void setBackgroundColor(const Color& color);
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    // The border is drawn inside the bounds, above the subviews.
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    Color borderColor() const { return borderColor_; }
    void setBorderColor(const Color& color);
    const Shadow& shadow() const { return shadow_; }
    void setShadow(const Shadow& shadow);
    // Only what lies inside the path (even-odd, in bounds coordinates) shows.
    const std::optional<QPainterPath>& maskPath() const { return maskPath_; }
    void setMaskPath(std::optional<QPainterPath> path);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // This view or the first descendant (depth first) with the tag.
    std::shared_ptr<View> viewWithTag(int tag);

    // How a subview follows changes of its superview's size.
    enum Autoresizing {
        AutoresizingNone = 0,
        FlexibleLeftMargin = 1 << 0,
        FlexibleWidth = 1 << 1,
        FlexibleRightMargin = 1 << 2,
        FlexibleTopMargin = 1 << 3,
        FlexibleHeight = 1 << 4,
        FlexibleBottomMargin = 1 << 5,
    };
    int autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(int mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool autoresizes) { autoresizesSubviews_ = autoresizes; }

    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }

    // Hierarchy. Subviews are in painting order: the last is on top.
    std::shared_ptr<View> superview() const { return superview_ ? superview_->weak_from_this().lock() : nullptr; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    bool isDescendantOf(const View* view) const;
    // The window this view is in, or null.
    Window* window() const;
    // Hooks around moves in the tree.
    virtual void willMoveToSuperview(View* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* subview) {}
    virtual void willRemoveSubview(View* subview) {}

    // Layout: runs on invalidation only.
    virtual void layoutSubviews() {}
    // The bounds' size has just changed (by frame, bounds or autoresizing),
    // before any layout: for looks that follow the size at once.
    virtual void sizeDidChange(const QSizeF& oldSize) {}
    void setNeedsLayout();
    void layoutIfNeeded();
    bool needsLayout() const { return needsLayout_; }
    virtual QSizeF sizeThatFits(const QSizeF& size) const { return bounds().size(); }
    void sizeToFit();
    // kNoIntrinsicMetric along an axis without one.
    virtual QSizeF intrinsicContentSize() const { return QSizeF(kNoIntrinsicMetric, kNoIntrinsicMetric); }

    // Constraint layout (platform/toolkit/layout/, where these are defined): this
    // view's attributes to constrain other views against (`card->left()`),
    // and how firmly it keeps its intrinsic content size along each axis.
    ViewAttribute left() const;
    ViewAttribute right() const;
    ViewAttribute top() const;
    ViewAttribute bottom() const;
    ViewAttribute leading() const;
    ViewAttribute trailing() const;
    ViewAttribute width() const;
    ViewAttribute height() const;
    ViewAttribute centerX() const;
    ViewAttribute centerY() const;
    double contentHuggingPriority(LayoutAxis axis) const;
    void setContentHuggingPriority(LayoutAxis axis, double priority);
    double contentCompressionResistancePriority(LayoutAxis axis) const;
    void setContentCompressionResistancePriority(LayoutAxis axis, double priority);
    // Says intrinsicContentSize() changed, so constraints that use it are
    // solved again at the next layout pass.
    void invalidateIntrinsicContentSize();
    // The constraint layout's data on this view, or null before any.
    layout::ViewLayout* constraintLayout() const { return constraintLayout_.get(); }
    layout::ViewLayout& ensureConstraintLayout();

    // Drawing: the view's own content, in bounds coordinates, above its
    // background and below its subviews.
    virtual void draw(QPainter& painter, const QRectF& rect) {}
    // Where draw() leaves every pixel opaque, in bounds coordinates (within
    // the bounds), whatever the rect it is asked for: the renderer skips
    // painting what lies entirely beneath it. Empty when not known.
    virtual QRectF opaqueDrawingRect() const { return {}; }
    // Says the look changed: the window repaints where the view is.
    void setNeedsDisplay();
    // Only `rect` (bounds coordinates) of this view looks different.
    void setNeedsDisplayInRect(const QRectF& rect);

    // Conversions between the coordinates of two views; a null view means
    // the window (or the root of a tree that is in no window).
    QPointF convertPointTo(const QPointF& point, const View* to) const;
    QPointF convertPointFrom(const QPointF& point, const View* from) const;
    QRectF convertRectTo(const QRectF& rect, const View* to) const;
    QRectF convertRectFrom(const QRectF& rect, const View* from) const;
    // Maps this view's coordinates to its root's (the window's). Touches and
    // conversions use the model geometry (where a view is going), painting
    // uses what is presented (where an animation shows it now).
    enum class Geometry { Model, Presented };
    QTransform transformToRoot(Geometry geometry = Geometry::Model) const;

    // Touch targeting, in this view's coordinates. Hidden, nearly
    // transparent and non-interactive views (and so their subviews) are
    // never hit.
    virtual std::shared_ptr<View> hitTest(const QPointF& point, const TouchEvent* event);
    virtual bool pointInside(const QPointF& point, const TouchEvent* event) const;

    // Gesture recognisers attached to this view (owned by it; each links
    // back to it). Like subviews, they may be added from the view's own
    // constructor.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    // Asked before a recogniser that is involved in a touch on this view
    // (its own or an ancestor's) begins; a control says no to ancestors'
    // recognisers that would steal its own action.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) { return true; }

    // Responder: a view's controller, else its superview.
    Responder* nextResponder() const override;
    // The controller whose view this is: set by the controller as it takes
    // the view, cleared by it as it lets go of the view or dies.
    void setOwningController(Responder* controller) { controller_ = controller; }
    Responder* owningController() const { return controller_; }
    // An owning controller that is also a LayoutListener hears of the
    // view's own layout passes: before its constrained subviews get their
    // frames (so constraints made then count at once) and after its
    // layoutSubviews.
    class LayoutListener {
    public:
        virtual void viewWillLayout(View& view) = 0;
        virtual void viewDidLayout(View& view) = 0;

    protected:
        ~LayoutListener() = default;
    };

    // What is drawn: the model values, or an animation's current values.
    const ViewAppearance& appearance() const { return presentation_ ? *presentation_ : model_; }
    const ViewAppearance& model() const { return model_; }
    // Animations show in-between values here; null goes back to the model.
    void setPresentation(std::optional<ViewAppearance> presentation);
    bool hasPresentation() const { return presentation_.has_value(); }
    // While an animation that does not allow interaction runs on a view, it
    // (and its subviews) take no touches. Counted, as animations overlap.
    void blockInteraction(bool blocked) { interactionBlocked_ += blocked ? 1 : -1; }

    // Called before a change of an animatable value (frame, bounds, center,
    // transform, alpha, background colour) with the view as it was; the
    // animation engine installs it to turn changes into animations.
    using AnimatableChangeHook = void (*)(View& view);
    static void setAnimatableChangeHook(AnimatableChangeHook hook);

    // Paints this view and its subviews, in this view's bounds coordinates
    // (not its own frame or transform), into a new image at the scale.
    QImage snapshot(double scale) const;
    // The same into `canvas`, made beforehand by snapshotCanvas() for
    // snapshotPixels(scale): an image as large as a screen takes
    // milliseconds to make (its memory mapped and cleared), which another
    // thread can spend. A canvas of another size (the view changed since)
    // is made anew.
    QImage snapshot(double scale, QImage canvas) const;
    QSize snapshotPixels(double scale) const;
    // A cleared image of `pixels` at `scale`, to snapshot into. Any thread.
    static QImage snapshotCanvas(QSize pixels, double scale);

protected:
    // The window region this view and its subviews cover needs repainting.
    void invalidate();

private:
    // Repaints where the view is; `ownLookChanged` says whether what the
    // view paints in its own bounds changed (not only where it sits or how
    // opaque it is), which drops the renderer's cached layers of the view.
    void invalidate(bool ownLookChanged);
    // Counts a change of what the view's subtree paints: the view's own
    // count when its look changed, and always every superview's.
    void paintChanged(bool ownLookChanged);
    void attach(const std::shared_ptr<View>& view, size_t index);
    void detachFromSuperview();
    void notifyWindowChange(Window* oldWindow, Window* newWindow);
    void announceWindowMove();
    void geometryWillChange(bool resizes);
    void geometryDidChange(const QSizeF& oldSize, bool resizes);
    void resizeSubviews(const QSizeF& oldSize);

    ViewAppearance model_;
    std::optional<ViewAppearance> presentation_;
    bool hidden_ = false;
    bool clipsToBounds_ = false;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    Shadow shadow_;
    std::optional<QPainterPath> maskPath_;
    bool opaque_ = true;
    int tag_ = 0;
    int interactionBlocked_ = 0;
    int autoresizingMask_ = AutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool needsLayout_ = true;
    // Some view below this one needs layout: a layout pass skips subtrees
    // where nothing does (a scrolled list's rows stay as they are).
    bool subtreeNeedsLayout_ = false;

    // Non-owning: the superview owns this view and clears the link when it
    // lets go of it or dies. A plain pointer (not a weak_ptr) so that a view
    // can add subviews in its own constructor.
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    // Non-owning, like superview_: the controller owns its view, and a
    // plain pointer lets a screen load its view in its own constructor.
    Responder* controller_ = nullptr;
    std::unique_ptr<layout::ViewLayout> constraintLayout_;
    // What the renderer keeps between frames (layers, shadows), valid while
    // paintVersion_ stays what it was made at.
    uint64_t paintVersion_ = 0;
    mutable std::shared_ptr<RenderCache> renderCache_;

    friend class Window;
    friend struct RenderCache;
};

} // namespace platform
