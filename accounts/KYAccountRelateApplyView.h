#pragma once

#include "accounts/KYAccountRelateApplyModel.h"
#include "controls/KYButton.h"
#include "kit/KYPalette.h"

#include "platform/toolkit/core/View.h"

#include <memory>

namespace platform {
class ImageView;
class Label;
} // namespace platform

// The card of an incoming link request: the sender's avatar, a speech
// bubble greeting the user by the sender's role, and the two answers.
class KYAccountRelateApplyView : public platform::View {
public:
    static constexpr double kAvatarSize = 79;
    static constexpr double kAvatarBorderWidth = 2;
    static constexpr quint32 kAvatarBorderColor = KYPalette::kAccent;
    // The avatar sits higher on a screen no taller than kShortScreen.
    static constexpr double kShortScreen = 480;
    static constexpr double kShortAvatarTop = 30;
    static constexpr double kAvatarTop = 55;
    static constexpr double kBubbleGap = 30;
    static constexpr double kBubbleMargin = 20; // the bubble leaves this much of the width
    static constexpr double kBubbleMaxWidth = 320;
    static constexpr quint32 kBubbleColor = 0xF2DEB0;
    static constexpr quint32 kBubbleLineColor = 0xF2DEB0;
    static constexpr double kBubbleCornerRadius = 5;
    static constexpr double kBubblePadding = 25;
    static constexpr double kPointerSize = 20;
    static constexpr double kPointerX = 25;
    static constexpr double kPointerY = -5;
    static constexpr double kPointerCornerRadius = 3;
    static constexpr double kTextFontSize = 15;
    static constexpr quint32 kTextColor = KYPalette::kBodyText;
    static constexpr double kButtonWidth = 130;
    static constexpr double kButtonHeight = 40;
    static constexpr double kButtonGap = 60;
    static inline const QString kGreetingFormat =
        QStringLiteral("%1，我正在进行我俩的账号关联，关联后可以一起管理宝宝的陪伴任务。快点儿接受我的关联申请~");
    static inline const QString kAcceptTitle = QStringLiteral("接受关联申请");
    static inline const QString kRefuseTitle = QStringLiteral("拒绝与TA关联");

    // The sender speaks to the user: a father to "老婆", anyone else to "老公".
    static QString greeting(qint64 senderGender);

    KYAccountRelateApplyView(const QRectF& frame, std::shared_ptr<KYAccountRelateApplyModel> model);
    ~KYAccountRelateApplyView() override;

    const std::shared_ptr<KYAccountRelateApplyModel>& model() const { return model_; }
    const std::shared_ptr<platform::ImageView>& bgView() const { return bgView_; }
    const std::shared_ptr<platform::ImageView>& avatarView() const { return avatarView_; }
    const std::shared_ptr<platform::View>& tipsView() const { return tipsView_; }
    const std::shared_ptr<platform::Label>& tipsLabel() const { return tipsLabel_; }
    const std::shared_ptr<KYButton>& acceptButton() const { return acceptButton_; }
    const std::shared_ptr<KYButton>& refuseButton() const { return refuseButton_; }

    // View:
    void layoutSubviews() override;

private:
    std::shared_ptr<KYAccountRelateApplyModel> model_;
    std::shared_ptr<platform::ImageView> bgView_;
    std::shared_ptr<platform::ImageView> avatarView_;
    std::shared_ptr<platform::View> tipsView_;
    std::shared_ptr<platform::View> pointerView_;
    std::shared_ptr<platform::Label> tipsLabel_;
    std::shared_ptr<KYButton> acceptButton_;
    std::shared_ptr<KYButton> refuseButton_;
};
