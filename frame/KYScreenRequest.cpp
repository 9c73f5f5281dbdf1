#include "frame/KYScreenRequest.h"

#include "frame/KYLoading.h"
#include "frame/UIViewControllerKYHUD.h"
#include "platform/ui/navigation/ViewController.h"

KYScreenRequest::KYScreenRequest(platform::ViewController& screen, Overlay overlay)
    : screen_(screen), overlay_(overlay) {}

// The screen is going (this is its member): the task ends, and its view
// takes a screen overlay with it; a window overlay is taken away here.
KYScreenRequest::~KYScreenRequest() {
    if (running_ && overlay_ == Overlay::Window) {
        KYLoading::hideLoading();
    }
}

// The blocks keep the screen alive while they run, so one may pop it.
platform::Owner KYScreenRequest::screenOwner() const { return screen_.owner(); }

void KYScreenRequest::begin() {
    running_ = true;
    switch (overlay_) {
    case Overlay::None:
        break;
    case Overlay::Screen:
        UIViewControllerKYHUD::showLoading(screen_, QString());
        break;
    case Overlay::Window:
        UIViewControllerKYHUD::showLoadingInWindow(screen_, QString());
        break;
    }
}

void KYScreenRequest::end() {
    if (!std::exchange(running_, false)) {
        return;
    }
    if (overlay_ != Overlay::None) {
        UIViewControllerKYHUD::hideHUD(screen_);
    }
}

void KYScreenRequest::cancel() {
    task_.cancel();
    end();
}

KYRequest::MessageFailed KYScreenRequest::failed(KYRequest::MessageFailed then) {
    return done([this, then = std::move(then)](const std::optional<QString>& message) {
        if (message) {
            KYOutcome::toast(*message).show(screen_);
        }
        if (then) {
            then(message);
        }
    });
}

KYRequest::Failed KYScreenRequest::failedWith(KYRequest::Failed then) {
    return done([this, then = std::move(then)](const KYRequest::Failure& failure) {
        if (failure.message) {
            KYOutcome::toast(*failure.message).show(screen_);
        }
        if (then) {
            then(failure);
        }
    });
}
