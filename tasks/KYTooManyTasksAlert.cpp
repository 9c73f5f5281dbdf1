/*
 * Builds the too-many-tasks alert with a cancel action and an action that pushes task management
 * onto the presenting screen's stack.
 */
#include "tasks/KYTooManyTasksAlert.h"

#include "kit/KYViewController.h"
#include "tasks/KYAccompanyTaskController.h"
#include "controls/KYAlertController.h"

namespace KYTooManyTasksAlert {

void present(const std::shared_ptr<KYViewController>& screen) {
    auto alert = KYAlertController::alertControllerWithTitle(QString(), KYAlertControllerStyle::Alert);
    alert->setMessage(kText);
    alert->addAction(KYAlertAction::actionWithTitle(kCancelTitle, KYAlertActionStyle::Cancel));
    alert->addAction(KYAlertAction::actionWithTitle(
        kOptimiseTitle, KYAlertActionStyle::Default, [weak = std::weak_ptr<KYViewController>(screen)](KYAlertAction&) {
            if (const auto screen = weak.lock()) {
                screen->pushViewController(std::make_shared<KYAccompanyTaskController>());
            }
        }));
    screen->platform::ViewController::presentViewController(alert, true);
}

} // namespace KYTooManyTasksAlert
