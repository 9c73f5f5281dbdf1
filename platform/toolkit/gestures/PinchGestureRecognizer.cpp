/*
 * Turns the distance between two fingers into a scale, measured in window coordinates against a
 * reference distance and a reference scale. The gesture begins once that distance has moved more
 * than kHysteresis from its value when the second finger landed. Each move adds a timestamped
 * scale sample, and velocity compares the newest sample with the oldest one inside
 * kVelocityWindow. setScale moves the reference values and the sample history together, so the
 * scale goes on from the value given. reset clears all of it so the next pair of fingers starts
 * fresh.
 */
#include "platform/toolkit/gestures/PinchGestureRecognizer.h"

#include "platform/toolkit/core/View.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr int kFingers = 2;
// Manual clock steps add up with rounding errors.
constexpr double kPinchTimeEpsilon = 1e-9;
} // namespace

QPointF PinchGestureRecognizer::locationInView(const View* view) const {
    // With both fingers down the centroid is current. Otherwise this is the middle recorded while
    // two were down, so after a lift the location stays where the pinch was.
    const QPointF point = numberOfTouches() == kFingers ? centroid() : middle_;
    return view ? view->convertPointFrom(point, nullptr) : point;
}

double PinchGestureRecognizer::fingerDistance() const {
    const TouchSet& fingers = touches();
    // Needs at least two touches; indexes 0 and 1 are not checked.
    return QLineF(fingers[0]->windowLocation(), fingers[1]->windowLocation()).length();
}

void PinchGestureRecognizer::setScale(double scale) {
    // The history moves to the new reference, so the velocity keeps its
    // meaning (scale per second from here).
    const double factor = scale_ != 0 ? scale / scale_ : 1;
    for (Sample& sample : samples_) {
        sample.scale *= factor;
    }
    referenceScale_ = scale_ = scale;
    if (numberOfTouches() == kFingers) {
        // Rebasing the distance to now keeps the scale formula equal to the new scale at this
        // moment. The floor of 1 keeps the division finite when the fingers coincide.
        referenceDistance_ = std::max(fingerDistance(), 1.0);
    }
}

double PinchGestureRecognizer::velocity() const {
    if (samples_.size() < 2) {
        return 0;
    }
    const Sample& newest = samples_.back();
    // Walks back from the newest sample while the one before it is still inside the window.
    // Example: times 0, 0.05, 0.12, 0.2 stop at 0.12, because 0.2 - 0.05 = 0.15 is over 0.1.
    auto oldest = samples_.end() - 1;
    while (oldest != samples_.begin() && newest.time - (oldest - 1)->time <= kVelocityWindow + kPinchTimeEpsilon) {
        --oldest;
    }
    // When nothing earlier lies inside the window, oldest is still the newest sample (or shares
    // its time), so it steps to the sample just outside to get dt > 0.
    if (oldest->time >= newest.time && oldest != samples_.begin()) {
        --oldest; // nothing earlier inside the window
    }
    const double dt = newest.time - oldest->time;
    // All samples at one timestamp give dt 0, and a velocity of 0.
    return dt > 0 ? (newest.scale - oldest->scale) / dt : 0;
}

void PinchGestureRecognizer::addSample(double time) {
    samples_.push_back(Sample{scale_, time});
    // The first sample within the window, relative to the new sample's time.
    const auto firstKept = std::find_if(samples_.begin(), samples_.end(), [&](const Sample& s) {
        return time - s.time <= kVelocityWindow + kPinchTimeEpsilon;
    });
    // One sample before the window is kept so velocity can reach across a gap. Example: times 0,
    // 0.05, 0.3 at time 0.3 leave 0.05 and 0.3.
    if (firstKept - samples_.begin() > 1) {
        samples_.erase(samples_.begin(), firstKept - 1);
    }
}

void PinchGestureRecognizer::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    // Once a state change has happened or is pending, new fingers are ignored.
    if (state() != State::Possible || pendingState()) {
        return;
    }
    for (const auto& touch : touches) {
        // Only the first two fingers are added; a third is never counted by numberOfTouches.
        if (numberOfTouches() < kFingers) {
            addTouches({touch});
        }
    }
    if (numberOfTouches() == kFingers) {
        middle_ = centroid();
    }
    // initialDistance_ is 0 only until a pair lands after reset, so the hysteresis origin and the
    // first sample are set once.
    if (numberOfTouches() == kFingers && initialDistance_ == 0) {
        initialDistance_ = referenceDistance_ = std::max(fingerDistance(), 1.0);
        samples_.clear();
        addSample(event.timestamp);
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    GestureRecognizer::touchesMoved(touches, event);
    if (numberOfTouches() < kFingers
        || std::none_of(touches.begin(), touches.end(), [&](const auto& t) { return hasTouch(*t); })) {
        return;
    }
    const double distance = fingerDistance();
    middle_ = centroid();
    // Example: referenceScale_ 1, referenceDistance_ 100 and distance 150 give a scale of 1.5.
    scale_ = referenceScale_ * distance / referenceDistance_;
    addSample(event.timestamp);
    if (state() == State::Possible) {
        // Hysteresis is measured in points from the landing distance, not in scale.
        if (std::abs(distance - initialDistance_) > kHysteresis) {
            setState(State::Began);
        }
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void PinchGestureRecognizer::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    // Lifting an ignored finger does not end the pinch.
    if (std::none_of(touches.begin(), touches.end(), [&](const auto& t) { return hasTouch(*t); })) {
        return;
    }
    GestureRecognizer::touchesEnded(touches, event);
    if (state() == State::Began || state() == State::Changed) {
        setState(State::Ended);
    } else if (state() == State::Possible) {
        setState(State::Failed); // a finger lifted before the pinch began
    }
}

void PinchGestureRecognizer::reset() {
    GestureRecognizer::reset();
    // Zeroing initialDistance_ lets the next pair set up the references again.
    initialDistance_ = referenceDistance_ = 0;
    middle_ = QPointF();
    referenceScale_ = scale_ = 1;
    samples_.clear();
}

} // namespace platform
