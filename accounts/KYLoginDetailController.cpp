/*
 * Backs the verify-phone screen. It lazily builds a VerifyPhone KYLoginView, adds it with a tap
 * that closes the keyboard and a delayed focus on the phone field, and turns the form's button
 * presses into KYAuthManager calls. Code requests go through codeRequest_ and the final sign-in
 * through signIn_. Their completions lead to KYLoginFlow, which shows failures and finishes the
 * sign-in. The sign-in request carries tmpToken_, the token given at construction, along with the
 * phone and code.
 */
#include "accounts/KYLoginDetailController.h"

#include "accounts/KYAuthManager.h"
#include "accounts/KYLoginController.h"
#include "accounts/KYLoginFlow.h"
#include "kit/KYOutcome.h"
#include "controls/KYTextField.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"

KYLoginDetailController::KYLoginDetailController(const QString& tmpToken) : tmpToken_(tmpToken) {
    // The screen is reached before anyone is signed in, so it must not demand a login itself.
    setIsNeedLogin(false);
}

KYLoginDetailController::~KYLoginDetailController() = default;

std::shared_ptr<KYLoginDetailController> KYLoginDetailController::initWithToken(const QString& tmpToken) {
    return std::make_shared<KYLoginDetailController>(tmpToken);
}

const std::shared_ptr<KYLoginView>& KYLoginDetailController::loginView() {
    // Built on first use. shared_from_this needs the controller already held by a shared_ptr, as
    // initWithToken does. The delegate pointer aliases that ownership, and the form keeps it only
    // weakly.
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
    codeRequest_.send([&] {
        return KYAuthManager::sendSMSValidationCodeWithMobile(
            mobile, codeRequest_.done([this](bool success, const QString& msg) {
                // Success needs no notice here, because the form started its countdown before
                // calling the delegate.
                if (!success) {
                    KYLoginFlow::codeRequestFailed(*this, *loginView(), msg);
                }
            }));
    });
}

void KYLoginDetailController::KYLoginViewClickVoiceAuthButton(KYLoginView&, platform::Button&, const QString& mobile) {
    // Only a call keeps the person waiting here.
    codeRequest_.send(KYScreenRequest::Overlay::Screen, [&] {
        return KYAuthManager::sendVoiceValidationCodeWithMobile(
            mobile, codeRequest_.done([this](bool success, const QString& msg) {
                if (success) {
                    KYOutcome::success(KYLoginController::kVoiceCallNotice).show(*this);
                } else {
                    KYLoginFlow::codeRequestFailed(*this, *loginView(), msg);
                }
            }));
    });
}

void KYLoginDetailController::KYLoginViewClickLoginButton(KYLoginView&, platform::Button&, const QString& mobile,
                                                          const QString& code) {
    // Both outcomes, success or failure, end in loginCompletion, which hands them to KYLoginFlow.
    signIn_.send([&] {
        return KYAuthManager::authWithGrantType(
            KYGrantType::ValidationCode, mobile, code, tmpToken_,
            signIn_.done([this](bool success, const platform::Json& record) { loginCompletion(success, record); }));
    });
}

// ViewController:

void KYLoginDetailController::viewDidLoad() {
    KYViewController::viewDidLoad();
    setTitle(kTitle);
    view()->addSubview(loginView());
    auto tap = std::make_shared<platform::TapGestureRecognizer>();
    tap->addTarget(owner(), [this](platform::GestureRecognizer&) { endKeyBoard(); });
    view()->addGestureRecognizer(tap);
    platform::Scheduler::main().after(kFocusDelay, owner(),
                                      [this] { loginView()->mobileField()->becomeFirstResponder(); });
}

void KYLoginDetailController::viewDidLayoutSubviews() {
    KYViewController::viewDidLayoutSubviews();
    const auto& form = loginView();
    // The form spans the full width at kFormTop. For this VerifyPhone form the height is 35 (title
    // and gap) + 35 + 15 + 35 + 15 + 13 + 40 + 40 = 228 points, since no agreement line is built.
    form->setFrame(QRectF(0, kFormTop, view()->bounds().width(), form->viewHeight()));
}
