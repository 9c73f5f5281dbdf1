#pragma once

#include "frame/KYViewController.h"

#include <memory>

// The plan list of the courses.
// Placeholder: an empty screen of this name that the router can open; the
// course screens replace it.
class KYClassListController : public KYViewController {
public:
    // Routing: the list needs no parameters and always opens.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json&) {
        return std::make_shared<KYClassListController>();
    }
};
