/*
 * Builds a centred card alert in one of three styles. setTitle, setMessage, setIcon and
 * setContentView fill lazily created views and ask for a new constraint pass.
 * updateViewConstraints derives the style's Chrome (header, gaps, footer, picture and close button
 * placement, overhang) and clamps the body so the card fits the screen. It then remakes every
 * constraint and rebuilds the footer buttons. Footer taps go through close, which lets only one
 * dismissal through and runs the chosen action's handler once the alert has gone. The controller
 * is its own transitioning delegate and hands out animation controllers made for its style.
 */
#include "controls/KYAlertController.h"

#include "controls/KYAlertControllerAnimationController.h"

#include "kit/KYPalette.h"
#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/scroll/ScrollView.h"
#include "platform/toolkit/layout/Constraints.h"

#include <cassert>

using namespace platform;
using UIColorKYAdditions::colorWithHex;

namespace {

// Colours.
constexpr quint32 kBodyTextColor = KYPalette::kBodyText;
constexpr quint32 kAccentColor = KYPalette::kAccent;
constexpr quint32 kCancelColor = KYPalette::kSecondaryText;
constexpr quint32 kHairlineColor = KYPalette::kDarkRule;
constexpr quint32 kCloseableHeaderColor = 0xF0F0F0;

// Fonts.
constexpr double kHeaderFontSize = 16;
constexpr double kMessageFontSize = 14;
constexpr double kAlertButtonFontSize = 14;

// The card and what is in it.
constexpr int kCardWidth = 260;
constexpr double kCardCornerRadius = 15;
constexpr double kBodyInset = 15;
// 260 − 2 × 15 = 230 points. Message labels are measured and laid out at this width.
constexpr double kBodyWidth = kCardWidth - 2 * kBodyInset;
constexpr double kHairline = 0.5;

// The text buttons of the Alert style fill the footer's width.
constexpr double kTextButtonHeight = 38;
// The pills of the Icon style.
constexpr double kPillHeight = 30;
constexpr double kPillTop = 15;
constexpr double kPillMargin = 10;
constexpr double kPillSpacing = 20;
constexpr double kPillCornerRadius = kPillHeight / 2;

// The small picture stands on the card's top edge; the large one sits in
// the card above the title.
constexpr QSizeF kSmallIconSize{60, 62};
constexpr double kLargeIconSide = 120;
constexpr double kLargeIconBottom = 145;

// The close button hangs over the card's top right corner.
constexpr double kCloseButtonSide = 25;
constexpr double kCloseButtonAbove = 7;
constexpr double kCloseButtonOutside = 3;
const QString kCloseImageName = QStringLiteral("button_close_heighlight");

// The card, with whatever hangs over its edges, stays this far inside the
// screen's height. What hangs over counts twice for the small icon (the
// card is centred, so room goes on both sides) and as the close button's
// full side for the Closeable style.
constexpr double kScreenMargin = 60;
// 2 × 62 = 124 points of screen height reserved for the small picture.
constexpr double kSmallIconOverhang = 2 * kSmallIconSize.height();
constexpr double kCloseButtonOverhang = kCloseButtonSide;

Color dimColor() {
    return Color::black().withAlpha(KYAlertController::kDimAlpha);
}

} // namespace

const QString KYAlertController::kDefaultButtonTitle = QStringLiteral("确定");

// Everything of the card but the body: each style's header, gaps, footer and
// the views beside the card.
struct KYAlertController::Chrome {
    // OnTopEdge is the small picture standing on the card's top edge. InCard is the large picture
    // of the pill layout.
    enum class Icon { Hidden, OnTopEdge, InCard };

    bool headerShown = false;
    Color headerBackground = Color::white();
    Color headerText = colorWithHex(kBodyTextColor);
    double headerTop = 0;
    double headerHeight = 0;
    double gapAboveBody = 0;
    double gapBelowBody = 0;
    bool footerShown = true;
    // The footer view itself reaches a hairline further, beyond the card's sides and bottom.
    double footerHeight = 0; // inside the card
    Icon icon = Icon::Hidden;
    bool closeShown = false;
    // Height kept free outside the card. contentMaxHeight subtracts it from the screen's height.
    double overhang = 0;

    // Everything but the body. For example, the Alert style with a title gives 30 + 16 + 15 + 30 +
    // 38 = 129, and the same style without a title gives 0 + 0 + 30 + 30 + 38 = 98.
    double height() const { return headerTop + headerHeight + gapAboveBody + gapBelowBody + footerHeight; }
};

KYAlertController::Chrome KYAlertController::chrome() const {
    const bool title = hasTitle();
    Chrome chrome;
    // The Closeable style shows its header even when the title is empty, and it has no footer.
    if (style_ == KYAlertControllerStyle::Closeable) {
        chrome.headerShown = true;
        chrome.headerBackground = colorWithHex(kCloseableHeaderColor);
        chrome.headerText = colorWithHex(kAccentColor);
        chrome.headerHeight = 33;
        chrome.gapAboveBody = 30;
        chrome.gapBelowBody = 30;
        chrome.footerShown = false;
        chrome.closeShown = true;
        chrome.overhang = kCloseButtonOverhang;
    } else if (usesPillButtons()) {
        chrome.headerShown = title;
        // The header starts below the large picture, which spans 25 to 145 from the card's top.
        // With a title the chrome is 160 + 16 + 10 + 15 + 60 = 261.
        chrome.headerTop = 160;
        chrome.headerHeight = title ? 16 : 0;
        chrome.gapAboveBody = title ? 10 : 0;
        chrome.gapBelowBody = 15;
        chrome.footerHeight = 60;
        chrome.icon = Chrome::Icon::InCard;
    } else {
        chrome.headerShown = title;
        chrome.headerTop = title ? 30 : 0;
        chrome.headerHeight = title ? 16 : 0;
        chrome.gapAboveBody = title ? 15 : 30;
        chrome.gapBelowBody = 30;
        chrome.footerHeight = kTextButtonHeight;
        // Only this style puts the small picture on the card's top edge. Without a picture the
        // icon stays Hidden and no overhang is reserved.
        if (hasIcon()) {
            chrome.icon = Chrome::Icon::OnTopEdge;
            chrome.overhang = kSmallIconOverhang;
        }
    }
    return chrome;
}

std::shared_ptr<KYAlertController> KYAlertController::alertControllerWithTitle(const QString& title,
                                                                               KYAlertControllerStyle style) {
    auto alert = create(style);
    // setTitle creates the header label, and its relayout does nothing yet because the view is not
    // loaded.
    alert->setTitle(title);
    return alert;
}

std::shared_ptr<KYAlertController> KYAlertController::create(KYAlertControllerStyle style) {
    std::shared_ptr<KYAlertController> alert(new KYAlertController(style));
    alert->setModalPresentationStyle(ModalPresentationStyle::Custom);
    // The alert serves as its own transitioning delegate, so its presentation and dismissal use
    // the animation controllers returned at the end of this file.
    alert->setTransitioningDelegate(alert);
    return alert;
}

KYAlertController::KYAlertController(KYAlertControllerStyle style) : style_(style) {}

KYAlertController::~KYAlertController() = default;

// Content

void KYAlertController::setTitle(const QString& title) {
    ViewController::setTitle(title);
    // hasTitle reads this label's text, so an empty title hides the header in every style but
    // Closeable.
    headerLabel()->setText(title);
    relayout();
}

bool KYAlertController::hasTitle() const {
    // The result is false while the header label has never been created.
    return headerLabel_ && !headerLabel_->text().isEmpty();
}

void KYAlertController::setMessage(const QString& message) {
    message_ = message;
    // Marks the content view as a message label, which lets a later setTextAlignment reach it.
    hasMessage_ = true;
    const Font font = Font::system(kMessageFontSize);
    // The label's frame takes this measured height, and setContentView takes contentHeight_ from
    // that frame.
    const double height = NSStringKYAdditions::heightWithFont(message, font, kBodyWidth);
    auto label = View::create<Label>(QRectF(0, 0, kBodyWidth, height));
    label->setText(message);
    label->setFont(font);
    label->setTextColor(colorWithHex(kBodyTextColor));
    label->setNumberOfLines(0);
    label->setTextAlignment(textAlignment_);
    setContentView(label);
}

void KYAlertController::setTextAlignment(TextAlignment alignment) {
    textAlignment_ = alignment;
    if (!hasMessage_) {
        return;
    }
    // The cast leaves a custom content view untouched, even when hasMessage_ is still set from an
    // earlier message.
    if (auto label = std::dynamic_pointer_cast<Label>(contentView_)) {
        label->setTextAlignment(alignment);
    }
}

void KYAlertController::setIcon(const Image& icon) {
    icon_ = icon;
    iconView()->setImage(icon);
    relayout();
}

void KYAlertController::setContentView(const std::shared_ptr<View>& view) {
    contentView_ = view;
    // The body holds one content view at a time. Passing null clears the body and sets the content
    // height to 0.
    removeSubviewsInView(*bodyView());
    // The height is read from the frame once, here, so a later change to the view's frame is not
    // picked up until setContentView is called again.
    contentHeight_ = view ? view->frame().height() : 0;
    if (view) {
        bodyView()->addSubview(view);
    }
    relayout();
}

void KYAlertController::addAction(const std::shared_ptr<KYAlertAction>& action) {
    assert(action);
    // No relayout is requested here: the new action gets its button at the next constraint pass,
    // when makeButton rebuilds the footer.
    actions_.push_back(action);
}

double KYAlertController::contentMaxHeight(double height, double screenHeight) const {
    const Chrome chrome = this->chrome();
    // For example, on a 568-point screen with the Alert style, a title and a small picture, the
    // limit is 568 − 60 − 129 − 124 = 255. A 300-point message is then shown 255 tall and scrolls.
    const double limit = screenHeight - kScreenMargin - chrome.height() - chrome.overhang;
    return limit > height ? height : limit;
}

bool KYAlertController::usesPillButtons() const {
    // Without a picture the Icon style keeps the Alert style's card, whose
    // 38-point footer has no room for the pills: it keeps the text buttons.
    return style_ == KYAlertControllerStyle::Icon && hasIcon();
}

void KYAlertController::removeSubviewsInView(View& view) {
    // auto deduces a value, so this is a copy of the list, and removing each subview does not
    // disturb the loop.
    const auto subviews = view.subviews();
    for (const auto& subview : subviews) {
        subview->removeFromSuperview();
    }
}

// Closing

void KYAlertController::dismissController() {
    // Closes without any handler. The lone default button and the close button use this.
    close({});
}

void KYAlertController::close(std::function<void()> after) {
    if (closing_) {
        return;
    }
    closing_ = true;
    // The flag is shared with the completion, so it tells whether the dismissal finished during
    // the call and stays valid if the completion runs later.
    auto finished = std::make_shared<bool>(false);
    dismissViewController(true, [finished, after = std::move(after)] {
        *finished = true;
        if (after) {
            after();
        }
    });
    // When the dismissal is neither running nor already done, it did not take place.
    if (!isBeingDismissed() && !*finished) {
        closing_ = false; // refused (its presentation still runs): a later tap may close it
    }
}

void KYAlertController::footerButtonClick(const Button& button) {
    // The tag is the action index set in makeButton. A tag outside the current actions, for
    // example after buttons went stale, is ignored.
    const int index = button.tag();
    if (index < 0 || size_t(index) >= actions_.size()) {
        return;
    }
    // Copies the shared pointer, which keeps the action alive for the completion below.
    const auto action = actions_[size_t(index)];
    if (!action->isEnabled()) {
        return;
    }
    // The action, not the alert, is kept for the handler: the alert may be
    // gone by the time its dismissal completes.
    close([action] {
        if (const auto handler = action->handler()) {
            handler(*action);
        }
    });
}

void KYAlertController::bindCardToCentre() {
    // Drops the Closeable card's off-screen offset at the next constraint pass.
    cardCentred_ = true;
    setNeedsUpdateConstraints();
}

// ViewController:

void KYAlertController::viewDidLoad() {
    ViewController::viewDidLoad();
    initSubViews();
}

void KYAlertController::initSubViews() {
    const auto root = view();
    root->setBackgroundColor(dimColor());
    // The picture and the close button are added after the card, so the parts that hang over its
    // edges are drawn above it.
    root->addSubview(alertView());
    root->addSubview(iconView());
    root->addSubview(closeButton());
    alertView()->addSubview(headerLabel());
    alertView()->addSubview(bodyView());
    alertView()->addSubview(footerView());
    // Builds the constraints as soon as the views are in place.
    updateViewConstraintsIfNeeded();
}

void KYAlertController::viewWillLayoutSubviews() {
    ViewController::viewWillLayoutSubviews();
    // The card's limit follows the screen's height: a screen of another
    // height takes new constraints at once.
    if (view()->bounds().height() != constrainedScreenHeight_) {
        setNeedsUpdateConstraints();
        updateViewConstraintsIfNeeded();
    }
}

void KYAlertController::relayout() {
    // Before the view loads there is nothing to constrain: initSubViews builds the constraints
    // when it does.
    if (isViewLoaded()) {
        setNeedsUpdateConstraints();
    }
}

void KYAlertController::updateViewConstraints() {
    const Chrome chrome = this->chrome();
    // The alert's view is the screen it is presented on.
    const double screenHeight = view()->bounds().height();
    constrainedScreenHeight_ = screenHeight;
    const double body = contentMaxHeight(contentHeight_, screenHeight);
    const double cardHeight = chrome.height() + body;
    // Until its presentation drops it in, the Closeable card waits with its
    // bottom edge on the screen's top.
    const double cardOffset =
        style_ == KYAlertControllerStyle::Closeable && !cardCentred_ ? -(cardHeight + screenHeight) / 2 : 0;

    const auto card = alertView();
    const auto header = headerLabel();
    const auto footer = footerView();
    header->setHidden(!chrome.headerShown);
    header->setBackgroundColor(chrome.headerBackground);
    header->setTextColor(chrome.headerText);
    footer->setHidden(!chrome.footerShown);
    iconView()->setHidden(chrome.icon == Chrome::Icon::Hidden);
    closeButton()->setHidden(!chrome.closeShown);
    // The content size keeps the full content height even when the body's frame is clamped, so the
    // overflow can be scrolled.
    bodyView()->setContentSize(QSizeF(kBodyWidth, contentHeight_));

    Constraints::remake(card, [&](ConstraintMaker& make) {
        make.size().equalTo(QSizeF(kCardWidth, cardHeight));
        make.centerX().equalToSuperview();
        make.centerY().equalToSuperview().offset(cardOffset);
    });
    Constraints::remake(header, [&](ConstraintMaker& make) {
        make.left().right().equalToSuperview();
        make.top().equalToSuperview().offset(chrome.headerTop);
        make.height().equalTo(chrome.headerHeight);
    });
    Constraints::remake(bodyView(), [&](ConstraintMaker& make) {
        make.left().right().equalToSuperview().inset(kBodyInset);
        // Together with the card's height, these two edges give the body exactly the clamped
        // height computed above.
        make.top().equalTo(header->bottom()).offset(chrome.gapAboveBody);
        make.bottom().equalTo(footer->top()).offset(-chrome.gapBelowBody);
    });
    // The footer reaches a hairline past the card's sides and bottom, so
    // that the clipped card shows only the top line of its border.
    Constraints::remake(footer, [&](ConstraintMaker& make) {
        make.left().equalToSuperview().offset(-kHairline);
        make.right().equalToSuperview().offset(kHairline);
        make.bottom().equalToSuperview().offset(kHairline);
        // With a footer height of 0, as in the Closeable style, the footer's top lies on the
        // card's bottom.
        make.top().equalTo(card->bottom()).offset(-chrome.footerHeight);
    });
    Constraints::remake(iconView(), [&](ConstraintMaker& make) {
        make.centerX().equalTo(card);
        if (chrome.icon == Chrome::Icon::InCard) {
            make.size().equalTo(QSizeF(kLargeIconSide, kLargeIconSide));
            // The large picture's bottom lies 145 points below the card's top, so its top is at
            // 145 − 120 = 25.
            make.bottom().equalTo(card->top()).offset(kLargeIconBottom);
        } else {
            make.size().equalTo(kSmallIconSize);
            // The small picture's bottom lies on the card's top edge, so all 62 points of it stand
            // above the card.
            make.bottom().equalTo(card->top());
        }
    });
    Constraints::remake(closeButton(), [&](ConstraintMaker& make) {
        make.size().equalTo(QSizeF(kCloseButtonSide, kCloseButtonSide));
        make.top().equalTo(card->top()).offset(-kCloseButtonAbove);
        // Seven points above the card's top and three past its right edge.
        make.right().equalTo(card->right()).offset(kCloseButtonOutside);
    });

    // The Closeable style has no footer, so it gets no buttons.
    if (style_ != KYAlertControllerStyle::Closeable) {
        makeButton();
    }
    ViewController::updateViewConstraints();
}

// The footer

namespace {

void styleTextButton(Button& button, const KYAlertAction* action) {
    // Only actions of the Default style take the accent colour. The lone default button, which has
    // no action, takes the cancel colour.
    const Color color =
        colorWithHex(action && action->style() == KYAlertActionStyle::Default ? kAccentColor : kCancelColor);
    button.setTitleColor(color, ControlState::Normal);
    button.setTitleColor(color, ControlState::Highlighted);
    if (!action) {
        return; // the lone default button needs no divider
    }
    // A hairline on each button's left edge divides it from its neighbour
    // (the first one's falls outside the card).
    auto divider = View::create();
    divider->setBackgroundColor(colorWithHex(kHairlineColor));
    divider->setUserInteractionEnabled(false);
    button.addSubview(divider);
    Constraints::make(divider, [](ConstraintMaker& make) {
        make.left().top().bottom().equalToSuperview();
        make.width().equalTo(kHairline);
    });
}

void stylePillButton(Button& button, const KYAlertAction* action) {
    // The lone default button and Default-style actions are filled with the accent colour.
    // Cancel-style actions are white with accent text.
    const bool filled = !action || action->style() == KYAlertActionStyle::Default;
    const Color title = filled ? Color::white() : colorWithHex(kAccentColor);
    button.setTitleColor(title, ControlState::Normal);
    button.setTitleColor(title, ControlState::Highlighted);
    button.setBackgroundColor(filled ? colorWithHex(kAccentColor) : Color::white());
    button.setCornerRadius(kPillCornerRadius);
    button.setBorderWidth(kHairline);
    // The lone default button's border is white, so it does not show against the card.
    button.setBorderColor(action ? colorWithHex(kAccentColor) : Color::white());
}

} // namespace

void KYAlertController::makeButton() {
    const auto footer = footerView();
    removeSubviewsInView(*footer);
    const bool pills = usesPillButtons();
    // With no actions there is still one button, titled kDefaultButtonTitle.
    const int count = actions_.empty() ? 1 : int(actions_.size());
    // kCardWidth is an int, so the text width is divided in whole points: three buttons are 260 /
    // 3 = 86 wide each. Two pills are (260 − 40) / 2 = 110 wide, and 10 + 110 + 20 + 110 leaves 10
    // points on the right.
    const QSizeF size = pills ? QSizeF((kCardWidth - kPillSpacing * count) / count, kPillHeight)
                              : QSizeF(kCardWidth / count, kTextButtonHeight); // whole points
    std::shared_ptr<Button> previous;
    for (int index = 0; index < count; ++index) {
        const KYAlertAction* action = actions_.empty() ? nullptr : actions_[size_t(index)].get();
        auto button = View::create<Button>();
        const QString title = action ? action->title() : kDefaultButtonTitle;
        button->setTitle(title, ControlState::Normal);
        button->setTitle(title, ControlState::Highlighted);
        button->titleLabel()->setFont(Font::system(kAlertButtonFontSize));
        button->setClipsToBounds(true);
        // footerButtonClick reads this tag to find the action.
        button->setTag(index);
        if (pills) {
            stylePillButton(*button, action);
        } else {
            styleTextButton(*button, action);
        }
        // The lone default button has no action to run, so it only dismisses the alert.
        if (action) {
            button->addTarget(owner(), ControlEvent::TouchUpInside,
                              [this](Control& control) { footerButtonClick(static_cast<Button&>(control)); });
        } else {
            button->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { dismissController(); });
        }
        footer->addSubview(button);
        Constraints::make(button, [&](ConstraintMaker& make) {
            make.size().equalTo(size);
            make.top().equalToSuperview().offset(pills ? kPillTop : 0);
            if (!previous) {
                make.left().equalToSuperview().offset(pills ? kPillMargin : 0);
            } else {
                // Each button is chained to its left neighbour's right edge, so the row runs
                // across from the footer's left.
                make.left().equalTo(previous->right()).offset(pills ? kPillSpacing : 0);
            }
        });
        previous = button;
    }
}

// The parts

std::shared_ptr<View> KYAlertController::alertView() {
    if (!alertView_) {
        alertView_ = View::create();
        alertView_->setBackgroundColor(Color::white());
        alertView_->setClipsToBounds(true);
        alertView_->setCornerRadius(kCardCornerRadius);
    }
    return alertView_;
}

std::shared_ptr<Label> KYAlertController::headerLabel() {
    if (!headerLabel_) {
        headerLabel_ = View::create<Label>();
        headerLabel_->setFont(Font::system(kHeaderFontSize));
        headerLabel_->setTextAlignment(TextAlignment::Center);
        // Hidden until the chrome shows it in updateViewConstraints.
        headerLabel_->setHidden(true);
    }
    return headerLabel_;
}

std::shared_ptr<ScrollView> KYAlertController::bodyView() {
    if (!bodyView_) {
        bodyView_ = View::create<ScrollView>();
        bodyView_->setClipsToBounds(true);
    }
    return bodyView_;
}

std::shared_ptr<View> KYAlertController::footerView() {
    if (!footerView_) {
        footerView_ = View::create();
        footerView_->setBorderWidth(kHairline);
        footerView_->setBorderColor(colorWithHex(kHairlineColor));
        // The border runs on all four sides. The footer's constraints push all of it but the top
        // line outside the clipped card.
        footerView_->setHidden(true);
    }
    return footerView_;
}

std::shared_ptr<ImageView> KYAlertController::iconView() {
    if (!iconView_) {
        iconView_ = View::create<ImageView>();
    }
    return iconView_;
}

std::shared_ptr<Button> KYAlertController::closeButton() {
    if (!closeButton_) {
        closeButton_ = View::create<Button>();
        const Image image = Image::named(kCloseImageName);
        closeButton_->setImage(image, ControlState::Normal);
        closeButton_->setImage(image, ControlState::Highlighted);
        // Dismisses the alert without running any action's handler.
        closeButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { dismissController(); });
    }
    return closeButton_;
}

// ViewControllerTransitioning:

std::shared_ptr<AnimatedTransitioning> KYAlertController::animationControllerForPresented(ViewController&,
                                                                                          ViewController&) {
    // Each animation controller is given the direction and the alert's style.
    return std::make_shared<KYAlertControllerAnimationController>(KYAlertControllerAnimationController::Presenting,
                                                                  style_);
}

std::shared_ptr<AnimatedTransitioning> KYAlertController::animationControllerForDismissed(ViewController&) {
    return std::make_shared<KYAlertControllerAnimationController>(KYAlertControllerAnimationController::Dismissing,
                                                                  style_);
}
