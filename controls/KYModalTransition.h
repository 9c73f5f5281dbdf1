#pragma once

#include "platform/toolkit/navigation/ViewControllerTransitioning.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class ViewController;
}

// The transition of the app's own modal components over the presenter:
// after kDelay, a spring of kDuration brings the component's view in, or
// takes it away. A component either fades as a whole, or drops a card in:
// its view starts with a clear background that darkens to the dim (none
// for a sheet that leaves the screen undimmed) as the card moves from off
// the screen (above it for a card, below it for a bottom sheet) to where
// it rests, and on the way out the dim clears as the card leaves. What a
// card is and where it goes is the component's; the timing, the springs
// and the dim are this transition's, so that every modal component of the
// app moves alike.
class KYModalTransition : public platform::AnimatedTransitioning {
public:
    enum AnimationStyle { Presenting = 0, Dismissing = 1 };

    // What the transition reports as its length: the spring's, without the
    // delay. Both directions take as long.
    static constexpr double kDuration = 0.3;
    static constexpr double kDelay = 0.1;

    // One way of a card, given the component being presented or dismissed:
    // sets up what must be in place before the animation (its view is in
    // the container by then, the background clear when it comes in) and
    // answers the changes to animate, which take the card to where it ends.
    // Answering nothing (the screen is not a component it knows) leaves the
    // card where it is; the dim still moves and the transition completes.
    using CardMove = std::function<std::function<void()>(platform::ViewController& component)>;

    struct Drop {
        // How dark the background gets once the component is in.
        double dimAlpha = 0.5;
        // The spring of the way in: below 1 the card overshoots and
        // settles. The way out never overshoots.
        double inDampingRatio = 1.0;
        CardMove moveIn;
        CardMove moveOut;
    };

    // Without a drop, the component fades.
    explicit KYModalTransition(int style, std::optional<Drop> drop = std::nullopt)
        : animationStyle_(style), drop_(std::move(drop)) {}

    // Presenting or Dismissing; any other style moves nothing and completes
    // at once, as a transition left open would block every later
    // presentation in the window.
    int animationStyle() const { return animationStyle_; }
    void setAnimationStyle(int style) { animationStyle_ = style; }

    // AnimatedTransitioning:
    double transitionDuration(const platform::TransitionContext&) const override { return kDuration; }
    void animateTransition(const std::shared_ptr<platform::TransitionContext>& context) override;

private:
    int animationStyle_;
    std::optional<Drop> drop_;
};
