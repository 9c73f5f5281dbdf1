/*
 * Builds, styles, lays out and draws a navigation bar. What the bar shows for one navigation item
 * lives in a Content: a container view holding an optional back button, left and right Entry lists
 * and a title. build creates a Content, update and restyle push item state and the bar's look into
 * its views, and layoutContent frames them in the bottom kContentHeight points. Two Content slots
 * are shared by every method: current_ is what is shown, and incoming_ exists only between
 * beginTransition and endTransition, while the two cross-fade by alpha. The look setters restyle
 * both slots, and bar button item changes re-run update on both.
 */
#include "platform/toolkit/navigation/NavigationBar.h"

#include "platform/foundation/AppInfo.h"
#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/core/Window.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace platform {

// One bar button: the item and the view that shows it.
struct NavigationBar::Entry {
    std::shared_ptr<BarButtonItem> item;
    std::shared_ptr<View> view;     // the button, or the item's custom view
    std::shared_ptr<Button> button; // null for a custom view
};

// What the bar shows for one navigation item, in a view of its own so that
// two of them can cross-fade.
struct NavigationBar::Content {
    std::shared_ptr<View> view;
    std::shared_ptr<Button> back;
    std::vector<Entry> left;
    std::vector<Entry> right;
    std::shared_ptr<View> title;       // the label or the item's title view
    std::shared_ptr<Label> titleLabel; // null for a title view
};

namespace {

double screenScale(const View& view) {
    // A bar outside any window uses the main screen's scale, so the chevron drawn then may be
    // redrawn once the window's scale is known (see backIndicator).
    if (const Window* window = view.window()) {
        return window->scale();
    }
    return AppInfo::shared().screen().scale;
}

// Puts `replacement` where `old` is among the content's subviews (on top
// when `old` is not there).
void replaceView(View& parent, const std::shared_ptr<View>& old, const std::shared_ptr<View>& replacement) {
    // For the same view there is nothing to swap; going on would insert the view above itself and
    // then remove it.
    if (old == replacement) {
        return;
    }
    // Only an old view still inside `parent` marks a position; one that has moved elsewhere is
    // left alone and the replacement goes on top.
    if (old && old->superview().get() == &parent) {
        // Inserting before removing keeps `old` usable as the z-order anchor.
        parent.insertSubviewAbove(replacement, old.get());
        old->removeFromSuperview();
    } else {
        parent.addSubview(replacement);
    }
}

} // namespace

Color NavigationBar::defaultBarTintColor() {
    return Color::rgb(247 / 255.0, 247 / 255.0, 247 / 255.0);
}

Color NavigationBar::defaultShadowColor() {
    return Color::grey(0, 0.3);
}

Color NavigationBar::defaultTitleColor() {
    return Color::black();
}

Font NavigationBar::defaultTitleFont() {
    return Font::system(kTitleFontSize, Font::Weight::Semibold);
}

QString NavigationBar::defaultBackTitle() {
    return QStringLiteral("返回");
}

NavigationBar::AppearanceDefaults& NavigationBar::appearanceDefaults() {
    // A single function-local instance shared by every bar. It is read only in the constructor, so
    // later changes reach only bars made afterwards.
    static AppearanceDefaults shared;
    return shared;
}

NavigationBar::NavigationBar()
    : View(QRectF(0, 0, 0, kHeight)), tintColor_(appearanceDefaults().tintColor.value_or(Button::defaultTintColor())),
      titleAttributes_(appearanceDefaults().titleTextAttributes) {
    setBackgroundColor(appearanceDefaults().barTintColor.value_or(defaultBarTintColor()));
    // Only the width follows the superview; the height stays kHeight.
    setAutoresizingMask(FlexibleWidth);
}

NavigationBar::~NavigationBar() = default;

// Look

void NavigationBar::setBackgroundImage(std::optional<Image> image) {
    backgroundImage_ = std::move(image);
    setNeedsDisplay();
}

void NavigationBar::setShadowImage(std::optional<Image> image) {
    shadowImage_ = std::move(image);
    setNeedsDisplay();
}

void NavigationBar::setTintColor(const Color& color) {
    tintColor_ = color;
    // Clearing the cached chevron makes backIndicator() redraw it in the new colour.
    drawnIndicator_ = Image();
    // Both slots are restyled, so content fading in during a transition matches the content fading
    // out.
    for (const auto& content : {current_, incoming_}) {
        if (content) {
            restyle(*content);
        }
    }
}

void NavigationBar::setTitleTextAttributes(const TitleTextAttributes& attributes) {
    titleAttributes_ = attributes;
    for (const auto& content : {current_, incoming_}) {
        if (content) {
            restyle(*content);
        }
    }
}

void NavigationBar::setBackIndicatorImage(const Image& image) {
    backIndicator_ = image;
    // Clearing the pending name stops backIndicatorImage() from later replacing this image with a
    // named one.
    backIndicatorName_.clear();
    for (const auto& content : {current_, incoming_}) {
        if (content) {
            restyle(*content);
        }
    }
}

void NavigationBar::setBackIndicatorImageNamed(const QString& name) {
    // The named image is opened lazily by backIndicatorImage(); until then backIndicator_ stays
    // null.
    backIndicator_ = Image();
    backIndicatorName_ = name;
    for (const auto& content : {current_, incoming_}) {
        if (content) {
            restyle(*content);
        }
    }
}

const Image& NavigationBar::backIndicatorImage() const {
    if (!backIndicatorName_.isEmpty()) {
        // std::exchange clears the name in the same step, so Image::named runs once per name. If
        // the result is null, backIndicator() falls back to the drawn chevron.
        backIndicator_ = Image::named(std::exchange(backIndicatorName_, QString()));
    }
    return backIndicator_;
}

Image NavigationBar::backIndicator() const {
    if (const Image& image = backIndicatorImage(); !image.isNull()) {
        return image;
    }
    const double scale = screenScale(*this);
    // The chevron is redrawn when none is cached (setTintColor clears it) or when it was made at
    // another scale than the bar's current one.
    if (drawnIndicator_.isNull() || drawnIndicator_.scale() != scale) {
        // The bitmap is sized in pixels while the painter works in points. For example, 13x21
        // points at scale 2 gives a 26x42 bitmap.
        QImage bitmap((kBackIndicatorSize * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        bitmap.fill(Qt::transparent);
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        // Half the line width keeps the round caps inside the bitmap, plus half a point more. With
        // a line width of 3 the inset is 2, so the path runs (11,2) to (3,10.5) to (11,19).
        const double inset = kBackIndicatorLineWidth / 2 + 0.5;
        const double w = kBackIndicatorSize.width(), h = kBackIndicatorSize.height();
        QPainterPath chevron;
        chevron.moveTo(w - inset, inset);
        chevron.lineTo(inset + 1, h / 2);
        chevron.lineTo(w - inset, h - inset);
        painter.setPen(QPen(tintColor_.qcolor(), kBackIndicatorLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(chevron);
        painter.end();
        drawnIndicator_ = Image(std::move(bitmap), scale);
    }
    return drawnIndicator_;
}

// Content

std::shared_ptr<NavigationBar::Content> NavigationBar::build(const NavigationItem* top, const NavigationItem* back) {
    // Every Content gets its own container view, even for a null top, so setItems and transitions
    // can swap and fade it as one.
    auto content = std::make_shared<Content>();
    content->view = View::create();
    if (!top) {
        return content;
    }
    // Left items hide the back button unless the item asks for them to sit beside it.
    const bool leftReplacesBack = !top->leftBarButtonItems().empty() && !top->leftItemsSupplementBackButton();
    if (back && !top->hidesBackButton() && !leftReplacesBack) {
        QString title;
        // A back item's title is used even when it is empty; only a missing back item falls
        // through to the lower screen's title, then to defaultBackTitle().
        if (auto item = back->backBarButtonItem()) {
            title = item->title();
        } else {
            title = back->title().isEmpty() ? defaultBackTitle() : back->title();
        }
        auto button = std::make_shared<Button>(ButtonType::System);
        button->setTitle(title);
        button->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
        button->titleLabel()->setLineBreakMode(LineBreakMode::TruncatingTail);
        // With an empty title there is no gap. Otherwise the title is shifted right by the gap,
        // and the right content inset grows by the same amount so the intrinsic width still covers
        // the text.
        const double gap = title.isEmpty() ? 0 : kBackTitleGap;
        button->setTitleEdgeInsets(EdgeInsets{0, gap, 0, 0});
        button->setContentEdgeInsets(EdgeInsets{0, kEdgeMargin, 0, kButtonPadding + gap});
        // The back button goes back whatever its item's own action is.
        button->addTarget(weak_from_this(), ControlEvent::TouchUpInside, [this](Control&) {
            // backAction_ is copied before the call, so the action survives if it calls
            // setBackAction while running. An unset action never triggers a restore.
            if (auto action = backAction_; action && !action()) {
                restoreAfterVeto();
            }
        });
        content->back = button;
        content->view->addSubview(button);
    }
    const Owner owner = weak_from_this();
    // Null items are skipped, so an Entry list can be shorter than its item list. The change
    // handler refreshes every entry in both slots, not only this content's.
    auto makeEntries = [&](const std::vector<std::shared_ptr<BarButtonItem>>& items, std::vector<Entry>& entries) {
        for (const auto& item : items) {
            if (!item) {
                continue;
            }
            item->setChangeHandler(guarded(owner, [this] { barButtonItemChanged(); }));
            entries.push_back(Entry{item, nullptr, nullptr});
            // entry.view starts null, so this update creates the entry's view and adds it on top
            // of content->view.
            update(*content, entries.back());
        }
    };
    makeEntries(top->leftBarButtonItems(), content->left);
    makeEntries(top->rightBarButtonItems(), content->right);
    if (auto titleView = top->titleView()) {
        content->title = titleView;
    } else {
        auto label = View::create<Label>();
        label->setText(top->title());
        label->setTextAlignment(TextAlignment::Center);
        content->titleLabel = label;
        content->title = label;
    }
    content->view->addSubview(content->title);
    // restyle runs update on every entry once more, then asks the bar for layout.
    restyle(*content);
    return content;
}

void NavigationBar::update(Content& content, Entry& entry) {
    const BarButtonItem& item = *entry.item;
    // A custom view takes precedence over title and image. Any button made earlier for the entry
    // is swapped out at the same z position.
    if (auto custom = item.customView()) {
        replaceView(*content.view, entry.view, custom);
        entry.view = custom;
        entry.button = nullptr;
        return;
    }
    // The button is made once and then only reconfigured. Switching from a custom view back to
    // text makes a new button, since the custom branch nulls entry.button.
    if (!entry.button) {
        auto button = std::make_shared<Button>(ButtonType::System);
        button->setContentEdgeInsets(EdgeInsets{0, kButtonPadding, 0, kButtonPadding});
        // The item may die with its screen while the button still fades out.
        button->addTarget(weak_from_this(), ControlEvent::TouchUpInside,
                          [weakItem = std::weak_ptr<BarButtonItem>(entry.item)](Control&) {
                              // Capturing the item weakly keeps the button from holding its item
                              // alive.
                              if (auto item = weakItem.lock()) {
                                  item->trigger();
                              }
                          });
        replaceView(*content.view, entry.view, button);
        entry.view = button;
        entry.button = button;
    }
    Button& button = *entry.button;
    button.setTitle(item.title());
    button.setImage(item.image());
    button.setEnabled(item.isEnabled());
    // An item's own tint takes precedence over the bar's.
    button.setTintColor(item.tintColor().value_or(tintColor_));
    // Done items get Semibold and every other style gets Regular; both use kItemFontSize.
    const auto weight = item.style() == BarButtonItem::Style::Done ? Font::Weight::Semibold : Font::Weight::Regular;
    button.titleLabel()->setFont(Font::system(kItemFontSize, weight));
}

void NavigationBar::restyle(Content& content) {
    if (content.back) {
        content.back->setTintColor(tintColor_);
        content.back->setImage(backIndicator());
        content.back->titleLabel()->setFont(Font::system(kItemFontSize));
    }
    // Entries are updated again so a bar tint change reaches buttons whose item has no tint of its
    // own.
    for (auto* entries : {&content.left, &content.right}) {
        for (Entry& entry : *entries) {
            update(content, entry);
        }
    }
    if (content.titleLabel) {
        content.titleLabel->setFont(titleAttributes_.font.value_or(defaultTitleFont()));
        content.titleLabel->setTextColor(titleAttributes_.color.value_or(defaultTitleColor()));
    }
    setNeedsLayout();
}

void NavigationBar::barButtonItemChanged() {
    // Which item changed is not known, so every entry in both slots is refreshed.
    for (const auto& content : {current_, incoming_}) {
        if (content) {
            for (auto* entries : {&content->left, &content->right}) {
                for (Entry& entry : *entries) {
                    update(*content, entry);
                }
            }
        }
    }
    setNeedsLayout();
}

void NavigationBar::restoreAfterVeto() {
    // A running transition cross-fades the content itself.
    if (incoming_ || !current_) {
        return;
    }
    // Whatever dimmed the bar's own views while the tap was answered, the
    // content they belong to stays: it must not be left half faded.
    std::vector<std::shared_ptr<View>> own{current_->view};
    if (current_->back) {
        own.push_back(current_->back);
    }
    Animator::animate(kVetoRestoreDuration, [&] {
        for (const auto& view : own) {
            // Views that are already opaque are left out of the animation.
            if (view->alpha() < 1) {
                view->setAlpha(1);
            }
        }
    });
}

void NavigationBar::setItems(const NavigationItem* top, const NavigationItem* back) {
    // During a transition the incoming content is replaced and the outgoing one is left as it is;
    // otherwise the shown content is replaced.
    std::shared_ptr<Content>& slot = incoming_ ? incoming_ : current_;
    auto fresh = build(top, back);
    Animator::performWithoutAnimation([&] {
        if (slot) {
            // The new view takes the old one's alpha, so a cross-fade in progress does not jump.
            fresh->view->setAlpha(slot->view->alpha());
            replaceView(*this, slot->view, fresh->view);
        } else {
            addSubview(fresh->view);
        }
        slot = fresh;
        // Laid out inside the no-animation block, so its first frames are set directly rather than
        // animated from zero.
        layoutContent(*fresh);
    });
}

void NavigationBar::beginTransition(const NavigationItem* top, const NavigationItem* back) {
    // A transition begun while another runs first completes the old one, so there are never more
    // than two contents.
    if (incoming_) {
        endTransition(true);
    }
    auto fresh = build(top, back);
    Animator::performWithoutAnimation([&] {
        // It starts invisible; setTransitionProgress raises it.
        fresh->view->setAlpha(0);
        addSubview(fresh->view);
        layoutContent(*fresh);
    });
    incoming_ = fresh;
}

void NavigationBar::setTransitionProgress(double progress) {
    if (!incoming_) {
        return;
    }
    // For example, progress 0.3 gives the old content alpha 0.7 and the new content 0.3. Values
    // outside 0..1 are clamped first.
    progress = std::clamp(progress, 0.0, 1.0);
    if (current_) {
        current_->view->setAlpha(1 - progress);
    }
    incoming_->view->setAlpha(progress);
}

void NavigationBar::endTransition(bool completed) {
    if (!incoming_) {
        return;
    }
    // Completed keeps the incoming content; otherwise current_ stays and the incoming content is
    // thrown away.
    auto kept = completed ? incoming_ : current_;
    auto dropped = completed ? current_ : incoming_;
    if (dropped) {
        // Running animations are removed before the views are settled, so a pending fade cannot
        // change their alpha after the end.
        Animator::removeAllAnimations(*dropped->view);
        dropped->view->removeFromSuperview();
    }
    if (kept) {
        Animator::removeAllAnimations(*kept->view);
        // The kept content is forced opaque, even when the cross-fade stopped partway.
        Animator::performWithoutAnimation([&] { kept->view->setAlpha(1); });
    }
    current_ = kept;
    incoming_ = nullptr;
}

std::shared_ptr<Button> NavigationBar::backButton() const {
    // During a transition these accessors report the incoming content.
    const auto& shown = incoming_ ? incoming_ : current_;
    return shown ? shown->back : nullptr;
}

std::shared_ptr<View> NavigationBar::titleView() const {
    const auto& shown = incoming_ ? incoming_ : current_;
    return shown ? shown->title : nullptr;
}

std::vector<std::shared_ptr<View>> NavigationBar::leftItemViews() const {
    std::vector<std::shared_ptr<View>> views;
    if (const auto& shown = incoming_ ? incoming_ : current_) {
        for (const Entry& entry : shown->left) {
            views.push_back(entry.view);
        }
    }
    return views;
}

std::vector<std::shared_ptr<View>> NavigationBar::rightItemViews() const {
    std::vector<std::shared_ptr<View>> views;
    if (const auto& shown = incoming_ ? incoming_ : current_) {
        for (const Entry& entry : shown->right) {
            views.push_back(entry.view);
        }
    }
    return views;
}

// Layout

std::pair<double, double> NavigationBar::placeTitle(double width, double leftEnd, double rightStart,
                                                    double titleWidth) {
    // Worked example: width 320, leftEnd 150, rightStart 280, titleWidth 100. Available is 130 and
    // w is 100. The centred x of 110 passes min(110,180), then max(...,150) gives x 150. If the
    // sides overlap, w becomes 0 and x becomes leftEnd.
    const double available = std::max(0.0, rightStart - leftEnd);
    const double w = std::clamp(titleWidth, 0.0, available);
    // Clear of the left side first: with no room at all the title sits
    // where the left items end.
    const double x = std::max(std::min((width - w) / 2, rightStart - w), leftEnd);
    return {x, w};
}

void NavigationBar::layoutContent(Content& content) {
    const double width = bounds().width();
    // The content sits at the bottom of the bar: on a bar kHeight (64) tall it starts at y 20.
    const double height = kContentHeight;
    content.view->setFrame(QRectF(0, bounds().height() - height, width, height));

    // Buttons carry their padding inside their frames; custom views get it
    // around them.
    auto place = [&](Entry& entry, double x, bool fromRight) {
        // A button fills the content height at its intrinsic width. The return value is how far
        // the row advances.
        if (entry.button) {
            const double w = entry.button->intrinsicContentSize().width();
            entry.view->setFrame(QRectF(fromRight ? x - w : x, 0, w, height));
            return w;
        }
        const QSizeF size = entry.view->bounds().size();
        // A custom view keeps its size and is centred vertically with kButtonPadding on each side.
        // For example, a view 30 wide takes 30 + 2*8 = 46 points of the row.
        const double w = size.width() + 2 * kButtonPadding;
        const double left = (fromRight ? x - w : x) + kButtonPadding;
        entry.view->setFrame(QRectF(left, (height - size.height()) / 2, size.width(), size.height()));
        return w;
    };

    // Without a back button the row starts at kEdgeMargin. With one, the row starts where the back
    // button ends, because its frame starts at 0 and its left content inset supplies the margin.
    double left = kEdgeMargin;
    if (content.back) {
        // For example, on a bar 375 wide the back button is at most 125 wide, and its title is
        // truncated at the tail.
        const double w = std::min(content.back->intrinsicContentSize().width(), width * kMaxBackButtonFraction);
        content.back->setFrame(QRectF(0, 0, w, height));
        left = w;
    }
    for (Entry& entry : content.left) {
        left += place(entry, left, false);
    }
    double right = width - kEdgeMargin;
    for (Entry& entry : content.right) {
        right -= place(entry, right, true);
    }

    if (content.title) {
        const bool isLabel = content.titleLabel != nullptr;
        // A label is measured by its text and a title view by its current bounds; empty bounds
        // fall back to the intrinsic size.
        QSizeF natural = isLabel ? content.titleLabel->intrinsicContentSize() : content.title->bounds().size();
        if (natural.isEmpty()) {
            // A title view with no size of its own yet: its intrinsic one.
            const QSizeF intrinsic = content.title->intrinsicContentSize();
            // Negative intrinsic dimensions are treated as 0.
            natural = QSizeF(std::max(0.0, intrinsic.width()), std::max(0.0, intrinsic.height()));
        }
        // Spacing is added only on a side that actually holds something.
        const double titleLeft = left + (content.back || !content.left.empty() ? kItemSpacing : 0);
        const double titleRight = right - (content.right.empty() ? 0 : kItemSpacing);
        const auto [x, w] = placeTitle(width, titleLeft, titleRight, natural.width());
        // A label fills the content height and centres its text itself; a title view keeps its own
        // height and is centred vertically.
        const double h = isLabel ? height : natural.height();
        content.title->setFrame(QRectF(x, (height - h) / 2, w, h));
    }
}

void NavigationBar::layoutSubviews() {
    // Both slots are laid out, since both are visible during a transition.
    for (const auto& content : {current_, incoming_}) {
        if (content) {
            layoutContent(*content);
        }
    }
}

QSizeF NavigationBar::sizeThatFits(const QSizeF& size) const {
    // The height is always kHeight; the offered width is kept.
    return QSizeF(size.width(), kHeight);
}

void NavigationBar::draw(QPainter& painter, const QRectF&) {
    const QRectF area = bounds();
    // The background image is drawn stretched over the background colour; a null image draws
    // nothing.
    if (backgroundImage_ && !backgroundImage_->isNull()) {
        backgroundImage_->draw(painter, area);
    }
    // An unset shadow draws a one-pixel hairline, e.g. 0.5 points at scale 2. A set but null image
    // draws no line at all.
    if (!shadowImage_) {
        const double hairline = 1 / screenScale(*this);
        painter.fillRect(QRectF(area.left(), area.bottom() - hairline, area.width(), hairline),
                         defaultShadowColor().qcolor());
    } else if (!shadowImage_->isNull()) {
        const double h = shadowImage_->size().height();
        shadowImage_->draw(painter, QRectF(area.left(), area.bottom() - h, area.width(), h));
    }
}

} // namespace platform
