/*
 * Checks the motions Deceleration builds (coasts, springs, approaches and rests) by their resting
 * position, speed and duration, and by a trace sampled every millisecond. The trace shows whether
 * a coast jumps where a spring takes over, whether a motion overshoots, and whether it lands
 * exactly on its target.
 */
#include "platform/toolkit/scroll/Deceleration.h"

#include <gtest/gtest.h>

#include <cmath>

namespace deceleration_test {

using namespace platform;

namespace {

constexpr double kMillisecond = 0.001;

// Samples a motion every millisecond until it rests: the largest step
// between samples (a jump shows as one), the furthest point reached, and
// whether it ever turned back.
struct Trace {
    double largestStep = 0;
    double furthest = -1e9;
    double nearest = 1e9;
    bool turnedBack = false;
};

Trace trace(const Deceleration& motion) {
    Trace t;
    double previous = motion.positionAt(0);
    double previousStep = 0;
    // Running one millisecond past duration() also takes in the step onto the resting position.
    for (double time = kMillisecond; time <= motion.duration() + kMillisecond; time += kMillisecond) {
        const double at = motion.positionAt(time);
        const double step = at - previous;
        t.largestStep = std::max(t.largestStep, std::abs(step));
        t.furthest = std::max(t.furthest, at);
        t.nearest = std::min(t.nearest, at);
        // A negative product means this step's sign differs from the last nonzero one. Zero steps
        // never replace previousStep, so a flat sample at a peak cannot hide the reversal.
        if (step * previousStep < 0) {
            t.turnedBack = true;
        }
        if (step != 0) {
            previousStep = step;
        }
        previous = at;
    }
    return t;
}

} // namespace

TEST(Deceleration, ACoastLosesSpeedSteadilyAndStopsWhereItsDistanceSays) {
    const auto motion = Deceleration::coast(100, 1000, 0.998, {0, 10000}, true);
    // 1000 pt/s keeping 0.998 of itself each millisecond goes about 500 pt.
    EXPECT_NEAR(motion.restingPosition(), 100 + 1000 / (-1000 * std::log(0.998)), 1e-9);
    // Worked: ln(0.998) ≈ -0.002002, so the rate is 2.002 per second; 1000 / 2.002 ≈ 499.5, and
    // 100 + 499.5 = 599.5.
    EXPECT_NEAR(motion.restingPosition(), 599.5, 0.1);
    EXPECT_NEAR(motion.velocityAt(0), 1000, 1e-9);
    EXPECT_LT(motion.velocityAt(1), motion.velocityAt(0.5));
    const Trace t = trace(motion);
    EXPECT_FALSE(t.turnedBack);
    // A coast only slows, so no millisecond can cover more than 1000 pt/s × 0.001 s = 1 pt.
    EXPECT_LE(t.largestStep, 1000 * kMillisecond + 1e-9);
    EXPECT_EQ(motion.positionAt(motion.duration()), motion.restingPosition());
    EXPECT_GT(motion.duration(), 2);
    EXPECT_LT(motion.duration(), 5);
    // A faster rate stops much sooner and nearer.
    const auto fast = Deceleration::coast(100, 1000, 0.99, {0, 10000}, true);
    EXPECT_LT(fast.duration(), motion.duration() / 3);
    // ln(0.99) ≈ -0.01005, a rate of 10.05 per second: 100 + 1000 / 10.05 ≈ 199.5.
    EXPECT_NEAR(fast.restingPosition(), 199.5, 0.1);
}

TEST(Deceleration, AnEdgeStopsTheCoastOrBouncesItBackWithoutAJump) {
    for (bool bounces : {false, true}) {
        SCOPED_TRACE(bounces);
        const auto motion = Deceleration::coast(0, 3000, 0.998, {0, 300}, bounces);
        const Trace t = trace(motion);
        EXPECT_EQ(motion.restingPosition(), 300);
        EXPECT_LE(t.largestStep, 3000 * kMillisecond + 1e-9) << "no jump where the spring takes over";
        if (bounces) {
            // Bouncing lets it run more than 20 points past the 300 edge before it is pulled back.
            EXPECT_GT(t.furthest, 320);
            EXPECT_TRUE(t.turnedBack);
            EXPECT_LT(motion.duration(), 2);
        } else {
            EXPECT_EQ(t.furthest, 300);
            EXPECT_FALSE(t.turnedBack);
        }
    }
    // Let go beyond an edge, it returns to it whichever way it was going.
    for (double velocity : {-500.0, 0.0, 800.0}) {
        const auto back = Deceleration::coast(-60, velocity, 0.998, {0, 300}, true);
        EXPECT_EQ(back.restingPosition(), 0);
        EXPECT_EQ(back.positionAt(back.duration()), 0);
        EXPECT_LT(back.duration(), 1.5);
    }
}

TEST(Deceleration, SpringsAndApproachesLandExactlyOnTheirTarget) {
    const auto still = Deceleration::spring(-80, 0, 0);
    const Trace t = trace(still);
    // Let go from rest 80 points below its target, the spring stays within [-80, 0].
    EXPECT_FALSE(t.turnedBack) << "critically damped: no overshoot from rest";
    EXPECT_GE(t.nearest, -80);
    EXPECT_LE(t.furthest, 0);
    EXPECT_EQ(still.positionAt(still.duration()), 0);

    const auto page = Deceleration::spring(30, 1500, 320);
    EXPECT_NEAR(page.velocityAt(0), 1500, 1e-9);
    EXPECT_EQ(page.positionAt(page.duration()), 320);
    EXPECT_LT(page.duration(), 1);

    const auto chosen = Deceleration::approach(0, 777, 0.998);
    EXPECT_EQ(chosen.positionAt(chosen.duration()), 777);
    EXPECT_FALSE(trace(chosen).turnedBack);

    // Already on its target with no speed, a spring lasts zero seconds.
    EXPECT_EQ(Deceleration::spring(5, 0, 5).duration(), 0);
    EXPECT_EQ(Deceleration::rest(12).positionAt(3), 12);
}

} // namespace deceleration_test
