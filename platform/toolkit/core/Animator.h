#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/View.h"

#include <functional>
#include <optional>

namespace platform {

class TransitionContext;

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

struct SpringParameters {
    double dampingRatio = 1;    // 1: no overshoot; below 1 it oscillates
    double initialVelocity = 0; // in whole distances per second
};

struct AnimationOptions {
    double duration = 0.25;
    double delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    std::optional<SpringParameters> spring;
    // Animated views take touches while the animation runs.
    bool allowUserInteraction = false;
    // Start from what is on screen when a value is already animating.
    // (In-flight values always continue from where they are shown.)
    bool beginFromCurrentState = false;
};

// Turns changes of animatable view values (frame, bounds, center,
// transform, alpha, background colour) made inside a block into animations
// from what is on screen to the new values. The model values change at once;
// the views show in-between values until the animation ends. Frames come
// from the main scheduler, so a manual clock finishes animations in tests.
class Animator {
public:
    using Completion = std::function<void(bool finished)>;

    static void animate(double duration, const std::function<void()>& changes, Completion completion = {});
    static void animate(const AnimationOptions& options, const std::function<void()>& changes,
                        Completion completion = {});
    // Runs the block with animations off, even inside an animation block.
    static void performWithoutAnimation(const std::function<void()>& changes);
    // A custom transition's changes: animated, or at once when the
    // transition is not; either way the transition completes after them.
    static void animateTransition(const std::shared_ptr<TransitionContext>& context, const AnimationOptions& options,
                                  const std::function<void()>& changes);

    // Stops the view's animations where they are meant to end; their
    // completions get finished = false.
    static void removeAllAnimations(View& view);
    static bool isAnimating(const View& view);
    // An animation runs on the view or on a view it lies in (a screen
    // sliding in moves everything on it).
    static bool isMoving(const View& view);

    // Progress 0..1 of a curve at time fraction 0..1 (springs may overshoot).
    static double progress(const AnimationOptions& options, double t);

    // Frames per second of the animation clock.
    static constexpr double kFrameRate = 60;
};

} // namespace platform
