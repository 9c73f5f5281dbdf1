#include "accounts/KYParentIdentityView.h"

#include "frame/KYPalette.h"
#include "frame/UIColorKYAdditions.h"
#include "uikit/KYButton.h"

#include "platform/foundation/AppInfo.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/core/Image.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/text/Label.h"

using platform::ControlEvent;
using platform::ControlState;
using UIColorKYAdditions::colorWithHex;

namespace {

std::shared_ptr<platform::Label> centredLabel(const QString& text, double fontSize, quint32 color) {
    auto label = std::make_shared<platform::Label>();
    label->setText(text);
    label->setFont(platform::Font::system(fontSize));
    label->setTextColor(colorWithHex(color));
    label->setTextAlignment(platform::TextAlignment::Center);
    return label;
}

void ringPicture(platform::Button& button, quint32 color) {
    button.imageView()->setBorderColor(colorWithHex(color));
}

} // namespace

KYParentIdentityView::KYParentIdentityView(const QRectF& frame) : platform::View(frame) {
    inintView();
}

KYParentIdentityView::~KYParentIdentityView() = default;

namespace {

// A role button: the round picture at the top, its title centred below.
class RoleButton : public platform::Button {
public:
    QRectF imageRectForContentRect(const QRectF&) const override {
        return QRectF(0, 0, KYParentIdentityView::kPictureSize, KYParentIdentityView::kPictureSize);
    }
    QRectF titleRectForContentRect(const QRectF& contentRect) const override {
        const double top = KYParentIdentityView::kPictureSize + KYParentIdentityView::kRoleTitleGap;
        return QRectF(0, top, contentRect.width(), KYParentIdentityView::kRoleTitleHeight);
    }
};

} // namespace

std::shared_ptr<platform::Button> KYParentIdentityView::roleButton(const QString& title, const QString& imageName,
                                                                   int tag) {
    auto button = std::make_shared<RoleButton>();
    button->setTag(tag);
    button->setTitle(title);
    button->titleLabel()->setFont(platform::Font::system(kRoleFontSize));
    button->setTitleColor(colorWithHex(KYPalette::kSecondaryText), ControlState::Normal);
    button->setTitleColor(colorWithHex(KYPalette::kAccent), ControlState::Selected);
    const platform::Image picture = platform::Image::named(imageName);
    button->setImage(picture, ControlState::Normal);
    button->setImage(picture, ControlState::Highlighted | ControlState::Selected);
    button->setAdjustsImageWhenHighlighted(false);
    button->titleLabel()->setTextAlignment(platform::TextAlignment::Center);
    const auto pictureView = button->imageView();
    pictureView->setBorderWidth(kPictureBorderWidth);
    pictureView->setBorderColor(colorWithHex(KYPalette::kSecondaryText));
    pictureView->setCornerRadius(kPictureCornerRadius);
    button->addTarget(lifetime_.owner(), ControlEvent::TouchDown,
                      [this](platform::Control& control) { buttonTouchDown(static_cast<platform::Button&>(control)); });
    button->addTarget(lifetime_.owner(), ControlEvent::TouchUpInside,
                      [this](platform::Control& control) { selectRole(static_cast<platform::Button&>(control)); });
    return button;
}

void KYParentIdentityView::inintView() {
    const platform::ScreenMetrics screen = platform::AppInfo::shared().screen();
    const double W = screen.width;
    const double scale = screen.height / kDesignHeight;

    auto title = centredLabel(kTitle, kTitleFontSize, KYPalette::kBodyText);
    title->setFrame(QRectF((W - kTitleWidth) / 2, scale * kTitleTop, kTitleWidth, kTitleHeight));
    addSubview(title);
    auto subtitle = centredLabel(kSubtitle, kSubtitleFontSize, KYPalette::kSecondaryText);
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

    auto check = std::make_shared<platform::ImageView>(platform::Image::named(kCheckImageName));
    const QSizeF size = check->image().size();
    check->setFrame(QRectF(kPictureSize - size.width(), kPictureSize - size.height(), size.width(), size.height()));
    check->setTag(kCheckMarkTag);
    check->setHidden(true);
    mother->addSubview(check);

    auto next = std::make_shared<KYButton>(
        QRectF((W - kNextWidth) / 2, mother->frame().bottom() + scale * kNextGap, kNextWidth, kNextHeight));
    next->setTag(kNextTag);
    next->setTitle(kNextTitle);
    next->setEnabled(false);
    next->addTarget(lifetime_.owner(), ControlEvent::TouchUpInside,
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
        other->setSelected(false);
        ringPicture(*other, KYPalette::kSecondaryText);
    }
    button.setSelected(true);
    ringPicture(button, KYPalette::kAccent);
    if (auto check = viewWithTag(kCheckMarkTag)) {
        // Same corner, now of the chosen picture.
        button.addSubview(check);
        check->setHidden(false);
    }
    if (auto next = std::dynamic_pointer_cast<platform::Button>(viewWithTag(kNextTag))) {
        next->setEnabled(true);
    }
}
