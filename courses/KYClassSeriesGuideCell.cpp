/*
 * Builds the guide row of the series page and fills it. cellWithTableView takes a queued cell
 * under the guide identifier or makes a new one; the constructor makes the icon, title label,
 * arrow and bottom rule once and pins them with constraints, so setModel only has to change the
 * title text. Sizes, colours and image names all come from KYClassSeriesLook::Row.
 */
#include "courses/KYClassSeriesGuideCell.h"

#include "courses/KYClassSeriesLook.h"
#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;
namespace Look = KYClassSeriesLook::Row;

// A queued cell is reused only if it casts to this class; otherwise a new one is made under the
// same identifier, so the table can queue it for later rows.
std::shared_ptr<KYClassSeriesGuideCell> KYClassSeriesGuideCell::cellWithTableView(TableView& tableView,
                                                                                  const IndexPath&) {
    if (auto cell = std::dynamic_pointer_cast<KYClassSeriesGuideCell>(
            tableView.dequeueReusableCellWithIdentifier(Look::kGuideReuseIdentifier))) {
        return cell;
    }
    return View::create<KYClassSeriesGuideCell>(TableViewCellStyle::Default, Look::kGuideReuseIdentifier);
}

KYClassSeriesGuideCell::KYClassSeriesGuideCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    iconView_ = View::create<ImageView>(Image::named(Look::kGuideIcon));
    label_ = View::create<Label>();
    label_->setFont(Font::system(Look::kGuideLabelFontSize));
    label_->setTextColor(colorWithHex(Look::kTitleColor));
    arrow_ = View::create<ImageView>(Image::named(Look::kArrow));
    borderBottom_ = View::create();
    borderBottom_->setBackgroundColor(colorWithHex(Look::kRuleColor));
    const auto& content = contentView();
    content->addSubview(iconView_);
    content->addSubview(label_);
    content->addSubview(arrow_);
    content->addSubview(borderBottom_);
    Constraints::make(iconView_, [&](ConstraintMaker& make) {
        make.left().equalTo(content).offset(Look::kIconLeft);
        make.centerY().equalTo(content);
        make.width().equalTo(Look::kGuideIconWidth);
        make.height().equalTo(Look::kGuideIconHeight);
    });
    // The label's right edge sits 20 points in, clear of the arrow, which spans from 18 to 10
    // points in (10 from the right, 8 wide).
    Constraints::make(label_, [&](ConstraintMaker& make) {
        make.left().equalTo(iconView_->right()).offset(Look::kIconGap);
        make.right().equalTo(content).offset(-Look::kGuideLabelRight);
        make.centerY().equalTo(content);
    });
    Constraints::make(arrow_, [&](ConstraintMaker& make) {
        make.right().equalTo(content).offset(-Look::kRight);
        make.centerY().equalTo(content);
        make.width().equalTo(Look::kGuideArrowWidth);
        make.height().equalTo(Look::kGuideArrowHeight);
    });
    // The rule starts 10 points in and runs to the right edge, 0.5 points tall along the bottom.
    Constraints::make(borderBottom_, [&](ConstraintMaker& make) {
        make.left().equalTo(content).offset(Look::kRuleLeft);
        make.right().bottom().equalTo(content);
        make.height().equalTo(Look::kRuleHeight);
    });
}

KYClassSeriesGuideCell::~KYClassSeriesGuideCell() = default;

// A null model gives empty text, so a reused cell never keeps an earlier row's title; the new text
// changes the label's width, hence the layout request.
void KYClassSeriesGuideCell::setModel(const std::shared_ptr<KYGuideCourseListItemModel>& model) {
    model_ = model;
    label_->setText(model ? model->title() : QString());
    contentView()->setNeedsLayout();
}
