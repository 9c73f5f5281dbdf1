/*
 * Builds the success and failure callbacks for a profile save made from a screen. Success hides
 * the HUD, shows the notice for the given seconds, then pops the screen animated. Failure hides
 * the HUD and shows a toast only when a message is given. Each callback, including the one run
 * after the notice, is wrapped with platform::guarded on the screen's weak self, and the raw self
 * pointer is used only inside those wrappers.
 */
#include "accounts/KYProfileSave.h"

#include "frame/KYViewController.h"
#include "frame/UIViewControllerKYHUD.h"
#include "platform/foundation/Lifetime.h"
#include "platform/ui/navigation/NavigationController.h"

KYProfileSave KYProfileSave::handlers(KYViewController& screen, const QString& notice, double seconds) {
    KYViewController* const self = &screen;
    const auto owner = screen.weakSelf();
    return {platform::guarded(owner,
                              [self, owner, notice, seconds] {
                                  UIViewControllerKYHUD::hideHUD(*self);
                                  UIViewControllerKYHUD::showSuccess(*self, notice, seconds,
                                                                     platform::guarded(owner, [self] {
                                                                         // The pop happens only if the screen is still in a
                                                                         // navigation stack when the notice ends.
                                                                         if (auto stack = self->navigationController()) {
                                                                             (void)stack->pop(true);
                                                                         }
                                                                     }));
                              }),
            platform::guarded(owner, [self](const std::optional<QString>& message) {
                UIViewControllerKYHUD::hideHUD(*self);
                // An empty optional hides the HUD and shows no toast.
                if (message) {
                    UIViewControllerKYHUD::showToast(*self, *message);
                }
            })};
}
