/*
 * Implements one table row as a view: standard labels and an image view made on demand inside a
 * content view, a painted or custom accessory at the right, background and selection-highlight
 * views, separator hairlines set by the owning table, and press tracking that reports taps to that
 * table. Setters mostly just store state and call setNeedsLayout. layoutSubviews then places, in
 * order, the accessory, the content view, the backgrounds and the separators, and last the
 * standard content by style. Selection and highlight both go through applySelectionLook, which
 * puts the selection background above the background view and removes it either at once or after a
 * fade. Touch handlers defer to View unless the superview is a TableView.
 */
#include "platform/toolkit/scroll/TableViewCell.h"

#include "platform/foundation/AppInfo.h"
#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/scroll/TableView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// Splits a 0xRRGGBB integer into three channels scaled to 0..1; for example 0x00FF80 gives red 0,
// green 1 and blue 128/255 ≈ 0.502.
Color cellRgbHex(unsigned hex) {
    return Color::rgb(((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0);
}

// The accessory stroke width; draw insets its path by half of this so the stroke stays inside the
// indicator's bounds.
constexpr double kIndicatorLineWidth = 2;

// A line one device pixel thick.
double hairline() {
    // At scale 2 this gives 0.5 points. The max with 1 keeps a scale below 1, or a zero scale,
    // from giving a line thicker than a point or dividing by zero.
    return 1 / std::max(1.0, AppInfo::shared().screen().scale);
}

} // namespace

// The painted accessory: a chevron pointing right, or a check mark.
class TableViewCell::AccessoryIndicator : public View {
public:
    // The type is fixed for the indicator's life, so setAccessoryType replaces the view instead of
    // changing it; the indicator takes no touches itself.
    explicit AccessoryIndicator(TableViewCellAccessoryType type) : type_(type) { setUserInteractionEnabled(false); }

    TableViewCellAccessoryType type() const { return type_; }

    // View:
    void draw(QPainter& painter, const QRectF&) override {
        const QRectF b = bounds();
        // Half the stroke width inset keeps the square caps and miter joins from being clipped at
        // the bounds edges.
        const double inset = kIndicatorLineWidth / 2;
        QPainterPath path;
        // Chevron: top-left to the right edge's middle, then back to bottom-left.
        if (type_ == TableViewCellAccessoryType::DisclosureIndicator) {
            path.moveTo(b.left() + inset, b.top() + inset);
            path.lineTo(b.right() - inset, b.center().y());
            path.lineTo(b.left() + inset, b.bottom() - inset);
        } else {
            // Check: from the left edge's middle down to the bottom at 35% of the width, then up
            // to top-right; in a 14-wide box the elbow lands at x 4.9.
            path.moveTo(b.left() + inset, b.center().y());
            path.lineTo(b.left() + b.width() * 0.35, b.bottom() - inset);
            path.lineTo(b.right() - inset, b.top() + inset);
        }
        const Color color =
            type_ == TableViewCellAccessoryType::DisclosureIndicator ? disclosureColor() : checkmarkColor();
        // Saved and restored so the pen, brush and antialiasing hint do not leak into later
        // drawing with the same painter.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color.qcolor(), kIndicatorLineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.restore();
    }

private:
    TableViewCellAccessoryType type_;
};

Color TableViewCell::selectedBackgroundColor() {
    return cellRgbHex(0xD9D9D9);
}

Color TableViewCell::detailTextColor() {
    return cellRgbHex(0x8E8E93);
}

Color TableViewCell::disclosureColor() {
    return cellRgbHex(0xC7C7CC);
}

Color TableViewCell::checkmarkColor() {
    return cellRgbHex(0x007AFF);
}

// The cell starts at 320 by 44 until its table places it, and contentView is its first subview.
// Accessories and separators added later therefore stack above it, and the backgrounds are
// inserted below it at index 0.
TableViewCell::TableViewCell(TableViewCellStyle style, QString reuseIdentifier)
    : View(QRectF(0, 0, kDefaultWidth, kDefaultHeight)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::white());
    contentView_ = View::create(bounds());
    addSubview(contentView_);
}

TableViewCell::~TableViewCell() = default;

// Standard content

std::shared_ptr<Label> TableViewCell::textLabel() {
    // Made on the first call only. It takes the current selection look, so a label first asked for
    // while the row is selected still shows highlighted, and the cell is relaid out to place it.
    if (!textLabel_) {
        textLabel_ = View::create<Label>();
        textLabel_->setFont(Font::system(kTextFontSize));
        textLabel_->setHighlighted(showsSelectionLook());
        contentView()->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    // Default has no detail: every call returns null and creates nothing.
    if (style_ == TableViewCellStyle::Default) {
        return nullptr;
    }
    if (!detailTextLabel_) {
        detailTextLabel_ = View::create<Label>();
        // Subtitle gets a smaller black font below the text; Value1 gets a same-size grey font,
        // right-aligned.
        const bool subtitle = style_ == TableViewCellStyle::Subtitle;
        detailTextLabel_->setFont(Font::system(subtitle ? kSubtitleFontSize : kValueFontSize));
        detailTextLabel_->setTextColor(subtitle ? Color::black() : detailTextColor());
        if (!subtitle) {
            detailTextLabel_->setTextAlignment(TextAlignment::Right);
        }
        detailTextLabel_->setHighlighted(showsSelectionLook());
        contentView()->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = View::create<ImageView>();
        imageView_->setContentMode(ContentMode::ScaleAspectFit);
        imageView_->setHighlighted(showsSelectionLook());
        contentView()->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

// Accessory

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    // An unchanged type is a no-op; otherwise the old indicator is dropped and one for the new
    // type is made, or none for None. A custom accessoryView still takes precedence at layout.
    if (type == accessoryType_) {
        return;
    }
    accessoryType_ = type;
    if (accessoryIndicator_) {
        accessoryIndicator_->removeFromSuperview();
        accessoryIndicator_.reset();
    }
    if (type != TableViewCellAccessoryType::None) {
        accessoryIndicator_ = View::create<AccessoryIndicator>(type);
        addSubview(accessoryIndicator_);
    }
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    // Compared by pointer, so setting the same view again does nothing; null removes the current
    // one.
    if (view == accessoryView_) {
        return;
    }
    if (accessoryView_) {
        accessoryView_->removeFromSuperview();
    }
    accessoryView_ = std::move(view);
    if (accessoryView_) {
        addSubview(accessoryView_);
    }
    setNeedsLayout();
}

// Backgrounds and selection

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (view == backgroundView_) {
        return;
    }
    if (backgroundView_) {
        backgroundView_->removeFromSuperview();
    }
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        // Index 0 puts it behind contentView and everything else.
        insertSubview(backgroundView_, 0);
    }
    setNeedsLayout();
}

// Creates the default grey view on first call but does not add it; applySelectionLook attaches it
// only while the look is shown.
std::shared_ptr<View> TableViewCell::selectedBackgroundView() {
    if (!selectedBackgroundView_) {
        selectedBackgroundView_ = View::create();
        selectedBackgroundView_->setBackgroundColor(selectedBackgroundColor());
    }
    return selectedBackgroundView_;
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    // The old view leaves the cell at once. Setting null means the next getter call creates a
    // fresh grey one, and re-applying the look attaches the new view if the row is showing its
    // look now.
    if (selectedBackgroundView_) {
        selectedBackgroundView_->removeFromSuperview();
    }
    selectedBackgroundView_ = std::move(view);
    applySelectionLook(false);
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
    // No early return: the look is re-applied even for the same style.
    selectionStyle_ = style;
    applySelectionLook(false);
}

void TableViewCell::setSelected(bool selected) {
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    applySelectionLook(false);
    selectionStateDidChange(false);
}

void TableViewCell::animateSelected(bool selected) {
    // Only a deselection fades. Selecting shows the look at once, since applySelectionLook ignores
    // `animated` on the shown path.
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    applySelectionLook(true);
    selectionStateDidChange(true);
}

void TableViewCell::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) {
        return;
    }
    highlighted_ = highlighted;
    applySelectionLook(false);
    selectionStateDidChange(false);
}

bool TableViewCell::showsSelectionLook() const {
    // Either state shows the look unless the style is None; selected with style None gives false.
    return (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
}

void TableViewCell::applySelectionLook(bool animated) {
    const bool shown = showsSelectionLook();
    // Only the pieces already made are updated; pieces made later copy the state when created.
    for (const auto& label : {textLabel_, detailTextLabel_}) {
        if (label) {
            label->setHighlighted(shown);
        }
    }
    if (imageView_) {
        imageView_->setHighlighted(shown);
    }
    // When shown, the getter creates the default view if needed. When hidden, the field is read as
    // is, so hiding never creates a view.
    auto look = shown ? selectedBackgroundView() : selectedBackgroundView_;
    if (!look) {
        return;
    }
    // Stops a pending fade first, so a re-show is not overridden by an alpha-to-0 animation still
    // running.
    Animator::removeAllAnimations(*look);
    if (shown) {
        // Attached and framed only when not already in the cell; while attached, layoutSubviews
        // keeps it stretched to the bounds.
        if (look->superview().get() != this) {
            // Above the background, below the content.
            if (backgroundView_) {
                insertSubviewAbove(look, backgroundView_.get());
            } else {
                insertSubview(look, 0);
            }
            look->setFrame(QRectF(QPointF(), bounds().size()));
        }
        // Resets alpha without animation, undoing a fade that was cut short.
        Animator::performWithoutAnimation([&] { look->setAlpha(1); });
        return;
    }
    // Not attached means nothing is showing, so there is nothing to hide.
    if (look->superview().get() != this) {
        return;
    }
    if (!animated) {
        look->removeFromSuperview();
        // Alpha goes back to 1 after removal so the next show starts opaque.
        Animator::performWithoutAnimation([&] { look->setAlpha(1); });
        return;
    }
    // Weak pointers keep the completion from holding the cell or the view alive for the length of
    // the fade.
    std::weak_ptr<View> weakLook = look;
    std::weak_ptr<View> weakSelf = weak_from_this();
    Animator::animate(
        kSelectionFadeDuration, [&] { look->setAlpha(0); },
        [weakLook, weakSelf](bool) {
            // Bails out if the cell or view is gone, the view was replaced, the row is selected or
            // highlighted again, or a later show put alpha back above zero.
            auto self = std::static_pointer_cast<TableViewCell>(weakSelf.lock());
            auto look = weakLook.lock();
            // Shown again meanwhile: leave it.
            if (!self || !look || look != self->selectedBackgroundView_ || self->selected_ || self->highlighted_
                || look->alpha() > 0) {
                return;
            }
            // Only a fully faded, still-current view is detached; its alpha is restored for the
            // next show.
            look->removeFromSuperview();
            Animator::performWithoutAnimation([&] { look->setAlpha(1); });
        });
}

// Stopping the fade first, and then clearing highlight before selection without animation, removes
// the look immediately. Each setter calls selectionStateDidChange only if its state actually
// changed.
void TableViewCell::prepareForReuse() {
    if (selectedBackgroundView_) {
        Animator::removeAllAnimations(*selectedBackgroundView_);
    }
    setHighlighted(false);
    setSelected(false);
}

// Separators

void TableViewCell::setSeparatorInset(const EdgeInsets& inset) {
    // Once set, the cell's inset overrides the inset the table supplies in SeparatorLook; nothing
    // here clears the flag.
    separatorInset_ = inset;
    separatorInsetSet_ = true;
    setNeedsLayout();
}

void TableViewCell::setSeparatorLook(const SeparatorLook& look) {
    // The table gives every row on screen its look at each of its layout
    // passes, many a second while it scrolls: a row whose look stays is
    // not laid out again.
    if (look == separatorLook_) {
        return;
    }
    separatorLook_ = look;
    // Makes a line view on first need and afterwards only hides or shows it. It is recoloured even
    // when hidden, so it is ready if it appears again.
    auto line = [&](std::shared_ptr<View>& view, bool wanted) {
        if (wanted && !view) {
            view = View::create();
            view->setUserInteractionEnabled(false);
            addSubview(view);
        }
        if (view) {
            view->setHidden(!wanted);
            view->setBackgroundColor(look.color);
        }
    };
    line(bottomSeparator_, look.bottom);
    line(topSeparator_, look.top);
    setNeedsLayout();
}

// Swipe actions

void TableViewCell::setSwipeOffset(double offset) {
    // Only the bounds origin moves, and the frame stays put: an offset of 80 draws every subview
    // 80 points further left.
    setBounds(QRectF(QPointF(offset, 0), bounds().size()));
}

// Layout

void TableViewCell::layoutSubviews() {
    // In content coordinates: the bounds origin only slides the content
    // for swipe actions.
    const QSizeF size = bounds().size();
    // The content stops above the bottom hairline so it never covers the line; the top line is not
    // subtracted.
    const double separator = separatorLook_.bottom ? hairline() : 0;
    const QRectF full(QPointF(), size);

    double contentRight = size.width();
    // A custom accessory wins. The painted indicator is only hidden, not removed, so clearing the
    // custom view brings it back.
    View* accessory = accessoryView_ ? accessoryView_.get() : accessoryIndicator_.get();
    if (accessoryIndicator_) {
        accessoryIndicator_->setHidden(accessoryView_ != nullptr);
    }
    if (accessory) {
        QSizeF accessorySize = accessory->bounds().size();
        // The indicator is sized from the constants, not from its bounds. In a 320 by 44 cell with
        // no separator, a disclosure (8 by 13) goes at x = 320-15-8 = 297 and y = round(15.5) =
        // 16, and the content ends at 287.
        if (accessory == accessoryIndicator_.get()) {
            accessorySize =
                accessoryType_ == TableViewCellAccessoryType::DisclosureIndicator ? kDisclosureSize : kCheckmarkSize;
        }
        const double x = size.width() - kAccessoryMargin - accessorySize.width();
        accessory->setFrame(QRectF(x, std::round((size.height() - separator - accessorySize.height()) / 2),
                                   accessorySize.width(), accessorySize.height()));
        contentRight = std::max(0.0, x - kAccessoryGap);
    }
    // Origin 0,0 in bounds coordinates, so a swipe offset slides the content together with the
    // accessory.
    contentView_->setFrame(QRectF(0, 0, contentRight, std::max(0.0, size.height() - separator)));
    if (backgroundView_) {
        backgroundView_->setFrame(full);
    }
    if (selectedBackgroundView_ && selectedBackgroundView_->superview().get() == this) {
        selectedBackgroundView_->setFrame(full);
    }

    const EdgeInsets inset = separatorInsetSet_ ? separatorInset_ : separatorLook_.inset;
    const double hair = hairline();
    std::vector<View*> lines; // above everything else, bottom one first
    if (bottomSeparator_ && separatorLook_.bottom) {
        // Full-width lines ignore the insets. Otherwise, with a left inset of 15 in a 320-wide
        // cell, the line runs from x 15 and is 305 wide.
        const double left = separatorLook_.fullWidth ? 0 : inset.left;
        const double right = separatorLook_.fullWidth ? 0 : inset.right;
        bottomSeparator_->setFrame(
            QRectF(left, size.height() - hair, std::max(0.0, size.width() - left - right), hair));
        lines.push_back(bottomSeparator_.get());
    }
    if (topSeparator_ && separatorLook_.top) {
        // The top line always spans the whole width.
        topSeparator_->setFrame(QRectF(0, 0, size.width(), hair));
        lines.push_back(topSeparator_.get());
    }
    // Reordered only when something went above them: a move repaints.
    const auto& subs = subviews();
    // True when the last subviews are already the lines in the order bottom then top; with no
    // lines the comparison passes trivially.
    const bool inFront = subs.size() >= lines.size()
                         && std::equal(lines.begin(), lines.end(), subs.end() - std::ptrdiff_t(lines.size()),
                                       [](View* line, const std::shared_ptr<View>& sub) { return line == sub.get(); });
    if (!inFront) {
        for (View* line : lines) {
            // Bringing bottom and then top forward leaves exactly the order that the check above
            // looks for next time.
            bringSubviewToFront(line);
        }
    }

    // Laid out in the content view's own coordinates.
    layoutStandardContent(QRectF(QPointF(), contentView_->bounds().size()));
}

void TableViewCell::layoutStandardContent(const QRectF& content) {
    double left = kMargin;
    // The right margin applies only without an accessory, since kAccessoryGap already separates
    // the content from it.
    const double right = content.right() - (accessoryView_ || accessoryIndicator_ ? 0 : kMargin);
    // An image is scaled down to the content height keeping its aspect ratio, never up. A 60 by 60
    // image in 43-high content becomes 43 by 43 at x 15, and the text then starts at 73.
    if (imageView_ && !imageView_->image().isNull()) {
        QSizeF imageSize = imageView_->image().size();
        if (imageSize.height() > content.height()) {
            imageSize = imageSize.scaled(QSizeF(imageSize.width(), content.height()), Qt::KeepAspectRatio);
        }
        imageView_->setHidden(false);
        imageView_->setFrame(QRectF(kMargin, std::round((content.height() - imageSize.height()) / 2), imageSize.width(),
                                    imageSize.height()));
        left = imageView_->frame().right() + kMargin;
    } else if (imageView_) {
        // An image view without an image is hidden and takes no room.
        imageView_->setHidden(true);
    }
    const double width = std::max(0.0, right - left);

    switch (style_) {
    case TableViewCellStyle::Default:
        if (textLabel_) {
            textLabel_->setFrame(QRectF(left, 0, width, content.height()));
        }
        break;
    case TableViewCellStyle::Subtitle: {
        // The two lines as one block, centred vertically.
        const double textHeight =
            textLabel_ && !textLabel_->text().isEmpty() ? std::ceil(textLabel_->font().lineHeight()) : 0;
        const double detailHeight = detailTextLabel_ && !detailTextLabel_->text().isEmpty()
                                        ? std::ceil(detailTextLabel_->font().lineHeight())
                                        : 0;
        const double top = std::round((content.height() - textHeight - detailHeight) / 2);
        if (textLabel_) {
            textLabel_->setFrame(QRectF(left, top, width, textHeight));
        }
        if (detailTextLabel_) {
            detailTextLabel_->setFrame(QRectF(left, top + textHeight, width, detailHeight));
        }
        break;
    }
    case TableViewCellStyle::Value1: {
        // The detail takes what the text leaves, but at least half when
        // both are long.
        const double textWidth = textLabel_ ? std::ceil(textLabel_->sizeThatFits(QSizeF()).width()) : 0;
        const double detailNatural = detailTextLabel_ ? std::ceil(detailTextLabel_->sizeThatFits(QSizeF()).width()) : 0;
        const double detailWidth =
            std::max(0.0, std::min(detailNatural, std::max(width - textWidth - kValueGap, width / 2)));
        if (detailTextLabel_) {
            detailTextLabel_->setFrame(QRectF(right - detailWidth, 0, detailWidth, content.height()));
        }
        if (textLabel_) {
            // A zero-width detail, because it is missing or has no text, leaves the text the full
            // width with no gap.
            const double available = detailWidth > 0 ? width - detailWidth - kValueGap : width;
            textLabel_->setFrame(QRectF(left, 0, std::max(0.0, std::min(textWidth, available)), content.height()));
        }
        break;
    }
    }
}

// Touches: a tap on the cell's own content selects its row.

std::shared_ptr<TableView> TableViewCell::table() const {
    // Press tracking applies only when the direct superview is a TableView; otherwise the handlers
    // fall back to View's defaults.
    return std::dynamic_pointer_cast<TableView>(superview());
}

void TableViewCell::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    auto owner = table();
    if (!owner) {
        View::touchesBegan(touches, event);
        return;
    }
    // Only one press is tracked at a time; extra touches during a press, and an empty set, are
    // ignored.
    if (pressingTouch_ || touches.empty()) {
        return;
    }
    // The pointer is only compared against later touches and identifies the press.
    pressingTouch_ = touches.front().get();
    pressLanding_ = touches.front()->windowLocation();
    pressSlid_ = false;
    owner->cellPressBegan(*this);
}

void TableViewCell::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    auto owner = table();
    if (!owner) {
        View::touchesMoved(touches, event);
        return;
    }
    for (const auto& touch : touches) {
        if (touch.get() != pressingTouch_ || pressSlid_) {
            continue;
        }
        const QPointF moved = touch->windowLocation() - pressLanding_;
        // Measured in window coordinates from where the press landed: a move of (6, 8) is exactly
        // 10 and still a tap, while (6, 9) is about 10.8 and is not. The cancellation is reported
        // once per press.
        if (std::hypot(moved.x(), moved.y()) > kPressSlop) {
            // A drag the table does not scroll for (sideways, say) is no tap.
            pressSlid_ = true;
            owner->cellPressCancelled(*this);
        }
    }
}

void TableViewCell::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    auto owner = table();
    if (!owner) {
        View::touchesEnded(touches, event);
        return;
    }
    for (const auto& touch : touches) {
        if (touch.get() != pressingTouch_) {
            continue;
        }
        // The press ends here either way. A slid press already reported its cancellation, so
        // nothing more is sent.
        pressingTouch_ = nullptr;
        if (pressSlid_) {
            return;
        }
        // A release still inside the cell is a tap; a release outside cancels.
        if (pointInside(touch->locationIn(this), &event)) {
            owner->cellTapped(*this);
        } else {
            owner->cellPressCancelled(*this);
        }
        return;
    }
}

void TableViewCell::touchesCancelled(const TouchSet& touches, const TouchEvent& event) {
    auto owner = table();
    if (!owner) {
        View::touchesCancelled(touches, event);
        return;
    }
    for (const auto& touch : touches) {
        // Cancellation is reported unless a slide already reported it.
        if (touch.get() == pressingTouch_) {
            pressingTouch_ = nullptr;
            if (!pressSlid_) {
                owner->cellPressCancelled(*this);
            }
            return;
        }
    }
}

void TableViewCell::forgetPress() {
    // Clears the press silently, without telling the table, so the next touchesBegan can start a
    // new one.
    pressingTouch_ = nullptr;
    pressSlid_ = false;
}

} // namespace platform
