#pragma once

#include "controls/KYModalTransition.h"

// The bottom sheet's transition, the app's modal drop: after a short delay
// the screen darkens to half black while the panel rises from just below
// the bottom edge until it rests on it; on the way out the dim clears and
// the panel sinks below the edge again.
class KYPanelControllerAnimationController : public KYModalTransition {
public:
    static constexpr double kDimAlpha = 0.5;

    explicit KYPanelControllerAnimationController(int style);
};
