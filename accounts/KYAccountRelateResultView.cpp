/*
 * Draws the confirmation shown after a link request is sent, on a white background. It holds a
 * centred icon at its image's natural size and, below it, a centred label of fixed width and
 * height. The label wraps and shrinks its font to fit the width.
 */
#include "accounts/KYAccountRelateResultView.h"

#include "kit/KYPalette.h"
#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;

KYAccountRelateResultView::KYAccountRelateResultView(const QRectF& frame) : View(frame) {
    setBackgroundColor(colorWithHex(KYPalette::kWhite));
    iconView_ = View::create<ImageView>();
    iconView_->setImage(Image::named(QStringLiteral("icon_account_relate")));
    addSubview(iconView_);
    label_ = View::create<Label>();
    label_->setFont(Font::system(kFontSize));
    label_->setTextColor(colorWithHex(kTextColor));
    label_->setNumberOfLines(0);
    label_->setAdjustsFontSizeToFitWidth(true);
    label_->setTextAlignment(TextAlignment::Center);
    label_->setText(kText);
    addSubview(label_);
}

KYAccountRelateResultView::~KYAccountRelateResultView() = default;

void KYAccountRelateResultView::layoutSubviews() {
    View::layoutSubviews();
    const double width = bounds().width();
    const QSizeF icon = iconView_->image().size();
    // Both pieces are placed from kIconTop rather than from the view's height, so they stay near
    // the top on any screen. The label starts kLabelGap below the icon's bottom.
    iconView_->setFrame(QRectF((width - icon.width()) / 2, kIconTop, icon.width(), icon.height()));
    label_->setFrame(
        QRectF((width - kLabelWidth) / 2, kIconTop + icon.height() + kLabelGap, kLabelWidth, kLabelHeight));
}
