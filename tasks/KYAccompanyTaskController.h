#pragma once

#include "frame/KYViewController.h"

#include <memory>

// The management screen of the parents' companionship tasks.
// Placeholder: an empty screen of this name and title that the router and
// the personal page can open; the task screens replace it.
class KYAccompanyTaskController : public KYViewController {
public:
    KYAccompanyTaskController() { setTitle(QStringLiteral("亲子任务管理")); }

    // Routing: needs no parameters and always opens.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json&) {
        return std::make_shared<KYAccompanyTaskController>();
    }
};
