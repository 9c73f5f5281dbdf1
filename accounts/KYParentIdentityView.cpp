#include "accounts/KYParentIdentityView.h"

#include "accounts/KYIdentityChoice.h"

#include "frame/KYPalette.h"
#include "uikit/KYButton.h"

#include "platform/foundation/AppInfo.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/text/Label.h"

using platform::ControlEvent;

KYParentIdentityView::KYParentIdentityView(const QRectF& frame) : platform::View(frame) {
    inintView();
}

KYParentIdentityView::~KYParentIdentityView() = default;

namespace {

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
    button->addTarget(owner(), ControlEvent::TouchDown,
                      [this](platform::Control& control) { buttonTouchDown(static_cast<platform::Button&>(control)); });
    button->addTarget(owner(), ControlEvent::TouchUpInside,
                      [this](platform::Control& control) { selectRole(static_cast<platform::Button&>(control)); });
    return button;
}

void KYParentIdentityView::inintView() {
    const platform::ScreenMetrics screen = platform::AppInfo::shared().screen();
    const double W = screen.width;
    const double scale = screen.height / kDesignHeight;

    auto title = KYIdentityChoice::centredLabel(kTitle, kTitleFontSize, KYPalette::kBodyText);
    title->setFrame(QRectF((W - kTitleWidth) / 2, scale * kTitleTop, kTitleWidth, kTitleHeight));
    addSubview(title);
    auto subtitle = KYIdentityChoice::centredLabel(kSubtitle, kSubtitleFontSize, KYPalette::kSecondaryText);
    subtitle->setFrame(
        QRectF((W - kTitleWidth) / 2, title->frame().bottom() + kSubtitleGap, kTitleWidth, kSubtitleHeight));
    addSubview(subtitle);

    auto mother = roleButton(kMotherTitle, kMotherImageName, kMotherTag);
    mother->setFrame(QRectF((W - 2 * kRoleWidth - kRoleSpacing) / 2, subtitle->frame().bottom() + scale * kRolesGap,
                            kRoleWidth, kRoleHeight));
    addSubview(mother);
    auto father = roleButton(kFatherTitle, kFatherImageName, kFatherTag);
    father->setFrame(QRectF(mother->frame().right() + kRoleSpacing, mother->frame().top(), kRoleWidth, kRoleHeight));
    addSubview(father);

    KYIdentityChoice::addCheckMark(*mother, kCheckImageName, kPictureSize, kCheckMarkTag);

    auto next = std::make_shared<KYButton>(
        QRectF((W - kNextWidth) / 2, mother->frame().bottom() + scale * kNextGap, kNextWidth, kNextHeight));
    next->setTag(kNextTag);
    next->setTitle(kNextTitle);
    next->setEnabled(false);
    next->addTarget(owner(), ControlEvent::TouchUpInside,
                    [this](platform::Control& control) { doNext(static_cast<platform::Button&>(control)); });
    addSubview(next);
}

void KYParentIdentityView::doNext(platform::Button& button) {
    if (auto delegate = delegate_.lock()) {
        delegate->KYParentIdentityViewNextButtonDidClick(*this, button, parentType_);
    }
}

void KYParentIdentityView::buttonTouchDown(platform::Button& button) {
    button.setHighlighted(false);
}

void KYParentIdentityView::selectRole(platform::Button& button) {
    button.setHighlighted(false);
    if (button.isSelected()) {
        return;
    }
    const bool mother = button.tag() == kMotherTag;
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
