#pragma once

#include "platform/ui/navigation/NavigationController.h"
#include "platform/ui/navigation/ViewController.h"

#include <functional>
#include <memory>

// A screen that closes itself after a notice: it pops (animated) only
// while it is still the top of its stack, so a screen the person already
// left, or one pushed above it since, is never taken off in its place.
inline std::function<void()> popScreenLater(std::weak_ptr<platform::ViewController> screen) {
    return [screen = std::move(screen)] {
        const auto self = screen.lock();
        const auto navigation = self ? self->navigationController() : nullptr;
        if (navigation && navigation->topViewController() == self) {
            navigation->pop(true);
        }
    };
}
