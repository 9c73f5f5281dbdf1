#pragma once

#include "accounts/KYMessageCenterModel.h"
#include "kit/KYPalette.h"

#include "platform/toolkit/scroll/TableViewCell.h"

#include <memory>

namespace platform {
class Label;
class View;
} // namespace platform

// One message as a card under its time: the title over a rule, then the
// text. The row is as tall as the message's rowHeight.
class KYMessageCenterCell : public platform::TableViewCell {
public:
    static constexpr quint32 kBackground = KYPalette::kPageBackground;
    static constexpr double kTimeWidth = 130;
    static constexpr double kTimeHeight = 20;
    static constexpr double kTimeTop = 30;
    static constexpr quint32 kTimeBackground = KYPalette::kHintText;
    static constexpr quint32 kTimeColor = KYPalette::kWhite;
    static constexpr double kTimeFontSize = 10;
    static constexpr double kTimeCornerRadius = 2;
    static constexpr double kCardGap = 15;
    static constexpr double kCardInset = 25;
    static constexpr double kCardCornerRadius = 2;
    static constexpr quint32 kCardBorderColor = 0xE5E5E5;
    static constexpr double kCardBorderWidth = 0.5;
    static constexpr double kCardTop = kTimeTop + kTimeHeight + kCardGap; // 65
    static constexpr double kTextInset = 15;
    static constexpr double kTitleHeight = 43;
    static constexpr double kTitleFontSize = 15;
    static constexpr quint32 kTitleColor = KYPalette::kBodyText;
    static constexpr quint32 kRuleColor = KYPalette::kRule;
    static constexpr double kRuleHeight = 0.5;
    static constexpr double kContentFontSize = KYMessageCenterModel::kContentFontSize;
    static constexpr quint32 kContentColor = KYPalette::kSecondaryText;

    explicit KYMessageCenterCell(const QString& reuseIdentifier);
    ~KYMessageCenterCell() override;

    const std::shared_ptr<KYMessageCenterModel>& messageCenterModel() const { return model_; }
    void setMessageCenterModel(std::shared_ptr<KYMessageCenterModel> model);

    const std::shared_ptr<platform::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<platform::View>& backView() const { return backView_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::View>& lineView() const { return lineView_; }
    const std::shared_ptr<platform::Label>& contentLabel() const { return contentLabel_; }

    // View:
    void layoutSubviews() override;

private:
    std::shared_ptr<KYMessageCenterModel> model_;
    std::shared_ptr<platform::Label> timeLabel_;
    std::shared_ptr<platform::View> backView_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::View> lineView_;
    std::shared_ptr<platform::Label> contentLabel_;
};
