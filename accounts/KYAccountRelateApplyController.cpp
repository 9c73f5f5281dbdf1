#include "accounts/KYAccountRelateApplyController.h"

#include "accounts/KYPopScreen.h"
#include "frame/KYUserInfo.h"
#include "frame/NSDictionaryKYSafeObjectForKey.h"
#include "frame/UIViewControllerKYHUD.h"

using namespace platform;

KYAccountRelateApplyController::KYAccountRelateApplyController(quint64 requestID) : requestID_(requestID) {}

KYAccountRelateApplyController::~KYAccountRelateApplyController() = default;

std::shared_ptr<KYAccountRelateApplyController> KYAccountRelateApplyController::initWithRequestID(quint64 requestID) {
    return std::make_shared<KYAccountRelateApplyController>(requestID);
}

std::shared_ptr<KYViewController> KYAccountRelateApplyController::initWithParams(const Json& params) {
    return initWithRequestID(
        NSDictionaryKYSafeObjectForKey::safeObjectForKey(params, QStringLiteral("id")).uint64Value());
}

void KYAccountRelateApplyController::viewDidLoad() {
    KYViewController::viewDidLoad();
    setTitle(kTitle);
    queryInfo();
}

void KYAccountRelateApplyController::queryInfo() {
    UIViewControllerKYHUD::showLoading(*this, QString());
    query_ = KYAccountRelateApplyModel::queryInfoWithRequestID(
        requestID_,
        guarded(weakSelf(),
                [this](std::shared_ptr<KYAccountRelateApplyModel> model) {
                    UIViewControllerKYHUD::hideHUD(*this);
                    model_ = std::move(model);
                    applyView_ = View::create<KYAccountRelateApplyView>(view()->bounds(), model_);
                    view()->addSubview(applyView_);
                    applyView_->acceptButton()->addTarget(lifetime_.owner(), ControlEvent::TouchUpInside,
                                                          [this](Control&) { accept(); });
                    applyView_->refuseButton()->addTarget(lifetime_.owner(), ControlEvent::TouchUpInside,
                                                          [this](Control&) { refuse(); });
                }),
        guarded(weakSelf(), [this](const std::optional<QString>& message) {
            UIViewControllerKYHUD::hideHUD(*this);
            if (message) {
                UIViewControllerKYHUD::showError(*this, *message, UIViewControllerKYHUD::kDefaultDuration,
                                                 popScreenLater(weakSelf()));
            }
        }));
}

void KYAccountRelateApplyController::accept() {
    if (answer_.isRunning()) {
        return;
    }
    UIViewControllerKYHUD::showLoading(*this, QString());
    answer_ = KYAccountRelateApplyModel::acceptWithRequestID(
        requestID_,
        guarded(weakSelf(),
                [this] {
                    UIViewControllerKYHUD::hideHUD(*this);
                    UIViewControllerKYHUD::showSuccess(*this, kAcceptedNotice, UIViewControllerKYHUD::kDefaultDuration,
                                                       popScreenLater(weakSelf()));
                    // The spouse arrives with the reloaded record, for every
                    // screen that watches it.
                    KYUserInfo::sharedUserInfo().refreshUserInfo();
                }),
        guarded(weakSelf(), [this](const std::optional<QString>& message) {
            UIViewControllerKYHUD::hideHUD(*this);
            if (message) {
                UIViewControllerKYHUD::showToast(*this, *message);
            }
        }));
}

void KYAccountRelateApplyController::refuse() {
    if (answer_.isRunning()) {
        return;
    }
    UIViewControllerKYHUD::showLoading(*this, QString());
    answer_ = KYAccountRelateApplyModel::rejectWithRequestID(
        requestID_,
        guarded(weakSelf(),
                [this] {
                    UIViewControllerKYHUD::hideHUD(*this);
                    UIViewControllerKYHUD::showToast(*this, kRefusedToast, UIViewControllerKYHUD::kDefaultDuration,
                                                     popScreenLater(weakSelf()));
                }),
        guarded(weakSelf(), [this](const std::optional<QString>& message) {
            UIViewControllerKYHUD::hideHUD(*this);
            if (message) {
                UIViewControllerKYHUD::showToast(*this, *message);
            }
        }));
}
