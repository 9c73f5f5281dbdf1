#include "kit/KYOverlayHold.h"

#include "kit/UIViewControllerKYHUD.h"
#include "platform/toolkit/navigation/ViewController.h"

#include <QString>

#include <cassert>

KYOverlayHold::KYOverlayHold(const std::shared_ptr<platform::ViewController>& screen) : screen_(screen) {
    assert(screen);
    UIViewControllerKYHUD::showLoading(*screen, QString());
}

KYOverlayHold::~KYOverlayHold() {
    if (const auto screen = screen_.lock()) {
        UIViewControllerKYHUD::hideHUD(*screen);
    }
}
