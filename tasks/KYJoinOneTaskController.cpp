/*
 * Builds the screen for adding one class to the plan and keeps its two choices, a day in date_ and
 * an assignee in assignedTo_. viewDidLoad makes every view once, and viewWillLayoutSubviews places
 * them from the pure layoutFor calculation; the tick's tag tells layout which avatar it sits on.
 * The day comes back through the calendar sheet's delegate calls and the assignee through avatar
 * taps, and both paths end in handleJoinButton, which enables the join item only when both choices
 * are set. clickJoinTask then packs them with the model's course and suite IDs into one item for
 * sendJoin.
 */
#include "tasks/KYJoinOneTaskController.h"

#include "accounts/KYFamilyWords.h"
#include "kit/KYOutcome.h"
#include "kit/KYSchemeMap.h"
#include "kit/KYUserInfo.h"
#include "kit/NSDateKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "tasks/KYJoinDateSheet.h"
#include "tasks/KYJoinInviteBox.h"
#include "tasks/KYJoinSend.h"
#include "tasks/KYJoinLook.h"
#include "tasks/KYJoinTaskModel.h"
#include "tasks/KYTaskFlow.h"
#include "tasks/KYTooManyTasksAlert.h"

#include "platform/services/Analytics.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;
namespace Look = KYJoinLook::One;

namespace {

// Which avatar carries the tick, kept as the tick's tag.
constexpr int kTickOnOwnAvatar = 0;
constexpr int kTickOnSpouseAvatar = 1;

// Male maps to female, and every other value, including a gender that was not given, maps to male.
KYGender otherRoleOf(KYGender gender) {
    return gender == KYGenderMale ? KYGenderFemale : KYGenderMale;
}

} // namespace

// The model must be non-null, because viewDidLoad and clickJoinTask call through it without a
// check.
KYJoinOneTaskController::KYJoinOneTaskController(std::shared_ptr<KYClassInfoModel> model) : model_(std::move(model)) {}

KYJoinOneTaskController::~KYJoinOneTaskController() = default;

// shared_from_this requires that the controller is already owned by a shared_ptr when present is
// called.
void KYJoinOneTaskController::present() {
    KYTaskFlow::present(shared_from_this());
}

// Each frame is chained from the one before it: the button sits right of the label, the allot
// label sits under the label, and the avatars sit under the button. The own avatar lines up with
// the button's left edge and the spouse's avatar with its right edge. The invite box spans the
// width less an inset on each side, e.g. width 375 with an inset of 16 gives x 16 and width 343.
KYJoinOneTaskController::Layout KYJoinOneTaskController::layoutFor(double width) {
    Layout layout;
    layout.taskLabel = QRectF(Look::kDayLabelLeft, Look::kDayLabelTop, Look::kDayLabelWidth, Look::kDayLabelHeight);
    layout.taskButton = QRectF(layout.taskLabel.right() + KYJoinLook::kDayButtonGap, Look::kDayButtonTop,
                               Look::kDayButtonWidth, Look::kDayButtonHeight);
    layout.allotLabel =
        QRectF(Look::kDayLabelLeft, layout.taskLabel.bottom() + Look::kAllotGap, Look::kAllotWidth, Look::kAllotHeight);
    const double avatarTop = layout.taskButton.bottom() + Look::kAvatarGap;
    layout.myImage = QRectF(layout.taskButton.x(), avatarTop, Look::kAvatarSize, Look::kAvatarSize);
    layout.spouseImage =
        QRectF(layout.taskButton.right() - Look::kAvatarSize, avatarTop, Look::kAvatarSize, Look::kAvatarSize);
    // The caption is centred on the avatar horizontally, and its vertical centre lies
    // kCaptionCentreBelow under the avatar. For example, with an avatar bottom of 200, a centre
    // offset of 15 and a height of 20, the caption's top is 200 + 15 - 10 = 205.
    const auto captionUnder = [](const QRectF& avatar) {
        return QRectF(avatar.center().x() - Look::kCaptionWidth / 2,
                      avatar.bottom() + Look::kCaptionCentreBelow - Look::kCaptionHeight / 2, Look::kCaptionWidth,
                      Look::kCaptionHeight);
    };
    layout.mumLabel = captionUnder(layout.myImage);
    layout.dadLabel = captionUnder(layout.spouseImage);
    layout.inviteView = QRectF(KYJoinLook::Invite::kInset, layout.mumLabel.bottom() + Look::kInviteGap,
                               width - 2 * KYJoinLook::Invite::kInset, KYJoinLook::Invite::kHeight);
    return layout;
}

// A corner radius of half the side turns the square avatar into a circle, and clipping keeps the
// picture inside that circle.
std::shared_ptr<ImageView> KYJoinOneTaskController::makeAvatar() {
    auto avatar = View::create<ImageView>();
    avatar->setCornerRadius(Look::kAvatarSize / 2);
    avatar->setBorderWidth(Look::kAvatarBorder);
    avatar->setBorderColor(colorWithHex(Look::kAvatarColor));
    avatar->setClipsToBounds(true);
    avatar->setContentMode(ContentMode::ScaleAspectFill);
    avatar->setUserInteractionEnabled(true);
    auto tap = std::make_shared<TapGestureRecognizer>();
    // Both avatars share this handler. The view is cast back from the recognizer and passed on,
    // and selectedItem tells the two avatars apart by their address.
    tap->addTarget(owner(), [this](GestureRecognizer& recognizer) {
        if (const auto view = std::dynamic_pointer_cast<ImageView>(recognizer.view())) {
            selectedItem(*view);
        }
    });
    avatar->addGestureRecognizer(tap);
    return avatar;
}

std::shared_ptr<Label> KYJoinOneTaskController::makeCaption(const QString& text) {
    auto caption = View::create<Label>();
    caption->setText(text);
    caption->setFont(Font::system(Look::kCaptionFontSize));
    caption->setTextColor(colorWithHex(Look::kCaptionColor));
    caption->setTextAlignment(TextAlignment::Center);
    return caption;
}

void KYJoinOneTaskController::viewDidLoad() {
    KYViewController::viewDidLoad();
    setTitle(KYJoinLook::kTitle);
    // The keys and the mouse's back button do what this arrow does.
    const auto backItem = BarButtonItem::withImage(Image::named(KYJoinLook::kBackImage),
                                                   guarded(owner(), [this](BarButtonItem&) { back(); }));
    navigationItem().setLeftBarButtonItem(backItem);
    setBackArrow(backItem);
    // The join item starts disabled; only handleJoinButton turns it on, once a day and an assignee
    // are both set.
    joinItem_ =
        BarButtonItem::withTitle(KYJoinLook::kJoinTitle, guarded(owner(), [this](BarButtonItem&) { clickJoinTask(); }));
    joinItem_->setEnabled(false);
    navigationItem().setRightBarButtonItem(joinItem_);

    // The user's gender and spouse are read only here, so the placeholders, captions and invite
    // text do not follow later changes until the view is built again.
    const KYUserInfo& user = KYUserInfo::sharedUserInfo();
    const KYGender otherRole = otherRoleOf(user.gender());
    const QString otherWord = KYFamilyWords::otherParent(user.gender());

    taskLabel_ = View::create<Label>();
    taskLabel_->setText(Look::kDayLabel);
    taskLabel_->setFont(Font::system(KYJoinLook::kDayLabelFontSize));
    taskLabel_->setTextColor(colorWithHex(KYJoinLook::kDayLabelColor));
    taskButton_ = View::create<Button>();
    taskButton_->setCornerRadius(KYJoinLook::kDayButtonRadius);
    taskButton_->setBorderWidth(KYJoinLook::kDayButtonBorder);
    taskButton_->setBorderColor(colorWithHex(KYJoinLook::kDayButtonColor));
    taskButton_->setTitle(Look::kDayButtonTitle);
    taskButton_->setTitleColor(colorWithHex(KYJoinLook::kDayButtonColor));
    taskButton_->titleLabel()->setFont(Font::system(KYJoinLook::kDayButtonFontSize));
    taskButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { clickTaskButton(); });
    allotLabel_ = View::create<Label>();
    allotLabel_->setText(Look::kAllotLabel);
    allotLabel_->setFont(Font::system(KYJoinLook::kDayLabelFontSize));
    allotLabel_->setTextColor(colorWithHex(KYJoinLook::kDayLabelColor));

    const QString ownPlaceholder = user.gender() == KYGenderMale ? Look::kFatherPlaceholder : Look::kMotherPlaceholder;
    myImageView_ = makeAvatar();
    myImageView_->setImageURL(user.userAvatar(), Image::named(ownPlaceholder));
    spouseImageView_ = makeAvatar();
    spouseImageView_->setImage(Image::named(Look::kFatherPlaceholder));
    // With a linked spouse, the spouse's own picture is loaded. Otherwise the slot shows the
    // placeholder for the parent of the other gender.
    if (user.spouseUserID() != 0) {
        spouseImageView_->setImageURL(user.spouseUserAvatar(), Image::named(Look::kSpousePlaceholder));
    } else {
        spouseImageView_->setImage(
            Image::named(user.gender() == KYGenderMale ? Look::kMotherPlaceholder : Look::kFatherPlaceholder));
    }
    // The recommended suffix goes under whichever avatar matches the class's role. For example,
    // with a female user and a male role, otherRole is male, so the other parent's caption gets
    // the suffix and the invite box uses the recommend wording.
    const KYGender role = model_->taskRole();
    // The own code as it stands: someone who gave no gender is recommended
    // the classes for either parent, not the mother's.
    mumLabel_ = makeCaption(role == user.gender() ? Look::kSelfCaption + Look::kRecommended : Look::kSelfCaption);
    dadLabel_ = makeCaption(otherWord + (role == otherRole ? Look::kRecommended : QString()));
    // The invite box stays hidden until selectedItem picks the spouse's avatar while no spouse is
    // linked.
    inviteView_ = View::create<KYJoinInviteBox>(otherWord, guarded(owner(), [this] { inviteClick(); }));
    inviteView_->setText((role == otherRole ? Look::kRecommendFormat : Look::kNotLinkedFormat).arg(otherWord));
    inviteView_->setHidden(true);

    // Views added later are drawn on top. The tick is added after all of these in selectedItem, so
    // it covers the avatar's corner.
    for (const std::shared_ptr<View>& subview : std::initializer_list<std::shared_ptr<View>>{
             taskLabel_, taskButton_, allotLabel_, myImageView_, spouseImageView_, mumLabel_, dadLabel_, inviteView_}) {
        view()->addSubview(subview);
    }
}

// The frames are recomputed on every pass from the current width. The tick sits on the chosen
// avatar's bottom-right corner at its image's size: an avatar at (100, 200) sized 60 with a 20x20
// tick puts the tick at (140, 240).
void KYJoinOneTaskController::viewWillLayoutSubviews() {
    KYViewController::viewWillLayoutSubviews();
    const Layout layout = layoutFor(view()->bounds().width());
    taskLabel_->setFrame(layout.taskLabel);
    taskButton_->setFrame(layout.taskButton);
    allotLabel_->setFrame(layout.allotLabel);
    myImageView_->setFrame(layout.myImage);
    spouseImageView_->setFrame(layout.spouseImage);
    mumLabel_->setFrame(layout.mumLabel);
    dadLabel_->setFrame(layout.dadLabel);
    inviteView_->setFrame(layout.inviteView);
    if (checkImageView_) {
        const QRectF avatar = checkImageView_->tag() == kTickOnOwnAvatar ? layout.myImage : layout.spouseImage;
        const QSizeF tick = checkImageView_->image().size();
        checkImageView_->setFrame(
            QRectF(avatar.right() - tick.width(), avatar.bottom() - tick.height(), tick.width(), tick.height()));
    }
}

void KYJoinOneTaskController::back() {
    KYTaskFlow::dismiss(*this);
}

// The sheet is seeded with the current date_, which may be empty, and reports back to this
// controller as its delegate. Without a navigation controller nothing is presented.
void KYJoinOneTaskController::clickTaskButton() {
    auto sheet = KYJoinDateSheet::make(date_);
    sheet->setDelegate(std::dynamic_pointer_cast<KYJoinOneTaskController>(shared_from_this()));
    if (const auto navigation = navigationController()) {
        navigation->presentViewController(sheet, true);
    }
}

// The button's title and date_ are updated together, so the title always shows the stored day.
void KYJoinOneTaskController::setDate(Date day) {
    taskButton_->setTitle(NSDateKYAdditions::dateFormat(day, KYJoinLook::kDayFormat));
    date_ = day;
}

// Only a Date value is used; any other alternative of the picker value is ignored.
void KYJoinOneTaskController::valueChanged(KYCalendarPickerController&, const KYCalendarPickerValue& value) {
    if (const auto* day = std::get_if<Date>(&value)) {
        setDate(*day);
        handleJoinButton();
    }
}

void KYJoinOneTaskController::cancelButtonDidClick(KYCalendarPickerController& sheet, Button&) {
    // Without a day from before, the day the wheel last showed stays.
    if (const auto& before = sheet.customData()) {
        setDate(*before);
    }
}

// A tap on the spouse's avatar with no linked spouse shows the invite box and sets assignedTo_ to
// the spouse ID of 0. That keeps join disabled until a spouse is linked.
void KYJoinOneTaskController::selectedItem(ImageView& avatar) {
    const KYUserInfo& user = KYUserInfo::sharedUserInfo();
    const bool mine = &avatar == myImageView_.get();
    inviteView_->setHidden(mine || user.spouseUserID() != 0);
    (mine ? myImageView_ : spouseImageView_)->setBorderColor(colorWithHex(Look::kAvatarChosenColor));
    (mine ? spouseImageView_ : myImageView_)->setBorderColor(colorWithHex(Look::kAvatarColor));
    assignedTo_ = mine ? user.userID() : user.spouseUserID();
    // The tick is made once on the first choice, then only retagged and moved.
    if (!checkImageView_) {
        checkImageView_ = View::create<ImageView>(Image::named(Look::kTick));
    }
    checkImageView_->setTag(mine ? kTickOnOwnAvatar : kTickOnSpouseAvatar);
    // Taking the tick out and adding it again puts it above every other subview. setNeedsLayout
    // then lets viewWillLayoutSubviews move it to the avatar named by its tag.
    checkImageView_->removeFromSuperview();
    view()->addSubview(checkImageView_);
    view()->setNeedsLayout();
    handleJoinButton();
}

void KYJoinOneTaskController::handleJoinButton() {
    joinItem_->setEnabled(date_.has_value() && assignedTo_ != 0);
}

void KYJoinOneTaskController::clickJoinTask() {
    // This repeats the enabled rule of handleJoinButton, so an incomplete choice never reaches
    // sendJoin.
    if (!date_ || assignedTo_ == 0) {
        return;
    }
    auto item = std::make_shared<KYJoinTaskModel>();
    item->setCourseID(model_->courseID());
    item->setSuiteID(model_->suiteID());
    item->setAssignedTo(assignedTo_);
    item->setScheduleDate(*date_);
    // The request is sent through join_, and sendJoin handles disabling the item and showing the
    // outcome.
    sendJoin(*this, join_, joinItem_, {item});
}

void KYJoinOneTaskController::inviteClick() {
    KYSchemeMap::open(KYRoutes::Invite{}, *this);
    Analytics::shared().event(KYJoinLook::kInviteEvent);
}
