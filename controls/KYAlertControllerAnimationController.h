#pragma once

#include "controls/KYAlertController.h"
#include "controls/KYModalTransition.h"

// The alert's transition, the app's modal transition as the alert's style
// wants it: a Closeable card drops in from above the screen, springing as
// it lands, and goes back up; every other alert fades.
class KYAlertControllerAnimationController : public KYModalTransition {
public:
    KYAlertControllerAnimationController(int style, KYAlertControllerStyle alertStyle);
};
