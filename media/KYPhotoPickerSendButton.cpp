/*
 * Builds the bar's send button and its count badge, and shows the locked state while a send runs.
 * makeBadge comes first because make takes the badge as a subview. showLock then works on that
 * badge and on the screen view. It finds the spinner and cover from any earlier call by their tags
 * and removes them, so calling it again never stacks them.
 */
#include "media/KYPhotoPickerSendButton.h"

#include "media/KYPhotoPicker.h"
#include "media/KYPhotoPickerLook.h"

#include "kit/KYPalette.h"
#include "kit/UIColorKYAdditions.h"
#include "platform/toolkit/controls/ActivityIndicatorView.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

namespace KYPhotoPickerSendButton {

namespace Look = KYPhotoPickerLook;
using UIColorKYAdditions::colorWithHex;

// The badge starts hidden, and the caller shows it with a count. It takes no touches, so a tap on
// it reaches the button underneath.
std::shared_ptr<platform::Label> makeBadge() {
    auto badge = platform::View::create<platform::Label>();
    badge->setFrame(QRectF(0, Look::kBadgeY, Look::kBadgeSide, Look::kBadgeSide));
    badge->setBackgroundColor(colorWithHex(KYPalette::kAccent));
    badge->setTextColor(platform::Color::white());
    badge->setFont(platform::Font::system(Look::kBadgeFontSize));
    badge->setTextAlignment(platform::TextAlignment::Center);
    badge->setCornerRadius(Look::kBadgeSide / 2);
    badge->setClipsToBounds(true);
    badge->setHidden(true);
    badge->setUserInteractionEnabled(false);
    return badge;
}

// The disabled state gets the same title but the secondary colour, so a locked send still reads as
// the send button.
std::shared_ptr<platform::Button> make(const std::shared_ptr<platform::Label>& badge) {
    auto button = platform::View::create<platform::Button>(platform::ButtonType::Custom);
    button->setFrame(QRectF(0, 0, Look::kBarButtonWidth, Look::kBarButtonHeight));
    button->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Right);
    button->setTitle(KYPhotoPicker::kSendTitle);
    button->setTitle(KYPhotoPicker::kSendTitle, platform::ControlState::Disabled);
    button->titleLabel()->setFont(platform::Font::system(Look::kBarFontSize));
    button->setTitleColor(colorWithHex(KYPalette::kAccent));
    button->setTitleColor(colorWithHex(KYPalette::kSecondaryText), platform::ControlState::Disabled);
    button->addSubview(badge);
    return button;
}

void showLock(platform::View& screenView, platform::Label& badge, bool lock) {
    // Both old pieces are removed before either branch runs, so unlocking undoes an earlier lock
    // and locking twice leaves one spinner and one cover.
    if (auto cover = screenView.viewWithTag(KYPhotoPicker::kLockCoverTag)) {
        cover->removeFromSuperview();
    }
    if (auto indicator = std::dynamic_pointer_cast<platform::ActivityIndicatorView>(
            badge.viewWithTag(KYPhotoPicker::kLockIndicatorTag))) {
        indicator->stopAnimating();
        indicator->removeFromSuperview();
    }
    if (!lock) {
        badge.setBackgroundColor(colorWithHex(KYPalette::kAccent));
        return;
    }
    // The spinner is centred from the badge's width. With b = 20 its frame is 10×10 at (5, 5). The
    // text is cleared so the spinner is the only thing in the badge.
    const double b = badge.bounds().width();
    auto indicator =
        platform::View::create<platform::ActivityIndicatorView>(platform::ActivityIndicatorView::Style::Gray);
    indicator->setFrame(QRectF(b / 4, b / 4, 10, b / 2));
    indicator->setTag(KYPhotoPicker::kLockIndicatorTag);
    badge.addSubview(indicator);
    indicator->startAnimating();
    badge.setText(QString());
    badge.setBackgroundColor(platform::Color::clear());
    // Over the whole screen, whatever its size.
    auto cover = platform::View::create(screenView.bounds());
    cover->setTag(KYPhotoPicker::kLockCoverTag);
    cover->setBackgroundColor(platform::Color::clear());
    screenView.addSubview(cover);
    // The edge constraints keep the cover over the whole screen even after the screen view changes
    // size.
    platform::Constraints::make(cover, [](platform::ConstraintMaker& make) { make.edges().equalToSuperview(); });
}

} // namespace KYPhotoPickerSendButton
