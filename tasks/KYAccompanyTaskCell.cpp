/*
 * A table row for one task, built once with all its subviews and then refilled for each model. The
 * list sets the edit mode and the list kind before calling setModel, because setModel reads both
 * to choose which views show and how the hand-over button is titled. setModel and
 * updateConstraints only set texts, visibility and the measured distributor width and ask for
 * layout; layoutSubviews then computes every frame from the content view's bounds. Taps on the two
 * buttons go to a weakly held delegate together with the stored index path. prepareForReuse puts
 * the visibility back to normal mode.
 */
#include "tasks/KYAccompanyTaskCell.h"

#include "kit/KYUserInfo.h"
#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "tasks/KYAccompanyTaskLook.h"
#include "controls/KYButton.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

#include <algorithm>

using namespace platform;
using UIColorKYAdditions::colorWithHex;
namespace Look = KYAccompanyTaskLook;
namespace TaskLook = KYAccompanyTaskLook::Task;

namespace {

// Sets only the system font and colour; the caller gives the text and layoutSubviews the frame.
std::shared_ptr<Label> makeLabel(double fontSize, quint32 color) {
    auto label = View::create<Label>();
    label->setFont(Font::system(fontSize));
    label->setTextColor(colorWithHex(color));
    return label;
}

Image named(const char* name) {
    return Image::named(QString::fromLatin1(name));
}

} // namespace

// A pooled cell of another class fails the cast and yields null, so a new row is made instead.
std::shared_ptr<KYAccompanyTaskCell> KYAccompanyTaskCell::cellWithTableView(TableView& tableView) {
    if (auto cell = std::dynamic_pointer_cast<KYAccompanyTaskCell>(
            tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier))) {
        return cell;
    }
    return View::create<KYAccompanyTaskCell>(TableViewCellStyle::Default, kReuseIdentifier);
}

// The cover and both buttons start hidden, so a row that has not yet had a model looks like a
// normal-mode row.
KYAccompanyTaskCell::KYAccompanyTaskCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : KYTableViewCell(style, reuseIdentifier) {
    setAccessoryType(TableViewCellAccessoryType::None);
    setSeparatorInset(EdgeInsets{0, TaskLook::kRuleInset, 0, 0});
    const auto& content = contentView();

    pictureView_ = View::create<ImageView>(named(TaskLook::kPlaceholder));
    pictureView_->setContentMode(ContentMode::ScaleAspectFill);
    pictureView_->setClipsToBounds(true);

    finishView_ = View::create();
    finishView_->setBackgroundColor(colorWithHex(TaskLook::kCoverShade, TaskLook::kCoverAlpha));
    finishView_->setHidden(true);
    auto doneIcon = View::create<ImageView>(named(TaskLook::kDoneIcon));
    auto doneLabel = makeLabel(TaskLook::kDoneFontSize, KYPalette::kWhite);
    doneLabel->setTextAlignment(TextAlignment::Center);
    doneLabel->setText(kDoneText);
    finishView_->addSubview(doneIcon);
    finishView_->addSubview(doneLabel);

    deleteButton_ = View::create<Button>();
    deleteButton_->setImage(named(TaskLook::kDeleteIcon));
    deleteButton_->setHidden(true);
    deleteButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { deleteTapped(); });

    assignButton_ = View::create<KYButton>();
    assignButton_->setButtonStyle(KYButtonStyleSmallOutlined);
    assignButton_->setHidden(true);
    assignButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { assignTapped(); });

    titleLabel_ = makeLabel(TaskLook::kTitleFontSize, Look::kTitleColor);
    subtitleLabel_ = makeLabel(TaskLook::kSubtitleFontSize, Look::kGrey);
    iconView_ = View::create<ImageView>();
    distributorLabel_ = makeLabel(TaskLook::kSubtitleFontSize, Look::kGrey);

    // Order matters here: later subviews draw over earlier ones, so the completion cover, added
    // after the picture, darkens it.
    for (const auto& view :
         std::initializer_list<std::shared_ptr<View>>{pictureView_, finishView_, deleteButton_, assignButton_,
                                                      titleLabel_, subtitleLabel_, iconView_, distributorLabel_}) {
        content->addSubview(view);
    }

    // Kept as members so layoutSubviews can frame them; they are children of the cover, so their
    // frames are in its coordinates.
    doneIcon_ = doneIcon;
    doneLabel_ = doneLabel;
    // Measures the distributor once so the first layout pass already has a width.
    updateConstraints();
}

KYAccompanyTaskCell::~KYAccompanyTaskCell() = default;

// A null model clears the texts and counts as neither completed nor movable.
void KYAccompanyTaskCell::setModel(const std::shared_ptr<KYAccompanyTaskModel>& model) {
    model_ = model;
    titleLabel_->setText(model ? model->title : QString());
    subtitleLabel_->setText(model ? model->subtitle : QString());
    const bool completed = model && model->completed;
    // A completed task, or one with isPassWeek set, is not movable: in edit mode its delete button
    // is disabled and its hand-over button hidden.
    const bool movable = model && !model->completed && !model->isPassWeek;
    if (!isEdit_) {
        pictureView_->setImageURL(model ? model->picture : QUrl(), named(TaskLook::kPlaceholder));
        finishView_->setHidden(!completed);
        iconView_->setImage(model && !model->iconName.isEmpty() ? Image::named(model->iconName) : Image());
        distributorLabel_->setText(model ? model->distributor : QString());
        pictureView_->setHidden(false);
        iconView_->setHidden(false);
        distributorLabel_->setHidden(false);
        deleteButton_->setHidden(true);
        assignButton_->setHidden(true);
    } else {
        pictureView_->setHidden(true);
        iconView_->setHidden(true);
        distributorLabel_->setHidden(true);
        deleteButton_->setHidden(false);
        deleteButton_->setEnabled(movable);
        const KYUserInfo& user = KYUserInfo::sharedUserInfo();
        // Without a spouse (ID 0) there is no one to hand over to, so the button stays hidden.
        assignButton_->setHidden(!movable || user.spouseUserID() == 0);
        // Named after the receiver: the spouse for the user's own rows, the
        // user for the spouse's; only a user with gender 2 is the father.
        const bool userIsFather = user.gender() == KYGenderMale;
        // Example: a user who is the father, on a Spouse row, gets toFather true and the title
        // "给爸爸"; on a Mine row he gets "给妈妈".
        const bool toFather = list_ == KYAccompanyTaskList::Mine ? !userIsFather : userIsFather;
        assignButton_->setTitle(toFather ? kToDad : kToMum);
    }
    updateConstraints();
}

void KYAccompanyTaskCell::deleteTapped() {
    // With no delegate left the tap does nothing; the index path is whatever the list last set.
    if (auto delegate = delegate_.lock()) {
        delegate->KYAccompanyTaskCellDeleteButtonDidClick(*this, *deleteButton_, indexPath_);
    }
}

void KYAccompanyTaskCell::assignTapped() {
    if (auto delegate = delegate_.lock()) {
        delegate->KYAccompanyTaskCellAssignButtonDidClick(*this, *assignButton_, indexPath_);
    }
}

void KYAccompanyTaskCell::updateConstraints() {
    // In edit mode the distributor is hidden, so its last measured width is kept rather than
    // measured again.
    if (!isEdit_) {
        distributorWidth_ =
            NSStringKYAdditions::widthWithFont(distributorLabel_->text(), Font::system(TaskLook::kSubtitleFontSize));
    }
    // Only marks the row; the frames change on the next layout pass.
    setNeedsLayout();
}

void KYAccompanyTaskCell::layoutSubviews() {
    KYTableViewCell::layoutSubviews();
    // Frames from the content's bounds: rows are reused many times a second
    // while the list scrolls, and a constraint change there would have the
    // whole window's constraints solved again.
    const QRectF content = contentView()->bounds();
    const double width = content.width();
    // Centred views take their top from this: with content 90 points high, middle is 45 and a view
    // of height h gets top 45 − h/2.
    const double middle = content.height() / 2;
    const double side = TaskLook::kPictureSize;
    pictureView_->setFrame(QRectF(Look::kMargin, middle - side / 2, side, side));
    finishView_->setFrame(pictureView_->frame());
    const double iconSide = TaskLook::kDoneIconSize;
    // Centred across the cover and lifted above its centre by kDoneIconLift; the "已完成" label sits
    // kDoneGap below the icon.
    const QRectF icon((side - iconSide) / 2, side / 2 - TaskLook::kDoneIconLift - iconSide / 2, iconSide, iconSide);
    doneIcon_->setFrame(icon);
    doneLabel_->setFrame(QRectF(icon.center().x() - TaskLook::kDoneWidth / 2, icon.bottom() + TaskLook::kDoneGap,
                                TaskLook::kDoneWidth, TaskLook::kDoneHeight));
    const double deleteSide = TaskLook::kDeleteSize;
    // The delete button takes the picture's left margin, standing in for it in edit mode.
    deleteButton_->setFrame(QRectF(Look::kMargin, middle - deleteSide / 2, deleteSide, deleteSide));
    assignButton_->setFrame(QRectF(width - Look::kMargin - TaskLook::kAssignWidth, middle - TaskLook::kAssignHeight / 2,
                                   TaskLook::kAssignWidth, TaskLook::kAssignHeight));

    // A label as wide as its text, up to the room it has.
    const auto fit = [](Label& label, double left, double top, double right, double height) {
        // The width is clamped between zero and the room: natural 120 with 80 of room gives 80,
        // and negative room gives 0.
        const double natural = label.intrinsicContentSize().width();
        label.setFrame(QRectF(left, top, std::max(0.0, std::min(natural, right - left)), height));
    };
    // The title starts after the delete button in edit mode and after the picture otherwise.
    const double titleLeft = (isEdit_ ? deleteButton_->frame().right() : pictureView_->frame().right()) + Look::kMargin;
    const double titleRight = isEdit_ ? assignButton_->frame().left() - Look::kMargin : width - Look::kMargin;
    // The top follows the picture's frame, which is still set while the picture is hidden.
    const double titleTop = pictureView_->frame().top() + TaskLook::kTitleTop;
    fit(*titleLabel_, titleLeft, titleTop, titleRight, TaskLook::kTitleHeight);

    const double subtitleTop = titleLabel_->frame().bottom() + TaskLook::kSubtitleGap;
    const double subtitleMiddle = subtitleTop + TaskLook::kSubtitleHeight / 2;
    // The distributor is right-aligned at its measured width, and the assigner icon is placed to
    // its left.
    distributorLabel_->setFrame(
        QRectF(width - Look::kMargin - distributorWidth_, subtitleTop, distributorWidth_, TaskLook::kSubtitleHeight));
    const double assignerSide = TaskLook::kAssignerIconSize;
    iconView_->setFrame(QRectF(distributorLabel_->frame().left() - TaskLook::kAssignerIconGap - assignerSide,
                               subtitleMiddle - assignerSide / 2, assignerSide, assignerSide));
    // In edit mode the assigner is hidden and the hand-over button takes
    // the right side.
    const double subtitleRight = isEdit_ ? titleRight : iconView_->frame().left() - Look::kMargin;
    fit(*subtitleLabel_, titleLeft, subtitleTop, subtitleRight, TaskLook::kSubtitleHeight);
}

void KYAccompanyTaskCell::prepareForReuse() {
    // Visibility goes back to normal mode; setModel then sets it again for the row's mode.
    KYTableViewCell::prepareForReuse();
    pictureView_->setHidden(false);
    iconView_->setHidden(false);
    distributorLabel_->setHidden(false);
    finishView_->setHidden(true);
    deleteButton_->setHidden(true);
    assignButton_->setHidden(true);
}
