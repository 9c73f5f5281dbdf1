#pragma once

#include "frame/KYUserInfo.h"
#include "frame/KYViewController.h"

#include <memory>

// The sign-in screen.
// Placeholder: an empty screen of this name, so that the root choice and
// the login gate can already hand it out; the real screen replaces this
// class.
class KYLoginController : public KYViewController {
public:
    // Routing ("login"): no screen for a user who is signed in already.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json&) {
        if (KYUserInfo::sharedUserInfo().isLogin()) {
            return nullptr;
        }
        return std::make_shared<KYLoginController>();
    }
};
