#pragma once

#include "controls/KYModalTransition.h"

// The notification prompt's transition, the app's modal drop-in: after a
// short delay the dim comes up and the card drops to the centre of the
// screen; dismissing clears the dim and sends the card back up through the
// top edge. The card lands without a bounce.
class KYAPNSControllerAnimationController : public KYModalTransition {
public:
    explicit KYAPNSControllerAnimationController(int style);
};
