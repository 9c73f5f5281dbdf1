/*
 * Builds the catalogue's two row kinds: a class row, which lays itself out anew on each setModel
 * because its icon and text widths vary, and a guide row, whose layout is fixed in its constructor
 * and whose setModel only sets the title. Both rows lay out against the card's fixed width rather
 * than their own bounds, and both switch between white and the current-row shade through
 * setCurrent.
 */
#include "courses/KYClassSectionCell.h"

#include "courses/KYClassPageLook.h"
#include "courses/KYClassPageViews.h"
#include "courses/KYSeriesCourseModel.h"
#include "kit/UILabelKYAdditions.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using namespace KYClassPageViews;
namespace Look = KYClassPageLook::Catalogue;

namespace {

// Rows are placed against the card's 280-point width, not the cell's own bounds.
constexpr double kWidth = Look::kCardWidth;

// The content view carries the shade, so the whole row changes colour.
void shade(TableViewCell& cell, bool current) {
    cell.contentView()->setBackgroundColor(hex(current ? Look::kCurrentRow : KYClassPageLook::kWhite));
}

} // namespace

// A reused cell of another type casts to null, and a new one is made instead.
std::shared_ptr<KYClassSectionCell> KYClassSectionCell::cellWithTableView(TableView& tableView, const IndexPath&) {
    if (auto cell = std::dynamic_pointer_cast<KYClassSectionCell>(
            tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier))) {
        return cell;
    }
    return View::create<KYClassSectionCell>(TableViewCellStyle::Default, kReuseIdentifier);
}

KYClassSectionCell::KYClassSectionCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    icon_ = View::create<ImageView>();
    title_ = label(Look::kRowTitleFontSize, KYClassPageLook::kBodyText);
    detailLabel_ = label(Look::kRowDetailFontSize, KYClassPageLook::kSecondaryText);
    timeLabel_ = label(Look::kRowTimeFontSize, KYClassPageLook::kSecondaryText);
    rightIcon_ = picture(Look::kArrowImage);
    // Along the bottom of the 80-high row, at y 79.5.
    lineView_ =
        rule(QRectF(0, Look::kClassRowHeight - KYClassPageLook::kRuleWidth, kWidth, KYClassPageLook::kRuleWidth),
             KYClassPageLook::kRule);
    for (const auto& part :
         std::initializer_list<std::shared_ptr<View>>{icon_, title_, detailLabel_, rightIcon_, timeLabel_, lineView_}) {
        contentView()->addSubview(part);
    }
    // A new row starts white until setCurrent says otherwise.
    shade(*this, false);
}

KYClassSectionCell::~KYClassSectionCell() = default;

void KYClassSectionCell::setModel(std::shared_ptr<KYCourseListItemModel> model) {
    model_ = std::move(model);
    // A null model gives the picture icon, empty texts and 0 minutes.
    const bool video = model_ && model_->isVideoCourse();
    const Image image = Image::named(QString::fromLatin1(video ? Look::kVideoIcon : Look::kPictureIcon));
    const QSizeF size = image.size();
    // Icon and title share this top: a 20-high icon gives (20 + 25) / 2 = 22.5.
    const double y0 = (size.height() + 25) / 2;

    title_->setText(model_ ? model_->section() : QString());
    detailLabel_->setText(model_ ? model_->title() : QString());
    timeLabel_->setText(kMinutesFormat.arg(model_ ? model_->duration() : 0));

    icon_->setImage(image);
    icon_->setFrame(QRectF(QPointF(Look::kRowInset, y0), size));
    // With a 20-wide icon at x 10: 30 + 7 = 37.
    const double titleLeft = icon_->frame().right() + Look::kRowTitleGap;
    // A long prefix never pushes the class name past the card.
    const double titleWidth = std::min(UILabelKYAdditions::widthForLabelWithHeight(*title_, Look::kRowTitleHeight),
                                       kWidth - titleLeft - Look::kRowInset);
    title_->setFrame(QRectF(titleLeft, y0, titleWidth, Look::kRowTitleHeight));
    // The class name sits 10 below the prefix and stops 28 short of the edge: 280 - 37 - 28 = 215
    // wide.
    detailLabel_->setFrame(QRectF(titleLeft, title_->frame().bottom() + Look::kRowDetailGap,
                                  kWidth - titleLeft - Look::kRowDetailRightInset, Look::kRowTitleHeight));
    const double tw = UILabelKYAdditions::widthForLabelWithHeight(*timeLabel_, Look::kRowTimeHeight);
    // Right-aligned 10 from the card's edge and level with the icon's top.
    timeLabel_->setFrame(QRectF(kWidth - tw - Look::kRowInset, icon_->frame().top(), tw, Look::kRowTimeHeight));
    const QSizeF arrow = rightIcon_->image().size();
    // The arrow is right-aligned under the minutes, level with the class name.
    rightIcon_->setFrame(QRectF(QPointF(kWidth - arrow.width() - Look::kRowInset, detailLabel_->frame().top()), arrow));
}

void KYClassSectionCell::setCurrent(bool current) {
    current_ = current;
    shade(*this, current);
}

std::shared_ptr<KYClassSectionGuideCell> KYClassSectionGuideCell::cellWithTableView(TableView& tableView,
                                                                                    const IndexPath&) {
    if (auto cell = std::dynamic_pointer_cast<KYClassSectionGuideCell>(
            tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier))) {
        return cell;
    }
    return View::create<KYClassSectionGuideCell>(TableViewCellStyle::Default, kReuseIdentifier);
}

KYClassSectionGuideCell::KYClassSectionGuideCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    const double rowHeight = Look::kGuideRowHeight;
    const QSizeF iconSize = pictureSize(Look::kGuideIcon);
    // Vertically centred in the 55-high row.
    iconView_ = picture(Look::kGuideIcon, QPointF(Look::kRowInset, (rowHeight - iconSize.height()) / 2));
    const double iconRight = iconView_->frame().right();
    titleLabel_ = label(Look::kRowTitleFontSize, KYClassPageLook::kBodyText,
                        QRectF(iconRight + Look::kGuideTitleGap, 0,
                               kWidth - iconRight - Look::kGuideTitleGap - Look::kGuideTitleRightSpace, rowHeight));
    lineView_ = rule(QRectF(0, rowHeight - KYClassPageLook::kRuleWidth, kWidth, KYClassPageLook::kRuleWidth),
                     KYClassPageLook::kRule);
    const QSizeF arrow = pictureSize(Look::kArrowImage);
    // Right edge at 270 and vertically centred.
    arrorView_ =
        picture(Look::kArrowImage, QPointF(Look::kGuideArrowRight - arrow.width(), (rowHeight - arrow.height()) / 2));
    for (const auto& part :
         std::initializer_list<std::shared_ptr<View>>{iconView_, titleLabel_, lineView_, arrorView_}) {
        contentView()->addSubview(part);
    }
    shade(*this, false);
}

KYClassSectionGuideCell::~KYClassSectionGuideCell() = default;

void KYClassSectionGuideCell::setModel(std::shared_ptr<KYGuideCourseListItemModel> model) {
    model_ = std::move(model);
    // Only the text changes; the layout was fixed when the row was built.
    titleLabel_->setText(model_ ? model_->title() : QString());
}

void KYClassSectionGuideCell::setCurrent(bool current) {
    current_ = current;
    shade(*this, current);
}
