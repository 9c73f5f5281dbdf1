/*
 * Holds the steps both login screens share. It ends a sign-in either by replacing the window's
 * root or by dismissing the presenting gate. It also resets the form after a failed code request
 * and closes the keyboard.
 */
#include "accounts/KYLoginFlow.h"

#include "accounts/KYAuthManager.h"
#include "accounts/KYLoginController.h"
#include "accounts/KYLoginView.h"
#include "kit/KYOutcome.h"

#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/NavigationController.h"

namespace KYLoginFlow {

void loginCompletion(KYViewController& screen, bool success, const platform::Json& loginInfo) {
    if (!success) {
        KYOutcome::error(KYLoginController::kSignInFailed).show(screen);
        return;
    }
    // An unloaded view has no window, so such a screen always takes the dismissal path below.
    platform::Window* window = screen.isViewLoaded() ? screen.view()->window() : nullptr;
    const auto navigation = screen.navigationController();
    if (window && navigation && window->rootViewController() == navigation) {
        // Saved first, so that the root chosen next sees the signed-in user.
        KYAuthManager::setFromAuth();
        KYAuthManager::authSuccess(loginInfo);
        window->setRootViewController(KYAuthManager::rootViewController());
        return;
    }
    // The gate's presentation leaves before the gate's work runs.
    screen.dismissViewController(true, [loginInfo] { KYAuthManager::authSuccess(loginInfo); });
}

void codeRequestFailed(KYViewController& screen, KYLoginView& form, const QString& message) {
    // An empty message shows no notice, but the button is still reset.
    if (!message.isEmpty()) {
        KYOutcome::error(message).show(screen);
    }
    form.resetValidationCodeButton();
}

void endKeyBoard(KYViewController& screen) {
    platform::Window* window = screen.isViewLoaded() ? screen.view()->window() : nullptr;
    // There is nothing to close when the view is unloaded, off-window, or nothing holds focus.
    if (platform::Responder* responder = window ? window->firstResponder() : nullptr) {
        responder->resignFirstResponder();
    }
}

} // namespace KYLoginFlow
