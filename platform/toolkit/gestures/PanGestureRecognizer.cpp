/*
 * Follows a drag by the centroid of its touches in window coordinates. start_ is what the
 * hysteresis is measured from, origin_ what the translation is measured from and current_ the
 * latest centroid, and timestamped samples feed the velocity. When fingers join or lift,
 * shiftReference moves every reference by the jump in the centroid, so translation and velocity do
 * not jump with it. Touches beyond the maximum are never taken. The pan begins once enough touches
 * have moved past kHysteresis, and ends when fewer than the minimum remain.
 */
#include "platform/toolkit/gestures/PanGestureRecognizer.h"

#include "platform/toolkit/core/View.h"

#include <QLineF>

#include <algorithm>

namespace platform {

namespace {

// A window-coordinate vector along the axes of `view`.
QPointF vectorInView(const QPointF& vector, const View* view) {
    if (!view) {
        return vector;
    }
    // Subtracting the converted origin drops the view's offset, so only its scale and rotation act
    // on the vector.
    return view->convertPointFrom(vector, nullptr) - view->convertPointFrom(QPointF(), nullptr);
}

QPointF vectorFromView(const QPointF& vector, const View* view) {
    if (!view) {
        return vector;
    }
    return view->convertPointTo(vector, nullptr) - view->convertPointTo(QPointF(), nullptr);
}

// Samples older than this are never needed.
constexpr double kSampleHistory = 1.0;
// Manual clock steps add up with rounding errors.
constexpr double kPanTimeEpsilon = 1e-9;

} // namespace

QPointF PanGestureRecognizer::translationInView(const View* view) const {
    // Origin (100,100) and current (130,90) give (30,-10) along the window's axes.
    return vectorInView(current_ - origin_, view);
}

void PanGestureRecognizer::setTranslation(const QPointF& translation, const View* view) {
    // Only origin_ moves; the samples are untouched, which is why the velocity does not change.
    origin_ = current_ - vectorFromView(translation, view);
}

QPointF PanGestureRecognizer::velocityInView(const View* view) const {
    if (samples_.size() < 2) {
        return QPointF();
    }
    const Sample& newest = samples_.back();
    // The oldest sample inside the window; failing that, the one just
    // before it, unless the touch rested too long for any speed to remain.
    auto oldest = samples_.end() - 1;
    // Walks back while the earlier sample lies within 0.1 s of the newest; the epsilon lets a
    // sample exactly 0.1 s away on a stepped clock count.
    while (oldest != samples_.begin() && newest.time - (oldest - 1)->time <= kVelocityWindow + kPanTimeEpsilon) {
        --oldest;
    }
    // No earlier sample inside the window, so take the one before. With samples at 0.0 and 0.5,
    // that sample is 0.5 s old, beyond 0.3, and the velocity is zero.
    if (oldest->time >= newest.time && oldest != samples_.begin()) {
        --oldest; // nothing earlier inside the window
        if (newest.time - oldest->time > kVelocityStaleAfter) {
            return QPointF();
        }
    }
    // Samples (0,0) at 1.00 and (16,0) at 1.08 give (200,0) points per second.
    const double dt = newest.time - oldest->time;
    if (dt <= 0) {
        return QPointF();
    }
    return vectorInView((newest.point - oldest->point) / dt, view);
}

void PanGestureRecognizer::addSample(const QPointF& point, double time) {
    current_ = point;
    samples_.push_back(Sample{point, time});
    // The first sample no more than 1 s older than the newest.
    const auto firstKept = std::find_if(samples_.begin(), samples_.end(),
                                        [&](const Sample& s) { return time - s.time <= kSampleHistory; });
    // Keep at least the one before the newest for the staleness check.
    samples_.erase(samples_.begin(), std::min(firstKept, samples_.end() - std::min<ptrdiff_t>(2, samples_.size())));
}

void PanGestureRecognizer::shiftReference(const QPointF& shift) {
    start_ += shift;
    origin_ += shift;
    current_ += shift;
    for (Sample& sample : samples_) {
        sample.point += shift;
    }
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    // Touches that land after the pan ended, was cancelled or failed are ignored; during a gesture
    // a new finger joins.
    if (state() != State::Possible && state() != State::Began && state() != State::Changed) {
        return;
    }
    TouchSet taken;
    for (const auto& touch : touches) {
        // With a maximum of 2 and one finger held, only the first of two new touches is taken.
        if (numberOfTouches() + int(taken.size()) < maximumTouches_) {
            taken.push_back(touch);
        }
    }
    if (taken.empty()) {
        return;
    }
    const bool first = numberOfTouches() == 0;
    const QPointF before = centroid();
    addTouches(taken);
    if (first) {
        // The first finger resets both references and the sample history to where it landed.
        start_ = origin_ = centroid();
        samples_.clear();
        addSample(start_, event.timestamp);
    } else {
        // One finger at (0,0) and a second landing at (20,0) move the centroid to (10,0), so every
        // reference shifts by (10,0) and the translation holds.
        shiftReference(centroid() - before);
    }
}

void PanGestureRecognizer::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    GestureRecognizer::touchesMoved(touches, event);
    // Untaken touches do not change the centroid, so they add no sample.
    if (std::none_of(touches.begin(), touches.end(), [&](const auto& t) { return hasTouch(*t); })) {
        return; // only touches beyond the maximum moved
    }
    addSample(centroid(), event.timestamp);
    if (state() == State::Possible) {
        // The translation at Began already includes these hysteresis points.
        if (numberOfTouches() >= minimumTouches_ && QLineF(start_, current_).length() > kHysteresis) {
            setState(State::Began);
        }
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    if (std::none_of(touches.begin(), touches.end(), [&](const auto& t) { return hasTouch(*t); })) {
        return;
    }
    const QPointF before = centroid();
    // Sampled with the lifting fingers still counted, so their last movement reaches the velocity.
    addSample(before, event.timestamp);
    removeTouches(touches);
    if (numberOfTouches() > 0) {
        shiftReference(centroid() - before);
    }
    if (state() == State::Began || state() == State::Changed) {
        // With a minimum of 2, lifting one of three fingers keeps the pan going, and lifting down
        // to one ends it.
        if (numberOfTouches() < minimumTouches_) {
            setState(State::Ended);
        }
    } else if (state() == State::Possible && numberOfTouches() == 0) {
        // All fingers lifted before the hysteresis was passed; while some remain, it keeps
        // waiting.
        setState(State::Failed);
    }
}

void PanGestureRecognizer::touchesCancelled(const TouchSet& touches, const TouchEvent& event) {
    GestureRecognizer::touchesCancelled(touches, event);
}

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    start_ = origin_ = current_ = QPointF();
    samples_.clear();
}

} // namespace platform
