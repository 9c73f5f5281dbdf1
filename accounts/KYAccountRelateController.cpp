/*
 * Runs the screen that sends a link request to a phone number. The entry view is made on first
 * access, and its field is focused half a second after loading. submit checks the trimmed number,
 * then sends it through request_. On success, relateSuccess builds the confirmation just off the
 * right edge and slides it over the entry. It removes the entry when the slide ends and posts
 * accountRelateRequestSent. Once the confirmation exists, isSent turns later submits into no-ops.
 */
#include "accounts/KYAccountRelateController.h"

#include "accounts/KYAccountRelateModel.h"
#include "kit/KYAppEvents.h"
#include "kit/KYOutcome.h"
#include "kit/NSStringKYAdditions.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/core/Animator.h"

using namespace platform;

KYAccountRelateController::KYAccountRelateController() = default;

KYAccountRelateController::~KYAccountRelateController() = default;

std::shared_ptr<KYViewController> KYAccountRelateController::initWithParams(const Json&) {
    return std::make_shared<KYAccountRelateController>();
}

const std::shared_ptr<KYAccountRelateView>& KYAccountRelateController::accountRelateView() {
    if (!accountRelateView_) {
        accountRelateView_ = View::create<KYAccountRelateView>(QRectF());
        accountRelateView_->button()->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { submit(); });
    }
    return accountRelateView_;
}

const std::shared_ptr<KYAccountRelateResultView>& KYAccountRelateController::resultView() {
    if (!resultView_) {
        resultView_ = View::create<KYAccountRelateResultView>(view()->bounds());
    }
    return resultView_;
}

void KYAccountRelateController::viewDidLoad() {
    KYViewController::viewDidLoad();
    setTitle(kTitle);
    view()->addSubview(accountRelateView());
    // By the time this runs the entry may already be gone, which focus() checks before taking the
    // keyboard.
    Scheduler::main().after(kFocusDelay, owner(), [this] { focus(); });
}

void KYAccountRelateController::viewDidLayoutSubviews() {
    KYViewController::viewDidLayoutSubviews();
    // The entry and, once sent, the confirmation over it each fill the
    // screen; a slide under way already has the bounds as its end.
    const QRectF bounds = view()->bounds();
    if (accountRelateView_) {
        accountRelateView_->setFrame(bounds);
    }
    if (resultView_) {
        resultView_->setFrame(bounds);
    }
}

void KYAccountRelateController::focus() {
    // After the slide has removed the entry, focusing does nothing.
    if (accountRelateView_ && accountRelateView_->superview()) {
        accountRelateView_->textField()->becomeFirstResponder();
    }
}

void KYAccountRelateController::blur() {
    if (accountRelateView_) {
        accountRelateView_->textField()->resignFirstResponder();
    }
}

void KYAccountRelateController::submit() {
    if (isSent()) {
        return;
    }
    // Surrounding spaces are trimmed before either check, so a field of blanks gets the empty
    // toast. A failed check puts focus back in the field.
    const QString mobile = NSStringKYAdditions::trim(accountRelateView()->textField()->text());
    if (mobile.isEmpty()) {
        KYOutcome::toast(kEmptyToast).show(*this);
        focus();
        return;
    }
    if (!NSStringKYAdditions::isMobile(mobile)) {
        KYOutcome::toast(kNotMobileToast).show(*this);
        focus();
        return;
    }
    request_.send([&] {
        // The keyboard is dismissed only inside send's callback, when the request actually goes
        // out.
        blur();
        // The service's refusal shows as an error, not a toast.
        return KYAccountRelateModel::relateWithMobile(mobile, request_.done([this] { relateSuccess(); }),
                                                      request_.failed(KYOutcome::Kind::Error));
    });
}

void KYAccountRelateController::relateSuccess() {
    const QRectF bounds = view()->bounds();
    const auto& result = resultView();
    // The confirmation starts one full width to the right and slides to the bounds in
    // kSlideDuration.
    result->setFrame(bounds.translated(bounds.width(), 0));
    view()->addSubview(result);
    Animator::animate(
        kSlideDuration, [&] { result->setFrame(bounds); }, guarded(owner(), [this](bool) {
            // The entry is removed only once the slide ends, so it stays visible beneath the
            // sliding confirmation.
            if (accountRelateView_) {
                accountRelateView_->removeFromSuperview();
            }
        }));
    KYAppEvents::accountRelateRequestSent().post({});
}
