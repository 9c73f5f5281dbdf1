/*
 * Builds the phone-entry screen for a link request: a banner image, a number-pad text field
 * centred on it, and a send button below. Frames are computed only in layoutSubviews from the
 * view's width, and a tap gesture on the whole view dismisses the keyboard.
 */
#include "accounts/KYAccountRelateView.h"

#include "accounts/KYFamilyWords.h"
#include "kit/KYPalette.h"
#include "kit/KYUserInfo.h"
#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/text/Keyboard.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;

KYAccountRelateView::KYAccountRelateView(const QRectF& frame) : View(frame) {
    setBackgroundColor(colorWithHex(KYPalette::kWhite));
    bannerView_ = View::create<ImageView>();
    bannerView_->setImage(Image::named(QStringLiteral("image_relate_bg")));
    bannerView_->setContentMode(ContentMode::ScaleAspectFill);
    bannerView_->setClipsToBounds(true);
    bannerView_->setBackgroundColor(colorWithHex(kBannerBackground));
    addSubview(bannerView_);

    textField_ = View::create<KYTextField>();
    textField_->setBackgroundColor(colorWithHex(KYPalette::kWhite));
    textField_->setKeyboardType(KeyboardType::NumberPad);
    // The placeholder word is chosen from the signed-in user's gender once, at construction; a
    // later gender change does not update it.
    textField_->setPlaceholder(
        kPlaceholderFormat.arg(KYFamilyWords::otherParent(KYUserInfo::sharedUserInfo().gender())));
    addSubview(textField_);

    button_ = View::create<KYButton>();
    button_->setTitle(kButtonTitle);
    addSubview(button_);

    auto tap = std::make_shared<TapGestureRecognizer>();
    // The tap is added to the whole view, so a tap anywhere, the field included, asks the field to
    // give up first responder.
    tap->addTarget(owner(), [this](GestureRecognizer&) { closeKeyboard(); });
    addGestureRecognizer(tap);
}

KYAccountRelateView::~KYAccountRelateView() = default;

void KYAccountRelateView::closeKeyboard() {
    textField_->resignFirstResponder();
}

void KYAccountRelateView::layoutSubviews() {
    View::layoutSubviews();
    // Only the width is read; every vertical position is a fixed constant, so a short view can
    // clip the button.
    const double width = bounds().width();
    bannerView_->setFrame(QRectF(0, 0, width, kBannerHeight));
    // Example: at width 375 the field sits at x (375 - 260) / 2 = 57.5 and y (170 - 40) / 2 = 65,
    // centred inside the banner.
    textField_->setFrame(
        QRectF((width - kFieldWidth) / 2, (kBannerHeight - kFieldHeight) / 2, kFieldWidth, kFieldHeight));
    // At width 375 the button sits at x 67.5 and y 170 + 100 = 270.
    button_->setFrame(QRectF((width - kButtonWidth) / 2, kBannerHeight + kButtonGap, kButtonWidth, kButtonHeight));
}
