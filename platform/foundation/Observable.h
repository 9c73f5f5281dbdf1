#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/foundation/ObserverList.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Groups changes of several observable properties so that every value is
// set before any did-change is announced. Batches nest; the outermost one
// announces, in the order the properties first changed.
class PropertyBatch {
public:
    class Scope {
    public:
        explicit Scope(PropertyBatch& batch) : batch_(batch) { batch_.begin(); }
        ~Scope() { batch_.end(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        PropertyBatch& batch_;
    };

    void begin() { ++depth_; }
    void end();
    bool open() const { return depth_ > 0; }
    void defer(std::function<void()> announce) { pending_.push_back(std::move(announce)); }

private:
    int depth_ = 0;
    std::vector<std::function<void()>> pending_;
};

// A value whose changes are announced with the old and the new value. A set
// to an equal value announces nothing. Inside an open batch the did-change
// waits for the batch's end and is dropped if the value came back.
//
// An owner that announces by hand (setAnnouncesAutomatically(false)) sets
// values silently and brackets its changes with willChange() and
// didChange(): will-change observers hear the value before the change, and
// the did-change reports that value as the old one. Brackets nest.
template <class T>
class Observable {
public:
    using DidChange = std::function<void(const T& oldValue, const T& newValue)>;
    using WillChange = std::function<void(const T& oldValue)>;

    explicit Observable(T initial = T{}, PropertyBatch* batch = nullptr)
        : state_(std::make_shared<State>(std::move(initial))), batch_(batch) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return state_->value; }

    void setAnnouncesAutomatically(bool automatic) { automatic_ = automatic; }
    bool announcesAutomatically() const { return automatic_; }

    // Will-change observers hear the current value, which the matching
    // didChange() reports as the old one.
    void willChange() {
        State& state = *state_;
        state.bracketOld.push_back(state.value);
        const T old = state.value;
        state.will.notify(old);
    }
    // Announces (old, current) even when the two are equal: whoever opened
    // the bracket decided that there was a change to announce. Without an
    // open bracket the old value is the current one.
    void didChange() {
        State& state = *state_;
        T old = state.value;
        if (!state.bracketOld.empty()) {
            old = std::move(state.bracketOld.back());
            state.bracketOld.pop_back();
        }
        const T now = state.value;
        state.did.notify(old, now);
    }

    void set(T value) {
        State& state = *state_;
        if (!automatic_) {
            state.value = std::move(value);
            return;
        }
        if (value == state.value) {
            return;
        }
        const bool batched = batch_ && batch_->open();
        if (batched && state.batchedOld) {
            state.value = std::move(value);
            return;
        }
        const T old = state.value;
        state.will.notify(old);
        state.value = std::move(value);
        if (!batched) {
            // Copies: an observer may set the value again while others wait.
            const T now = state.value;
            state.did.notify(old, now);
            return;
        }
        state.batchedOld = old;
        batch_->defer([weak = std::weak_ptr<State>(state_)] {
            auto state = weak.lock();
            if (!state || !state->batchedOld) {
                return;
            }
            const T old = *std::exchange(state->batchedOld, std::nullopt);
            if (!(old == state->value)) {
                const T now = state->value;
                state->did.notify(old, now);
            }
        });
    }

    Subscription observe(DidChange didChange) { return state_->did.add(std::move(didChange)); }
    Subscription observeWillChange(WillChange willChange) { return state_->will.add(std::move(willChange)); }

private:
    struct State {
        explicit State(T initial) : value(std::move(initial)) {}
        T value;
        std::optional<T> batchedOld;
        std::vector<T> bracketOld;
        ObserverList<T> will;
        ObserverList<T, T> did;
    };
    std::shared_ptr<State> state_;
    PropertyBatch* batch_;
    bool automatic_ = true;
};

} // namespace platform
