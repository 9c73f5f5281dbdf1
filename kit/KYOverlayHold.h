#pragma once

#include "kit/KYScreenRequest.h"

#include <memory>

namespace platform {
class ViewController;
}

// The loading overlay over a screen, shown for as long as this is kept, for
// a helper that works for a screen it does not belong to (an uploader
// waiting for its keys). Dropping it takes the overlay away while the
// screen lives; a screen that has gone took its overlay with it. A screen's
// own waits go through its KYScreenRequest members instead.
class KYOverlayHold {
public:
    explicit KYOverlayHold(const std::shared_ptr<platform::ViewController>& screen);
    ~KYOverlayHold();
    KYOverlayHold(const KYOverlayHold&) = delete;
    KYOverlayHold& operator=(const KYOverlayHold&) = delete;

private:
    std::weak_ptr<platform::ViewController> screen_;
    // Touched only while the screen lives.
    KYScreenRequest wait_;
};
