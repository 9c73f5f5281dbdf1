/*
 * Edits the baby record held by the shared KYUserInfo: a stage row, a gender row shown only for a
 * born child, and one date button that serves as due date or birthday. The widgets are built
 * lazily by their getters. configUI adds them all and hides the optional rows, then initDefault
 * replays the stored record through the same click handlers a tap would reach. The day comes back
 * from a KYBabyDateSheet through the picker delegate methods, and the save item checks the stage
 * has what it needs before sending the update through save_.
 */
#include "accounts/KYBabyInfoController.h"

#include "kit/KYUserInfo.h"
#include "kit/KYUserInfoRequests.h"
#include "accounts/KYBabyDateSheet.h"
#include "kit/KYOutcome.h"
#include "kit/NSDateKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "controls/KYButton.h"

#include "platform/toolkit/controls/DatePicker.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;

KYBabyInfoController::KYBabyInfoController() = default;

KYBabyInfoController::~KYBabyInfoController() = default;

std::shared_ptr<KYViewController> KYBabyInfoController::initWithParams(const Json&) {
    return std::make_shared<KYBabyInfoController>();
}

void KYBabyInfoController::viewDidLoad() {
    KYViewController::viewDidLoad();
    setTitle(kTitle);
    navigationItem().setRightBarButtonItem(
        BarButtonItem::withTitle(kSaveTitle, guarded(owner(), [this](BarButtonItem&) { updateBabyInfo(); })));
    configUI();
}

// Each option starts outlined; setChosen swaps it to the filled style.
std::shared_ptr<KYButton> KYBabyInfoController::makeButton(const QString& title, const QRectF& frame) {
    auto button = View::create<KYButton>(frame);
    button->setButtonStyle(KYButtonStyleMediumOutlined);
    button->setTitle(title);
    button->setAdjustsImageWhenHighlighted(false);
    return button;
}

std::shared_ptr<Label> KYBabyInfoController::makeLabel(const QString& text, const QRectF& frame) {
    auto label = View::create<Label>(frame);
    label->setText(text);
    label->setFont(Font::system(kLabelFontSize));
    label->setTextColor(colorWithHex(kLabelColor));
    return label;
}

void KYBabyInfoController::setChosen(KYButton& button, bool chosen) {
    button.setSelected(chosen);
    button.setButtonStyle(chosen ? KYButtonStyleMediumFilled : KYButtonStyleMediumOutlined);
}

// Lazy getter: builds the button on first call and wires it to clickBabyInfoButton. The lambda
// reads the member, which is set before any tap can arrive. The getters below follow the same
// pattern.
const std::shared_ptr<KYButton>& KYBabyInfoController::preparePregnancyButton() {
    if (!preparePregnancyButton_) {
        preparePregnancyButton_ = makeButton(kPreparingTitle, kPreparingFrame);
        preparePregnancyButton_->addTarget(owner(), ControlEvent::TouchUpInside,
                                           [this](Control&) { clickBabyInfoButton(*preparePregnancyButton_); });
    }
    return preparePregnancyButton_;
}

const std::shared_ptr<KYButton>& KYBabyInfoController::expectantButton() {
    if (!expectantButton_) {
        expectantButton_ = makeButton(kExpectantTitle, kExpectantFrame);
        expectantButton_->addTarget(owner(), ControlEvent::TouchUpInside,
                                    [this](Control&) { clickBabyInfoButton(*expectantButton_); });
    }
    return expectantButton_;
}

const std::shared_ptr<KYButton>& KYBabyInfoController::babyButton() {
    if (!babyButton_) {
        babyButton_ = makeButton(kHasChildrenTitle, kHasChildrenFrame);
        babyButton_->addTarget(owner(), ControlEvent::TouchUpInside,
                               [this](Control&) { clickBabyInfoButton(*babyButton_); });
    }
    return babyButton_;
}

const std::shared_ptr<KYButton>& KYBabyInfoController::boyButton() {
    if (!boyButton_) {
        boyButton_ = makeButton(kBoyTitle, kBoyFrame);
        boyButton_->addTarget(owner(), ControlEvent::TouchUpInside,
                              [this](Control&) { clickBabyGenderButton(*boyButton_); });
    }
    return boyButton_;
}

const std::shared_ptr<KYButton>& KYBabyInfoController::girlButton() {
    if (!girlButton_) {
        girlButton_ = makeButton(kGirlTitle, kGirlFrame);
        girlButton_->addTarget(owner(), ControlEvent::TouchUpInside,
                               [this](Control&) { clickBabyGenderButton(*girlButton_); });
    }
    return girlButton_;
}

// Starts with the due-date title and frame, which handleBabyInfoOtherInfomation replaces per
// stage. Unlike the option buttons it keeps the highlight effect.
const std::shared_ptr<KYButton>& KYBabyInfoController::birthdayButton() {
    if (!birthdayButton_) {
        birthdayButton_ = makeButton(kSetDueDate, kDueDateButtonFrame);
        birthdayButton_->setAdjustsImageWhenHighlighted(true);
        birthdayButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { clickBirthdayButton(); });
    }
    return birthdayButton_;
}

const std::shared_ptr<Label>& KYBabyInfoController::babygenderLabel() {
    if (!babygenderLabel_) {
        babygenderLabel_ = makeLabel(kGenderLabel, kGenderLabelFrame);
    }
    return babygenderLabel_;
}

const std::shared_ptr<Label>& KYBabyInfoController::babyBirthLabel() {
    if (!babyBirthLabel_) {
        babyBirthLabel_ = makeLabel(kDueDateLabel, kDueDateLabelFrame);
    }
    return babyBirthLabel_;
}

// Adds every part first and then hides the gender and date rows, so that initDefault can reveal
// only what its stage needs. babyInfoLabel_ has no getter and is built only here.
void KYBabyInfoController::configUI() {
    babyInfoLabel_ = makeLabel(kStageLabel, kStageLabelFrame);
    for (const std::shared_ptr<View>& part : std::initializer_list<std::shared_ptr<View>>{
             babyInfoLabel_, babygenderLabel(), babyBirthLabel(), preparePregnancyButton(), expectantButton(),
             babyButton(), boyButton(), girlButton(), birthdayButton()}) {
        view()->addSubview(part);
    }
    for (const std::shared_ptr<View>& hidden : std::initializer_list<std::shared_ptr<View>>{
             babygenderLabel(), babyBirthLabel(), boyButton(), girlButton(), birthdayButton()}) {
        hidden->setHidden(true);
    }
    initDefault();
}

// Order matters: clickBabyInfoButton clears the gender and day, so both are read from the user
// record only after the stage is replayed. A stored status that is neither Expectant nor Preparing
// opens as HasChildren.
void KYBabyInfoController::initDefault() {
    const KYUserInfo& user = KYUserInfo::sharedUserInfo();
    const KYBabyStatus status = user.babyStatus();
    clickBabyInfoButton(status == KYBabyStatusExpectant   ? *expectantButton()
                        : status == KYBabyStatusPreparing ? *preparePregnancyButton()
                                                          : *babyButton());
    // Restored even when the stage hides the gender row; updateBabyInfo then sends it as well.
    babyGender_ = user.babyGender();
    if (babyGender_ != KYGenderUnknown) {
        clickBabyGenderButton(babyGender_ == KYGenderMale ? *boyButton() : *girlButton());
    }
    // babyBirth is taken as seconds since 1970, with 0 meaning none; a Preparing stage shows no
    // day.
    if (babyStatus_ != KYBabyStatusPreparing && user.babyBirth() != 0) {
        showDate(Date::fromTimeIntervalSince1970(double(user.babyBirth())));
    }
}

// Re-choosing the current stage changes nothing and keeps its gender and day. babyInfoButton_ is
// empty before the first choice, so that call skips the deselect.
void KYBabyInfoController::clickBabyInfoButton(KYButton& button) {
    const auto chosen = babyInfoButton_.lock();
    if (chosen.get() == &button) {
        return;
    }
    if (chosen) {
        setChosen(*chosen, false);
    }
    setChosen(button, true);
    babyInfoButton_ = std::static_pointer_cast<KYButton>(button.shared_from_this());
    // Each stage starts its gender and day afresh.
    date_.reset();
    babyGender_ = KYGenderUnknown;
    // Anything but the preparing and expectant buttons means HasChildren.
    babyStatus_ = &button == preparePregnancyButton().get() ? KYBabyStatusPreparing
                  : &button == expectantButton().get()      ? KYBabyStatusExpectant
                                                            : KYBabyStatusHasChildren;
    handleBabyInfoOtherInfomation();
}

// Expectant puts the date row in the gender row's place at y 80, since no gender is asked.
// HasChildren shows the gender row and moves the date row down to y 135. Both reset the date title
// to the prompt, matching the cleared date_; Preparing hides both rows.
void KYBabyInfoController::handleBabyInfoOtherInfomation() {
    const bool hasChildren = babyStatus_ == KYBabyStatusHasChildren;
    const bool expectant = babyStatus_ == KYBabyStatusExpectant;
    babygenderLabel()->setHidden(!hasChildren);
    boyButton()->setHidden(!hasChildren);
    girlButton()->setHidden(!hasChildren);
    babyBirthLabel()->setHidden(!hasChildren && !expectant);
    birthdayButton()->setHidden(!hasChildren && !expectant);
    if (hasChildren) {
        // Both deselected to match babyGender_ having just been reset to Unknown.
        setChosen(*boyButton(), false);
        setChosen(*girlButton(), false);
        babyBirthLabel()->setText(kBirthdayLabel);
        babyBirthLabel()->setFrame(kBirthdayLabelFrame);
        birthdayButton()->setTitle(kSetBirthday);
        birthdayButton()->setFrame(kBirthdayButtonFrame);
    } else if (expectant) {
        babyBirthLabel()->setText(kDueDateLabel);
        babyBirthLabel()->setFrame(kDueDateLabelFrame);
        birthdayButton()->setTitle(kSetDueDate);
        birthdayButton()->setFrame(kDueDateButtonFrame);
    }
}

// Any button other than the boy's counts as the girl's; both are set so exactly one ends chosen.
void KYBabyInfoController::clickBabyGenderButton(KYButton& button) {
    const bool boy = &button == boyButton().get();
    setChosen(*boyButton(), boy);
    setChosen(*girlButton(), !boy);
    babyGender_ = boy ? KYGenderMale : KYGenderFemale;
}

void KYBabyInfoController::clickBirthdayButton() {
    auto sheet = KYBabyDateSheet::make(babyStatus_ == KYBabyStatusExpectant, date_);
    // Aliasing shared_ptr: it points at the delegate base but shares ownership with this
    // controller, so the controller must itself be held by a shared_ptr, as initWithParams makes
    // it.
    sheet->setDelegate(std::shared_ptr<KYCalendarPickerControllerDelegate>(
        shared_from_this(), static_cast<KYCalendarPickerControllerDelegate*>(this)));
    presentViewController(sheet, true);
}

void KYBabyInfoController::showDate(const Date& day) {
    date_ = day;
    birthdayButton()->setTitle(NSDateKYAdditions::dateFormat(day, kDayFormat));
}

// Preparing needs nothing, Expectant needs a day, and HasChildren needs a gender first and then a
// day, so a born child with neither gets the gender toast. A failed check shows its toast and
// sends nothing.
void KYBabyInfoController::updateBabyInfo() {
    if (babyStatus_ == KYBabyStatusExpectant && !date_) {
        KYOutcome::toast(kSetDueDate).show(*this);
        return;
    }
    if (babyStatus_ == KYBabyStatusHasChildren) {
        if (babyGender_ == KYGenderUnknown) {
            KYOutcome::toast(kChooseGender).show(*this);
            return;
        }
        if (!date_) {
            KYOutcome::toast(kSetBirthday).show(*this);
            return;
        }
    }
    // A Preparing save sends a default Date in place of a day. On success the notice stays
    // kSavedNoticeSeconds before the screen pops; failures go to save_.failed().
    save_.send([&] {
        return KYUserInfoRequests::updateBabyInfoWithStatus(
            KYUserInfo::sharedUserInfo(), babyStatus_, babyGender_, date_.value_or(Date()),
            save_.done([this] { KYOutcome::success(kSavedNotice).lasting(kSavedNoticeSeconds).thenPop().show(*this); }),
            save_.failed());
    });
}

// KYCalendarPickerControllerDelegate:

void KYBabyInfoController::valueChanged(KYCalendarPickerController&, const KYCalendarPickerValue& value) {
    // Only a Date value is used; any other kind of picker value is ignored. Each change updates
    // date_ and the title at once, before the sheet is closed.
    if (const auto* day = std::get_if<Date>(&value)) {
        showDate(*day);
    }
}

// Because valueChanged has already stored each scrolled day, cancelling has to write the sheet's
// earlier day back.
void KYBabyInfoController::cancelButtonDidClick(KYCalendarPickerController& sheet, Button&) {
    // With no day from before, the day reached while scrolling stays.
    if (const std::optional<Date>& before = sheet.customData()) {
        showDate(*before);
    }
}
