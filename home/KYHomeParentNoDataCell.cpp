/*
 * Builds the row shown for a day with no tasks. configUI creates the plus image and the centred
 * label once, at construction. setPass switches the row between its past-day and addable forms.
 * layoutSubviews places both parts from the stored pass_, so a state change only needs to mark
 * layout dirty.
 */
#include "home/KYHomeParentNoDataCell.h"

#include "kit/UIColorKYAdditions.h"
#include "home/KYHomeLook.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
namespace Look = KYHomeLook::Task;

std::shared_ptr<KYHomeParentNoDataCell> KYHomeParentNoDataCell::cellWithTableView(TableView& tableView,
                                                                                  const IndexPath&) {
    // A pooled row of another class under this identifier fails the cast, and a fresh row is made
    // instead.
    if (auto cell = std::dynamic_pointer_cast<KYHomeParentNoDataCell>(
            tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier))) {
        return cell;
    }
    return View::create<KYHomeParentNoDataCell>(TableViewCellStyle::Default, kReuseIdentifier);
}

KYHomeParentNoDataCell::KYHomeParentNoDataCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
    configUI();
}

KYHomeParentNoDataCell::~KYHomeParentNoDataCell() = default;

void KYHomeParentNoDataCell::configUI() {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    iconView_ = View::create<ImageView>(Image::named(Look::kPlusIcon));
    label_ = View::create<Label>();
    label_->setFont(Font::system(Look::kEmptyFontSize));
    label_->setTextColor(UIColorKYAdditions::colorWithHex(Look::kEmptyTextColor));
    label_->setTextAlignment(TextAlignment::Center);
    contentView()->addSubview(iconView_);
    contentView()->addSubview(label_);
}

void KYHomeParentNoDataCell::setPass(bool pass) {
    pass_ = pass;
    iconView_->setHidden(pass);
    // A past row ignores taps, so only today's and later rows react.
    setUserInteractionEnabled(!pass);
    label_->setText(pass ? kPastText : kAddText);
    setNeedsLayout();
}

void KYHomeParentNoDataCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    // Across the row's width: the plus over its text, or the past day's text alone.
    const double width = bounds().width();
    const QSizeF plus = iconView_->image().size();
    iconView_->setFrame(QRectF((width - plus.width()) / 2, Look::kPlusTop, plus.width(), plus.height()));
    // On a past day the text sits at a fixed top; otherwise it goes the gap below the plus's
    // bottom edge.
    const double textTop = pass_ ? Look::kPastTextTop : iconView_->frame().bottom() + Look::kEmptyTextGap;
    label_->setFrame(QRectF(0, textTop, width, Look::kEmptyTextHeight));
}

void KYHomeParentNoDataCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    // Only the plus is reset; text and pass_ stay, so setPass must run again for each reused row.
    iconView_->setHidden(true);
}
