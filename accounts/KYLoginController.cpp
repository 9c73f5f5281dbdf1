/*
 * Runs the sign-in screen: a banner, the phone-and-code form, and a row of social sign-in buttons
 * under a captioned rule. Each part is built lazily by its getter; configUI in viewDidLoad creates
 * them, and viewDidLayoutSubviews sizes them from the screen. Code requests go through
 * codeRequest_; phone and social sign-in both go through signIn_. A social sign-in first
 * authorises with the platform app, then exchanges its token with the service, which either
 * finishes sign-in or returns a temporary token for the detail screen. Closing the keyboard and
 * finishing sign-in are left to KYLoginFlow.
 */
#include "accounts/KYLoginController.h"

#include "accounts/KYAuthManager.h"
#include "accounts/KYLoginDetailController.h"
#include "accounts/KYLoginFlow.h"
#include "kit/KYOutcome.h"
#include "kit/KYPalette.h"
#include "kit/KYSchemeUrl.h"
#include "kit/KYUserInfo.h"
#include "kit/NSURLKYAdditions.h"
#include "kit/UIColorKYAdditions.h"

#include "platform/services/ShareClient.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using platform::SocialAuthClient;
using UIColorKYAdditions::colorWithHex;

KYLoginController::KYLoginController() {
    setIsNeedLogin(false);
}

KYLoginController::~KYLoginController() = default;

std::shared_ptr<KYViewController> KYLoginController::initWithParams(const platform::Json&) {
    // A route to this screen while already logged in yields no screen.
    if (KYUserInfo::sharedUserInfo().isLogin()) {
        return nullptr;
    }
    return std::make_shared<KYLoginController>();
}

const std::shared_ptr<platform::ImageView>& KYLoginController::bannerImageView() {
    if (!bannerImageView_) {
        bannerImageView_ = std::make_shared<platform::ImageView>(platform::Image::named(kBannerImageName));
        // Aspect fill crops the banner to its frame instead of stretching it, and clipping hides
        // whatever spills over.
        bannerImageView_->setContentMode(platform::ContentMode::ScaleAspectFill);
        bannerImageView_->setClipsToBounds(true);
    }
    return bannerImageView_;
}

const std::shared_ptr<KYLoginView>& KYLoginController::loginView() {
    if (!loginView_) {
        loginView_ = KYLoginView::initWithLoginViewType(KYLoginViewType::Login);
        // The aliasing constructor shares the controller's ownership while pointing at its
        // delegate part. Because shared_from_this needs the controller to be owned by a shared_ptr
        // already, this getter must not first run from the constructor.
        loginView_->setDelegate(
            std::shared_ptr<KYLoginViewDelegate>(shared_from_this(), static_cast<KYLoginViewDelegate*>(this)));
    }
    return loginView_;
}

const std::shared_ptr<platform::View>& KYLoginController::sepLine() {
    if (!sepLine_) {
        sepLine_ = platform::View::create();
        sepLine_->setBackgroundColor(colorWithHex(KYPalette::kSecondaryText));
    }
    return sepLine_;
}

const std::shared_ptr<platform::Label>& KYLoginController::describeLabel() {
    if (!describeLabel_) {
        describeLabel_ = std::make_shared<platform::Label>();
        describeLabel_->setText(kOtherAccountsCaption);
        describeLabel_->setFont(platform::Font::system(kCaptionFontSize));
        describeLabel_->setTextColor(colorWithHex(KYPalette::kSecondaryText));
        describeLabel_->setTextAlignment(platform::TextAlignment::Center);
        // Over the rule, the caption cuts a gap into it.
        describeLabel_->setBackgroundColor(colorWithHex(KYPalette::kWhite));
    }
    return describeLabel_;
}

const std::shared_ptr<platform::View>& KYLoginController::otherLoginView() {
    // Built only once, and the buttons are made with it, so wechatButton_ exists from the first
    // call on, while qqButton_ exists only when QQ is offered.
    if (otherLoginView_) {
        return otherLoginView_;
    }
    otherLoginView_ = platform::View::create();
    auto socialButton = [this](const QString& imageName, std::function<void()> action) {
        auto button = std::make_shared<platform::Button>();
        button->setImage(platform::Image::named(imageName));
        button->setBorderWidth(kSocialButtonBorderWidth);
        button->setBorderColor(colorWithHex(KYPalette::kSecondaryText));
        // A corner radius of half the side turns the square button into a circle.
        button->setCornerRadius(kSocialButtonSize / 2);
        button->setClipsToBounds(true);
        button->addTarget(owner(), platform::ControlEvent::TouchUpInside,
                          [action = std::move(action)](platform::Control&) { action(); });
        otherLoginView_->addSubview(button);
        return button;
    };
    // QQ is offered only where its app can sign in by itself.
    const bool offersQQ =
        platform::ShareClient::shared().isQQInstalled() && SocialAuthClient::shared().isQQSingleSignOnSupported();
    // WeChat is offered without any check that its app is installed.
    wechatButton_ = socialButton(kWeChatImageName, [this] { wechatAuthLogin(); });
    if (offersQQ) {
        qqButton_ = socialButton(kQQImageName, [this] { qqAuthLogin(); });
    }
    return otherLoginView_;
}

void KYLoginController::configUI() {
    const auto& root = view();
    root->addSubview(bannerImageView());
    root->addSubview(loginView());
    root->addSubview(sepLine());
    root->addSubview(otherLoginView());
    // The caption is added after the rule, so it lies on top of the rule and its white background
    // can cut the gap.
    root->addSubview(describeLabel());
}

void KYLoginController::viewDidLayoutSubviews() {
    KYViewController::viewDidLayoutSubviews();
    const QSizeF screen = view()->bounds().size();
    // The banner height follows the screen width through kBannerAspect and is shrunk further by
    // kShortBannerScale on screens no taller than kShortScreenHeight.
    double bannerHeight = screen.width() * kBannerAspect;
    if (screen.height() <= kShortScreenHeight) {
        bannerHeight *= kShortBannerScale;
    }
    bannerImageView()->setFrame(QRectF(0, 0, screen.width(), bannerHeight));
    const auto& form = loginView();
    // The form starts kFormGap below the banner and is as tall as it reports itself to be.
    form->setFrame(QRectF(0, bannerImageView()->frame().bottom() + kFormGap, screen.width(), form->viewHeight()));
    // The rule is pinned kOtherAccountsHeight above the bottom edge, so the social row keeps its
    // place at the bottom whatever the banner and form take up.
    sepLine()->setFrame(QRectF(0, screen.height() - kOtherAccountsHeight, screen.width(), kSeparatorHeight));
    const QRectF rule = sepLine()->frame();
    // Centred horizontally and raised kCaptionRise above the rule's bottom, so the caption
    // straddles the line.
    describeLabel()->setFrame(
        QRectF((screen.width() - kCaptionWidth) / 2, rule.bottom() - kCaptionRise, kCaptionWidth, kCaptionHeight));
    otherLoginView()->setFrame(QRectF(0, rule.bottom(), screen.width(), kOtherAccountsHeight));
    // The social buttons side by side in the middle of the row.
    const double wechatX = qqButton_ ? (screen.width() - 2 * kSocialButtonSize - kSocialButtonGap) / 2
                                     : (screen.width() - kSocialButtonSize) / 2;
    // The otherLoginView() call just above ensures wechatButton_ has been built before it is
    // placed.
    wechatButton_->setFrame(QRectF(wechatX, kSocialButtonTop, kSocialButtonSize, kSocialButtonSize));
    if (qqButton_) {
        qqButton_->setFrame(QRectF(wechatButton_->frame().right() + kSocialButtonGap, kSocialButtonTop,
                                   kSocialButtonSize, kSocialButtonSize));
    }
}

void KYLoginController::endKeyBoard() {
    KYLoginFlow::endKeyBoard(*this);
}

// Social sign-in.

void KYLoginController::wechatAuthLogin() {
    invokeAuthRequest(SocialAuthClient::Platform::WeChat);
}

void KYLoginController::qqAuthLogin() {
    invokeAuthRequest(SocialAuthClient::Platform::QQ);
}

void KYLoginController::invokeAuthRequest(SocialAuthClient::Platform platform) {
    SocialAuthClient::shared().authorize(
        platform, platform::guarded(owner(), [this, platform](const std::optional<SocialAuthClient::Response>& response,
                                                              const std::optional<SocialAuthClient::Error>& error) {
            if (error) {
                // A cancel by the user passes silently; any other error shows its code in brackets
                // in front of the failure text.
                if (error->code != SocialAuthClient::kCancelledCode) {
                    KYOutcome::error(QStringLiteral("[%1] %2").arg(error->code).arg(kAuthorizationFailed)).show(*this);
                }
                return;
            }
            // A response without an access token is treated as a failure, because the exchange
            // with the service needs that token.
            if (!response || response->accessToken.isEmpty()) {
                KYOutcome::error(kNoAuthorizationToken).show(*this);
                return;
            }
            invokeLUMAuthWithPlatformType(platform, *response);
        }));
}

void KYLoginController::invokeLUMAuthWithPlatformType(SocialAuthClient::Platform platform,
                                                      const SocialAuthClient::Response& response) {
    // Only QQ maps to the QQ type; every other platform is exchanged as WeChat.
    const KYOAuthType type = platform == SocialAuthClient::Platform::QQ ? KYOAuthType::QQ : KYOAuthType::WeChat;
    signIn_.send([&] {
        return KYAuthManager::authWithOAuthType(
            type, response.accessToken, response.openId, signIn_.done([this](const QString& tempToken) {
                pushViewController(KYLoginDetailController::initWithToken(tempToken));
            }),
            signIn_.done([this](bool success, const platform::Json& record) { loginCompletion(success, record); }));
    });
}

void KYLoginController::loginCompletion(bool success, const platform::Json& loginInfo) {
    KYLoginFlow::loginCompletion(*this, success, loginInfo);
}

// KYLoginViewDelegate:

void KYLoginController::KYLoginViewClickSmsAuthButton(KYLoginView&, platform::Button&, const QString& mobile) {
    codeRequest_.send([&] {
        return KYAuthManager::sendSMSValidationCodeWithMobile(
            mobile, codeRequest_.done([this](bool success, const QString& msg) {
                // For an SMS code only failures are reported; success shows nothing here, unlike
                // the voice code, which shows a notice.
                if (!success) {
                    KYLoginFlow::codeRequestFailed(*this, *loginView(), msg);
                }
            }));
    });
}

void KYLoginController::KYLoginViewClickVoiceAuthButton(KYLoginView&, platform::Button&, const QString& mobile) {
    codeRequest_.send([&] {
        return KYAuthManager::sendVoiceValidationCodeWithMobile(
            mobile, codeRequest_.done([this](bool success, const QString& msg) {
                if (success) {
                    KYOutcome::success(kVoiceCallNotice).show(*this);
                } else {
                    KYLoginFlow::codeRequestFailed(*this, *loginView(), msg);
                }
            }));
    });
}

void KYLoginController::KYLoginViewClickLoginButton(KYLoginView&, platform::Button&, const QString& mobile,
                                                    const QString& code) {
    signIn_.send([&] {
        // The keyboard is closed before the sign-in request starts.
        endKeyBoard();
        return KYAuthManager::authWithGrantType(
            KYGrantType::ValidationCode, mobile, code, QString(),
            signIn_.done([this](bool success, const platform::Json& record) { loginCompletion(success, record); }));
    });
}

void KYLoginController::KYLoginViewClickRegisterButton(KYLoginView&, platform::Button&) {
    // The agreement page on the web host is opened through the app's scheme handler, with this
    // screen as the one it opens from.
    KYSchemeUrl::sharedInstance().openUrl(NSURLKYAdditions::webURLWithPath(kAgreementPath), shared_from_this());
}

// ViewController:

void KYLoginController::viewDidLoad() {
    KYViewController::viewDidLoad();
    configUI();
    // Tapping anywhere on the background closes the keyboard.
    auto tap = std::make_shared<platform::TapGestureRecognizer>();
    tap->addTarget(owner(), [this](platform::GestureRecognizer&) { endKeyBoard(); });
    view()->addGestureRecognizer(tap);
}

void KYLoginController::viewWillAppear(bool animated) {
    KYViewController::viewWillAppear(animated);
    if (const auto navigation = navigationController()) {
        // The banner stands in for the navigation bar, which is hidden while this screen shows and
        // brought back in viewWillDisappear.
        navigation->setNavigationBarHidden(true, animated);
    }
}

void KYLoginController::viewWillDisappear(bool animated) {
    KYViewController::viewWillDisappear(animated);
    if (const auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, animated);
    }
}
