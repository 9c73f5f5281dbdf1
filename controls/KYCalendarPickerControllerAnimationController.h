#pragma once

#include "controls/KYModalTransition.h"

// The date sheet's transition, the app's modal drop without a dim: after a
// short delay the panel rises from below the bottom edge until its 216
// points show, and on the way out it sinks back below the edge. The screen
// behind is never darkened.
class KYCalendarPickerControllerAnimationController : public KYModalTransition {
public:
    explicit KYCalendarPickerControllerAnimationController(int style);
};
