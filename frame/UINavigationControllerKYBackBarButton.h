#pragma once

#include "platform/ui/navigation/NavigationController.h"

// Lets the top screen of every navigation controller of the app veto the
// bar's back button, by adopting KYBackBarButtonProtocol.
namespace UINavigationControllerKYBackBarButton {

// A vetoed tap leaves the button as it was: bar parts dimmed by the tap
// come back to full opacity over this long.
constexpr double kRestoreDuration = 0.25;

// Puts shouldPopItem in place for every navigation controller. Start-up
// calls it once; calling it again changes nothing.
void install();

// The answer to a tap on the back button of `controller`; always false,
// as the bar never pops by itself. When the top screen adopts
// KYBackBarButtonProtocol and answers no, the screen stays and the dimmed
// bar parts are restored; otherwise the top screen is popped, animated, on
// the next turn of the main queue. Pops in code never come here.
bool shouldPopItem(platform::NavigationController& controller);

} // namespace UINavigationControllerKYBackBarButton
