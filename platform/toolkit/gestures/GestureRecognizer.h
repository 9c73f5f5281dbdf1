#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/gestures/Touch.h"

#include <QPointF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class View;
class GestureRecognizer;

// Optional hooks a recogniser asks of its delegate; defaults allow.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool shouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    virtual bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer& other) { return false; }
};

class GestureArbiter;

// Watches the touches of its view (and the view's subviews) and recognises
// one kind of gesture. Subclasses move the state; the window's touch
// dispatcher arbitrates between recognisers and views.
//
// States: Possible -> Began -> Changed... -> Ended | Cancelled for
// continuous gestures, Possible -> Ended (Recognized) for discrete ones,
// Possible -> Failed when it is not the gesture. A finished recogniser
// stays in its last state until the dispatcher resets it, once all its
// touches have lifted.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    static constexpr State Recognized = State::Ended;
    using Action = std::function<void(GestureRecognizer&)>;

    GestureRecognizer() = default;
    virtual ~GestureRecognizer() = default;
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // Actions run on every move to Began, Changed, Ended or Cancelled (a
    // discrete recogniser runs them once, when it recognises).
    void addTarget(Action action) { actions_.push_back(std::make_shared<Action>(std::move(action))); }
    // The same, skipped once `owner` has died.
    void addTarget(Owner owner, Action action) { addTarget(guarded(std::move(owner), std::move(action))); }
    void removeAllTargets() { actions_.clear(); }

    State state() const { return state_; }
    // Moves the state. A move out of Possible goes through the arbiter,
    // which may turn it into Failed or hold it pending; moves that make no
    // sense (out of a finished state, Possible straight to Changed) are
    // ignored. Setting Changed again reports a change.
    void setState(State state);
    // The begin or recognition that waits for a failure requirement.
    std::optional<State> pendingState() const { return pending_; }

    // The view it is attached to (View::addGestureRecognizer), or null.
    // A view may add recognisers in its own constructor: the link stands
    // from then on, though this reads null until the view is shared.
    std::shared_ptr<View> view() const;

    bool isEnabled() const { return enabled_; }
    // Disabling stops a gesture under way.
    void setEnabled(bool enabled);

    // Once it begins or recognises, the view under the touches gets
    // touchesCancelled and no more of them.
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    // The view's touchesBegan waits until this recogniser has failed, and
    // is dropped if it recognises.
    bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
    void setDelaysTouchesBegan(bool delays) { delaysTouchesBegan_ = delays; }
    // The view's touchesEnded waits while this recogniser is Possible.
    bool delaysTouchesEnded() const { return delaysTouchesEnded_; }
    void setDelaysTouchesEnded(bool delays) { delaysTouchesEnded_ = delays; }

    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }

    // This recogniser may only begin once `other` has failed; it fails if
    // `other` recognises.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);
    const std::vector<std::weak_ptr<GestureRecognizer>>& failureRequirements() const { return mustFail_; }
    bool requiresToFail(const GestureRecognizer& other) const;

    // The centroid of the current touches (of the last ones once they have
    // lifted), in a view's coordinates (the window's for null).
    virtual QPointF locationInView(const View* view) const;
    int numberOfTouches() const { return int(touches_.size()); }

    // Whether this recogniser may stop `other` (and the reverse). Kinds
    // that never compete, say so here.
    virtual bool canPrevent(const GestureRecognizer& other) const { return true; }
    virtual bool canBePreventedBy(const GestureRecognizer& other) const { return true; }

    // Called by the dispatcher with the touches of the recogniser's view
    // and its subviews, until the recogniser has finished.
    virtual void touchesBegan(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesMoved(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesEnded(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesCancelled(const TouchSet& touches, const TouchEvent& event);
    // Back to Possible after a gesture; subclasses clear their own state
    // (and stop their timers) and call this.
    virtual void reset();

    // The dispatcher's link, for as long as the recogniser takes part in a
    // gesture.
    void setArbiter(std::weak_ptr<GestureArbiter> arbiter) { arbiter_ = std::move(arbiter); }
    // Tries the pending move again (its requirements have failed).
    void retryPendingState();
    void runActions();

protected:
    const TouchSet& touches() const { return touches_; }
    bool hasTouch(const Touch& touch) const;
    void addTouches(const TouchSet& touches);
    void removeTouches(const TouchSet& touches);
    // The centroid of the current touches, in window coordinates.
    QPointF centroid() const;

private:
    // Cancels a gesture under way, fails one that was only possible.
    void stopGesture();
    // Kept by the view: set when it adds this recogniser; cleared when it
    // takes it off (which stops the gesture) or dies.
    void setView(View* view);
    friend class View;

    State state_ = State::Possible;
    std::optional<State> pending_;
    // Non-owning: the view owns its recognisers. A plain pointer, like a
    // view's link to its superview, so that it stands from the view's
    // constructor on.
    View* view_ = nullptr;
    // Shared, so that an action may add or remove targets while it runs
    // and a stateful action keeps its state.
    std::vector<std::shared_ptr<Action>> actions_;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool delaysTouchesBegan_ = false;
    bool delaysTouchesEnded_ = true;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    std::vector<std::weak_ptr<GestureRecognizer>> mustFail_;
    std::weak_ptr<GestureArbiter> arbiter_;
    TouchSet touches_;
    QPointF lastLocation_; // window coordinates, kept once the touches lift
};

// The window's touch dispatcher, as the recognisers of a gesture see it: it
// decides whether a recogniser may leave Possible, and hears of every state
// move so that it can settle the others. A recogniser outside any gesture
// has no arbiter and moves freely.
class GestureArbiter {
public:
    enum class Verdict { Allow, Defer, Fail };

    virtual ~GestureArbiter() = default;
    // Asked before a recogniser begins (continuous) or recognises
    // (discrete). Defer keeps it Possible with the move pending until the
    // recognisers it requires to fail have decided.
    virtual Verdict recognizerWantsToBegin(GestureRecognizer& recognizer, GestureRecognizer::State to) = 0;
    // Every state move comes in a pair: the first before the recogniser's
    // actions run, the second after.
    virtual void recognizerDidChangeState(GestureRecognizer& recognizer, GestureRecognizer::State from) = 0;
    virtual void recognizerDidFinishStateChange(GestureRecognizer& recognizer) = 0;
};

// Whether a recogniser in `state` has recognised its gesture (and is still
// reporting it, or just finished).
inline bool hasRecognized(GestureRecognizer::State state) {
    using S = GestureRecognizer::State;
    return state == S::Began || state == S::Changed || state == S::Ended;
}

inline bool isFinished(GestureRecognizer::State state) {
    using S = GestureRecognizer::State;
    return state == S::Ended || state == S::Cancelled || state == S::Failed;
}

} // namespace platform
