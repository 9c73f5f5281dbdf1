/*
 * Runs a join request behind a loading overlay on the given screen. join shows the overlay and
 * disables the item before sending, and each callback first re-locks the weakly held screen and
 * stops if it is gone. Success chains a dismissal onto the end of the notice. Failure hides the
 * overlay, re-enables the item, and then branches to presentTooManyTasksAlert, which offers a push
 * to task management, or to the error message.
 */
#include "tasks/KYJoinOutcome.h"

#include "frame/KYViewController.h"
#include "frame/UIViewControllerKYHUD.h"
#include "tasks/KYAccompanyTaskController.h"
#include "tasks/KYTaskFlow.h"
#include "uikit/KYAlertController.h"

#include "platform/ui/navigation/NavigationItem.h"

namespace KYJoinOutcome {

// The returned task is whatever joinTaskWithCourses returns. The callbacks hold only weak
// references, so a pending request does not keep the screen or the item alive.
KYHttpClient::DataTask join(const std::shared_ptr<KYViewController>& screen,
                            const std::shared_ptr<platform::BarButtonItem>& joinItem,
                            const std::vector<std::shared_ptr<KYJoinTaskModel>>& items) {
    UIViewControllerKYHUD::showLoading(*screen, QString());
    joinItem->setEnabled(false);
    const std::weak_ptr<KYViewController> weak = screen;
    const std::weak_ptr<platform::BarButtonItem> weakItem = joinItem;
    return KYJoinTaskModel::joinTaskWithCourses(
        items,
        [weak] {
            const auto screen = weak.lock();
            if (!screen) {
                return;
            }
            UIViewControllerKYHUD::hideHUD(*screen);
            // The dismissal runs only after the notice ends, kNoticeDuration seconds later. The
            // item is left disabled, so a second join cannot start meanwhile.
            UIViewControllerKYHUD::showSuccess(*screen, kSuccessText, kNoticeDuration, [weak] {
                if (const auto screen = weak.lock()) {
                    KYTaskFlow::dismiss(*screen);
                }
            });
        },
        [weak, weakItem](int code, const std::optional<QString>& message) {
            const auto screen = weak.lock();
            if (!screen) {
                return;
            }
            UIViewControllerKYHUD::hideHUD(*screen);
            if (const auto item = weakItem.lock()) {
                item->setEnabled(true);
            }
            // The code is checked before the message, so a too-many-tasks refusal shows the alert
            // even when a message came with it.
            if (code == KYJoinTaskModel::kTooManyTasksCode) {
                presentTooManyTasksAlert(screen);
            } else if (message) {
                UIViewControllerKYHUD::showError(*screen, *message);
            }
        });
}

void presentTooManyTasksAlert(const std::shared_ptr<KYViewController>& screen) {
    auto alert = KYAlertController::alertControllerWithTitle(QString(), KYAlertControllerStyle::Alert);
    alert->setMessage(kTooManyTasksText);
    alert->addAction(KYAlertAction::actionWithTitle(kCancelTitle, KYAlertActionStyle::Cancel));
    alert->addAction(KYAlertAction::actionWithTitle(
        kOptimiseTitle, KYAlertActionStyle::Default,
        [weak = std::weak_ptr<KYViewController>(screen)](KYAlertAction&) {
            if (const auto screen = weak.lock()) {
                screen->pushViewController(std::make_shared<KYAccompanyTaskController>());
            }
        }));
    // The base class's presentViewController is named explicitly, so any version that
    // KYViewController declares is passed over.
    screen->platform::ViewController::presentViewController(alert, true);
}

} // namespace KYJoinOutcome
