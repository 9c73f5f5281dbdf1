/*
 * Builds and fills the home screen's expert course row. The table asks cellWithTableView for a
 * row, which reuses a pooled one under kReuseIdentifier or builds a new one. The constructor runs
 * configUI once to create the picture, three labels and the rule, and to pin them with
 * updateConstraints. setModel then copies the course's picture, names and minutes into those views
 * and remakes the constraints, so a reused row shows only the latest course.
 */
#include "home/KYHomeExpertViewCell.h"

#include "kit/UIColorKYAdditions.h"
#include "home/KYHomeLook.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;
namespace Line = KYHomeLook::CourseLine;
namespace Look = KYHomeLook::Course;

std::shared_ptr<KYHomeExpertViewCell> KYHomeExpertViewCell::cellWithTableView(TableView& tableView, const IndexPath&) {
    // The pool may hold another cell type under the same identifier, or nothing; in either case
    // dynamic_pointer_cast yields null and the code falls through to building a new row.
    if (auto cell = std::dynamic_pointer_cast<KYHomeExpertViewCell>(
            tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier))) {
        return cell;
    }
    // Built under the same identifier so it goes back into this same pool once it scrolls away.
    return View::create<KYHomeExpertViewCell>(TableViewCellStyle::Default, kReuseIdentifier);
}

KYHomeExpertViewCell::KYHomeExpertViewCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
    // configUI must run here, before any setModel, because setModel and updateConstraints
    // dereference the five subviews without checking them.
    configUI();
}

KYHomeExpertViewCell::~KYHomeExpertViewCell() = default;

void KYHomeExpertViewCell::configUI() {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    // Starts on the placeholder so a fresh row has a picture before any model arrives;
    // ScaleAspectFill with clipping crops a non-square picture to the square instead of letting it
    // spill out.
    icon_ = View::create<ImageView>(Image::named(Look::kExpertPlaceholder));
    icon_->setContentMode(ContentMode::ScaleAspectFill);
    icon_->setClipsToBounds(true);
    title_ = View::create<Label>();
    title_->setFont(Font::system(Line::kTitleFontSize));
    title_->setTextColor(colorWithHex(Line::kTitleColor));
    detailTitle_ = View::create<Label>();
    detailTitle_->setFont(Font::system(Line::kDetailFontSize));
    detailTitle_->setTextColor(colorWithHex(Line::kDetailColor));
    timeLabel_ = View::create<Label>();
    timeLabel_->setFont(Font::system(Line::kDetailFontSize));
    timeLabel_->setTextColor(colorWithHex(Line::kDetailColor));
    lineView_ = View::create();
    lineView_->setBackgroundColor(colorWithHex(Line::kRuleColor));

    // Every subview must be in the content view before updateConstraints runs, since each
    // constraint refers to the content view or to a sibling.
    const auto& content = contentView();
    content->addSubview(icon_);
    content->addSubview(title_);
    content->addSubview(detailTitle_);
    content->addSubview(timeLabel_);
    content->addSubview(lineView_);
    updateConstraints();
}

void KYHomeExpertViewCell::setModel(const std::shared_ptr<KYCourseModel>& model) {
    model_ = model;
    // A null model clears the row rather than keeping the last course: an empty URL leaves the
    // placeholder, the names become empty, and the minutes read "0分钟"; a duration of 45 reads
    // "45分钟".
    icon_->setImageURL(model ? model->sharePicture() : QUrl(), Image::named(Look::kExpertPlaceholder));
    title_->setText(model ? model->seriesCourseName() : QString());
    detailTitle_->setText(model ? model->title() : QString());
    timeLabel_->setText(kMinutesFormat.arg(model ? model->duration() : 0));
    // Remade after the texts change because both labels size to their text within their right-edge
    // limits.
    updateConstraints();
}

void KYHomeExpertViewCell::updateConstraints() {
    const auto& content = contentView();
    // remake drops each view's previous constraints before adding these, so repeated calls from
    // setModel do not pile up conflicting constraints.
    Constraints::remake(icon_, [&](ConstraintMaker& make) {
        make.left().equalTo(content).offset(Line::kIconLeft);
        make.top().equalTo(content).offset(Line::kIconTop);
        make.width().height().equalTo(Line::kIconSize);
    });
    Constraints::remake(title_, [&](ConstraintMaker& make) {
        make.left().equalTo(content).offset(Line::kTextLeft);
        make.height().equalTo(Line::kTitleHeight);
        // The title sits kTitleCenterOffset above the icon's centre, and the detail line hangs
        // from the title's bottom, so the two lines move together with the icon.
        make.centerY().equalTo(icon_->centerY()).offset(-Line::kTitleCenterOffset);
        // Its text's width, ended with an ellipsis at the row's edge.
        make.right().lessThanOrEqualTo(content).offset(-Line::kRightMargin);
    });
    Constraints::remake(detailTitle_, [&](ConstraintMaker& make) {
        make.left().equalTo(title_->left());
        make.top().equalTo(title_->bottom()).offset(Line::kDetailGap);
        make.height().equalTo(Line::kDetailHeight);
        // Its text's width, ended with an ellipsis before the minutes.
        make.right().lessThanOrEqualTo(timeLabel_->left()).offset(-Line::kTextGap);
    });
    // The minutes are pinned to the right margin; the detail label's right edge is bounded by
    // their left edge, so a long class name is cut short instead of running under the minutes.
    Constraints::remake(timeLabel_, [&](ConstraintMaker& make) {
        make.right().equalTo(content).offset(-Line::kRightMargin);
        make.centerY().equalTo(detailTitle_->centerY());
        make.height().equalTo(Line::kDetailHeight);
    });
    Constraints::remake(lineView_, [&](ConstraintMaker& make) {
        make.left().equalTo(icon_->left());
        make.right().equalTo(content);
        make.height().equalTo(Line::kRuleHeight);
        // The top is pinned to the content's bottom minus the inset, so the rule stays at the
        // row's foot whatever height the owner gives the row.
        make.top().equalTo(content->bottom()).offset(-Line::kRuleBottomInset);
    });
    // Asks the content view for a layout pass so the remade constraints take effect.
    content->setNeedsLayout();
}
