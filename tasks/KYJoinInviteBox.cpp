/*
 * Builds the invite box once, fully styled, and lays it out again from its width on each
 * layoutSubviews; only the label's text changes afterwards, through setText. The button's title
 * comes from the other parent's word, and its tap runs the caller's invite callback.
 */
#include "tasks/KYJoinInviteBox.h"

#include "kit/UIColorKYAdditions.h"
#include "kit/UIImageKYAdditions.h"
#include "tasks/KYJoinLook.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;
namespace Look = KYJoinLook::Invite;

KYJoinInviteBox::KYJoinInviteBox(const QString& otherParent, std::function<void()> invite) {
    setBackgroundColor(colorWithHex(Look::kBackground));
    setCornerRadius(Look::kRadius);
    setClipsToBounds(true);
    icon_ = View::create<ImageView>(Image::named(Look::kIcon));
    text_ = View::create<Label>();
    text_->setFont(Font::system(Look::kTextFontSize));
    text_->setTextColor(colorWithHex(Look::kTextColor));
    button_ = View::create<Button>();
    button_->setBackgroundImage(UIImageKYAdditions::createImageWithColor(colorWithHex(Look::kButtonColor)));
    // A second solid image for the Highlighted state shows while the button is held down.
    button_->setBackgroundImage(UIImageKYAdditions::createImageWithColor(colorWithHex(Look::kButtonPressedColor)),
                                ControlState::Highlighted);
    button_->setTitle(Look::kButtonFormat.arg(otherParent));
    button_->setTitleColor(colorWithHex(KYPalette::kWhite));
    button_->titleLabel()->setFont(Font::system(Look::kButtonFontSize));
    button_->setCornerRadius(Look::kButtonRadius);
    button_->setClipsToBounds(true);
    // An empty callback is skipped, so a box built without one simply ignores taps.
    button_->addTarget(owner(), ControlEvent::TouchUpInside, [invite = std::move(invite)](Control&) {
        if (invite) {
            invite();
        }
    });
    addSubview(icon_);
    addSubview(text_);
    addSubview(button_);
}

KYJoinInviteBox::~KYJoinInviteBox() = default;

void KYJoinInviteBox::setText(const QString& text) {
    text_->setText(text);
}

void KYJoinInviteBox::layoutSubviews() {
    // The button keeps its distance from the screen's edge, an inset past
    // the box's.
    const double width = bounds().width();
    const double screenWidth = width + 2 * Look::kInset;
    const QSizeF icon = icon_->image().size();
    // Centred on the fixed 45-point height rather than bounds(): a 20-high icon sits at y 12.5.
    icon_->setFrame(QRectF(Look::kIconLeft, (Look::kHeight - icon.height()) / 2, icon.width(), icon.height()));
    text_->setFrame(QRectF(icon_->frame().right() + Look::kTextGap, Look::kTextTop,
                           width - icon.width() - Look::kTextGap - Look::kButtonReserve, Look::kTextHeight));
    // In box coordinates the left works out to width − 75: a 345-wide box on a 375 screen puts it
    // at 270, ending at 330, 15 short of the box's right.
    button_->setFrame(
        QRectF(screenWidth - Look::kButtonFromRight, Look::kButtonTop, Look::kButtonWidth, Look::kButtonHeight));
}
