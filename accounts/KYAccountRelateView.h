#pragma once

#include "controls/KYButton.h"
#include "controls/KYTextField.h"
#include "kit/KYPalette.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/View.h"

#include <memory>

namespace platform {
class ImageView;
}

// The phone entry of the link request: a banner with the phone field in
// its middle and the send button below. A tap anywhere closes the keyboard.
class KYAccountRelateView : public platform::View {
public:
    static constexpr double kBannerHeight = 170;
    static constexpr quint32 kBannerBackground = KYPalette::kPageBackground;
    static constexpr double kFieldWidth = 260;
    static constexpr double kFieldHeight = 40;
    static constexpr double kButtonWidth = 240;
    static constexpr double kButtonHeight = 40;
    static constexpr double kButtonGap = 100; // below the banner
    static inline const QString kPlaceholderFormat = QStringLiteral("输入%1手机账号");
    static inline const QString kButtonTitle = QStringLiteral("发送账号关联申请");

    explicit KYAccountRelateView(const QRectF& frame);
    ~KYAccountRelateView() override;

    const std::shared_ptr<platform::ImageView>& bannerView() const { return bannerView_; }
    const std::shared_ptr<KYTextField>& textField() const { return textField_; }
    const std::shared_ptr<KYButton>& button() const { return button_; }

    void closeKeyboard();

    // View:
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ImageView> bannerView_;
    std::shared_ptr<KYTextField> textField_;
    std::shared_ptr<KYButton> button_;
};
