#pragma once

#include "accounts/KYParentIdentityView.h"
#include "kit/KYViewController.h"

#include <memory>

// The first first-run identity screen of a signed-in user who never saved
// one: mother or father. Nothing is sent or stored here; the next screen
// (the baby's stage) saves both answers.
class KYParentIdentityController : public KYViewController, public KYParentIdentityViewDelegate {
public:
    KYParentIdentityController();
    ~KYParentIdentityController() override;

    const std::shared_ptr<KYParentIdentityView>& identityView();

    // KYParentIdentityViewDelegate:
    void KYParentIdentityViewNextButtonDidClick(KYParentIdentityView& view, platform::Button& button,
                                                qint64 parentType) override;

    // ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    std::shared_ptr<KYParentIdentityView> identityView_;
};
