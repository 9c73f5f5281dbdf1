#pragma once

#include "frame/KYTableViewController.h"

#include <memory>

// The home screen: the root of the signed-in user's navigation stack.
// Placeholder: an empty list screen of this name; the home screens replace it.
class KYHomeController : public KYTableViewController {
public:
    // Routing: needs no parameters. The router never opens it this way: the
    // view "home" pops the stack to the home screen already at its root.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json&) {
        return std::make_shared<KYHomeController>();
    }
};
