/*
 * Shows the outcome's notice over a screen through the HUD helpers, then runs one continuation
 * once the notice has gone. The continuation pops the screen when the outcome asks for it and then
 * calls the caller's completion. It is wrapped by platform::guarded with the screen's owner, so it
 * only runs while that owner lives.
 */
#include "kit/KYOutcome.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/ViewController.h"

#include <utility>

void KYOutcome::show(platform::ViewController& screen, std::function<void()> completion) const {
    // The raw pointer is only dereferenced inside the guarded continuation, never after it.
    platform::ViewController* const self = &screen;
    std::function<void()> after =
        platform::guarded(screen.owner(), [self, pop = then == Then::Pop, completion = std::move(completion)] {
            if (pop) {
                const auto navigation = self->navigationController();
                // A screen that is no longer the top is left alone: popping would instead take off
                // a screen pushed above it since, or a screen that has already left.
                if (navigation && navigation->topViewController().get() == self) {
                    navigation->pop(true);
                }
            }
            if (completion) {
                completion();
            }
        });
    switch (kind) {
    // With no notice, the continuation runs at once, so nothing().thenPop() pops without delay.
    case Kind::Nothing:
        after();
        break;
    case Kind::Toast:
        UIViewControllerKYHUD::showToast(screen, text, seconds, std::move(after));
        break;
    case Kind::Success:
        UIViewControllerKYHUD::showSuccess(screen, text, seconds, std::move(after));
        break;
    case Kind::Error:
        UIViewControllerKYHUD::showError(screen, text, seconds, std::move(after));
        break;
    }
}
