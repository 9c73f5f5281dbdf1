/*
 * Tracks one screen request through running_, held_ and the task. send() and hold() call begin(),
 * which raises the chosen overlay and records it in shown_; end() clears both flags and hides that
 * overlay. The blocks made by done(), failed() and failedWith() call end() before the screen's own
 * block, so the overlay is gone by the time that block runs. A hold sets held_ only after begin(),
 * so a later send() passes the running check and begin() keeps the hold's overlay instead of
 * showing a second one.
 */
#include "kit/KYScreenRequest.h"

#include "kit/KYLoading.h"
#include "kit/UIViewControllerKYHUD.h"
#include "platform/toolkit/navigation/ViewController.h"

#include <cassert>

KYScreenRequest::KYScreenRequest(platform::ViewController& screen, Overlay overlay)
    : screen_(screen), overlay_(overlay) {}

KYScreenRequest::KYScreenRequest(platform::ViewController& screen,
                                 std::function<std::shared_ptr<platform::View>()> cover)
    : screen_(screen), overlay_(Overlay::Cover), cover_(std::move(cover)) {
    // A Cover overlay builds its view through this function in begin(), so it must be set.
    assert(cover_);
}

// The screen is going (this is its member): the task ends, and its view
// takes a screen overlay with it; a window overlay is taken away here.
KYScreenRequest::~KYScreenRequest() {
    if (running_ && shown_ == Overlay::Window) {
        KYLoading::hideLoading();
    }
}

// The blocks keep the screen alive while they run, so one may pop it.
platform::Owner KYScreenRequest::screenOwner() const {
    return screen_.owner();
}

void KYScreenRequest::begin(Overlay overlay) {
    // A send taking over a hold keeps the hold's overlay.
    if (std::exchange(held_, false) && running_) {
        return;
    }
    running_ = true;
    shown_ = overlay;
    switch (overlay) {
    case Overlay::None:
        break;
    case Overlay::Screen:
        UIViewControllerKYHUD::showLoading(screen_, QString());
        break;
    case Overlay::Window:
        UIViewControllerKYHUD::showLoadingInWindow(screen_, QString());
        break;
    case Overlay::Cover:
        KYLoading::showLoading(QString(), cover_());
        break;
    }
}

void KYScreenRequest::end() {
    held_ = false;
    // Ending twice, such as a block arriving after cancel(), does nothing.
    if (!std::exchange(running_, false)) {
        return;
    }
    if (std::exchange(shown_, Overlay::None) != Overlay::None) {
        UIViewControllerKYHUD::hideHUD(screen_);
    }
}

bool KYScreenRequest::hold(Overlay overlay) {
    if (isRunning()) {
        return false;
    }
    begin(overlay);
    held_ = true;
    return true;
}

void KYScreenRequest::cancel() {
    task_.cancel();
    end();
}

void KYScreenRequest::tell(KYOutcome::Kind told, const std::optional<QString>& message) {
    // No toast appears when the message is absent, as after a transport failure, or when Nothing
    // is asked.
    if (message && told != KYOutcome::Kind::Nothing) {
        KYOutcome{told, *message}.show(screen_);
    }
}

KYRequest::MessageFailed KYScreenRequest::failed(KYRequest::MessageFailed then) {
    return failed(KYOutcome::Kind::Toast, std::move(then));
}

KYRequest::MessageFailed KYScreenRequest::failed(KYOutcome::Kind told, KYRequest::MessageFailed then) {
    assert(told != KYOutcome::Kind::Success);
    return done([this, told, then = std::move(then)](const std::optional<QString>& message) {
        tell(told, message);
        if (then) {
            then(message);
        }
    });
}

KYRequest::Failed KYScreenRequest::failedWith(KYRequest::Failed then) {
    return failedWith(KYOutcome::Kind::Toast, std::move(then));
}

KYRequest::Failed KYScreenRequest::failedWith(KYOutcome::Kind told, KYRequest::Failed then) {
    assert(told != KYOutcome::Kind::Success);
    return done([this, told, then = std::move(then)](const KYRequest::Failure& failure) {
        tell(told, failure.message);
        if (then) {
            then(failure);
        }
    });
}
