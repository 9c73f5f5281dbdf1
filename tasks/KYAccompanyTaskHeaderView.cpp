/*
 * The week header: it builds a triangle icon, a title, two count labels with a thin divider
 * between them and a bottom rule, and reports a tap anywhere to a weakly held delegate with its
 * section. setModel fills the texts and picks the open or closed triangle, then updateConstraints
 * measures the count texts and asks for layout. layoutSubviews reads those stored widths and the
 * model's futureWeek flag to place the counts from the right edge inward and gives the title what
 * is left. Text set straight on the count labels is not measured until updateConstraints runs
 * again.
 */
#include "tasks/KYAccompanyTaskHeaderView.h"

#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "tasks/KYAccompanyTaskLook.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

#include <algorithm>

using namespace platform;
using UIColorKYAdditions::colorWithHex;
namespace Look = KYAccompanyTaskLook;
namespace HeaderLook = KYAccompanyTaskLook::Header;

namespace {

std::shared_ptr<Label> makeLabel(double fontSize, quint32 color) {
    auto label = View::create<Label>();
    label->setFont(Font::system(fontSize));
    label->setTextColor(colorWithHex(color));
    return label;
}

// Counts are centred in their measured box and shrink their font rather than clip when the box is
// too narrow.
std::shared_ptr<Label> makeCount(quint32 color) {
    auto label = makeLabel(HeaderLook::kCountFontSize, color);
    label->setTextAlignment(TextAlignment::Center);
    label->setAdjustsFontSizeToFitWidth(true);
    return label;
}

// The width a count needs: its text at the count font plus kCountPadding, so text measuring 40
// points gets 45.
double countWidth(const QString& text) {
    return NSStringKYAdditions::widthWithFont(text, Font::system(HeaderLook::kCountFontSize))
           + HeaderLook::kCountPadding;
}

} // namespace

KYAccompanyTaskHeaderView::KYAccompanyTaskHeaderView() {
    setBackgroundColor(colorWithHex(KYPalette::kWhite));
    iconView_ = View::create<ImageView>();
    titleLbale_ = makeLabel(HeaderLook::kTitleFontSize, Look::kTitleColor);
    completeLabel_ = makeCount(Look::kGrey);
    uncompleteLabel_ = makeCount(Look::kPendingRed);
    sep_ = View::create();
    sep_->setBackgroundColor(colorWithHex(Look::kRuleColor));
    rule_ = View::create();
    rule_->setBackgroundColor(colorWithHex(Look::kRuleColor));
    for (const auto& view : std::initializer_list<std::shared_ptr<View>>{iconView_, titleLbale_, completeLabel_, sep_,
                                                                         uncompleteLabel_, rule_}) {
        addSubview(view);
    }
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget(owner(), [this](GestureRecognizer&) { clickView(); });
    addGestureRecognizer(tap);
}

KYAccompanyTaskHeaderView::~KYAccompanyTaskHeaderView() = default;

void KYAccompanyTaskHeaderView::setModel(const std::shared_ptr<KYAccompanyTaskListModel>& model) {
    model_ = model;
    // Open only with a model whose expand is set; a null model shows the closed triangle.
    const bool open = model && model->expand;
    iconView_->setImage(Image::named(QString::fromLatin1(open ? HeaderLook::kOpenIcon : HeaderLook::kClosedIcon)));
    titleLbale_->setText(model ? model->title : QString());
    const bool future = model && model->futureWeek;
    // A future week shows only its total, taken from uncompletedCount, in the complete label; the
    // pending label keeps its old text but is hidden along with the divider.
    if (future) {
        completeLabel_->setText(kTotalFormat.arg(model->uncompletedCount));
    } else {
        completeLabel_->setText(kDoneFormat.arg(model ? model->completedCount : 0));
        uncompleteLabel_->setText(kPendingFormat.arg(model ? model->uncompletedCount : 0));
    }
    uncompleteLabel_->setHidden(future);
    sep_->setHidden(future);
    updateConstraints();
}

void KYAccompanyTaskHeaderView::clickView() {
    // The delegate is held weakly; once it is gone a tap does nothing.
    if (auto delegate = delegate_.lock()) {
        delegate->KYAccompanyTaskHeaderViewDidClick(*this, section_);
    }
}

void KYAccompanyTaskHeaderView::updateConstraints() {
    // Both widths are measured even when the pending label is hidden, but a future week's layout
    // ignores it.
    completeWidth_ = countWidth(completeLabel_->text());
    uncompleteWidth_ = countWidth(uncompleteLabel_->text());
    setNeedsLayout();
}

// View:

void KYAccompanyTaskHeaderView::layoutSubviews() {
    View::layoutSubviews();
    // Frames from the bounds: a header is made anew for every section the
    // list shows, many a second while it scrolls.
    const double width = bounds().width();
    const double height = bounds().height();
    const double side = HeaderLook::kTriangleSize;
    iconView_->setFrame(QRectF(Look::kMargin, (height - side) / 2, side, side));
    // Laid out right to left. At width 375 with a 60-point pending box: the box starts at 305, the
    // divider at 299.5, and the complete box ends at 294.5.
    uncompleteLabel_->setFrame(QRectF(width - Look::kMargin - uncompleteWidth_, 0, uncompleteWidth_, height));
    sep_->setFrame(QRectF(uncompleteLabel_->frame().left() - HeaderLook::kDividerGap - HeaderLook::kDividerWidth,
                          (height - HeaderLook::kDividerHeight) / 2, HeaderLook::kDividerWidth,
                          HeaderLook::kDividerHeight));
    const bool future = model_ && model_->futureWeek;
    // With the pending count hidden, the complete count moves flush to the right margin.
    const double completeRight = future ? width - Look::kMargin : sep_->frame().left() - HeaderLook::kDividerGap;
    completeLabel_->setFrame(QRectF(completeRight - completeWidth_, 0, completeWidth_, height));
    const double titleLeft = iconView_->frame().right() + Look::kMargin;
    // The title runs from icon right plus kMargin (30 with the current look) to kMargin before the
    // complete count, never below zero width.
    titleLbale_->setFrame(
        QRectF(titleLeft, 0, std::max(0.0, completeLabel_->frame().left() - Look::kMargin - titleLeft), height));
    rule_->setFrame(QRectF(0, height - HeaderLook::kRuleHeight, width, HeaderLook::kRuleHeight));
}
