/*
 * Implements a control whose titles, title colours, attributed titles, images and background
 * images live in per-state maps keyed by the state bits, where a state without an entry falls back
 * to the Normal entry. Setters and stateDidChange funnel into updateContent, which pushes the
 * current state's title and image into a Label and an ImageView made on first use, and into
 * contentSizeChanged, which invalidates layout and the intrinsic size. layoutSubviews turns the
 * bounds into a content rect and passes sizes, insets and alignments to the pure layoutContent.
 * draw paints only the background image. Custom buttons without their own pressed or disabled
 * image get darkened or faded copies from a small cache.
 */
#include "platform/toolkit/controls/Button.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/text/Label.h"

#include <QPainter>

#include <algorithm>

namespace platform {

namespace {

// A few (source, copy) pairs cover a button's normal and background images.
constexpr size_t kAdjustedCacheSize = 4;

} // namespace

Color Button::defaultTintColor() {
    return Color::rgb(0, 122 / 255.0, 1);
}

Color Button::systemDisabledTitleColor() {
    return Color::rgb(142 / 255.0, 142 / 255.0, 147 / 255.0);
}

Button::Button(ButtonType type) : type_(type), tintColor_(defaultTintColor()) {
    setOpaque(false);
}

Button::~Button() = default;

// Per-state content

template <class T>
const T* Button::lookup(const PerState<T>& values, ControlStates state, bool* exact) {
    // The exact key is tried first. On a miss, `exact` is true only if Normal itself was asked
    // for. For example, Selected|Highlighted with no entry returns Normal's value with exact
    // false, and nullptr if Normal has none either.
    if (const auto it = values.find(state.toInt()); it != values.end()) {
        if (exact) {
            *exact = true;
        }
        return &it->second;
    }
    if (exact) {
        *exact = state == ControlState::Normal;
    }
    const auto normal = values.find(ControlStates(ControlState::Normal).toInt());
    return normal == values.end() ? nullptr : &normal->second;
}

void Button::setTitle(const QString& title, ControlStates state) {
    // An empty title removes the state's entry, so the state falls back to Normal's title instead
    // of storing an empty one.
    if (title.isEmpty()) {
        titles_.erase(state.toInt());
    } else {
        titles_[state.toInt()] = title;
    }
    updateContent();
    contentSizeChanged();
}

QString Button::titleForState(ControlStates state) const {
    const QString* title = lookup(titles_, state);
    return title ? *title : QString();
}

void Button::setTitleColor(const Color& color, ControlStates state) {
    // Only a colour changes, so the content is refreshed without invalidating the size.
    titleColors_[state.toInt()] = color;
    updateContent();
}

void Button::resetTitleColor(ControlStates state) {
    titleColors_.erase(state.toInt());
    updateContent();
}

Color Button::titleColorForState(ControlStates state) const {
    if (const Color* color = lookup(titleColors_, state)) {
        return *color;
    }
    // The fallback order is the state's own colour, then Normal's, then the type's default: white
    // for custom buttons, and grey (disabled) or the tint for system buttons.
    if (type_ == ButtonType::Custom) {
        return Color::white();
    }
    return state.testFlag(ControlState::Disabled) ? systemDisabledTitleColor() : tintColor_;
}

void Button::setAttributedTitle(std::optional<AttributedString> title, ControlStates state) {
    // An absent or empty attributed title clears the entry, letting the plain title show for this
    // state.
    if (title && !title->isEmpty()) {
        attributedTitles_[state.toInt()] = std::move(*title);
    } else {
        attributedTitles_.erase(state.toInt());
    }
    updateContent();
    contentSizeChanged();
}

std::optional<AttributedString> Button::attributedTitleForState(ControlStates state) const {
    const AttributedString* title = lookup(attributedTitles_, state);
    return title ? std::optional<AttributedString>(*title) : std::nullopt;
}

void Button::setImage(const Image& image, ControlStates state) {
    imageLoads_.erase(state.toInt());
    storeImage(image, state);
}

void Button::setImageURL(const QUrl& url, ControlStates state, Image placeholder, ImageLoader::Completion done,
                         ImageLoader& loader) {
    // Erasing the state's Subscription ends its earlier load, so that load's late delivery cannot
    // overwrite the placeholder or a newer image.
    imageLoads_.erase(state.toInt());
    storeImage(placeholder, state);
    // Held by the button, so the completion never outlives it. A memory hit
    // is delivered before load() returns.
    Subscription load = loader.load(url, [this, state, done = std::move(done)](const Result<Image>& result) {
        if (result) {
            storeImage(*result, state);
        }
        if (done) {
            done(result);
        }
    });
    // Stored only after load() returns. On a memory hit, storeImage has already run inside load().
    imageLoads_[state.toInt()] = std::move(load);
}

void Button::storeImage(const Image& image, ControlStates state) {
    // A null image erases the entry, so the state falls back to Normal's image.
    if (image.isNull()) {
        images_.erase(state.toInt());
    } else {
        images_[state.toInt()] = image;
    }
    updateContent();
    contentSizeChanged();
}

Image Button::imageForState(ControlStates state) const {
    const Image* image = lookup(images_, state);
    return image ? *image : Image();
}

void Button::setBackgroundImage(const Image& image, ControlStates state) {
    if (image.isNull()) {
        backgroundImages_.erase(state.toInt());
    } else {
        backgroundImages_[state.toInt()] = image;
    }
    // A background picture sets a floor under the intrinsic size, so changing it invalidates the
    // size. No updateContent is needed because draw paints it directly.
    contentSizeChanged();
    setNeedsDisplay();
}

Image Button::backgroundImageForState(ControlStates state) const {
    const Image* image = lookup(backgroundImages_, state);
    return image ? *image : Image();
}

// The image as drawn: a custom button darkens (or fades) a picture that
// stands in for the pressed (or disabled) state it has none of its own for.
Image Button::displayedImage(const PerState<Image>& images) const {
    bool exact = false;
    const Image* image = lookup(images, state(), &exact);
    if (!image) {
        return {};
    }
    // An image set for the exact state, or any image on a system button, is shown unchanged. For
    // example, a pressed custom button with only a Normal image gets a darkened copy. The disabled
    // check comes first, so a disabled and pressed button is faded, not darkened.
    if (exact || type_ != ButtonType::Custom) {
        return *image;
    }
    if (!isEnabled() && adjustsImageWhenDisabled_) {
        return adjusted(*image, false);
    }
    if (isHighlighted() && adjustsImageWhenHighlighted_) {
        return adjusted(*image, true);
    }
    return *image;
}

Image Button::adjusted(const Image& source, bool darkened) const {
    // A linear scan over at most kAdjustedCacheSize entries, matched on the source image and on
    // which adjustment was made.
    for (const AdjustedImage& entry : adjusted_) {
        if (entry.source == source && entry.darkened == darkened) {
            return entry.copy;
        }
    }
    // Darkening keeps two thirds of each colour channel and leaves alpha alone, so 255 becomes
    // 170. Fading scales only alpha by 0.4, so 255 becomes 102.
    Image copy = darkened ? source.mapPixels([](QRgb p) {
        const double keep = 1 - kHighlightedImageShade;
        return qRgba(qRound(qRed(p) * keep), qRound(qGreen(p) * keep), qRound(qBlue(p) * keep), qAlpha(p));
    })
                          : source.mapPixels([](QRgb p) {
                                return qRgba(qRed(p), qGreen(p), qBlue(p), qRound(qAlpha(p) * kDisabledImageAlpha));
                            });
    // When the cache is full, the oldest entry (the front) is evicted first.
    if (adjusted_.size() >= kAdjustedCacheSize) {
        adjusted_.erase(adjusted_.begin());
    }
    adjusted_.push_back(AdjustedImage{source, darkened, copy});
    return copy;
}

// Parts

std::shared_ptr<Label> Button::titleLabel() {
    // Created hidden. updateContent unhides the label once there is a title. It is inserted above
    // the image view whichever of the two was made first.
    if (!titleLabel_) {
        titleLabel_ = View::create<Label>();
        titleLabel_->setFont(Font::system(kTitleFontSize));
        titleLabel_->setLineBreakMode(LineBreakMode::TruncatingMiddle);
        titleLabel_->setUserInteractionEnabled(false);
        titleLabel_->setHidden(true);
        if (imageView_) {
            insertSubviewAbove(titleLabel_, imageView_.get());
        } else {
            addSubview(titleLabel_);
        }
    }
    return titleLabel_;
}

std::shared_ptr<ImageView> Button::imageView() {
    // Created hidden. It is inserted below the title label when that exists, so the stacking order
    // does not depend on creation order.
    if (!imageView_) {
        imageView_ = View::create<ImageView>();
        imageView_->setHidden(true);
        if (titleLabel_) {
            insertSubviewBelow(imageView_, titleLabel_.get());
        } else {
            addSubview(imageView_);
        }
    }
    return imageView_;
}

void Button::setTintColor(const Color& color) {
    tintColor_ = color;
    updateContent();
}

void Button::setContentEdgeInsets(const EdgeInsets& insets) {
    contentInsets_ = insets;
    contentSizeChanged();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets) {
    titleInsets_ = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets) {
    imageInsets_ = insets;
    setNeedsLayout();
}

void Button::setAdjustsImageWhenHighlighted(bool adjusts) {
    adjustsImageWhenHighlighted_ = adjusts;
    updateContent();
}

void Button::setAdjustsImageWhenDisabled(bool adjusts) {
    adjustsImageWhenDisabled_ = adjusts;
    updateContent();
}

void Button::stateDidChange() {
    updateContent();
    // Another state may show a title or image of another size.
    contentSizeChanged();
}

void Button::updateContent() {
    const ControlStates now = state();
    const std::optional<AttributedString> attributed = attributedTitleForState(now);
    const QString title = titleForState(now);
    const bool hasTitle = attributed || !title.isEmpty();
    // Only system buttons fade their whole content while pressed. Custom buttons rely on the
    // darkened image copy instead.
    const double contentAlpha = type_ == ButtonType::System && isHighlighted() ? kSystemHighlightedAlpha : 1;
    // An existing label is updated even when the title is gone, so it gets hidden rather than
    // keeping stale text. No label is created for a button that never had a title.
    if (hasTitle || titleLabel_) {
        const auto label = titleLabel();
        // The colour first: on attributed text it would recolour every run.
        label->setTextColor(titleColorForState(now));
        if (attributed) {
            label->setAttributedText(*attributed);
        } else {
            label->setText(title);
        }
        label->setHidden(!hasTitle);
        label->setAlpha(contentAlpha);
    }
    const Image image = displayedImage(images_);
    // The same rule as the title: the view is made only when an image appears, and hidden when the
    // image goes away.
    if (!image.isNull() || imageView_) {
        const auto view = imageView();
        view->setImage(image);
        view->setHidden(image.isNull());
        view->setAlpha(contentAlpha);
    }
    // The title or image may have changed size, so the parts are laid out again.
    setNeedsLayout();
    setNeedsDisplay();
}

void Button::contentSizeChanged() {
    setNeedsLayout();
    invalidateIntrinsicContentSize();
}

// Layout

Button::ContentLayout Button::layoutContent(const ContentLayoutInput& in) {
    const QRectF& content = in.contentRect;
    // Insets larger than the bounds give a negative rect; clamping to zero keeps the part sizes
    // from going negative.
    const double contentWidth = std::max(0.0, content.width());
    const double contentHeight = std::max(0.0, content.height());
    // The image is cut to fit first, and the title takes what width is left. For example, with a
    // content width of 100, an image 40 wide and a title 80 wide, the title is cut to 60.
    const QSizeF image(std::min(in.imageSize.width(), contentWidth), std::min(in.imageSize.height(), contentHeight));
    const QSizeF title(std::min(in.titleSize.width(), std::max(0.0, contentWidth - image.width())),
                       std::min(in.titleSize.height(), contentHeight));
    const double pairWidth = image.width() + title.width();

    // Each part is placed as if the content rect were inset by its own
    // insets, with the pair laid out side by side in it.
    // With Fill, the last part (the title, or the image alone) takes the
    // rest of the width.
    auto place = [&](const EdgeInsets& insets, double offsetInPair, QSizeF size, bool fillsRest) {
        // Each part uses its own inset area. For example, centred content in 0..100 with a pair
        // width of 60 puts the image at x 20. A left image inset of 10 makes the area 10..100,
        // whose centre is 55, so the image moves to x 25.
        const QRectF area = insetRect(content, insets);
        double x = 0;
        switch (in.horizontal) {
        case ContentHorizontalAlignment::Center:
            x = area.center().x() - pairWidth / 2 + offsetInPair;
            break;
        case ContentHorizontalAlignment::Left:
            x = area.left() + offsetInPair;
            break;
        case ContentHorizontalAlignment::Right:
            x = area.right() - pairWidth + offsetInPair;
            break;
        case ContentHorizontalAlignment::Fill:
            x = area.left() + offsetInPair;
            // Under Fill the title always stretches to the area's right edge from its offset. The
            // image stretches only when it stands alone, because the image is placed with
            // fillsRest equal to title.isEmpty().
            if (fillsRest) {
                size.setWidth(std::max(0.0, area.width() - offsetInPair));
            }
            break;
        }
        double y = 0;
        switch (in.vertical) {
        case ContentVerticalAlignment::Center:
            y = area.center().y() - size.height() / 2;
            break;
        case ContentVerticalAlignment::Top:
            y = area.top();
            break;
        case ContentVerticalAlignment::Bottom:
            y = area.bottom() - size.height();
            break;
        case ContentVerticalAlignment::Fill:
            y = area.top();
            // Vertical Fill stretches the part to the full inset height, whatever its natural
            // height.
            size.setHeight(std::max(0.0, area.height()));
            break;
        }
        return QRectF(QPointF(x, y), size);
    };
    ContentLayout out;
    out.imageRect = place(in.imageInsets, 0, image, title.isEmpty());
    out.titleRect = place(in.titleInsets, image.width(), title, true);
    return out;
}

QSizeF Button::titleSize(double maxWidth) const {
    // A missing or hidden label reserves no space, so an image-only button sizes and centres on
    // the image alone.
    if (!titleLabel_ || titleLabel_->isHidden()) {
        return QSizeF(0, 0);
    }
    return titleLabel_->sizeThatFits(QSizeF(maxWidth, 0));
}

Button::ContentLayoutInput Button::layoutInput(const QRectF& contentRect) const {
    ContentLayoutInput in;
    in.contentRect = contentRect;
    in.imageSize = imageView_ && !imageView_->isHidden() ? imageView_->image().size() : QSizeF(0, 0);
    // The title is measured against the width left over after the image, matching the cut made in
    // layoutContent.
    in.titleSize = titleSize(std::max(0.0, contentRect.width() - in.imageSize.width()));
    in.imageInsets = imageInsets_;
    in.titleInsets = titleInsets_;
    in.horizontal = contentHorizontalAlignment();
    in.vertical = contentVerticalAlignment();
    return in;
}

QRectF Button::contentRectForBounds(const QRectF& bounds) const {
    return insetRect(bounds, contentInsets_);
}

// The title and image rect methods each run the whole layout, so layoutSubviews computes
// layoutContent twice per pass.
QRectF Button::titleRectForContentRect(const QRectF& contentRect) const {
    return layoutContent(layoutInput(contentRect)).titleRect;
}

QRectF Button::imageRectForContentRect(const QRectF& contentRect) const {
    return layoutContent(layoutInput(contentRect)).imageRect;
}

// View

void Button::layoutSubviews() {
    const QRectF content = contentRectForBounds(bounds());
    if (imageView_) {
        imageView_->setFrame(imageRectForContentRect(content));
    }
    if (titleLabel_) {
        titleLabel_->setFrame(titleRectForContentRect(content));
    }
}

QSizeF Button::intrinsicContentSize() const {
    const QSizeF image = imageView_ && !imageView_->isHidden() ? imageView_->image().size() : QSizeF(0, 0);
    // Unlike layoutInput, nothing here is cut to a content rect. The full image size and the title
    // measured with a zero width bound sit side by side.
    const QSizeF title = titleSize(0);
    // For example, a 20x20 image, a 50x18 title and insets of 5 on every side give 80x30. A 60x44
    // background then raises the height, giving 80x44.
    QSizeF size(image.width() + title.width() + contentInsets_.left + contentInsets_.right,
                std::max(image.height(), title.height()) + contentInsets_.top + contentInsets_.bottom);
    // A background picture is never cut down.
    const QSizeF background = currentBackgroundImage().size();
    return size.expandedTo(background);
}

QSizeF Button::sizeThatFits(const QSizeF&) const {
    return intrinsicContentSize();
}

void Button::draw(QPainter& painter, const QRectF&) {
    // This goes through displayedImage, so custom buttons darken or fade the background picture
    // the same way as the image.
    const Image background = displayedImage(backgroundImages_);
    if (!background.isNull()) {
        background.draw(painter, backgroundRectForBounds(bounds()));
    }
}

} // namespace platform
