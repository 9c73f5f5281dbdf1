/*
 * Keeps a screen's loading overlay raised through a KYScreenRequest held for the whole life of
 * this object. On destruction it cancels the request only if the screen still exists.
 */
#include "kit/KYOverlayHold.h"

#include "platform/toolkit/navigation/ViewController.h"

#include <cassert>

namespace {

platform::ViewController& living(const std::shared_ptr<platform::ViewController>& screen) {
    assert(screen);
    return *screen;
}

} // namespace

KYOverlayHold::KYOverlayHold(const std::shared_ptr<platform::ViewController>& screen)
    : screen_(screen), wait_(living(screen), KYScreenRequest::Overlay::Screen) {
    wait_.hold();
}

KYOverlayHold::~KYOverlayHold() {
    if (screen_.lock()) {
        wait_.cancel();
    }
}
