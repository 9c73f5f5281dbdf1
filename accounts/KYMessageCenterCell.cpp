#include "accounts/KYMessageCenterCell.h"

#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

#include <algorithm>

using namespace platform;
using UIColorKYAdditions::colorWithHex;

KYMessageCenterCell::KYMessageCenterCell(const QString& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, reuseIdentifier) {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    const auto& content = contentView();
    content->setBackgroundColor(colorWithHex(kBackground));

    timeLabel_ = View::create<Label>();
    timeLabel_->setBackgroundColor(colorWithHex(kTimeBackground));
    timeLabel_->setTextColor(colorWithHex(kTimeColor));
    timeLabel_->setTextAlignment(TextAlignment::Center);
    timeLabel_->setFont(Font::system(kTimeFontSize));
    // Rounded without clipping: the centred time never reaches the corners,
    // and a rounded clip would paint the label through a layer of its own.
    timeLabel_->setCornerRadius(kTimeCornerRadius);
    content->addSubview(timeLabel_);

    backView_ = View::create();
    backView_->setBackgroundColor(Color::white());
    // The texts sit well inside the rounded corners: no clip, so a card is
    // painted straight into the list instead of through a layer as tall as
    // its text.
    backView_->setCornerRadius(kCardCornerRadius);
    backView_->setBorderWidth(kCardBorderWidth);
    backView_->setBorderColor(colorWithHex(kCardBorderColor));
    content->addSubview(backView_);

    titleLabel_ = View::create<Label>();
    titleLabel_->setFont(Font::system(kTitleFontSize));
    titleLabel_->setTextColor(colorWithHex(kTitleColor));
    titleLabel_->setNumberOfLines(1);
    backView_->addSubview(titleLabel_);

    lineView_ = View::create();
    lineView_->setBackgroundColor(colorWithHex(kRuleColor));
    backView_->addSubview(lineView_);

    contentLabel_ = View::create<Label>();
    contentLabel_->setFont(Font::system(kContentFontSize));
    contentLabel_->setTextColor(colorWithHex(kContentColor));
    contentLabel_->setNumberOfLines(0);
    contentLabel_->setAdjustsFontSizeToFitWidth(true);
    backView_->addSubview(contentLabel_);
}

KYMessageCenterCell::~KYMessageCenterCell() = default;

void KYMessageCenterCell::setMessageCenterModel(std::shared_ptr<KYMessageCenterModel> model) {
    model_ = std::move(model);
    titleLabel_->setText(model_ ? model_->title() : QString());
    timeLabel_->setText(model_ ? model_->time() : QString());
    contentLabel_->setText(model_ ? model_->content() : QString());
    setNeedsLayout();
}

void KYMessageCenterCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const double width = bounds().width();
    const double rowHeight = model_ ? model_->rowHeight(width) : bounds().height();
    timeLabel_->setFrame(QRectF((width - kTimeWidth) / 2, kTimeTop, kTimeWidth, kTimeHeight));
    const double cardWidth = width - 2 * kCardInset;
    const double cardHeight = std::max(0.0, rowHeight - kCardTop);
    backView_->setFrame(QRectF(kCardInset, kCardTop, cardWidth, cardHeight));
    titleLabel_->setFrame(QRectF(kTextInset, 0, cardWidth - 2 * kTextInset, kTitleHeight));
    lineView_->setFrame(QRectF(kTextInset, kTitleHeight, cardWidth - 2 * kTextInset, kRuleHeight));
    const double contentTop = kTitleHeight + kTextInset;
    contentLabel_->setFrame(QRectF(kTextInset, contentTop, cardWidth - 2 * kTextInset,
                                   std::max(0.0, cardHeight - contentTop - kTextInset)));
}
