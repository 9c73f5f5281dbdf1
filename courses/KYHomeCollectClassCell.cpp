/*
 * Builds and fills a table row that shows one class as a card. cellWithTableView reuses a pooled
 * row or makes a new one, whose constructor builds the subviews once through configUI. setModel
 * then writes the labels from a KYCourseModel and reruns updateConstraints. updateConstraints
 * remakes every constraint from scratch, so it can run any number of times, but it needs configUI
 * to have created and added all five subviews first.
 */
#include "courses/KYHomeCollectClassCell.h"

#include "kit/UIColorKYAdditions.h"
#include "courses/KYCourseRowLook.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;
namespace Line = KYCourseRowLook::CourseLine;
namespace Look = KYCourseRowLook::Course;

// The index path is not used. A pooled row that is missing or of another class fails the cast, and
// a fresh row is made instead.
std::shared_ptr<KYHomeCollectClassCell> KYHomeCollectClassCell::cellWithTableView(TableView& tableView,
                                                                                  const IndexPath&) {
    if (auto cell = std::dynamic_pointer_cast<KYHomeCollectClassCell>(
            tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier))) {
        return cell;
    }
    return View::create<KYHomeCollectClassCell>(TableViewCellStyle::Default, kReuseIdentifier);
}

KYHomeCollectClassCell::KYHomeCollectClassCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
    configUI();
}

KYHomeCollectClassCell::~KYHomeCollectClassCell() = default;

// Runs once from the constructor. Every subview must exist before updateConstraints, because its
// constraints refer to them and to each other.
void KYHomeCollectClassCell::configUI() {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    backView_ = View::create();
    backView_->setBackgroundColor(colorWithHex(Look::kCardColor));
    title_ = View::create<Label>();
    title_->setFont(Font::system(Line::kTitleFontSize));
    title_->setTextColor(colorWithHex(Line::kTitleColor));
    icon_ = View::create<ImageView>(Image::named(Look::kClockIcon));
    detailTitle_ = View::create<Label>();
    detailTitle_->setFont(Font::system(Line::kDetailFontSize));
    detailTitle_->setTextColor(colorWithHex(Line::kDetailColor));
    timeLabel_ = View::create<Label>();
    timeLabel_->setFont(Font::system(Line::kDetailFontSize));
    timeLabel_->setTextColor(colorWithHex(Line::kDetailColor));
    // The minutes follow the class name; a long name gives way to them.
    detailTitle_->setContentHuggingPriority(LayoutAxis::Horizontal, Priority::High);
    detailTitle_->setContentCompressionResistancePriority(LayoutAxis::Horizontal, Priority::Medium);

    // backView_ goes into the content view and the four other parts go into backView_. The
    // constraints below pin the parts to backView_, so they depend on this nesting.
    contentView()->addSubview(backView_);
    backView_->addSubview(title_);
    backView_->addSubview(icon_);
    backView_->addSubview(detailTitle_);
    backView_->addSubview(timeLabel_);
    updateConstraints();
}

// A null model clears both labels and fills the %1 of kMinutesFormat with 0. A model with a
// duration of 25 fills it with 25.
void KYHomeCollectClassCell::setModel(const std::shared_ptr<KYCourseModel>& model) {
    model_ = model;
    title_->setText(model ? model->seriesCourseName() : QString());
    detailTitle_->setText(model ? model->title() : QString());
    timeLabel_->setText(kMinutesFormat.arg(model ? model->duration() : 0));
    updateConstraints();
}

// Remake replaces a view's constraints rather than adding to them, so repeated calls never stack
// conflicting rules.
void KYHomeCollectClassCell::updateConstraints() {
    const auto& content = contentView();
    Constraints::remake(backView_, [&](ConstraintMaker& make) {
        make.top().equalTo(content);
        make.left().right().equalTo(content).inset(Look::kCardInset);
        // The sides are inset by kCardInset and the bottom is lifted by the same amount, leaving a
        // blank band under each card to part it from the next row.
        make.bottom().equalTo(content).offset(-Look::kCardInset);
    });
    Constraints::remake(title_, [&](ConstraintMaker& make) {
        make.left().equalTo(backView_).offset(Look::kCardPadding);
        make.height().equalTo(Line::kTitleHeight);
        // The title's centre is raised above the row's centre by kCardTitleCenterOffset, which
        // leaves room for the clock line below it; the table decides the row height.
        make.centerY().equalTo(content).offset(-Look::kCardTitleCenterOffset);
        // A less-than-or-equal bound lets a short series name end early, while a long one stops at
        // the card padding.
        make.right().lessThanOrEqualTo(backView_).offset(-Look::kCardPadding);
    });
    Constraints::remake(icon_, [&](ConstraintMaker& make) {
        make.top().equalTo(title_->bottom()).offset(Look::kClockGap);
        make.left().equalTo(backView_).offset(Look::kCardPadding);
        // The icon takes the size of its image, so a different clock picture moves the whole
        // second line.
        make.size().equalTo(icon_->image().size());
    });
    Constraints::remake(detailTitle_, [&](ConstraintMaker& make) {
        make.left().equalTo(icon_->right()).offset(Look::kClockGap);
        make.centerY().equalTo(icon_);
        make.height().equalTo(Line::kDetailHeight);
    });
    Constraints::remake(timeLabel_, [&](ConstraintMaker& make) {
        make.right().equalTo(backView_).offset(-Look::kCardPadding);
        // The minutes label is pinned on both sides: right to the card and left just after the
        // class name. Because the class name has the lower compression resistance, a long name is
        // squeezed before the minutes are.
        make.left().equalTo(detailTitle_->right()).offset(Look::kClockGap);
        make.centerY().equalTo(icon_);
        make.height().equalTo(Line::kDetailHeight);
    });
    // Both views are marked so the new constraints take effect on the next layout pass.
    content->setNeedsLayout();
    backView_->setNeedsLayout();
}
