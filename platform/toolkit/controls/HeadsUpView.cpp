/*
 * Builds and drives a transparent overlay holding a rounded box, which contains a wrapping label
 * and, in CustomView mode, a caller's view above it. Content setters change the label, box or
 * custom view and mark layout dirty; layoutSubviews then sizes the box around whatever content is
 * present and centres it. show and hide animate the overlay's alpha together with the box's scale.
 * Each of them advances generation_, so the completion of an older hide can tell it was
 * superseded. A finished hide may take the overlay out of its host, then runs the hidden callback.
 */
#include "platform/toolkit/controls/HeadsUpView.h"

#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/text/Label.h"

#include <algorithm>

namespace platform {

namespace {

// Alpha of the default box colour, so the black box is slightly see-through.
constexpr double kBoxAlpha = 0.8;

// Identity when shown, a uniform kHiddenScale (0.85) when hidden; show and hide animate between
// the two, so the box grows in and shrinks out.
QTransform boxScale(bool shown) {
    return shown ? QTransform() : QTransform::fromScale(HeadsUpView::kHiddenScale, HeadsUpView::kHiddenScale);
}

} // namespace

Color HeadsUpView::defaultBoxColor() {
    return Color::black().withAlpha(kBoxAlpha);
}

Color HeadsUpView::defaultTextColor() {
    return Color::white();
}

// Taking the host's bounds as frame, together with the flexible autoresizing mask set in the
// constructor, keeps the overlay covering the host as it resizes.
std::shared_ptr<HeadsUpView> HeadsUpView::addedTo(View& host) {
    auto hud = View::create<HeadsUpView>(host.bounds());
    host.addSubview(hud);
    return hud;
}

HeadsUpView::HeadsUpView(const QRectF& frame) : View(frame) {
    setOpaque(false);
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);

    box_ = View::create();
    box_->setBackgroundColor(defaultBoxColor());
    box_->setCornerRadius(kDefaultCornerRadius);
    box_->setOpaque(false);
    addSubview(box_);

    label_ = View::create<Label>();
    label_->setFont(Font::system(kDefaultDetailsFontSize));
    label_->setTextColor(defaultTextColor());
    label_->setTextAlignment(TextAlignment::Center);
    // Zero lets the label wrap to as many lines as the width given in layoutSubviews needs.
    label_->setNumberOfLines(0);
    label_->setOpaque(false);
    box_->addSubview(label_);

    // Not shown until asked: transparent views take no touches.
    Animator::performWithoutAnimation([&] {
        setAlpha(0);
        // The box starts shrunk as well, so the first show grows it from kHiddenScale.
        box_->setTransform(boxScale(false));
    });
}

HeadsUpView::~HeadsUpView() = default;

// Content

void HeadsUpView::setMode(Mode mode) {
    // The early return keeps a repeated CustomView from adding the custom view to the box a second
    // time.
    if (mode == mode_) {
        return;
    }
    mode_ = mode;
    // Only the custom view's place in the box follows the mode; customView_ itself is kept, so
    // switching back to CustomView shows it again.
    if (customView_) {
        if (mode_ == Mode::CustomView) {
            box_->addSubview(customView_);
        } else {
            customView_->removeFromSuperview();
        }
    }
    setNeedsLayout();
}

const QString& HeadsUpView::detailsText() const {
    return label_->text();
}

void HeadsUpView::setDetailsText(const QString& text) {
    label_->setText(text);
    setNeedsLayout();
}

const Font& HeadsUpView::detailsFont() const {
    return label_->font();
}

void HeadsUpView::setDetailsFont(const Font& font) {
    label_->setFont(font);
    setNeedsLayout();
}

void HeadsUpView::setCustomView(std::shared_ptr<View> view) {
    // The previous view comes out of the box before the pointer is replaced, so it is not left
    // behind there.
    if (customView_) {
        customView_->removeFromSuperview();
    }
    customView_ = std::move(view);
    // A null view, or Text mode, only stores the pointer; setMode adds the view to the box later.
    if (customView_ && mode_ == Mode::CustomView) {
        box_->addSubview(customView_);
    }
    setNeedsLayout();
}

double HeadsUpView::boxCornerRadius() const {
    return box_->cornerRadius();
}

// Unlike the content setters, the box styling calls no setNeedsLayout, because the box's size does
// not depend on it.
void HeadsUpView::setBoxCornerRadius(double radius) {
    box_->setCornerRadius(radius);
}

Color HeadsUpView::boxColor() const {
    return box_->backgroundColor();
}

void HeadsUpView::setBoxColor(const Color& color) {
    box_->setBackgroundColor(color);
}

void HeadsUpView::setMargin(double margin) {
    margin_ = margin;
    setNeedsLayout();
}

// Showing and hiding

void HeadsUpView::show(bool animated) {
    showing_ = true;
    // A newer generation makes any pending hide completion skip finishHiding, so a show during a
    // hide keeps the view up and in its host.
    ++generation_;
    const auto changes = [this] {
        setAlpha(1);
        box_->setTransform(boxScale(true));
    };
    if (!animated) {
        // Stopping running animations first keeps an in-flight show or hide from carrying on after
        // the values are set directly.
        Animator::removeAllAnimations(*this);
        Animator::removeAllAnimations(*box_);
        Animator::performWithoutAnimation(changes);
        return;
    }
    AnimationOptions options;
    options.duration = kAnimationDuration;
    options.curve = AnimationCurve::EaseOut;
    options.allowUserInteraction = true; // it covers its host from the start
    Animator::animate(options, changes);
}

void HeadsUpView::hide(bool animated) {
    showing_ = false;
    // The completion captures this value. For example, a hide that captures 4 and is followed by a
    // show (generation 5) finds a mismatch when its animation ends, and leaves the view shown.
    const unsigned generation = ++generation_;
    const auto changes = [this] {
        setAlpha(0);
        box_->setTransform(boxScale(false));
    };
    if (!animated) {
        Animator::removeAllAnimations(*this);
        Animator::removeAllAnimations(*box_);
        Animator::performWithoutAnimation(changes);
        // Called directly, since the non-animated path has no completion to call it.
        finishHiding();
        return;
    }
    AnimationOptions options;
    options.duration = kAnimationDuration;
    options.curve = AnimationCurve::EaseIn;
    // shared_from_this needs the view to be owned by a shared_ptr, as View::create gives. The weak
    // pointer keeps the animation from holding the overlay alive; if the overlay is gone when the
    // animation ends, lock fails and nothing runs.
    auto weak = std::weak_ptr<HeadsUpView>(std::static_pointer_cast<HeadsUpView>(shared_from_this()));
    // The finished flag is ignored; whether to finish depends only on the generation.
    Animator::animate(options, changes, [weak, generation](bool) {
        // A show that came after this hide keeps the view up.
        if (auto self = weak.lock(); self && self->generation_ == generation) {
            self->finishHiding();
        }
    });
}

void HeadsUpView::finishHiding() {
    // Leaving the host may drop the last other reference.
    auto keepAlive = shared_from_this();
    // Read when hiding finishes, so a flag set after hide was called, as hideAllIn does before it,
    // still applies.
    if (removeOnHide_) {
        removeFromSuperview();
    }
    // The copy keeps the callback alive even if it calls setHiddenCallback and replaces
    // hiddenCallback_ while running.
    if (auto callback = hiddenCallback_) {
        callback();
    }
}

std::vector<std::shared_ptr<HeadsUpView>> HeadsUpView::allIn(const View& view) {
    std::vector<std::shared_ptr<HeadsUpView>> found;
    // Only direct subviews are checked, in subviews() order; overlays nested deeper are not found.
    for (const auto& subview : view.subviews()) {
        if (auto hud = std::dynamic_pointer_cast<HeadsUpView>(subview)) {
            found.push_back(std::move(hud));
        }
    }
    return found;
}

size_t HeadsUpView::hideAllIn(const View& view, bool animated) {
    // Collected before any hide, because a non-animated hide removes its overlay from `view` at
    // once, which would change subviews() mid-loop.
    const auto found = allIn(view);
    for (const auto& hud : found) {
        hud->setRemovesFromSuperviewOnHide(true);
        hud->hide(animated);
    }
    return found.size();
}

// View

void HeadsUpView::layoutSubviews() {
    const QRectF area = bounds();
    // Four margins come off: the two inside the box plus the room left on each side of it; clamped
    // at 0 for narrow views. A width of 320 with margin 20 gives 240.
    const double maxTextWidth = std::max(0.0, area.width() - 4 * margin_);
    const bool hasCustom = mode_ == Mode::CustomView && customView_;
    const QSizeF custom = hasCustom ? customView_->bounds().size() : QSizeF(0, 0);
    const bool hasText = !label_->text().isEmpty();
    QSizeF text = hasText ? label_->sizeThatFits(QSizeF(maxTextWidth, 0)) : QSizeF(0, 0);
    // Capping keeps the box within the wrap width even if sizeThatFits returns more than it was
    // asked for.
    text.setWidth(std::min(text.width(), maxTextWidth));
    // The spacing goes in only when both a custom view and text are present.
    const double spacing = hasCustom && hasText ? kContentSpacing : 0;

    // For example, a 40x40 custom view and 100x15 text with margin 20 give a box 140 wide and
    // 40+4+15+40 = 99 high.
    const QSizeF box(std::max(custom.width(), text.width()) + 2 * margin_,
                     custom.height() + spacing + text.height() + 2 * margin_);
    box_->setBounds(QRectF(QPointF(0, 0), box));
    // Set after the bounds, so the box's centre, not its corner, lands on the overlay's centre.
    box_->setCenter(area.center());
    if (hasCustom) {
        // The custom view keeps its own size, centred across the box and one margin from its top.
        customView_->setFrame(QRectF((box.width() - custom.width()) / 2, margin_, custom.width(), custom.height()));
    }
    // Empty text is hidden, and its frame gets zero size at the content's foot.
    label_->setHidden(!hasText);
    label_->setFrame(
        QRectF((box.width() - text.width()) / 2, margin_ + custom.height() + spacing, text.width(), text.height()));
}

} // namespace platform
