#include "accounts/KYLoginDetailController.h"

#include "accounts/KYAuthManager.h"
#include "accounts/KYLoginController.h"
#include "accounts/KYLoginFlow.h"
#include "frame/UIViewControllerKYHUD.h"
#include "uikit/KYTextField.h"

#include "platform/foundation/Scheduler.h"
#include "platform/ui/gestures/TapGestureRecognizer.h"

KYLoginDetailController::KYLoginDetailController(const QString& tmpToken) : tmpToken_(tmpToken) {
    setIsNeedLogin(false);
}

KYLoginDetailController::~KYLoginDetailController() = default;

std::shared_ptr<KYLoginDetailController> KYLoginDetailController::initWithToken(const QString& tmpToken) {
    return std::make_shared<KYLoginDetailController>(tmpToken);
}

const std::shared_ptr<KYLoginView>& KYLoginDetailController::loginView() {
    if (!loginView_) {
        loginView_ = KYLoginView::initWithLoginViewType(KYLoginViewType::VerifyPhone);
        loginView_->setDelegate(
            std::shared_ptr<KYLoginViewDelegate>(shared_from_this(), static_cast<KYLoginViewDelegate*>(this)));
    }
    return loginView_;
}

void KYLoginDetailController::loginCompletion(bool success, const platform::Json& loginInfo) {
    KYLoginFlow::loginCompletion(*this, success, loginInfo);
}

void KYLoginDetailController::endKeyBoard() {
    KYLoginFlow::endKeyBoard(*this);
}

// KYLoginViewDelegate:

void KYLoginDetailController::KYLoginViewClickSmsAuthButton(KYLoginView&, platform::Button&, const QString& mobile) {
    if (codeRequest_.isRunning()) {
        return;
    }
    codeRequest_ = KYAuthManager::sendSMSValidationCodeWithMobile(
        mobile, platform::guarded(weakSelf(), [this](bool success, const QString& msg) {
            if (!success) {
                KYLoginFlow::codeRequestFailed(*this, *loginView(), msg);
            }
        }));
}

void KYLoginDetailController::KYLoginViewClickVoiceAuthButton(KYLoginView&, platform::Button&,
                                                              const QString& mobile) {
    if (codeRequest_.isRunning()) {
        return;
    }
    UIViewControllerKYHUD::showLoading(*this, QString());
    codeRequest_ = KYAuthManager::sendVoiceValidationCodeWithMobile(
        mobile, platform::guarded(weakSelf(), [this](bool success, const QString& msg) {
            UIViewControllerKYHUD::hideHUD(*this);
            if (success) {
                UIViewControllerKYHUD::showSuccess(*this, KYLoginController::kVoiceCallNotice);
            } else {
                KYLoginFlow::codeRequestFailed(*this, *loginView(), msg);
            }
        }));
}

void KYLoginDetailController::KYLoginViewClickLoginButton(KYLoginView&, platform::Button&, const QString& mobile,
                                                          const QString& code) {
    if (signIn_.isRunning()) {
        return;
    }
    UIViewControllerKYHUD::showLoading(*this, QString());
    signIn_ = KYAuthManager::authWithGrantType(KYGrantType::ValidationCode, mobile, code, tmpToken_,
                                               platform::guarded(weakSelf(), [this](bool success,
                                                                                   const platform::Json& record) {
                                                   UIViewControllerKYHUD::hideHUD(*this);
                                                   loginCompletion(success, record);
                                               }));
}

// ViewController:

void KYLoginDetailController::viewDidLoad() {
    KYViewController::viewDidLoad();
    setTitle(kTitle);
    view()->addSubview(loginView());
    auto tap = std::make_shared<platform::TapGestureRecognizer>();
    tap->addTarget(lifetime_.owner(), [this](platform::GestureRecognizer&) { endKeyBoard(); });
    view()->addGestureRecognizer(tap);
    platform::Scheduler::main().after(kFocusDelay, lifetime_.owner(),
                                      [this] { loginView()->mobileField()->becomeFirstResponder(); });
}

void KYLoginDetailController::viewDidLayoutSubviews() {
    KYViewController::viewDidLayoutSubviews();
    const auto& form = loginView();
    form->setFrame(QRectF(0, kFormTop, view()->bounds().width(), form->viewHeight()));
}
