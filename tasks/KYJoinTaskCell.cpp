/*
 * Draws one row of the join-a-series list and reports which parent the row was handed to.
 * cellWithTableView reuses a dequeued cell or makes a new one, then stamps it with the index path,
 * which goes back to the delegate on a tap. The constructor builds the fixed views, and the
 * assignee box only when a spouse is linked at that moment. setModel fills in the text and badge
 * and selects the matching button without notifying anyone, while a tap goes through select and
 * then the delegate. layoutSubviews places everything against the cell's width.
 */
#include "tasks/KYJoinTaskCell.h"

#include "accounts/KYFamilyWords.h"
#include "kit/KYUserInfo.h"
#include "kit/NSDateKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "kit/UIImageKYAdditions.h"
#include "tasks/KYJoinLook.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;
namespace Look = KYJoinLook::Row;

std::shared_ptr<KYJoinTaskCell> KYJoinTaskCell::cellWithTableView(TableView& tableView, const IndexPath& indexPath) {
    // A dequeued cell of another type casts to null, and a new cell is made in its place.
    auto cell =
        std::dynamic_pointer_cast<KYJoinTaskCell>(tableView.dequeueReusableCellWithIdentifier(Look::kReuseIdentifier));
    if (!cell) {
        cell = View::create<KYJoinTaskCell>(TableViewCellStyle::Default, Look::kReuseIdentifier);
    }
    // The index path is set on every call, so a reused cell reports its current row.
    cell->setIndexPath(indexPath);
    return cell;
}

KYJoinTaskCell::KYJoinTaskCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    // The date label and the calendar icon get the same circle styling and share one frame, so
    // swapping between them keeps the badge's shape.
    const auto badge = [](View& view) {
        view.setCornerRadius(Look::kBadgeSize / 2);
        view.setBorderWidth(Look::kBadgeBorder);
        view.setBorderColor(colorWithHex(Look::kBadgeColor));
        view.setClipsToBounds(true);
    };
    iconImage_ = View::create<ImageView>(Image::named(Look::kCalendarIcon));
    iconImage_->setContentMode(ContentMode::Center);
    badge(*iconImage_);
    iconLabel_ = View::create<Label>();
    iconLabel_->setFont(Font::system(Look::kBadgeFontSize));
    iconLabel_->setTextColor(colorWithHex(Look::kBadgeColor));
    iconLabel_->setTextAlignment(TextAlignment::Center);
    badge(*iconLabel_);
    titleLabel_ = View::create<Label>();
    titleLabel_->setFont(Font::system(Look::kTitleFontSize));
    titleLabel_->setTextColor(colorWithHex(Look::kTitleColor));
    detailLabel_ = View::create<Label>();
    detailLabel_->setFont(Font::system(Look::kDetailFontSize));
    detailLabel_->setTextColor(colorWithHex(Look::kDetailColor));
    line_ = View::create();
    line_->setBackgroundColor(colorWithHex(Look::kRuleColor));
    contentView()->addSubview(iconImage_);
    contentView()->addSubview(iconLabel_);
    contentView()->addSubview(titleLabel_);
    contentView()->addSubview(detailLabel_);
    // Who can be chosen is settled as the cell is made: without a linked
    // spouse every class goes to the user.
    if (KYUserInfo::sharedUserInfo().spouseUserID() != 0) {
        buildAssigneeBox();
    }
    contentView()->addSubview(line_);
}

KYJoinTaskCell::~KYJoinTaskCell() = default;

void KYJoinTaskCell::buildAssigneeBox() {
    taskView_ = View::create();
    boxLabel_ = View::create<Label>();
    boxLabel_->setText(Look::kBoxLabel);
    boxLabel_->setFont(Font::system(Look::kBoxLabelFontSize));
    boxLabel_->setTextColor(colorWithHex(Look::kTitleColor));
    pill_ = View::create();
    pill_->setBorderWidth(Look::kPillBorder);
    pill_->setBorderColor(colorWithHex(Look::kPillBorderColor));
    pill_->setCornerRadius(Look::kPillRadius);
    pill_->setClipsToBounds(true);
    // The tags, not the titles, are what assigneeTapped uses to choose between the user's ID and
    // the spouse's.
    leftButton_ = makeAssigneeButton(Look::kSelfTitle, Look::kSelfTag);
    rightButton_ =
        makeAssigneeButton(KYFamilyWords::otherParent(KYUserInfo::sharedUserInfo().gender()), Look::kSpouseTag);
    pill_->addSubview(leftButton_);
    pill_->addSubview(rightButton_);
    taskView_->addSubview(boxLabel_);
    taskView_->addSubview(pill_);
    contentView()->addSubview(taskView_);
}

std::shared_ptr<Button> KYJoinTaskCell::makeAssigneeButton(const QString& title, int tag) {
    auto button = View::create<Button>();
    button->setTag(tag);
    button->setTitle(title);
    button->titleLabel()->setFont(Font::system(Look::kAssigneeFontSize));
    button->setTitleColor(colorWithHex(Look::kAssigneeColor));
    // The normal and selected states get their own title colour and background image, so select()
    // changes the look only by flipping setSelected.
    button->setTitleColor(colorWithHex(Look::kAssigneeSelectedColor), ControlState::Selected);
    button->setBackgroundImage(UIImageKYAdditions::createImageWithColor(colorWithHex(Look::kAssigneeBackground)));
    button->setBackgroundImage(
        UIImageKYAdditions::createImageWithColor(colorWithHex(Look::kAssigneeSelectedBackground)),
        ControlState::Selected);
    button->setAdjustsImageWhenHighlighted(false);
    button->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control& sender) { assigneeTapped(sender); });
    return button;
}

// selectButton_ does not own the button; it points into leftButton_ or rightButton_. Choosing the
// same button again does nothing, and passing null clears the selection.
void KYJoinTaskCell::select(Button* button) {
    if (selectButton_ == button) {
        return;
    }
    if (selectButton_) {
        selectButton_->setSelected(false);
    }
    selectButton_ = button;
    if (button) {
        button->setSelected(true);
    }
}

void KYJoinTaskCell::assigneeTapped(Control& sender) {
    auto* button = dynamic_cast<Button*>(&sender);
    // Buttons that are already selected are ignored, so the delegate hears each change of assignee
    // once.
    if (!button || button == selectButton_) {
        return;
    }
    select(button);
    const KYUserInfo& user = KYUserInfo::sharedUserInfo();
    // The user's ID or the spouse's ID is read at tap time from the shared user info.
    const quint64 userID = button->tag() == Look::kSelfTag ? user.userID() : user.spouseUserID();
    if (const auto delegate = delegate_.lock()) {
        delegate->KYJoinTaskCellAssignedTo(*this, userID, indexPath_);
    }
}

void KYJoinTaskCell::setModel(const std::shared_ptr<KYJoinTaskListModel>& model) {
    model_ = model;
    // With a null model, null is stored and the views are left as they were.
    if (!model) {
        return;
    }
    titleLabel_->setText(model->title);
    detailLabel_->setText(KYJoinLook::Series::kDetailFormat.arg(model->duration, model->recommender));
    const bool dated = model->date.has_value();
    iconLabel_->setText(dated ? NSDateKYAdditions::dateFormat(*model->date, KYJoinLook::Series::kBadgeFormat)
                              : QString());
    iconLabel_->setHidden(!dated);
    iconImage_->setHidden(dated);
    // leftButton_ exists only when the assignee box was built. Any assignedTo other than the
    // user's ID, including 0, selects the other parent's button.
    if (leftButton_) {
        const bool toSpouse = model->assignedTo != KYUserInfo::sharedUserInfo().userID();
        select(toSpouse ? rightButton_.get() : leftButton_.get());
    }
}

void KYJoinTaskCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const double width = bounds().width();
    const QRectF badge(Look::kBadgeLeft, Look::kBadgeTop, Look::kBadgeSize, Look::kBadgeSize);
    iconImage_->setFrame(badge);
    iconLabel_->setFrame(badge);
    titleLabel_->setFrame(QRectF(Look::kTextLeft, Look::kTitleTop, width - Look::kTitleWidthLess, Look::kTitleHeight));
    detailLabel_->setFrame(
        QRectF(Look::kTextLeft, Look::kDetailTop, width - Look::kDetailWidthLess, Look::kDetailHeight));
    // The box is anchored kBoxFromRight from the cell's right edge, and the pill is split into
    // equal halves. For example, a box width of 120 gives two 60-wide buttons, with the right one
    // starting at x 60.
    if (taskView_) {
        taskView_->setFrame(QRectF(width - Look::kBoxFromRight, Look::kBoxTop, Look::kBoxWidth, Look::kBoxHeight));
        boxLabel_->setFrame(QRectF(Look::kBoxLabelLeft, 0, Look::kBoxLabelWidth, Look::kBoxLabelHeight));
        pill_->setFrame(QRectF(0, Look::kPillTop, Look::kBoxWidth, Look::kPillHeight));
        leftButton_->setFrame(QRectF(0, 0, Look::kBoxWidth / 2, Look::kPillHeight));
        rightButton_->setFrame(QRectF(Look::kBoxWidth / 2, 0, Look::kBoxWidth / 2, Look::kPillHeight));
    }
    // The rule spans the cell's full width at a fixed offset from the top.
    line_->setFrame(QRectF(0, Look::kRuleTop, width, Look::kRuleHeight));
}
