/*
 * Routes raw host touches to gesture recognisers and to the view each touch hit, and settles which
 * recognisers may go ahead. A Session records every touch with its hit view and the recognisers
 * found on that view and its ancestors, and feeds them each phase. It holds back the view's began
 * or ended while a Possible recogniser delays it. Recognisers report through the GestureArbiter
 * calls when they want to begin and after they change state; the session then applies failure
 * requirements, delegates, view vetoes and prevention. When the outermost batch ends, settle
 * resolves waiting recognisers, releases held deliveries, resets finished recognisers and drops
 * closed touches.
 */
#include "platform/toolkit/gestures/TouchDispatcher.h"

#include "platform/toolkit/gestures/GestureRecognizer.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/core/Window.h"

#include <QLineF>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

using State = GestureRecognizer::State;
using Phase = Touch::Phase;
using RecognizerPtr = std::shared_ptr<GestureRecognizer>;

bool isUnderWay(State state) {
    return state == State::Began || state == State::Changed;
}

// Still taking touches.
bool isLive(State state) {
    return state == State::Possible || isUnderWay(state);
}

// Either delegate saying yes is enough; each is asked with its own recogniser first.
bool recognizeSimultaneously(GestureRecognizer& a, GestureRecognizer& b) {
    auto delegateA = a.delegate();
    auto delegateB = b.delegate();
    return (delegateA && delegateA->shouldRecognizeSimultaneously(a, b))
           || (delegateB && delegateB->shouldRecognizeSimultaneously(b, a));
}

// Whether `winner`, recognising, stops `other`.
bool prevents(GestureRecognizer& winner, GestureRecognizer& other) {
    // All three must hold. A yes from one delegate to simultaneous recognition lets both go on.
    return winner.canPrevent(other) && other.canBePreventedBy(winner) && !recognizeSimultaneously(winner, other);
}

} // namespace

// The touches on screen, the recognisers taking part in the gesture and
// what each hit view has heard so far. It is the recognisers' arbiter, held
// weakly by them.
class TouchDispatcher::Session : public GestureArbiter, public std::enable_shared_from_this<Session> {
public:
    // detach clears window_, after which every public entry returns at once.
    explicit Session(Window& window) : window_(&window) {}

    void handle(int touchId, Phase phase, const QPointF& windowPoint, double timestamp);
    void cancelAll();
    void viewLeft(const View& view);
    bool isTracking() const;
    // The window is going away: recognisers are let go, touches forgotten.
    void detach();

    // GestureArbiter:
    Verdict recognizerWantsToBegin(GestureRecognizer& recognizer, State to) override;
    void recognizerDidChangeState(GestureRecognizer& recognizer, State from) override;
    void recognizerDidFinishStateChange(GestureRecognizer& recognizer) override;

private:
    // What the hit view has heard of a touch: nothing yet (its touchesBegan
    // waits), the touch is open, or the view is done with it.
    enum class Delivery { Held, Open, Closed };

    struct TrackedTouch {
        int id = 0;
        std::shared_ptr<Touch> touch;
        std::weak_ptr<View> view;
        // recognizersFor walks from the hit view upward, so feeding reaches inner recognisers
        // before outer ones.
        std::vector<std::weak_ptr<GestureRecognizer>> recognizers; // deepest first
        // Starts Held: the view's touchesBegan waits for settle.
        Delivery delivery = Delivery::Held;
        bool lifted = false;  // ended or cancelled on the screen
        bool endHeld = false; // the view's touchesEnded waits for recognisers
        QPointF downAt;
        double downTime = 0;
    };
    using TrackedPtr = std::shared_ptr<TrackedTouch>;

    struct Participant {
        std::weak_ptr<GestureRecognizer> recognizer;
        // Read by viewsAllow, which lets each view on the path from these to the recogniser's view
        // veto it.
        std::vector<std::weak_ptr<View>> hitViews; // where its touches landed
    };

    // Work that the recognisers' moves set off is settled once the
    // outermost dispatch or state change is over.
    class Batch {
    public:
        // The strong reference keeps the session alive until the batch ends.
        explicit Batch(Session& session) : session_(session.shared_from_this()) { ++session_->batchDepth_; }
        // endBatch settles only when this is the outermost batch.
        ~Batch() { session_->endBatch(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        std::shared_ptr<Session> session_;
    };
    void endBatch();

    // Touches.
    void touchBegan(int touchId, const QPointF& point, double timestamp);
    void touchLifted(TrackedTouch& tracked, Phase phase);
    TrackedPtr liveTouch(int touchId) const;
    std::vector<RecognizerPtr> recognizersFor(const View& hitView, const Touch& touch) const;
    void join(const RecognizerPtr& recognizer, const std::shared_ptr<View>& hitView);
    void feed(TrackedTouch& tracked, Phase phase);
    TouchEvent eventFor(const TrackedTouch& tracked) const;
    int tapCountFor(const QPointF& point, double timestamp) const;

    // The hit view.
    void sendToView(TrackedTouch& tracked, Phase phase);
    // Closes the touch for its view, with touchesCancelled if it was open.
    void cancelForView(TrackedTouch& tracked);
    template <class Pred>
    bool anyRecognizer(const TrackedTouch& tracked, Pred pred) const;
    bool waitsFor(const TrackedTouch& tracked, bool (GestureRecognizer::*delays)() const) const;
    bool takenByRecognizer(const TrackedTouch& tracked) const;

    // Arbitration.
    Verdict requirementsVerdict(const GestureRecognizer& recognizer) const;
    bool viewsAllow(GestureRecognizer& recognizer) const;
    bool preventedByOthers(GestureRecognizer& recognizer) const;
    void excludeOthers(GestureRecognizer& winner);
    void cancelTouchesInView(const GestureRecognizer& winner);

    // Settling.
    void settle();
    bool resolveWaitingRecognizers();
    bool deliverHeldTouches();
    void resetFinishedRecognizers();
    // Takes the recogniser out of the gesture and resets it.
    void release(GestureRecognizer& recognizer);

    const Participant* participant(const GestureRecognizer& recognizer) const;
    bool hasLiveTouch(const GestureRecognizer& recognizer) const;
    std::vector<RecognizerPtr> participants() const;

    Window* window_;
    std::vector<TrackedPtr> touches_; // in the order they landed
    std::vector<Participant> participants_;
    // Raised by Batch and by recognizerDidChangeState; settle runs when the outermost level ends.
    int batchDepth_ = 0;
    struct LastTap {
        QPointF point;
        // count 0 means there is no tap to follow, so tapCountFor gives 1.
        double time = -1;
        int count = 0;
    } lastTap_;
};

// Dispatch

void TouchDispatcher::Session::handle(int touchId, Phase phase, const QPointF& windowPoint, double timestamp) {
    if (!window_) {
        return;
    }
    // The batch makes settle run after this event, which is when a new touch's held began can
    // reach the view.
    Batch batch(*this);
    if (phase == Phase::Began) {
        touchBegan(touchId, windowPoint, timestamp);
        return;
    }
    // Ids that are unknown or already lifted are ignored.
    const TrackedPtr tracked = liveTouch(touchId);
    if (!tracked) {
        return;
    }
    // Updated before feeding, so recognisers and the view see the new location and time.
    tracked->touch->update(phase, windowPoint, timestamp);
    if (phase == Phase::Moved || phase == Phase::Stationary) {
        feed(*tracked, phase);
        // Moves of Held or Closed touches do not reach the view; a Held touch's view gets began
        // later, without the moves in between.
        if (tracked->delivery == Delivery::Open) {
            sendToView(*tracked, phase);
        }
    } else {
        touchLifted(*tracked, phase);
    }
}

void TouchDispatcher::Session::touchBegan(int touchId, const QPointF& point, double timestamp) {
    if (const TrackedPtr stale = liveTouch(touchId)) {
        // The host lost this touch's end: it cannot go on.
        stale->touch->update(Phase::Cancelled, stale->touch->windowLocation(), timestamp);
        // Ends the old record through the normal lift path, so its recognisers and view are told
        // before the new touch starts.
        touchLifted(*stale, Phase::Cancelled);
    }
    // A point that hits no view is not tracked, so later phases for this id find nothing in
    // liveTouch.
    const std::shared_ptr<View> hit = window_->hitTest(point, nullptr);
    if (!hit) {
        return;
    }
    auto tracked = std::make_shared<TrackedTouch>();
    tracked->id = touchId;
    tracked->touch = std::make_shared<Touch>();
    tracked->touch->setWindow(window_);
    tracked->touch->update(Phase::Began, point, timestamp);
    tracked->touch->setView(hit);
    tracked->touch->setTapCount(tapCountFor(point, timestamp));
    tracked->view = hit;
    tracked->downAt = point;
    tracked->downTime = timestamp;
    // A view without multiple touch gets only the first of its live touches. Later ones start
    // Closed, so recognisers still see them but the view does not.
    if (!hit->isMultipleTouchEnabled() && std::any_of(touches_.begin(), touches_.end(), [&](const auto& t) {
            return !t->lifted && t->view.lock() == hit;
        })) {
        tracked->delivery = Delivery::Closed; // the view takes one touch at a time
    }
    touches_.push_back(tracked);
    // Every recogniser joins before any is fed, so one that recognises on began finds the others
    // already in the gesture.
    for (const auto& recognizer : recognizersFor(*hit, *tracked->touch)) {
        tracked->recognizers.push_back(recognizer);
        join(recognizer, hit);
    }
    feed(*tracked, Phase::Began);
    // The view hears of it when the batch settles, unless a recogniser
    // holds it back.
}

void TouchDispatcher::Session::touchLifted(TrackedTouch& tracked, Phase phase) {
    // Marked lifted before feeding. eventFor still includes this touch by identity, while other
    // lifted touches drop out.
    tracked.lifted = true;
    feed(tracked, phase);
    if (phase == Phase::Ended) {
        // Uses the tap recogniser's thresholds. Every end overwrites lastTap_, and a non-tap
        // stores count 0, which breaks the chain.
        const bool wasTap = tracked.touch->timestamp() - tracked.downTime <= TapGestureRecognizer::kMaximumTapDuration
                            && QLineF(tracked.downAt, tracked.touch->windowLocation()).length()
                                   <= TapGestureRecognizer::kAllowableMovement;
        lastTap_ = LastTap{tracked.downAt, tracked.touch->timestamp(), wasTap ? tracked.touch->tapCount() : 0};
    }
    switch (tracked.delivery) {
    case Delivery::Held:
        // A cancel while Held closes silently, since the view never heard began.
        if (phase == Phase::Cancelled) {
            tracked.delivery = Delivery::Closed; // the view never heard of it
        } else {
            // An end while Held is kept for deliverHeldTouches, which then sends began and ended
            // together.
            tracked.endHeld = true;
        }
        break;
    case Delivery::Open:
        if (phase == Phase::Cancelled) {
            cancelForView(tracked);
        } else if (waitsFor(tracked, &GestureRecognizer::delaysTouchesEnded)) {
            tracked.endHeld = true;
        } else {
            tracked.delivery = Delivery::Closed;
            sendToView(tracked, Phase::Ended);
        }
        break;
    case Delivery::Closed:
        break;
    }
}

TouchDispatcher::Session::TrackedPtr TouchDispatcher::Session::liveTouch(int touchId) const {
    const auto it =
        std::find_if(touches_.begin(), touches_.end(), [&](const auto& t) { return t->id == touchId && !t->lifted; });
    return it == touches_.end() ? nullptr : *it;
}

std::vector<RecognizerPtr> TouchDispatcher::Session::recognizersFor(const View& hitView, const Touch& touch) const {
    std::vector<RecognizerPtr> found;
    // Walks from the hit view to the root; const_pointer_cast undoes the const that
    // shared_from_this keeps on a const view.
    for (auto view = std::const_pointer_cast<View>(hitView.shared_from_this()); view; view = view->superview()) {
        for (const auto& recognizer : view->gestureRecognizers()) {
            // A recogniser whose recognition waits on another has its
            // gesture already; a finished one waits for its own touches.
            if (!recognizer->isEnabled() || !isLive(recognizer->state()) || recognizer->pendingState()) {
                continue;
            }
            if (auto delegate = recognizer->delegate(); delegate && !delegate->shouldReceiveTouch(*recognizer, touch)) {
                continue;
            }
            found.push_back(recognizer);
        }
    }
    return found;
}

void TouchDispatcher::Session::join(const RecognizerPtr& recognizer, const std::shared_ptr<View>& hitView) {
    auto it = std::find_if(participants_.begin(), participants_.end(),
                           [&](const Participant& p) { return p.recognizer.lock() == recognizer; });
    if (it == participants_.end()) {
        participants_.push_back(Participant{recognizer, {}});
        it = participants_.end() - 1;
        recognizer->setArbiter(weak_from_this());
    }
    // Records each hit view once per recogniser.
    if (std::none_of(it->hitViews.begin(), it->hitViews.end(), [&](const auto& v) { return v.lock() == hitView; })) {
        it->hitViews.push_back(hitView);
    }
}

void TouchDispatcher::Session::feed(TrackedTouch& tracked, Phase phase) {
    // Each call carries only this touch; the event lists every live one.
    const TouchSet touches{tracked.touch};
    const TouchEvent event = eventFor(tracked);
    // Copied: an earlier recogniser may win and take the others out.
    const auto recognizers = tracked.recognizers;
    for (const auto& weak : recognizers) {
        const RecognizerPtr recognizer = weak.lock();
        // The participant check skips recognisers that an earlier one's win released during this
        // loop.
        if (!recognizer || !recognizer->isEnabled() || !isLive(recognizer->state()) || !participant(*recognizer)) {
            continue;
        }
        switch (phase) {
        case Phase::Began:
            recognizer->touchesBegan(touches, event);
            break;
        case Phase::Moved:
        case Phase::Stationary:
            recognizer->touchesMoved(touches, event);
            break;
        case Phase::Ended:
            recognizer->touchesEnded(touches, event);
            break;
        case Phase::Cancelled:
            recognizer->touchesCancelled(touches, event);
            break;
        }
    }
}

TouchEvent TouchDispatcher::Session::eventFor(const TrackedTouch& tracked) const {
    // The event carries this touch's own timestamp.
    TouchEvent event{tracked.touch->timestamp(), {}};
    for (const auto& t : touches_) {
        if (!t->lifted || t.get() == &tracked) {
            event.allTouches.push_back(t->touch);
        }
    }
    return event;
}

int TouchDispatcher::Session::tapCountFor(const QPointF& point, double timestamp) const {
    // Example: last tap count 1 at time 1.0 at (100,100), new touch at 1.2 at (110,100): 0.2 ≤
    // 0.35 and 10 ≤ 45, so it gets 2.
    const bool follows = lastTap_.count > 0 && timestamp - lastTap_.time <= TapGestureRecognizer::kMaximumTapInterval
                         && QLineF(point, lastTap_.point).length() <= TapGestureRecognizer::kMaximumTapSeparation;
    return follows ? lastTap_.count + 1 : 1;
}

void TouchDispatcher::Session::cancelAll() {
    if (!window_) {
        return;
    }
    Batch batch(*this);
    // Iterates a copy, so changes to touches_ made during the calls leave this loop alone.
    for (const auto& tracked : std::vector<TrackedPtr>(touches_)) {
        if (!tracked->lifted) {
            // The cancel keeps the touch's last location and timestamp.
            tracked->touch->update(Phase::Cancelled, tracked->touch->windowLocation(), tracked->touch->timestamp());
            touchLifted(*tracked, Phase::Cancelled);
        }
    }
}

void TouchDispatcher::Session::viewLeft(const View& view) {
    if (!window_) {
        return;
    }
    Batch batch(*this);
    for (const auto& tracked : std::vector<TrackedPtr>(touches_)) {
        const auto hit = tracked->view.lock();
        if (hit && hit->isDescendantOf(&view)) {
            // Closes these touches for their views, with touchesCancelled where they were open.
            cancelForView(*tracked);
        }
    }
    // Recognisers of the subtree stop; those above it keep the touches (a
    // scroll view goes on dragging while the cell under the finger goes).
    for (const auto& recognizer : participants()) {
        const auto owner = recognizer->view();
        if (owner && owner->isDescendantOf(&view)) {
            // Under way becomes Cancelled; anything else is set to Failed.
            recognizer->setState(isUnderWay(recognizer->state()) ? State::Cancelled : State::Failed);
            // Also takes it off every touch, so it is fed nothing more.
            release(*recognizer);
        }
    }
}

bool TouchDispatcher::Session::isTracking() const {
    return std::any_of(touches_.begin(), touches_.end(), [](const auto& t) { return !t->lifted; });
}

void TouchDispatcher::Session::detach() {
    // Cleared first, so public entries and arbiter calls return early from here on.
    window_ = nullptr;
    for (const auto& recognizer : participants()) {
        recognizer->setArbiter({});
        recognizer->reset();
    }
    participants_.clear();
    touches_.clear();
}

// The hit view

void TouchDispatcher::Session::sendToView(TrackedTouch& tracked, Phase phase) {
    const auto view = tracked.view.lock();
    if (!view) {
        // With the view gone the touch closes and nothing more is sent.
        tracked.delivery = Delivery::Closed;
        return;
    }
    const TouchSet touches{tracked.touch};
    const TouchEvent event = eventFor(tracked);
    switch (phase) {
    case Phase::Began:
        view->touchesBegan(touches, event);
        break;
    case Phase::Moved:
    case Phase::Stationary:
        view->touchesMoved(touches, event);
        break;
    case Phase::Ended:
        view->touchesEnded(touches, event);
        break;
    case Phase::Cancelled:
        view->touchesCancelled(touches, event);
        break;
    }
}

void TouchDispatcher::Session::cancelForView(TrackedTouch& tracked) {
    // Only an open touch gets touchesCancelled. Clearing endHeld stops deliverHeldTouches from
    // sending a later ended.
    const bool wasOpen = tracked.delivery == Delivery::Open;
    tracked.delivery = Delivery::Closed;
    tracked.endHeld = false;
    if (wasOpen) {
        sendToView(tracked, Phase::Cancelled);
    }
}

template <class Pred>
bool TouchDispatcher::Session::anyRecognizer(const TrackedTouch& tracked, Pred pred) const {
    return std::any_of(tracked.recognizers.begin(), tracked.recognizers.end(), [&](const auto& weak) {
        const RecognizerPtr recognizer = weak.lock();
        return recognizer && pred(*recognizer);
    });
}

// Whether a recogniser of the touch that delays this phase may still
// recognise.
bool TouchDispatcher::Session::waitsFor(const TrackedTouch& tracked, bool (GestureRecognizer::*delays)() const) const {
    // Only Possible recognisers hold a phase back; once one recognises or fails, its delay ends.
    return anyRecognizer(tracked,
                         [&](const GestureRecognizer& r) { return r.state() == State::Possible && (r.*delays)(); });
}

// A recogniser of the touch is under way and takes its touches from the view.
bool TouchDispatcher::Session::takenByRecognizer(const TrackedTouch& tracked) const {
    // hasRecognized decides which states count here.
    return anyRecognizer(
        tracked, [](const GestureRecognizer& r) { return hasRecognized(r.state()) && r.cancelsTouchesInView(); });
}

// Arbitration

GestureArbiter::Verdict TouchDispatcher::Session::recognizerWantsToBegin(GestureRecognizer& recognizer, State) {
    // A recogniser not in this gesture is allowed without arbitration.
    if (!window_ || !participant(recognizer)) {
        return Verdict::Allow;
    }
    // Fail or Defer from the requirements wins before the delegate is asked.
    if (const Verdict verdict = requirementsVerdict(recognizer); verdict != Verdict::Allow) {
        return verdict;
    }
    if (auto delegate = recognizer.delegate(); delegate && !delegate->gestureRecognizerShouldBegin(recognizer)) {
        return Verdict::Fail;
    }
    if (!viewsAllow(recognizer) || preventedByOthers(recognizer)) {
        return Verdict::Fail;
    }
    return Verdict::Allow;
}

void TouchDispatcher::Session::recognizerDidChangeState(GestureRecognizer& recognizer, State from) {
    // Raised before the early return, so the endBatch in recognizerDidFinishStateChange always
    // balances it.
    ++batchDepth_; // ended by recognizerDidFinishStateChange, after the actions
    if (!window_ || !participant(recognizer)) {
        return;
    }
    // Only the step out of Possible into a recognised state excludes others and takes touches;
    // later changes do not.
    if (from == State::Possible && hasRecognized(recognizer.state())) {
        excludeOthers(recognizer);
        if (recognizer.cancelsTouchesInView()) {
            cancelTouchesInView(recognizer);
        }
    }
}

void TouchDispatcher::Session::recognizerDidFinishStateChange(GestureRecognizer&) {
    // Keeps the session alive through endBatch, which may settle and call out to recognisers and
    // views.
    auto keep = shared_from_this();
    endBatch();
}

// Requirements that are not part of this gesture count as failed: they
// will not see these touches.
GestureArbiter::Verdict TouchDispatcher::Session::requirementsVerdict(const GestureRecognizer& recognizer) const {
    bool wait = false;
    for (const auto& weak : recognizer.failureRequirements()) {
        const RecognizerPtr required = weak.lock();
        if (!required || !participant(*required)) {
            continue;
        }
        if (hasRecognized(required->state())) {
            // A required recogniser that recognised fails this one at once.
            return Verdict::Fail;
        }
        // Any required one still Possible defers; failed or cancelled ones do not block.
        wait = wait || required->state() == State::Possible;
    }
    return wait ? Verdict::Defer : Verdict::Allow;
}

// Every view from where the recogniser's touches landed up to its own view
// may refuse it.
bool TouchDispatcher::Session::viewsAllow(GestureRecognizer& recognizer) const {
    const auto own = recognizer.view();
    bool askedOwn = false;
    for (const auto& weakHit : participant(recognizer)->hitViews) {
        // Walks up from each hit view and stops at the recogniser's own view; every view on the
        // way may veto.
        for (auto view = weakHit.lock(); view; view = view->superview()) {
            if (!view->gestureRecognizerShouldBegin(recognizer)) {
                return false;
            }
            if (view == own) {
                askedOwn = true;
                break;
            }
        }
    }
    // When no path reached the recogniser's own view, that view is asked separately.
    return askedOwn || !own || own->gestureRecognizerShouldBegin(recognizer);
}

bool TouchDispatcher::Session::preventedByOthers(GestureRecognizer& recognizer) const {
    for (const auto& other : participants()) {
        // Only recognisers that have already recognised can prevent this one.
        if (other.get() != &recognizer && hasRecognized(other->state()) && prevents(*other, recognizer)) {
            return true;
        }
    }
    return false;
}

void TouchDispatcher::Session::excludeOthers(GestureRecognizer& winner) {
    for (const auto& other : participants()) {
        if (other.get() == &winner) {
            continue;
        }
        const State state = other->state();
        // A Possible recogniser that requires the winner to fail fails at once. Any other live one
        // the winner prevents is cancelled if under way, else failed.
        if (state == State::Possible && other->requiresToFail(winner)) {
            other->setState(State::Failed);
        } else if (isLive(state) && prevents(winner, *other)) {
            other->setState(isUnderWay(state) ? State::Cancelled : State::Failed);
        }
    }
}

void TouchDispatcher::Session::cancelTouchesInView(const GestureRecognizer& winner) {
    for (const auto& tracked : std::vector<TrackedPtr>(touches_)) {
        // Every touch the winner was fed is closed for its view.
        if (anyRecognizer(*tracked, [&](const GestureRecognizer& r) { return &r == &winner; })) {
            cancelForView(*tracked);
        }
    }
}

// Settling

void TouchDispatcher::Session::endBatch() {
    // Settles at depth 1 before lowering it, so state changes during settle reach 2 and do not
    // settle again inside it.
    if (batchDepth_ == 1) {
        settle(); // still inside the batch, so moves it makes settle here too
    }
    --batchDepth_;
}

void TouchDispatcher::Session::settle() {
    // Repeats until a pass changes nothing, since a recogniser going ahead can free held touches
    // and a delivery can set off further moves.
    for (bool progress = true; progress;) {
        progress = resolveWaitingRecognizers();
        progress = deliverHeldTouches() || progress;
    }
    resetFinishedRecognizers();
    // A lifted touch stays while its view still waits for began or ended.
    std::erase_if(touches_, [](const auto& t) { return t->lifted && t->delivery == Delivery::Closed; });
}

// A recogniser whose move waits on others goes ahead once they have all
// failed, and fails once one of them recognises.
bool TouchDispatcher::Session::resolveWaitingRecognizers() {
    bool progress = false;
    for (const auto& recognizer : participants()) {
        // Only recognisers with a held move that are still Possible.
        if (!recognizer->pendingState() || recognizer->state() != State::Possible) {
            continue;
        }
        switch (requirementsVerdict(*recognizer)) {
        case Verdict::Defer:
            break;
        case Verdict::Fail:
            recognizer->setState(State::Failed);
            progress = true;
            break;
        case Verdict::Allow:
            // Performs the transition that was deferred.
            recognizer->retryPendingState();
            progress = true;
            break;
        }
    }
    return progress;
}

bool TouchDispatcher::Session::deliverHeldTouches() {
    bool progress = false;
    for (const auto& tracked : std::vector<TrackedPtr>(touches_)) {
        // A Held touch goes out once no Possible recogniser delays began. If a recogniser has
        // already taken it with cancelsTouchesInView, the view never hears of it.
        if (tracked->delivery == Delivery::Held && !waitsFor(*tracked, &GestureRecognizer::delaysTouchesBegan)) {
            progress = true;
            if (takenByRecognizer(*tracked)) {
                tracked->delivery = Delivery::Closed;
                tracked->endHeld = false;
            } else {
                tracked->delivery = Delivery::Open;
                sendToView(*tracked, Phase::Began);
            }
        }
        // The same pass can send ended right after began, for a touch that lifted while held.
        if (tracked->delivery == Delivery::Open && tracked->endHeld
            && !waitsFor(*tracked, &GestureRecognizer::delaysTouchesEnded)) {
            progress = true;
            tracked->endHeld = false;
            tracked->delivery = Delivery::Closed;
            sendToView(*tracked, Phase::Ended);
        }
    }
    return progress;
}

void TouchDispatcher::Session::resetFinishedRecognizers() {
    // Drops recognisers that no longer exist.
    std::erase_if(participants_, [](const Participant& p) { return p.recognizer.expired(); });
    for (const auto& recognizer : participants()) {
        // A finished recogniser stays until every touch it was fed has lifted, so its later
        // touches do not start a new gesture.
        if (isFinished(recognizer->state()) && !hasLiveTouch(*recognizer)) {
            release(*recognizer);
        }
    }
}

void TouchDispatcher::Session::release(GestureRecognizer& recognizer) {
    // Removes it from the gesture and, along with any expired entries, from every touch's list.
    std::erase_if(participants_, [&](const Participant& p) { return p.recognizer.lock().get() == &recognizer; });
    for (const auto& tracked : touches_) {
        std::erase_if(tracked->recognizers, [&](const auto& weak) {
            const auto r = weak.lock();
            return !r || r.get() == &recognizer;
        });
    }
    // Drops the arbiter before reset.
    recognizer.setArbiter({});
    recognizer.reset();
}

const TouchDispatcher::Session::Participant*
TouchDispatcher::Session::participant(const GestureRecognizer& recognizer) const {
    const auto it = std::find_if(participants_.begin(), participants_.end(),
                                 [&](const Participant& p) { return p.recognizer.lock().get() == &recognizer; });
    // A linear search that locks each entry.
    return it == participants_.end() ? nullptr : &*it;
}

bool TouchDispatcher::Session::hasLiveTouch(const GestureRecognizer& recognizer) const {
    return std::any_of(touches_.begin(), touches_.end(), [&](const auto& tracked) {
        return !tracked->lifted
               && anyRecognizer(*tracked, [&](const GestureRecognizer& r) { return &r == &recognizer; });
    });
}

// A snapshot: recognisers' moves change the list.
std::vector<RecognizerPtr> TouchDispatcher::Session::participants() const {
    std::vector<RecognizerPtr> list;
    for (const auto& p : participants_) {
        // Expired recognisers are left out.
        if (auto recognizer = p.recognizer.lock()) {
            list.push_back(std::move(recognizer));
        }
    }
    return list;
}

// TouchDispatcher

TouchDispatcher::TouchDispatcher(Window& window) : session_(std::make_shared<Session>(window)) {}

TouchDispatcher::~TouchDispatcher() {
    // Lets the recognisers go. A Batch still under way keeps the session alive until it ends.
    session_->detach();
}

void TouchDispatcher::handle(int touchId, Touch::Phase phase, const QPointF& windowPoint, double timestamp) {
    session_->handle(touchId, phase, windowPoint, timestamp);
}

void TouchDispatcher::cancelAll() {
    session_->cancelAll();
}

void TouchDispatcher::viewLeft(const View& view) {
    session_->viewLeft(view);
}

bool TouchDispatcher::isTracking() const {
    return session_->isTracking();
}

} // namespace platform
