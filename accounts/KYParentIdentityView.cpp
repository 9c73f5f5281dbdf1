/*
 * Builds the mother/father choice: a title, a subtitle, two picture buttons, a tick and a next
 * button, all found again by tag. A tap on a role marks that button chosen, clears the other,
 * moves the tick onto it, records the KYGender code and enables next. Next reports the recorded
 * code to the delegate, held weakly. layoutSubviews centres everything horizontally and scales the
 * vertical gaps by the screen's height against a 667-point design.
 */
#include "accounts/KYParentIdentityView.h"

#include "accounts/KYIdentityChoice.h"

#include "kit/KYPalette.h"
#include "controls/KYButton.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/text/Label.h"

using platform::ControlEvent;

KYParentIdentityView::KYParentIdentityView(const QRectF& frame) : platform::View(frame) {
    inintView();
}

KYParentIdentityView::~KYParentIdentityView() = default;

namespace {

// The shared look of both role pictures, taken from the view's constants so layout and drawing
// agree.
const KYIdentityChoice::PictureLook kRoleLook{
    .pictureSize = KYParentIdentityView::kPictureSize,
    .cornerRadius = KYParentIdentityView::kPictureCornerRadius,
    .borderWidth = KYParentIdentityView::kPictureBorderWidth,
    .fontSize = KYParentIdentityView::kRoleFontSize,
    .titleGap = KYParentIdentityView::kRoleTitleGap,
    .titleHeight = KYParentIdentityView::kRoleTitleHeight,
};

} // namespace

std::shared_ptr<platform::Button> KYParentIdentityView::roleButton(const QString& title, const QString& imageName,
                                                                   int tag) {
    auto button = KYIdentityChoice::pictureButton(title, imageName, tag, kRoleLook);
    // Clearing the highlight on touch-down keeps a role button from showing a pressed state.
    button->addTarget(owner(), ControlEvent::TouchDown,
                      [this](platform::Control& control) { buttonTouchDown(static_cast<platform::Button&>(control)); });
    button->addTarget(owner(), ControlEvent::TouchUpInside,
                      [this](platform::Control& control) { selectRole(static_cast<platform::Button&>(control)); });
    return button;
}

void KYParentIdentityView::inintView() {
    title_ = KYIdentityChoice::centredLabel(kTitle, kTitleFontSize, KYPalette::kBodyText);
    addSubview(title_);
    subtitle_ = KYIdentityChoice::centredLabel(kSubtitle, kSubtitleFontSize, KYPalette::kSecondaryText);
    addSubview(subtitle_);

    auto mother = roleButton(kMotherTitle, kMotherImageName, kMotherTag);
    addSubview(mother);
    auto father = roleButton(kFatherTitle, kFatherImageName, kFatherTag);
    addSubview(father);

    // The tick starts on the mother button; selectRole moves it to whichever role is chosen.
    KYIdentityChoice::addCheckMark(*mother, kCheckImageName, kPictureSize, kCheckMarkTag);

    auto next = std::make_shared<KYButton>();
    next->setTag(kNextTag);
    next->setTitle(kNextTitle);
    // Next stays disabled until selectRole enables it, so parentType_ is never 0 when doNext runs
    // from a tap.
    next->setEnabled(false);
    next->addTarget(owner(), ControlEvent::TouchUpInside,
                    [this](platform::Control& control) { doNext(static_cast<platform::Button&>(control)); });
    addSubview(next);
}

void KYParentIdentityView::layoutSubviews() {
    View::layoutSubviews();
    const double W = bounds().width();
    // Only the gaps above the title, the roles and next are scaled; the subtitle gap and all sizes
    // stay fixed.
    const double scale = KYIdentityChoice::screenHeightScale(*this, kDesignHeight);
    const auto mother = viewWithTag(kMotherTag);
    const auto father = viewWithTag(kFatherTag);
    const auto next = viewWithTag(kNextTag);

    title_->setFrame(QRectF((W - kTitleWidth) / 2, scale * kTitleTop, kTitleWidth, kTitleHeight));
    subtitle_->setFrame(
        QRectF((W - kTitleWidth) / 2, title_->frame().bottom() + kSubtitleGap, kTitleWidth, kSubtitleHeight));
    // The two roles and their spacing form one centred block; at W = 375 the mother sits at x =
    // (375 - 160 - 75) / 2 = 70 and the father at 70 + 80 + 75 = 225.
    mother->setFrame(QRectF((W - 2 * kRoleWidth - kRoleSpacing) / 2, subtitle_->frame().bottom() + scale * kRolesGap,
                            kRoleWidth, kRoleHeight));
    father->setFrame(QRectF(mother->frame().right() + kRoleSpacing, mother->frame().top(), kRoleWidth, kRoleHeight));
    next->setFrame(QRectF((W - kNextWidth) / 2, mother->frame().bottom() + scale * kNextGap, kNextWidth, kNextHeight));
}

void KYParentIdentityView::doNext(platform::Button& button) {
    // With no delegate left, the tap does nothing.
    if (auto delegate = delegate_.lock()) {
        delegate->KYParentIdentityViewNextButtonDidClick(*this, button, parentType_);
    }
}

void KYParentIdentityView::buttonTouchDown(platform::Button& button) {
    button.setHighlighted(false);
}

void KYParentIdentityView::selectRole(platform::Button& button) {
    button.setHighlighted(false);
    // A second tap on the chosen role changes nothing.
    if (button.isSelected()) {
        return;
    }
    const bool mother = button.tag() == kMotherTag;
    // Mother maps to KYGenderFemale, any other tag to KYGenderMale.
    parentType_ = mother ? KYGenderFemale : KYGenderMale;
    if (auto other = std::dynamic_pointer_cast<platform::Button>(viewWithTag(mother ? kFatherTag : kMotherTag))) {
        KYIdentityChoice::setChosen(*other, false);
    }
    KYIdentityChoice::setChosen(button, true);
    if (auto check = viewWithTag(kCheckMarkTag)) {
        // Same corner, now of the chosen picture.
        button.addSubview(check);
        check->setHidden(false);
    }
    if (auto next = std::dynamic_pointer_cast<platform::Button>(viewWithTag(kNextTag))) {
        next->setEnabled(true);
    }
}
