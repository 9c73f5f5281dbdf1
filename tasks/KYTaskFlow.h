#pragma once

#include <memory>

namespace platform {
class NavigationController;
class ViewController;
} // namespace platform

// The modal flows of the task layer (joining classes, marking one done):
// each runs in a navigation stack of its own, presented over whatever the
// app shows, and its back button closes the whole stack.
namespace KYTaskFlow {

// Wraps `screen` in a new navigation controller and presents that,
// animated, from the root screen of the key window. Null, with nothing
// shown, when there is no key window with a root screen.
std::shared_ptr<platform::NavigationController> present(const std::shared_ptr<platform::ViewController>& screen);

// Dismisses, animated, the navigation stack that holds `screen`.
void dismiss(platform::ViewController& screen);

} // namespace KYTaskFlow
