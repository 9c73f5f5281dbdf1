#pragma once

// The mark-done flow against the local service: the sample family's mother
// signed in, the uploads routed, days in UTC+8, and a window whose root is
// a plain stack from which the form presents itself.

#include "tasks/KYTargetFinishedController.h"
#include "kit/KYRequest.h"

#include "kit/KYUserInfo.h"
#include "media/KYPhotoPicker.h"
#include "platform/foundation/TimeZone.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/text/TextField.h"
#include "service/ServiceDays.h"
#include "service/uploads/UploadEndpoints.h"
#include "tests/accounts/FamilyScreensFixture.h"

#include <QImage>

namespace finish_flow {

using family_screens::kPush;
inline constexpr double kPresent = platform::ViewController::kPresentDuration + 0.02;

class FinishFlowFixture : public family_screens::FamilyScreensFixture {
protected:
    void SetUp() override {
        useAppDays();
        FamilyScreensFixture::SetUp();
        UploadEndpoints::install(service, accounts);
        signIn(AccountEndpoints::kMotherPhone);
        show(std::make_shared<family_screens::RootScreen>());
    }

    // Presents the form as its callers do and lets the presentation end.
    std::shared_ptr<KYTargetFinishedController> open(std::shared_ptr<KYTargetFinishedController> form) {
        form->present();
        driver.advanceAndLayOut(kPresent);
        return form;
    }
    // A pending task of the family this week, and its day.
    PlanStore::Task pendingTask() const {
        const qint64 week = service_days::weekStart(service.now());
        const quint64 family = store->plan().familyOf(idOf(AccountEndpoints::kMotherPhone));
        for (const PlanStore::Task& task : store->plan().tasks(family, week, week + 7 * service_days::kDay)) {
            if (!task.finished) {
                return task;
            }
        }
        ADD_FAILURE() << "no pending task this week";
        return {};
    }
    static platform::Image photo(int shade) {
        QImage image(120, 120, QImage::Format_RGB32);
        image.fill(QColor(shade, 140, 255 - shade));
        return platform::Image(image);
    }
    // The picker handing over a cropped photo, as it does once it has gone.
    static void pick(KYTargetFinishedController& form, const platform::Image& image) {
        auto picker = std::make_shared<KYPhotoPicker>();
        form.KYPhotoPickerDidClipImage(*picker, image);
    }
    static void tapSave(KYTargetFinishedController& form) { saveItem(form)->trigger(); }
    static std::shared_ptr<platform::BarButtonItem> saveItem(KYTargetFinishedController& form) {
        return form.navigationItem().rightBarButtonItem();
    }
    // Whether the form's flow is still presented.
    static bool flowShown(KYTargetFinishedController& form) {
        const auto stack = form.navigationController();
        return stack && stack->presentingViewController() != nullptr;
    }
    // What the window shows, as a PNG a person can look at
    // ($KYLUM_UI_SNAPSHOTS).
    void snapshot(const QString& name) {
        driver.window().layoutIfNeededNow();
        driver.snapshotPng(name + QStringLiteral(".png"));
    }
    std::vector<const LocalService::Request*> saves() const {
        return service.requestsTo(KYRequest::path(api::completeTask));
    }
};

} // namespace finish_flow
