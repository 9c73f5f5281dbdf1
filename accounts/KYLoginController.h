#pragma once

#include "accounts/KYLoginView.h"
#include "kit/KYScreenRequest.h"
#include "kit/KYViewController.h"

#include "platform/foundation/Json.h"
#include "platform/services/SocialAuthClient.h"

#include <memory>

namespace platform {
class Button;
class ImageView;
class Label;
} // namespace platform

// The sign-in screen: a banner, the phone-and-code form and the WeChat (and,
// where QQ can sign in by itself, QQ) buttons. It is the window's root
// while nobody is signed in; the login gate and the router ("login") show
// it presented in a navigation controller of its own.
class KYLoginController : public KYViewController, public KYLoginViewDelegate {
public:
    static constexpr double kBannerAspect = 430.0 / 667.0;
    // On a screen this low or lower the banner shrinks to kShortBannerScale.
    static constexpr double kShortScreenHeight = 480;
    static constexpr double kShortBannerScale = 0.6;
    static constexpr double kFormGap = 30;
    // The other-accounts row, at the bottom of the screen.
    static constexpr double kOtherAccountsHeight = 95;
    static constexpr double kSeparatorHeight = 0.5;
    static constexpr double kCaptionWidth = 135;
    static constexpr double kCaptionHeight = 14;
    static constexpr double kCaptionRise = 7;
    static constexpr double kCaptionFontSize = 10;
    static constexpr double kSocialButtonTop = 25;
    static constexpr double kSocialButtonSize = 45;
    static constexpr double kSocialButtonGap = 41;
    static constexpr double kSocialButtonBorderWidth = 0.5;

    static inline const QString kBannerImageName = QStringLiteral("image_login_banner");
    static inline const QString kWeChatImageName = QStringLiteral("icon_wechat");
    static inline const QString kQQImageName = QStringLiteral("icon_qq");
    static inline const QString kOtherAccountsCaption = QStringLiteral("使用其他账户登录");
    static inline const QString kVoiceCallNotice = QStringLiteral("电话拨打中，请留意来电");
    static inline const QString kSignInFailed = QStringLiteral("登录失败，请重试！");
    static inline const QString kAuthorizationFailed = QStringLiteral("授权失败");
    static inline const QString kNoAuthorizationToken = QStringLiteral("获取授权参数失败");
    static inline const QString kAgreementPath = QStringLiteral("/account/register_agreement");

    // Needs no signed-in user, of course.
    KYLoginController();
    ~KYLoginController() override;

    // Routing ("login"): no screen for a user who is signed in already.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json& params);

    const std::shared_ptr<platform::ImageView>& bannerImageView();
    const std::shared_ptr<KYLoginView>& loginView();
    const std::shared_ptr<platform::View>& sepLine();
    const std::shared_ptr<platform::Label>& describeLabel();
    const std::shared_ptr<platform::View>& otherLoginView();
    // Null until the row is built; the QQ button only where QQ can sign in.
    const std::shared_ptr<platform::Button>& wechatButton() const { return wechatButton_; }
    const std::shared_ptr<platform::Button>& qqButton() const { return qqButton_; }

    void wechatAuthLogin();
    void qqAuthLogin();
    void invokeAuthRequest(platform::SocialAuthClient::Platform platform);
    void invokeLUMAuthWithPlatformType(platform::SocialAuthClient::Platform platform,
                                       const platform::SocialAuthClient::Response& response);
    void loginCompletion(bool success, const platform::Json& loginInfo);
    void endKeyBoard();

    // KYLoginViewDelegate:
    void KYLoginViewClickSmsAuthButton(KYLoginView& view, platform::Button& button, const QString& mobile) override;
    void KYLoginViewClickLoginButton(KYLoginView& view, platform::Button& button, const QString& mobile,
                                     const QString& code) override;
    void KYLoginViewClickVoiceAuthButton(KYLoginView& view, platform::Button& button, const QString& mobile) override;
    void KYLoginViewClickRegisterButton(KYLoginView& view, platform::Button& button) override;

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void configUI();

    std::shared_ptr<platform::ImageView> bannerImageView_;
    std::shared_ptr<KYLoginView> loginView_;
    std::shared_ptr<platform::View> sepLine_;
    std::shared_ptr<platform::Label> describeLabel_;
    std::shared_ptr<platform::View> otherLoginView_;
    std::shared_ptr<platform::Button> wechatButton_;
    std::shared_ptr<platform::Button> qqButton_;
    // One request per purpose, ended with the screen.
    KYScreenRequest codeRequest_{*this};
    KYScreenRequest signIn_{*this, KYScreenRequest::Overlay::Screen};
};
