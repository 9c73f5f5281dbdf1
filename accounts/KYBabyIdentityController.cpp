/*
 * Runs the screen where a signed-in parent picks the baby's stage, gender and date. The parent
 * type is fixed at construction; the controller is delegate of both KYBabyIdentityView and the
 * date sheet, keeping the chosen day in date_. Finishing saves the identity and reloads the user
 * record as one task held by save_, then puts whatever KYAuthManager::rootViewController now picks
 * at the window's root, even when the reload fails.
 */
#include "accounts/KYBabyIdentityController.h"

#include "accounts/KYAuthManager.h"
#include "accounts/KYIdentityModel.h"
#include "kit/KYOutcome.h"
#include "kit/KYPalette.h"
#include "kit/KYUserInfo.h"
#include "kit/KYUserInfoRequests.h"
#include "accounts/KYBabyDateSheet.h"
#include "kit/NSDateKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "kit/UIImageKYAdditions.h"

#include "platform/toolkit/controls/DatePicker.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/NavigationBar.h"
#include "platform/toolkit/navigation/NavigationController.h"

namespace {

const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

} // namespace

KYBabyIdentityController::KYBabyIdentityController(qint64 parentType) : parentType_(parentType) {}

KYBabyIdentityController::~KYBabyIdentityController() = default;

std::shared_ptr<KYBabyIdentityController> KYBabyIdentityController::initWithParentType(qint64 parentType) {
    return std::make_shared<KYBabyIdentityController>(parentType);
}

// Made on first access, sized to the controller's view, so view() must be usable by then. The
// delegate pointer shares ownership of this controller while pointing at its delegate base.
const std::shared_ptr<KYBabyIdentityView>& KYBabyIdentityController::identityView() {
    if (!identityView_) {
        identityView_ = std::make_shared<KYBabyIdentityView>(view()->bounds());
        identityView_->setAutoresizingMask(platform::View::FlexibleWidth | platform::View::FlexibleHeight);
        identityView_->setDelegate(std::shared_ptr<KYBabyIdentityViewDelegate>(
            shared_from_this(), static_cast<KYBabyIdentityViewDelegate*>(this)));
    }
    return identityView_;
}

void KYBabyIdentityController::viewDidLoad() {
    KYViewController::viewDidLoad();
    if (const auto navigation = navigationController()) {
        // A plain white bar without the rule along its bottom.
        const auto& bar = navigation->navigationBar();
        bar->setBackgroundImage(
            UIImageKYAdditions::createImageWithColor(UIColorKYAdditions::colorWithHex(KYPalette::kWhite)));
        bar->setShadowImage(platform::Image());
    }
    view()->setBackgroundColor(UIColorKYAdditions::colorWithHex(KYPalette::kWhite));
    view()->addSubview(identityView());
    // The signed-in root, which shows these elsewhere, does not exist yet.
    apiErrorSubscription_ =
        KYAppEvents::apiError().observe([this](const KYAppEvents::APIError& error) { apiErrorHandler(error); });
}

void KYBabyIdentityController::apiErrorHandler(const KYAppEvents::APIError& error) {
    KYOutcome::toast(error.msg).show(*this);
}

// KYBabyIdentityViewDelegate:

void KYBabyIdentityController::KYBabyIdentityViewSwitchBabyType(KYBabyIdentityView&, qint64) {
    // Due dates and birthdays have different ranges, so a day chosen for one stage is not kept for
    // the other.
    date_.reset();
}

void KYBabyIdentityController::KYBabyIdentityViewDateSettingButtonDidClick(KYBabyIdentityView&, platform::Button&,
                                                                           qint64 babyType) {
    // The expectant stage gets the due-date range; the sheet opens on date_ and keeps it for
    // cancel.
    auto sheet = KYBabyDateSheet::make(babyType == KYBabyStatusExpectant, date_);
    sheet->setDelegate(std::shared_ptr<KYCalendarPickerControllerDelegate>(
        shared_from_this(), static_cast<KYCalendarPickerControllerDelegate*>(this)));
    presentViewController(sheet, true);
}

void KYBabyIdentityController::KYBabyIdentityViewFinishButtonDidClick(KYBabyIdentityView&, platform::Button&,
                                                                      qint64 babyType, qint64 babyGender,
                                                                      const QString&) {
    // The record is reloaded as part of the same save: leaving the screen
    // ends it too.
    save_.send([&] {
        return KYHttpClient::DataTask::sequence([&](const KYHttpClient::DataTask::Next& next) {
            // The chosen day as a date, not the view's text of it.
            return KYIdentityModel::saveInfoWithParentType(
                parentType_, babyType, babyGender, date_,
                platform::guarded(owner(),
                                  [this, next, startedIn = KYUserInfo::sharedUserInfo().generation()] {
                                      next(reloadRecord(startedIn));
                                  }),
                save_.failed(KYOutcome::Kind::Nothing, [this](const std::optional<QString>& message) {
                    // An empty or missing message shows nothing.
                    if (message && !message->isEmpty()) {
                        KYOutcome::error(*message).show(*this);
                    }
                }));
        });
    });
}

KYHttpClient::DataTask KYBabyIdentityController::reloadRecord(quint64 startedIn) {
    // A successful reload shows the chosen root from the fresh record.
    return KYUserInfoRequests::refreshUserInfo(
        KYUserInfo::sharedUserInfo(), save_.done([this](const platform::Json&) { showChosenRoot(); }),
        save_.failed(KYOutcome::Kind::Nothing, [this, startedIn](const std::optional<QString>&) {
            // The identity is saved: say so in the record, so that the root
            // chosen next is the signed-in one. Not for a user who was
            // signed out meanwhile: that store is somebody else's (or
            // nobody's) now.
            KYUserInfo::sharedUserInfo().updateUserInfoSuccessWithGender(static_cast<KYGender>(parentType_), startedIn);
            showChosenRoot();
        }));
}

void KYBabyIdentityController::showChosenRoot() {
    // Without a loaded view, or a view outside any window, the root is left unchanged.
    platform::Window* window = isViewLoaded() ? view()->window() : nullptr;
    if (window) {
        window->setRootViewController(KYAuthManager::rootViewController());
    }
}

// KYCalendarPickerControllerDelegate:

void KYBabyIdentityController::valueChanged(KYCalendarPickerController&, const KYCalendarPickerValue& value) {
    // Only a date value updates the choice; any other kind of value is ignored.
    const auto* day = std::get_if<platform::Date>(&value);
    if (!day) {
        return;
    }
    date_ = *day;
    identityView()->updateDate(NSDateKYAdditions::dateFormat(*day, kDayFormat));
}

void KYBabyIdentityController::cancelButtonDidClick(KYCalendarPickerController& sheet, platform::Button&) {
    // The first time there is nothing to go back to: the day reached while
    // scrolling stays.
    const std::optional<platform::Date>& before = sheet.customData();
    if (!before) {
        return;
    }
    // Restores both date_ and the shown text to the day held when the sheet opened.
    date_ = *before;
    identityView()->updateDate(NSDateKYAdditions::dateFormat(*before, kDayFormat));
}
