/*
 * Shows one incoming link request and sends the user's answer to it. viewDidLoad queries the
 * request by its id. On success, the card view is built at the view's bounds and its two buttons
 * are wired to accept and refuse. Each answer closes the screen after its notice or toast. An
 * accepted link also reloads the shared user record.
 */
#include "accounts/KYAccountRelateApplyController.h"

#include "kit/KYOutcome.h"
#include "kit/KYUserInfo.h"
#include "kit/KYUserInfoRequests.h"
#include "kit/NSDictionaryKYSafeObjectForKey.h"

using namespace platform;

KYAccountRelateApplyController::KYAccountRelateApplyController(quint64 requestID) : requestID_(requestID) {}

KYAccountRelateApplyController::~KYAccountRelateApplyController() = default;

std::shared_ptr<KYAccountRelateApplyController> KYAccountRelateApplyController::initWithRequestID(quint64 requestID) {
    return std::make_shared<KYAccountRelateApplyController>(requestID);
}

std::shared_ptr<KYViewController> KYAccountRelateApplyController::initWithParams(const Json& params) {
    // The id is passed on as read, without any check here.
    return initWithRequestID(
        NSDictionaryKYSafeObjectForKey::safeObjectForKey(params, QStringLiteral("id")).uint64Value());
}

void KYAccountRelateApplyController::viewDidLoad() {
    KYViewController::viewDidLoad();
    setTitle(kTitle);
    queryInfo();
}

void KYAccountRelateApplyController::queryInfo() {
    query_.send([&] {
        return KYAccountRelateApplyModel::queryInfoWithRequestID(
            requestID_, query_.done([this](std::shared_ptr<KYAccountRelateApplyModel> model) {
                model_ = std::move(model);
                // The card is sized once, to the view's bounds when the answer arrives.
                applyView_ = View::create<KYAccountRelateApplyView>(view()->bounds(), model_);
                view()->addSubview(applyView_);
                applyView_->acceptButton()->addTarget(owner(), ControlEvent::TouchUpInside,
                                                      [this](Control&) { accept(); });
                applyView_->refuseButton()->addTarget(owner(), ControlEvent::TouchUpInside,
                                                      [this](Control&) { refuse(); });
            }),
            query_.failed(KYOutcome::Kind::Nothing, [this](const std::optional<QString>& message) {
                // Only a failure carrying a message shows it and closes the screen. One without a
                // message leaves the screen open with no card.
                if (message) {
                    KYOutcome::error(*message).thenPop().show(*this);
                }
            }));
    });
}

void KYAccountRelateApplyController::accept() {
    // Accept and refuse share the one answer_ slot, so both answers go through the same request
    // holder.
    answer_.send([&] {
        return KYAccountRelateApplyModel::acceptWithRequestID(requestID_, answer_.done([this] {
            KYOutcome::success(kAcceptedNotice).thenPop().show(*this);
            // The spouse arrives with the reloaded record, for every
            // screen that watches it.
            KYUserInfoRequests::refreshUserInfo(KYUserInfo::sharedUserInfo());
        }),
                                                              answer_.failed());
    });
}

void KYAccountRelateApplyController::refuse() {
    answer_.send([&] {
        return KYAccountRelateApplyModel::rejectWithRequestID(
            requestID_, answer_.done([this] { KYOutcome::toast(kRefusedToast).thenPop().show(*this); }),
            answer_.failed());
    });
}
