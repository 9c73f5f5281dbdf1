#pragma once

#include "accounts/KYLoginView.h"
#include "kit/KYScreenRequest.h"
#include "kit/KYViewController.h"

#include "platform/foundation/Json.h"

#include <QString>

#include <memory>

// The verify-phone screen: a WeChat or QQ account that the service does
// not know yet gets a phone number, proven by a code, and that completes
// the sign-in. Leaving the screen drops the pending social sign-in.
class KYLoginDetailController : public KYViewController, public KYLoginViewDelegate {
public:
    static inline const QString kTitle = QStringLiteral("验证手机号");
    static constexpr double kFormTop = 40;
    // After the screen loads, the phone field takes the focus this late.
    static constexpr double kFocusDelay = 0.5;

    // tmpToken: the service's temporary token of the social sign-in.
    explicit KYLoginDetailController(const QString& tmpToken = QString());
    ~KYLoginDetailController() override;

    static std::shared_ptr<KYLoginDetailController> initWithToken(const QString& tmpToken);

    const QString& tmpToken() const { return tmpToken_; }
    const std::shared_ptr<KYLoginView>& loginView();

    void loginCompletion(bool success, const platform::Json& loginInfo);
    void endKeyBoard();

    // KYLoginViewDelegate:
    void KYLoginViewClickSmsAuthButton(KYLoginView& view, platform::Button& button, const QString& mobile) override;
    void KYLoginViewClickLoginButton(KYLoginView& view, platform::Button& button, const QString& mobile,
                                     const QString& code) override;
    void KYLoginViewClickVoiceAuthButton(KYLoginView& view, platform::Button& button, const QString& mobile) override;

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    QString tmpToken_;
    std::shared_ptr<KYLoginView> loginView_;
    // One request per purpose, ended with the screen.
    KYScreenRequest codeRequest_{*this};
    KYScreenRequest signIn_{*this, KYScreenRequest::Overlay::Screen};
};
