/*
 * Builds and drives the baby-stage question: three stage pictures, a boy/girl radio pair, a date
 * button and a finish button, found later by their tags rather than kept as members. Choosing a
 * stage in selectRole deselects the other two and puts the single tick on the chosen picture. It
 * shows the gender pair only for a born child and the date button for any stage but Preparing,
 * then clears the day and tells the delegate. The delegate feeds a picked day back through
 * updateDate, which also decides whether finish is enabled; the date and finish taps only forward
 * the current state to the delegate.
 */
#include "accounts/KYBabyIdentityView.h"

#include "accounts/KYIdentityChoice.h"

#include "kit/KYPalette.h"
#include "kit/UIColorKYAdditions.h"
#include "controls/KYButton.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using platform::ControlEvent;
using platform::ControlState;
using UIColorKYAdditions::colorWithHex;

namespace {

const KYIdentityChoice::PictureLook kStageLook{
    .pictureSize = KYBabyIdentityView::kPictureSize,
    .cornerRadius = KYBabyIdentityView::kPictureCornerRadius,
    .borderWidth = KYBabyIdentityView::kPictureBorderWidth,
    .fontSize = KYBabyIdentityView::kStageFontSize,
    .titleGap = KYBabyIdentityView::kStageTitleGap,
    .titleHeight = KYBabyIdentityView::kStageTitleHeight,
};

} // namespace

// The gender is set before inintView because genderButton reads babyGender_ to choose which radio
// starts selected.
KYBabyIdentityView::KYBabyIdentityView(const QRectF& frame) : platform::View(frame) {
    babyGender_ = KYGenderMale;
    inintView();
}

KYBabyIdentityView::~KYBabyIdentityView() = default;

// A touch-down goes to buttonTouchDown and a completed tap to selectRole, which tells the stages
// apart by tag alone.
std::shared_ptr<platform::Button> KYBabyIdentityView::stageButton(const QString& title, const QString& imageName,
                                                                  int tag) {
    auto button = KYIdentityChoice::pictureButton(title, imageName, tag, kStageLook);
    button->addTarget(owner(), ControlEvent::TouchDown,
                      [this](platform::Control& control) { buttonTouchDown(static_cast<platform::Button&>(control)); });
    button->addTarget(owner(), ControlEvent::TouchUpInside,
                      [this](platform::Control& control) { selectRole(static_cast<platform::Button&>(control)); });
    return button;
}

std::shared_ptr<platform::Button> KYBabyIdentityView::genderButton(const QString& title, int tag) {
    auto button = std::make_shared<platform::Button>();
    button->setTag(tag);
    button->setTitle(title);
    button->titleLabel()->setFont(platform::Font::system(kGenderFontSize));
    button->setTitleColor(colorWithHex(KYPalette::kSecondaryText), ControlState::Normal);
    button->setTitleColor(colorWithHex(KYPalette::kAccent), ControlState::Selected);
    button->setImage(platform::Image::named(kRadioImageName), ControlState::Normal);
    button->setImage(platform::Image::named(kRadioCheckedImageName), ControlState::Selected);
    button->setTitleEdgeInsets(platform::EdgeInsets{0, kGenderTitleInset, 0, 0});
    button->setAdjustsImageWhenHighlighted(false);
    // Starts selected when its side matches the gender. With the boy default, kBoyTag gives true
    // == true and kGirlTag gives false == true, so only the boy shows checked.
    button->setSelected((tag == kBoyTag) == (babyGender_ == KYGenderMale));
    button->setHidden(true);
    button->addTarget(owner(), ControlEvent::TouchUpInside, [this](platform::Control& control) {
        selectBabyGender(static_cast<platform::Button&>(control));
    });
    return button;
}

void KYBabyIdentityView::inintView() {
    title_ = KYIdentityChoice::centredLabel(kTitle, kTitleFontSize, KYPalette::kBodyText);
    addSubview(title_);
    subtitle_ = KYIdentityChoice::centredLabel(kSubtitle, kSubtitleFontSize, KYPalette::kSecondaryText);
    addSubview(subtitle_);

    auto preparing = stageButton(kPreparingTitle, kPreparingImageName, kPreparingTag);
    addSubview(preparing);
    addSubview(stageButton(kExpectantTitle, kExpectantImageName, kExpectantTag));
    addSubview(stageButton(kHasChildrenTitle, kHasChildrenImageName, kHasChildrenTag));

    // One tick view serves all three stages and is found again by kCheckMarkTag. It starts on the
    // preparing picture, and selectRole adds it to each newly chosen stage.
    KYIdentityChoice::addCheckMark(*preparing, kCheckImageName, kPictureSize, kCheckMarkTag);

    addSubview(genderButton(kBoyTitle, kBoyTag));
    addSubview(genderButton(kGirlTitle, kGirlTag));

    auto date = std::make_shared<platform::Button>();
    date->setTag(kDateTag);
    date->setBorderWidth(kDateBorderWidth);
    date->setBorderColor(colorWithHex(KYPalette::kAccent));
    date->setCornerRadius(kDateCornerRadius);
    date->titleLabel()->setFont(platform::Font::system(kDateFontSize));
    // No stage yet: the prompt, with the finish button still off.
    date->setTitle(kBirthdayPrompt);
    date->setTitleColor(colorWithHex(KYPalette::kSecondaryText), ControlState::Normal);
    date->setHidden(true);
    date->addTarget(owner(), ControlEvent::TouchUpInside,
                    [this](platform::Control& control) { setBabyDate(static_cast<platform::Button&>(control)); });
    addSubview(date);

    auto finish = std::make_shared<KYButton>();
    finish->setTag(kFinishTag);
    finish->setTitle(kFinishTitle);
    finish->setEnabled(false);
    finish->addTarget(owner(), ControlEvent::TouchUpInside,
                      [this](platform::Control& control) { doNext(static_cast<platform::Button&>(control)); });
    addSubview(finish);
}

// Lays everything out as one centred column. Only the gaps before the title, stages, genders, date
// and finish are multiplied by scale; sizes and the subtitle gap stay fixed. Each tagged view is
// used without a check, so this relies on inintView having added all of them.
void KYBabyIdentityView::layoutSubviews() {
    View::layoutSubviews();
    const double W = bounds().width();
    const double scale = KYIdentityChoice::screenHeightScale(*this, kDesignHeight);
    const auto preparing = viewWithTag(kPreparingTag);
    const auto expectant = viewWithTag(kExpectantTag);
    const auto hasChildren = viewWithTag(kHasChildrenTag);
    const auto boy = viewWithTag(kBoyTag);
    const auto girl = viewWithTag(kGirlTag);
    const auto date = viewWithTag(kDateTag);
    const auto finish = viewWithTag(kFinishTag);

    title_->setFrame(QRectF((W - kTitleWidth) / 2, scale * kTitleTop, kTitleWidth, kTitleHeight));
    subtitle_->setFrame(
        QRectF((W - kTitleWidth) / 2, title_->frame().bottom() + kSubtitleGap, kTitleWidth, kSubtitleHeight));
    // Centres three stages and their two gaps. On a 375-wide view, (375 - 3*70 - 2*30) / 2 = 52.5,
    // so the stages start at 52.5, 152.5 and 252.5.
    preparing->setFrame(QRectF((W - 3 * kStageWidth - 2 * kStageSpacing) / 2,
                               subtitle_->frame().bottom() + scale * kStagesGap, kStageWidth, kStageHeight));
    expectant->setFrame(
        QRectF(preparing->frame().right() + kStageSpacing, preparing->frame().top(), kStageWidth, kStageHeight));
    hasChildren->setFrame(
        QRectF(expectant->frame().right() + kStageSpacing, preparing->frame().top(), kStageWidth, kStageHeight));
    // The gender row keeps its place even while hidden, so the date button does not move when the
    // stage changes. With W = 375 the boy sits at (375 - 160 - 80) / 2 = 67.5 and the girl at
    // 227.5.
    boy->setFrame(QRectF((W - 2 * kGenderWidth - kGenderSpacing) / 2, preparing->frame().bottom() + scale * kGendersGap,
                         kGenderWidth, kGenderHeight));
    girl->setFrame(QRectF(boy->frame().right() + kGenderSpacing, boy->frame().top(), kGenderWidth, kGenderHeight));
    date->setFrame(QRectF((W - kDateWidth) / 2, boy->frame().bottom() + scale * kDateGap, kDateWidth, kDateHeight));
    finish->setFrame(
        QRectF((W - kFinishWidth) / 2, date->frame().bottom() + scale * kFinishGap, kFinishWidth, kFinishHeight));
}

// Null when no subview has the tag or the view there is not a Button, which is why callers check.
std::shared_ptr<platform::Button> KYBabyIdentityView::buttonWithTag(int tag) {
    return std::dynamic_pointer_cast<platform::Button>(viewWithTag(tag));
}

// Preparing never holds a day, so a date passed in that stage is dropped. A non-empty day shows in
// the accent colour and enables finish. An empty one brings back the stage's prompt in the
// secondary colour, and finish stays on only for Preparing; for example, HasChildren with an empty
// day shows the birthday prompt and disables finish.
void KYBabyIdentityView::updateDate(const QString& date) {
    date_ = babyType_ == KYBabyStatusPreparing ? QString() : date;
    const auto dateButton = buttonWithTag(kDateTag);
    const auto finish = buttonWithTag(kFinishTag);
    if (!date_.isEmpty()) {
        if (dateButton) {
            dateButton->setTitle(date_);
            dateButton->setTitleColor(colorWithHex(KYPalette::kAccent), ControlState::Normal);
        }
        if (finish) {
            finish->setEnabled(true);
        }
        return;
    }
    if (dateButton) {
        dateButton->setTitle(babyType_ == KYBabyStatusExpectant ? kDueDatePrompt : kBirthdayPrompt);
        dateButton->setTitleColor(colorWithHex(KYPalette::kSecondaryText), ControlState::Normal);
    }
    if (finish) {
        finish->setEnabled(babyType_ == KYBabyStatusPreparing);
    }
}

// Clearing the highlight on touch-down keeps the stage picture from showing a pressed state;
// selectRole clears it again when the tap ends.
void KYBabyIdentityView::buttonTouchDown(platform::Button& button) {
    button.setHighlighted(false);
}

// Tapping the stage already chosen does nothing, so its day is kept.
void KYBabyIdentityView::selectRole(platform::Button& button) {
    button.setHighlighted(false);
    if (button.isSelected()) {
        return;
    }
    const int tag = button.tag();
    // Any tag other than the preparing and expectant ones counts as a born child.
    babyType_ = tag == kPreparingTag   ? KYBabyStatusPreparing
                : tag == kExpectantTag ? KYBabyStatusExpectant
                                       : KYBabyStatusHasChildren;
    for (const int other : {kPreparingTag, kExpectantTag, kHasChildrenTag}) {
        if (other == tag) {
            continue;
        }
        if (const auto stage = buttonWithTag(other)) {
            KYIdentityChoice::setChosen(*stage, false);
        }
    }
    // babyGender_ is not reset here, so a gender picked earlier survives a stage switch.
    const bool born = babyType_ == KYBabyStatusHasChildren;
    for (const int gender : {kBoyTag, kGirlTag}) {
        if (const auto view = viewWithTag(gender)) {
            view->setHidden(!born);
        }
    }
    if (const auto date = viewWithTag(kDateTag)) {
        date->setHidden(babyType_ == KYBabyStatusPreparing);
    }
    // A stage switch clears the day.
    updateDate(QString());
    KYIdentityChoice::setChosen(button, true);
    if (auto check = viewWithTag(kCheckMarkTag)) {
        button.addSubview(check);
        check->setHidden(false);
    }
    // The delegate hears last, when the stage, the visible rows and the cleared day already agree.
    if (auto delegate = delegate_.lock()) {
        delegate->KYBabyIdentityViewSwitchBabyType(*this, babyType_);
    }
}

// Radio pair: re-tapping the selected side does nothing; otherwise the other side is cleared and
// babyGender_ follows the tapped one.
void KYBabyIdentityView::selectBabyGender(platform::Button& button) {
    if (button.isSelected()) {
        return;
    }
    const bool boy = button.tag() == kBoyTag;
    babyGender_ = boy ? KYGenderMale : KYGenderFemale;
    if (const auto other = buttonWithTag(boy ? kGirlTag : kBoyTag)) {
        other->setSelected(false);
    }
    button.setSelected(true);
}

void KYBabyIdentityView::setBabyDate(platform::Button& button) {
    if (auto delegate = delegate_.lock()) {
        delegate->KYBabyIdentityViewDateSettingButtonDidClick(*this, button, babyType_);
    }
}

// Hands over date_, which is empty for Preparing, and the gender even when its row was hidden.
// Does nothing once the weakly held delegate is gone.
void KYBabyIdentityView::doNext(platform::Button& button) {
    if (auto delegate = delegate_.lock()) {
        delegate->KYBabyIdentityViewFinishButtonDidClick(*this, button, babyType_, babyGender_, date_);
    }
}
