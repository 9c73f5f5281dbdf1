#pragma once

#include <QtGlobal>

#include <cassert>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

// A memory cache bounded by bytes: every value is kept with what it costs,
// and the least recently used values go first once the total would pass
// the budget. A value that alone costs more than the budget is not kept.
// One thread uses it (it has no lock).
template <class Key, class Value, class Hash = std::hash<Key>>
class LruCache {
public:
    explicit LruCache(qint64 budgetBytes) : budget_(budgetBytes) { assert(budgetBytes >= 0); }

    // The value, now the most recently used; null when it is not kept. The
    // pointer lasts until the next change to the cache.
    const Value* find(const Key& key) {
        auto it = entries_.find(key);
        if (it == entries_.end()) {
            return nullptr;
        }
        recency_.splice(recency_.end(), recency_, it->second.position);
        return &it->second.value;
    }
    bool contains(const Key& key) const { return entries_.count(key) != 0; }

    // Keeps `value` as the most recently used, replacing any kept under
    // `key`, and lets the least recently used others go while over budget.
    // With `letGo`, the values let go are moved there instead of being
    // destroyed here: the caller decides where they end (a large picture's
    // memory freed on the interface thread can hold up a frame).
    void insert(const Key& key, Value value, qint64 cost, std::vector<Value>* letGo = nullptr) {
        erase(key, letGo);
        if (cost > budget_) {
            return;
        }
        recency_.push_back(key);
        entries_.emplace(key, Entry{std::move(value), cost, std::prev(recency_.end())});
        used_ += cost;
        while (used_ > budget_) {
            erase(recency_.front(), letGo);
        }
    }
    void erase(const Key& key, std::vector<Value>* letGo = nullptr) {
        auto it = entries_.find(key);
        if (it == entries_.end()) {
            return;
        }
        used_ -= it->second.cost;
        if (letGo) {
            letGo->push_back(std::move(it->second.value));
        }
        recency_.erase(it->second.position);
        entries_.erase(it);
    }
    void clear() {
        entries_.clear();
        recency_.clear();
        used_ = 0;
    }

    qint64 budgetBytes() const { return budget_; }
    qint64 bytesUsed() const { return used_; }
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        Value value;
        qint64 cost = 0;
        typename std::list<Key>::iterator position;
    };

    qint64 budget_;
    qint64 used_ = 0;
    // Least recently used at the front.
    std::list<Key> recency_;
    std::unordered_map<Key, Entry, Hash> entries_;
};

} // namespace platform
