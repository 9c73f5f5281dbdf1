#pragma once

#include <limits>
#include <optional>

namespace platform {

// How one axis of a scroll view moves after the finger lifts. Positions
// are a pure function of the time since the release, so late or missed
// frames never change where the motion ends.
//
// Three shapes:
// - coast: the release velocity decays exponentially (it keeps `rate` of
//   itself every millisecond); running into an edge either stops there or
//   hands over to a spring that bounces back to the edge;
// - approach: the same decay, aimed at a chosen offset (a delegate moved the
//   target), so it lands there exactly;
// - spring: a critically damped spring to a resting offset, starting at the
//   release velocity (paging, and bouncing back from past an edge).
class Deceleration {
public:
    struct Edges {
        double min = 0;
        double max = 0;
    };

    // Closer than this (points) to its resting offset, a motion is over.
    static constexpr double kRestDistance = 0.5;
    // Points per second below which a spring counts as still.
    static constexpr double kRestSpeed = 5;
    // Stiffness of the settling spring (its natural frequency, per second):
    // a bounce back from 100 points takes about 0.4 s.
    static constexpr double kSpringFrequency = 18;

    // A motion that is already over.
    static Deceleration rest(double at);
    // Velocities are in points per second, in the direction of the offset.
    static Deceleration coast(double from, double velocity, double rate, Edges edges, bool bounces);
    static Deceleration approach(double from, double to, double rate);
    static Deceleration spring(double from, double velocity, double to);

    // How far a coast at `velocity` would go with no edge in the way.
    static double coastDistance(double velocity, double rate);

    double positionAt(double t) const;
    double velocityAt(double t) const;
    // Seconds until it comes to rest (0 when it never moves).
    double duration() const { return duration_; }
    double restingPosition() const { return final_; }
    bool isFinishedAt(double t) const { return t >= duration_; }

private:
    enum class Kind { Rest, Decay, Spring };
    struct Spring {
        double target = 0;
        double a = 0; // displacement from the target at the start
        double b = 0; // velocity term: x = target + (a + b t) e^(-w t)
        double start = 0;
    };

    static Spring makeSpring(double from, double velocity, double to, double start);
    static double springDuration(const Spring& spring);
    static double springPosition(const Spring& spring, double t);
    static double springVelocity(const Spring& spring, double t);
    double decayPosition(double t) const;
    double decayVelocity(double t) const;

    Kind kind_ = Kind::Rest;
    // Decay: x = from + distance (1 - rate^(1000 t)).
    double from_ = 0;
    double distance_ = 0;
    double logRate_ = 0; // natural log of the per-millisecond rate
    // A decay that meets an edge: it stops there, or a spring takes over.
    double handover_ = std::numeric_limits<double>::infinity();
    std::optional<Spring> spring_;
    double duration_ = 0;
    double final_ = 0;
};

} // namespace platform
