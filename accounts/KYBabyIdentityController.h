#pragma once

#include "accounts/KYBabyIdentityView.h"
#include "kit/KYAppEvents.h"
#include "kit/KYGender.h"
#include "kit/KYHttpClient.h"
#include "kit/KYScreenRequest.h"
#include "kit/KYViewController.h"
#include "controls/KYCalendarPickerController.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Lifetime.h"

#include <memory>
#include <optional>

// The second first-run identity screen: the baby's stage, its due date or
// birthday and, for a born child, its gender. Finishing saves the whole
// identity (with the parent role of the screen before), reloads the user
// record and hands the window to the root the app now chooses. Until the
// signed-in root exists to report them, the screen itself shows every
// app-wide API error as a notice. Leaving the screen ends a save under way.
class KYBabyIdentityController : public KYViewController,
                                 public KYBabyIdentityViewDelegate,
                                 public KYCalendarPickerControllerDelegate {
public:
    explicit KYBabyIdentityController(qint64 parentType);
    ~KYBabyIdentityController() override;

    static std::shared_ptr<KYBabyIdentityController> initWithParentType(qint64 parentType);

    // The KYGender code of the parent role chosen before.
    qint64 parentType() const { return parentType_; }
    // The day chosen for the current stage, if any.
    const std::optional<platform::Date>& date() const { return date_; }
    const std::shared_ptr<KYBabyIdentityView>& identityView();

    void apiErrorHandler(const KYAppEvents::APIError& error);

    // KYBabyIdentityViewDelegate:
    void KYBabyIdentityViewSwitchBabyType(KYBabyIdentityView& view, qint64 babyType) override;
    void KYBabyIdentityViewDateSettingButtonDidClick(KYBabyIdentityView& view, platform::Button& button,
                                                     qint64 babyType) override;
    void KYBabyIdentityViewFinishButtonDidClick(KYBabyIdentityView& view, platform::Button& button, qint64 babyType,
                                                qint64 babyGender, const QString& date) override;

    // KYCalendarPickerControllerDelegate:
    void valueChanged(KYCalendarPickerController& sheet, const KYCalendarPickerValue& value) override;
    void cancelButtonDidClick(KYCalendarPickerController& sheet, platform::Button& button) override;

    // ViewController:
    void viewDidLoad() override;

private:
    // The second step of a save; startedIn: the store's generation when
    // the save left.
    KYHttpClient::DataTask reloadRecord(quint64 startedIn);
    void showChosenRoot();

    qint64 parentType_;
    std::optional<platform::Date> date_;
    std::shared_ptr<KYBabyIdentityView> identityView_;
    // The save and the reload of the record after it, ended with the screen.
    KYScreenRequest save_{*this, KYScreenRequest::Overlay::Screen};
    platform::Subscription apiErrorSubscription_;
};
