#pragma once

#include "kit/UIViewControllerKYHUD.h"

#include <QString>

#include <functional>

namespace platform {
class ViewController;
}

// What a screen tells the person once something it did has ended: a text
// toast, a success tick or an error cross with a text, for a while; then,
// when asked, the screen closes (pops, animated, only while it is still the
// top of its stack, so a screen left already or one pushed above it since
// is never taken off in its place). Every screen reports outcomes this
// way; the loading overlay belongs to the screen's request (KYScreenRequest).
struct KYOutcome {
    enum class Kind { Nothing, Toast, Success, Error };
    enum class Then { Stay, Pop };

    Kind kind = Kind::Toast;
    QString text;
    double seconds = UIViewControllerKYHUD::kDefaultDuration;
    Then then = Then::Stay;

    // No notice: what follows (a pop) happens at once.
    static KYOutcome nothing() { return {Kind::Nothing, QString()}; }
    static KYOutcome toast(const QString& text) { return {Kind::Toast, text}; }
    static KYOutcome success(const QString& text) { return {Kind::Success, text}; }
    static KYOutcome error(const QString& text) { return {Kind::Error, text}; }
    KYOutcome lasting(double duration) && {
        seconds = duration;
        return std::move(*this);
    }
    KYOutcome thenPop() && {
        then = Then::Pop;
        return std::move(*this);
    }

    // Shows it over `screen`; `completion` runs once the notice has gone
    // (and the screen popped), only while the screen lives. An empty toast
    // shows nothing and completes nothing.
    void show(platform::ViewController& screen, std::function<void()> completion = {}) const;
};
