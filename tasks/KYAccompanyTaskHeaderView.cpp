#include "tasks/KYAccompanyTaskHeaderView.h"

#include "frame/NSStringKYAdditions.h"
#include "frame/UIColorKYAdditions.h"
#include "tasks/KYAccompanyTaskLook.h"

#include "platform/ui/controls/ImageView.h"
#include "platform/ui/core/Image.h"
#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/layout/Constraints.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/text/Label.h"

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

std::shared_ptr<Label> makeCount(quint32 color) {
    auto label = makeLabel(HeaderLook::kCountFontSize, color);
    label->setTextAlignment(TextAlignment::Center);
    label->setAdjustsFontSizeToFitWidth(true);
    return label;
}

double countWidth(const QString& text) {
    return NSStringKYAdditions::widthWithFont(text, Font::system(HeaderLook::kCountFontSize)) +
           HeaderLook::kCountPadding;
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
    for (const auto& view : std::initializer_list<std::shared_ptr<View>>{iconView_, titleLbale_, completeLabel_,
                                                                          sep_, uncompleteLabel_, rule_}) {
        addSubview(view);
    }
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget(lifetime_.owner(), [this](GestureRecognizer&) { clickView(); });
    addGestureRecognizer(tap);

    Constraints::make(iconView_, [&](ConstraintMaker& make) {
        make.left().equalToSuperview().offset(Look::kMargin);
        make.centerY().equalToSuperview();
        make.width().height().equalTo(HeaderLook::kTriangleSize);
    });
    Constraints::make(uncompleteLabel_, [&](ConstraintMaker& make) {
        make.top().bottom().equalToSuperview();
        make.right().equalToSuperview().offset(-Look::kMargin);
        make.width().equalTo(countWidth(QString()));
    });
    Constraints::make(sep_, [&](ConstraintMaker& make) {
        make.right().equalTo(uncompleteLabel_->left()).offset(-HeaderLook::kDividerGap);
        make.centerY().equalToSuperview();
        make.width().equalTo(HeaderLook::kDividerWidth);
        make.height().equalTo(HeaderLook::kDividerHeight);
    });
    Constraints::make(rule_, [&](ConstraintMaker& make) {
        make.left().right().bottom().equalToSuperview();
        make.height().equalTo(HeaderLook::kRuleHeight);
    });
    updateConstraints();
}

KYAccompanyTaskHeaderView::~KYAccompanyTaskHeaderView() = default;

void KYAccompanyTaskHeaderView::setModel(const std::shared_ptr<KYAccompanyTaskListModel>& model) {
    model_ = model;
    const bool open = model && model->expand;
    iconView_->setImage(Image::named(QString::fromLatin1(open ? HeaderLook::kOpenIcon : HeaderLook::kClosedIcon)));
    titleLbale_->setText(model ? model->title : QString());
    const bool future = model && model->futureWeek;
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
    if (auto delegate = delegate_.lock()) {
        delegate->KYAccompanyTaskHeaderViewDidClick(*this, section_);
    }
}

void KYAccompanyTaskHeaderView::updateConstraints() {
    const bool future = model_ && model_->futureWeek;
    Constraints::remake(completeLabel_, [&](ConstraintMaker& make) {
        make.top().bottom().equalToSuperview();
        make.width().equalTo(countWidth(completeLabel_->text()));
        if (future) {
            make.right().equalToSuperview().offset(-Look::kMargin);
        } else {
            make.right().equalTo(sep_->left()).offset(-HeaderLook::kDividerGap);
        }
    });
    Constraints::update(uncompleteLabel_,
                        [&](ConstraintMaker& make) { make.width().equalTo(countWidth(uncompleteLabel_->text())); });
    Constraints::remake(titleLbale_, [&](ConstraintMaker& make) {
        make.top().bottom().equalToSuperview();
        make.left().equalTo(iconView_->right()).offset(Look::kMargin);
        make.right().equalTo(completeLabel_->left()).offset(-Look::kMargin);
    });
    setNeedsLayout();
}
