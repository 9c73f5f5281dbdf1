/*
 * The day row of the task list: cellWithTableView reuses a pooled row under the shared identifier
 * or makes one, setModel shows the day's title, and layoutSubviews puts that title kMargin in from
 * the left over the full content height.
 */
#include "tasks/KYAccompanyTaskDayCell.h"

#include "kit/UIColorKYAdditions.h"
#include "tasks/KYAccompanyTaskLook.h"

#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

#include <algorithm>

using namespace platform;
namespace Look = KYAccompanyTaskLook;

std::shared_ptr<KYAccompanyTaskDayCell> KYAccompanyTaskDayCell::cellWithTableView(TableView& tableView) {
    // A pooled cell of another class under this identifier fails the cast, and a fresh cell is
    // made instead.
    if (auto cell = std::dynamic_pointer_cast<KYAccompanyTaskDayCell>(
            tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier))) {
        return cell;
    }
    return View::create<KYAccompanyTaskDayCell>(TableViewCellStyle::Default, kReuseIdentifier);
}

KYAccompanyTaskDayCell::KYAccompanyTaskDayCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : KYTableViewCell(style, reuseIdentifier) {
    setAccessoryType(TableViewCellAccessoryType::None);
    // The separator starts where the title starts, kMargin in from the left.
    setSeparatorInset(EdgeInsets{0, Look::kMargin, 0, 0});
    titleLabel_ = View::create<Label>();
    titleLabel_->setFont(Font::system(Look::Day::kFontSize));
    titleLabel_->setTextColor(UIColorKYAdditions::colorWithHex(Look::kTitleColor));
    contentView()->addSubview(titleLabel_);
}

KYAccompanyTaskDayCell::~KYAccompanyTaskDayCell() = default;

void KYAccompanyTaskDayCell::setModel(const std::shared_ptr<KYAccompanyTaskDayModel>& model) {
    model_ = model;
    // A null model empties the title, so a reused row shows nothing stale.
    titleLabel_->setText(model ? model->title : QString());
}

void KYAccompanyTaskDayCell::layoutSubviews() {
    KYTableViewCell::layoutSubviews();
    const QRectF content = contentView()->bounds();
    // Clamped at zero: a 6-point-wide content view would otherwise give a width of -4.
    titleLabel_->setFrame(QRectF(Look::kMargin, 0, std::max(0.0, content.width() - Look::kMargin), content.height()));
}
