#pragma once

#include "controls/KYCountDown.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/text/TextField.h"

#include <QString>

#include <memory>

namespace platform {
class Button;
class Label;
} // namespace platform

class KYButton;
class KYLoginView;
class KYTextField;

// What the phone-and-code form is for.
enum class KYLoginViewType : qint64 {
    Login = 0,       // the sign-in screen
    VerifyPhone = 1, // binding a phone to a social account
};

// Hears the form's buttons; every method is optional. Phone and code come
// trimmed.
class KYLoginViewDelegate {
public:
    virtual ~KYLoginViewDelegate() = default;
    virtual void KYLoginViewClickSmsAuthButton(KYLoginView& view, platform::Button& button, const QString& mobile) {}
    virtual void KYLoginViewClickLoginButton(KYLoginView& view, platform::Button& button, const QString& mobile,
                                             const QString& code) {}
    virtual void KYLoginViewClickVoiceAuthButton(KYLoginView& view, platform::Button& button, const QString& mobile) {}
    virtual void KYLoginViewClickRegisterButton(KYLoginView& view, platform::Button& button) {}
};

// The phone-and-code form of the sign-in and verify-phone screens: phone
// and code fields, the send-code button with its 30-second wait, the
// voice-code hint, the sign-in button and (signing in) the agreement line.
// Its controls sit in a 260-point column in the middle of its width; its
// height follows from them (viewHeight()).
class KYLoginView : public platform::View, public platform::TextFieldDelegate, public KYCountDownDelegate {
public:
    static constexpr double kColumnWidth = 260;
    static constexpr double kTitleHeight = 15;
    static constexpr double kTitleFontSize = 15;
    static constexpr double kTitleGap = 20;
    static constexpr double kFieldHeight = 35;
    static constexpr double kFieldGap = 15;
    static constexpr double kCodeFieldWidth = 130;
    static constexpr double kSendButtonGap = 20;
    static constexpr double kSendButtonWidth = 110;
    static constexpr double kSendButtonHeight = 36;
    static constexpr double kSendButtonCornerRadius = 18;
    static constexpr double kHintGap = 15;
    static constexpr double kHintHeight = 13;
    static constexpr double kHintFontSize = 12;
    static constexpr double kLoginButtonGap = 40;
    // Signing in in a window lower than kTallScreenHeight.
    static constexpr double kShortScreenLoginButtonGap = 20;
    static constexpr double kTallScreenHeight = 667;
    static constexpr double kLoginButtonHeight = 40;
    static constexpr double kLoginButtonCornerRadius = 20;
    static constexpr double kAgreementGap = 15;
    static constexpr double kAgreementHeight = 13;
    static constexpr double kAgreementFontSize = 10;
    // Seconds before another code can be asked for.
    static constexpr double kCodeWaitSeconds = 30;

    static inline const QString kVerifyTitle = QStringLiteral("为了你的账号安全，请验证手机号码");
    static inline const QString kPhonePlaceholder = QStringLiteral("手机号码");
    static inline const QString kCodePlaceholder = QStringLiteral("验证码");
    static inline const QString kSendCodeTitle = QStringLiteral("发送验证码");
    static inline const QString kHintText = QStringLiteral("收不到短信验证码？");
    static inline const QString kVoiceCodeTitle = QStringLiteral("语音验证");
    static inline const QString kLoginTitle = QStringLiteral("登录");
    static inline const QString kVerifyDoneTitle = QStringLiteral("完成");
    static inline const QString kAgreementText = QStringLiteral("首次登录自动注册，注册即表示同意");
    static inline const QString kAgreementLinkText = QStringLiteral("彩云梯注册协议");

    // The form with its subviews built and wired.
    static std::shared_ptr<KYLoginView> initWithLoginViewType(KYLoginViewType type);

    // Use initWithLoginViewType: the fields and the countdown report to the
    // form through its shared pointer.
    explicit KYLoginView(KYLoginViewType type);
    ~KYLoginView() override;

    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<KYButton>& sendAuthButton() const { return sendAuthButton_; }
    const std::shared_ptr<platform::Label>& desLabel() const { return desLabel_; }
    const std::shared_ptr<platform::Button>& voiceAuthButton() const { return voiceAuthButton_; }
    const std::shared_ptr<KYButton>& loginButton() const { return loginButton_; }
    const std::shared_ptr<platform::Button>& registerDelegateButton() const { return registerDelegateButton_; }
    const std::shared_ptr<platform::Label>& footDescribeLabel() const { return footDescribeLabel_; }
    const std::shared_ptr<platform::Label>& footLinkLabel() const { return footLinkLabel_; }
    const std::shared_ptr<KYTextField>& authField() const { return authField_; }
    const std::shared_ptr<KYTextField>& mobileField() const { return mobileField_; }
    KYLoginViewType loginType() const { return loginType_; }
    KYCountDown& countDown();
    // The height the form needs, in the window it is in.
    double viewHeight() const;
    std::shared_ptr<KYLoginViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KYLoginViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // After a failed code request: the send button back to its title,
    // enabled for a mobile number, and no countdown.
    void resetValidationCodeButton();
    // The trimmed phone is a mobile number; the trimmed code is not empty.
    bool isMobile() const;
    bool isAuth() const;

    // Actions.
    void clickSmsAuthButton();
    void clickVoiceAuthButton();
    void clickLoginButton();
    void clickRegisterButton();
    void textFieldDidChanged(platform::TextField& field);

    // TextFieldDelegate:
    bool textFieldShouldReturn(platform::TextField& field) override;
    // KYCountDownDelegate:
    void KYCountDownTime(double time, bool stop) override;
    // View:
    void layoutSubviews() override;

private:
    void buildSubviews();
    double loginButtonGap() const;
    QString trimmedMobile() const;
    QString trimmedCode() const;
    // Send-code pressed (by text or voice): no second request until the wait ends.
    void startCodeWait();

    KYLoginViewType loginType_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<KYButton> sendAuthButton_;
    std::shared_ptr<platform::Label> desLabel_;
    std::shared_ptr<platform::Button> voiceAuthButton_;
    std::shared_ptr<KYButton> loginButton_;
    std::shared_ptr<platform::Button> registerDelegateButton_;
    std::shared_ptr<platform::Label> footDescribeLabel_;
    std::shared_ptr<platform::Label> footLinkLabel_;
    std::shared_ptr<KYTextField> authField_;
    std::shared_ptr<KYTextField> mobileField_;
    std::unique_ptr<KYCountDown> countDown_;
    // The texts' widths, measured once.
    double hintWidth_ = 0;
    double voiceWidth_ = 0;
    double agreementWidth_ = 0;
    double linkWidth_ = 0;
    std::weak_ptr<KYLoginViewDelegate> delegate_;
};
