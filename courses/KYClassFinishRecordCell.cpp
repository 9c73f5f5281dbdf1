/*
 * Builds a finish-record row in code. configUI() creates every subview once with fixed frames from
 * KYClassPageLook::Record. layoutSubviews() re-places the two parts whose width follows the row.
 * setModel() fills in the texts and hides the connecting lines according to the row's position. It
 * reads the index path, which cellWithTableView() records, and the count, which the host sets, so
 * both must be in place before it is called.
 */
#include "courses/KYClassFinishRecordCell.h"

#include "courses/KYClassInfoModel.h"
#include "courses/KYClassPageLook.h"
#include "courses/KYClassPageViews.h"

#include "platform/toolkit/text/Label.h"

using namespace platform;
using namespace KYClassPageViews;
namespace Look = KYClassPageLook::Record;

std::shared_ptr<KYClassFinishRecordCell> KYClassFinishRecordCell::cellWithTableView(TableView& tableView,
                                                                                    const IndexPath& indexPath) {
    // A dequeued cell of another class casts to null, and a new cell is made instead.
    auto cell = std::dynamic_pointer_cast<KYClassFinishRecordCell>(
        tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier));
    if (!cell) {
        cell = View::create<KYClassFinishRecordCell>(TableViewCellStyle::Default, kReuseIdentifier);
    }
    // Set on reused cells too, so the row number is never the one left from the cell's last use.
    cell->setIndexPath(indexPath);
    return cell;
}

KYClassFinishRecordCell::KYClassFinishRecordCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
    configUI();
}

KYClassFinishRecordCell::~KYClassFinishRecordCell() = default;

void KYClassFinishRecordCell::configUI() {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    const QRectF badge(Look::kBadgeX, Look::kBadgeY, Look::kBadgeSize, Look::kBadgeSize);
    const double centreY = badge.center().y();
    // The vertical line is split at the badge's centre: topLine_ runs from the row's top down to
    // it, and underLine_ from it to Look::kHeight, so each half can be hidden on its own.
    topLine_ = rule(QRectF(Look::kLineX, 0, Look::kLineWidth, centreY), KYClassPageLook::kAccent);
    underLine_ =
        rule(QRectF(Look::kLineX, centreY, Look::kLineWidth, Look::kHeight - centreY), KYClassPageLook::kAccent);
    circleView_ = rule(badge, KYClassPageLook::kAccent);
    circleView_->setCornerRadius(Look::kBadgeSize / 2);
    circleView_->setClipsToBounds(true);
    // The day sits 15 below the badge's top and is centred across its width.
    classLabel_ = label(12, KYClassPageLook::kWhite, QRectF(badge.left(), badge.top() + 15, badge.width(), 12));
    classLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_ = label(15, KYClassPageLook::kBodyText, QRectF(Look::kTextX, badge.top() + 5, 80, 15));
    // Placed 5 below the title's frame, so the title must be framed first.
    detailLabel_ =
        label(12, KYClassPageLook::kSecondaryText, QRectF(Look::kTextX, titleLabel_->frame().bottom() + 5, 150, 14));
    // No frame yet; layoutSubviews sizes this label, and the rule, from the row's width.
    rightLabel_ = label(12, KYClassPageLook::kSecondaryText);
    rightLabel_->setClipsToBounds(true);
    line_ = rule(QRectF(), KYClassPageLook::kRule);
    for (const auto& part : std::initializer_list<std::shared_ptr<View>>{
             topLine_, underLine_, circleView_, classLabel_, titleLabel_, detailLabel_, rightLabel_, line_}) {
        contentView()->addSubview(part);
    }
}

void KYClassFinishRecordCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    // The parent's task and the rule reach the row's right end.
    const double w = bounds().width();
    // The label ends 10 short of the row's right edge whatever the width.
    rightLabel_->setFrame(QRectF(w - Look::kRightWidth - 10, detailLabel_->frame().top(), Look::kRightWidth, 14));
    line_->setFrame(QRectF(Look::kTextX, Look::kHeight - KYClassPageLook::kRuleWidth, w - Look::kTextX,
                           KYClassPageLook::kRuleWidth));
}

void KYClassFinishRecordCell::setModel(std::shared_ptr<KYClassInfoRecordModel> model) {
    model_ = std::move(model);
    // A negative row is treated as 0.
    const quint64 row = quint64(std::max(indexPath_.row, 0));
    classLabel_->setText(model_ ? model_->date() : QString());
    // Counts down from the newest: with count 5, row 0 shows 第5次 and row 4 shows 第1次. A row at or
    // past the count shows 第0次 rather than wrapping the unsigned subtraction.
    titleLabel_->setText(kTimesFormat.arg(count_ > row ? count_ - row : 0));
    detailLabel_->setText(model_ ? model_->accompanyTime() : QString());
    rightLabel_->setText(model_ ? model_->parentsTask() : QString());
    // With count 0 every row counts as last; a single row (count 1, row 0) hides both line halves
    // and the rule.
    const bool last = row + 1 >= count_;
    topLine_->setHidden(row == 0);
    underLine_->setHidden(last);
    line_->setHidden(last);
}
