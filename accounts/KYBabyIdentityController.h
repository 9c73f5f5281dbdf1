#pragma once

#include "frame/KYGender.h"
#include "frame/KYViewController.h"

#include <memory>

// The second first-run identity screen: the baby's stage.
// Placeholder: a blank screen of this name that keeps the parent role it
// was opened with, so that the parent-role screen can already go on to it;
// the real screen replaces this class.
class KYBabyIdentityController : public KYViewController {
public:
    explicit KYBabyIdentityController(qint64 parentType) : parentType_(parentType) {}

    static std::shared_ptr<KYBabyIdentityController> initWithParentType(qint64 parentType) {
        return std::make_shared<KYBabyIdentityController>(parentType);
    }

    // The KYGender code of the parent role chosen before.
    qint64 parentType() const { return parentType_; }

private:
    qint64 parentType_;
};
