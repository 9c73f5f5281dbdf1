#include "platform/toolkit/scroll/Deceleration.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace platform {

namespace {

// Springs are timed by sampling; a millisecond is finer than any frame.
constexpr double kSpringSampleStep = 0.001;
// No settling spring runs longer than this, whatever it was given.
constexpr double kLongestSpring = 10;

// Seconds for a decay of `distance` points to come within the rest distance.
double decayDuration(double distance, double logRate) {
    const double magnitude = std::abs(distance);
    if (magnitude <= Deceleration::kRestDistance) {
        return 0;
    }
    return std::log(Deceleration::kRestDistance / magnitude) / (1000 * logRate);
}

} // namespace

Deceleration Deceleration::rest(double at) {
    Deceleration motion;
    motion.from_ = at;
    motion.final_ = at;
    return motion;
}

double Deceleration::coastDistance(double velocity, double rate) {
    assert(rate > 0 && rate < 1);
    // v(t) = v0 rate^(1000 t); its integral to infinity.
    return velocity / (-1000 * std::log(rate));
}

Deceleration Deceleration::coast(double from, double velocity, double rate, Edges edges, bool bounces) {
    assert(rate > 0 && rate < 1);
    edges.max = std::max(edges.min, edges.max);
    if (from < edges.min || from > edges.max) {
        // Let go past an edge: whatever the velocity, it settles on the edge.
        return spring(from, velocity, std::clamp(from, edges.min, edges.max));
    }
    Deceleration motion;
    motion.kind_ = Kind::Decay;
    motion.from_ = from;
    motion.logRate_ = std::log(rate);
    motion.distance_ = coastDistance(velocity, rate);
    const double end = from + motion.distance_;
    if (end >= edges.min && end <= edges.max) {
        motion.duration_ = decayDuration(motion.distance_, motion.logRate_);
        motion.final_ = end;
        if (motion.duration_ == 0) {
            return rest(end);
        }
        return motion;
    }
    // It runs into an edge on the way: find when, and how fast it goes then.
    const double edge = end > edges.max ? edges.max : edges.min;
    const double fraction = (edge - from) / motion.distance_; // of the way, in [0, 1)
    const double remaining = 1 - fraction;                    // = rate^(1000 t) at the edge
    motion.handover_ = std::log(remaining) / (1000 * motion.logRate_);
    motion.final_ = edge;
    if (!bounces) {
        motion.duration_ = motion.handover_;
        return motion;
    }
    motion.spring_ = makeSpring(edge, velocity * remaining, edge, motion.handover_);
    motion.duration_ = motion.handover_ + springDuration(*motion.spring_);
    return motion;
}

Deceleration Deceleration::approach(double from, double to, double rate) {
    assert(rate > 0 && rate < 1);
    Deceleration motion;
    motion.kind_ = Kind::Decay;
    motion.from_ = from;
    motion.logRate_ = std::log(rate);
    motion.distance_ = to - from;
    motion.duration_ = decayDuration(motion.distance_, motion.logRate_);
    motion.final_ = to;
    return motion.duration_ == 0 ? rest(to) : motion;
}

Deceleration Deceleration::spring(double from, double velocity, double to) {
    if (std::abs(from - to) < kRestDistance && std::abs(velocity) < kRestSpeed) {
        return rest(to);
    }
    Deceleration motion;
    motion.kind_ = Kind::Spring;
    motion.from_ = from;
    motion.spring_ = makeSpring(from, velocity, to, 0);
    motion.duration_ = springDuration(*motion.spring_);
    motion.final_ = to;
    return motion;
}

double Deceleration::positionAt(double t) const {
    if (t >= duration_ || kind_ == Kind::Rest) {
        return final_;
    }
    t = std::max(0.0, t);
    if (kind_ == Kind::Spring) {
        return springPosition(*spring_, t);
    }
    if (t >= handover_) {
        return spring_ ? springPosition(*spring_, t) : final_;
    }
    return decayPosition(t);
}

double Deceleration::velocityAt(double t) const {
    if (t >= duration_ || kind_ == Kind::Rest) {
        return 0;
    }
    t = std::max(0.0, t);
    if (kind_ == Kind::Spring) {
        return springVelocity(*spring_, t);
    }
    if (t >= handover_) {
        return spring_ ? springVelocity(*spring_, t) : 0;
    }
    return decayVelocity(t);
}

double Deceleration::decayPosition(double t) const {
    return from_ + distance_ * (1 - std::exp(1000 * t * logRate_));
}

double Deceleration::decayVelocity(double t) const {
    return -distance_ * 1000 * logRate_ * std::exp(1000 * t * logRate_);
}

Deceleration::Spring Deceleration::makeSpring(double from, double velocity, double to, double start) {
    Spring spring;
    spring.target = to;
    spring.a = from - to;
    spring.b = velocity + kSpringFrequency * spring.a;
    spring.start = start;
    return spring;
}

double Deceleration::springPosition(const Spring& s, double t) {
    const double tau = t - s.start;
    return s.target + (s.a + s.b * tau) * std::exp(-kSpringFrequency * tau);
}

double Deceleration::springVelocity(const Spring& s, double t) {
    const double tau = t - s.start;
    return (s.b - kSpringFrequency * (s.a + s.b * tau)) * std::exp(-kSpringFrequency * tau);
}

double Deceleration::springDuration(const Spring& s) {
    // Past the velocity's extremum both the displacement and the velocity
    // shrink steadily, so the first still moment from there on is the end.
    constexpr double w = kSpringFrequency;
    double tau = s.b != 0 ? std::max(0.0, (2 * s.b - w * s.a) / (w * s.b)) : 0.0;
    for (; tau < kLongestSpring; tau += kSpringSampleStep) {
        const double displacement = (s.a + s.b * tau) * std::exp(-w * tau);
        const double speed = (s.b - w * (s.a + s.b * tau)) * std::exp(-w * tau);
        if (std::abs(displacement) < kRestDistance && std::abs(speed) < kRestSpeed) {
            break;
        }
    }
    return s.start + std::min(tau, kLongestSpring);
}

} // namespace platform
