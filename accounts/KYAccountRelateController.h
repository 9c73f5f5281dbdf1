#pragma once

#include "accounts/KYAccountRelateResultView.h"
#include "accounts/KYAccountRelateView.h"
#include "kit/KYScreenRequest.h"
#include "kit/KYViewController.h"

#include "platform/foundation/Lifetime.h"

#include <memory>

// Sends a link request to the other parent's phone number. Once the
// service took it, the confirmation slides in over the entry for good and
// an open invite screen marks the request pending.
class KYAccountRelateController : public KYViewController {
public:
    static inline const QString kTitle = QStringLiteral("账号关联");
    static inline const QString kEmptyToast = QStringLiteral("请输入手机号");
    static inline const QString kNotMobileToast = QStringLiteral("手机号格式有误");
    static constexpr double kFocusDelay = 0.5;
    static constexpr double kSlideDuration = 0.3;

    KYAccountRelateController();
    ~KYAccountRelateController() override;

    // Routing: needs no parameters and always opens.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json&);

    const std::shared_ptr<KYAccountRelateView>& accountRelateView();
    const std::shared_ptr<KYAccountRelateResultView>& resultView();
    // Whether the confirmation is showing.
    bool isSent() const { return resultView_ != nullptr; }

    void focus();
    void blur();
    void submit();
    void relateSuccess();

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    std::shared_ptr<KYAccountRelateView> accountRelateView_;
    std::shared_ptr<KYAccountRelateResultView> resultView_;
    KYScreenRequest request_{*this, KYScreenRequest::Overlay::Screen};
};
