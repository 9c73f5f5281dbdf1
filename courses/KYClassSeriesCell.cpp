/*
 * Builds and lays out one class row of the series list from a course list item. The constructor
 * makes every subview once. setModel fills the icon, the prefix, the name and the minutes, then
 * asks for layout. layoutSubviews places every frame by hand from the icon image's size and the
 * measured text widths. The table's data source must call setHideBorderBottom on every reuse,
 * because the flag stays with the recycled cell.
 */
#include "courses/KYClassSeriesCell.h"

#include "courses/KYClassSeriesLook.h"
#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;
namespace Look = KYClassSeriesLook::Row;

// Reuses a queued cell under the class identifier if it is this type; otherwise it makes a new
// one, so the caller never gets null.
std::shared_ptr<KYClassSeriesCell> KYClassSeriesCell::cellWithTableView(TableView& tableView, const IndexPath&) {
    if (auto cell = std::dynamic_pointer_cast<KYClassSeriesCell>(
            tableView.dequeueReusableCellWithIdentifier(Look::kClassReuseIdentifier))) {
        return cell;
    }
    return View::create<KYClassSeriesCell>(TableViewCellStyle::Default, Look::kClassReuseIdentifier);
}

KYClassSeriesCell::KYClassSeriesCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    icon_ = View::create<ImageView>();
    title_ = View::create<Label>();
    title_->setTextColor(colorWithHex(Look::kTitleColor));
    detailLabel_ = View::create<Label>();
    detailLabel_->setFont(Font::system(Look::kDetailFontSize));
    detailLabel_->setTextColor(colorWithHex(Look::kDetailColor));
    timeLabel_ = View::create<Label>();
    timeLabel_->setFont(Font::system(Look::kTimeFontSize));
    timeLabel_->setTextColor(colorWithHex(Look::kDetailColor));
    rightIcon_ = View::create<ImageView>(Image::named(Look::kArrow));
    lineView_ = View::create();
    lineView_->setBackgroundColor(colorWithHex(Look::kRuleColor));
    for (const auto& view :
         std::initializer_list<std::shared_ptr<View>>{icon_, title_, detailLabel_, timeLabel_, rightIcon_, lineView_}) {
        contentView()->addSubview(view);
    }
}

KYClassSeriesCell::~KYClassSeriesCell() = default;

void KYClassSeriesCell::setModel(const std::shared_ptr<KYCourseListItemModel>& model) {
    model_ = model;
    // A null model is stored but leaves the earlier texts and icon in place, and layoutSubviews
    // then skips positioning entirely.
    if (!model) {
        return;
    }
    icon_->setImage(Image::named(model->isVideoCourse() ? Look::kVideoIcon : Look::kPictureIcon));
    title_->setText(model->section());
    detailLabel_->setText(model->title());
    // The minutes text is the look's format with the model's duration substituted in.
    timeLabel_->setText(Look::kMinutesFormat.arg(model->duration()));
    setNeedsLayout();
}

void KYClassSeriesCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    if (!model_) {
        return;
    }
    // Every frame follows from the icon's size and the texts' widths.
    const double width = bounds().width();
    const QSizeF p = icon_->image().size();
    // The icon's top follows its own height: a 20-high icon gives (20 + 25) / 2 = 22.5, and the
    // title starts at that same top.
    const double y0 = (p.height() + 25) / 2;
    icon_->setFrame(QRectF(Look::kIconLeft, y0, p.width(), p.height()));
    const double titleX = icon_->frame().right() + Look::kIconGap;
    title_->setFrame(
        QRectF(titleX, y0, NSStringKYAdditions::widthWithFont(title_->text(), title_->font()), Look::kTitleHeight));
    detailLabel_->setFrame(QRectF(titleX, title_->frame().bottom() + Look::kDetailGap,
                                  width - titleX - Look::kDetailRightRoom, Look::kTitleHeight));
    const double w = NSStringKYAdditions::widthWithFont(timeLabel_->text(), timeLabel_->font());
    // The minutes are right-aligned kRight from the edge at the icon's top, and the arrow is
    // aligned the same way at the detail's top, so the two stack on the right.
    timeLabel_->setFrame(QRectF(width - w - Look::kRight, icon_->frame().y(), w, Look::kTimeHeight));
    const QSizeF arrow = rightIcon_->image().size();
    rightIcon_->setFrame(
        QRectF(width - arrow.width() - Look::kRight, detailLabel_->frame().y(), arrow.width(), arrow.height()));
    // The rule's position ignores the row's height; only its width follows the bounds.
    lineView_->setFrame(QRectF(Look::kRuleLeft, Look::kRuleTop, width - Look::kRuleLeft, Look::kRuleHeight));
}

// Reused cells keep this flag, so the data source sets it on every row, true only for the last.
void KYClassSeriesCell::setHideBorderBottom(bool hide) {
    hideBorderBottom_ = hide;
    lineView_->setHidden(hide);
}
