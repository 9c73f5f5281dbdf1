#pragma once

#include "platform/foundation/Lifetime.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {

// Callbacks called in the order they were added. Removing one (or adding
// one) while the list is being notified is safe: a removed callback is not
// called again, an added one waits for the next notification. Each
// registration ends with its Subscription; the list may die first.
template <class... Args>
class ObserverList {
public:
    using Callback = std::function<void(const Args&...)>;

    ObserverList() : state_(std::make_shared<State>()) {}
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;
    ~ObserverList() {
        for (auto& entry : state_->entries) {
            entry->active = false;
        }
    }

    Subscription add(Callback callback) {
        auto entry = std::make_shared<Entry>(Entry{std::move(callback), true});
        state_->entries.push_back(entry);
        std::weak_ptr<State> weakState = state_;
        std::weak_ptr<Entry> weakEntry = entry;
        return Subscription([weakState, weakEntry] {
            auto entry = weakEntry.lock();
            if (!entry) {
                return;
            }
            entry->active = false;
            if (auto state = weakState.lock()) {
                std::erase(state->entries, entry);
            }
        });
    }

    void notify(const Args&... args) {
        // The snapshot keeps each callback alive while it runs, even if it
        // removes itself or destroys this list.
        const auto snapshot = state_->entries;
        for (const auto& entry : snapshot) {
            if (entry->active) {
                entry->callback(args...);
            }
        }
    }

    bool empty() const { return state_->entries.empty(); }
    size_t size() const { return state_->entries.size(); }

private:
    struct Entry {
        Callback callback;
        bool active = true;
    };
    struct State {
        std::vector<std::shared_ptr<Entry>> entries;
    };
    std::shared_ptr<State> state_;
};

} // namespace platform
