/*
 * Stores values under string keys in a map, where setting an empty std::any removes that key
 * instead of storing it.
 */
#include "platform/foundation/Object.h"

namespace platform {

const std::any& Object::associatedValue(const std::string& key) const {
    // Returned by reference when a key is absent.
    static const std::any kNone;
    const auto it = associated_.find(key);
    return it == associated_.end() ? kNone : it->second;
}

void Object::setAssociatedValue(const std::string& key, std::any value) {
    if (value.has_value()) {
        associated_[key] = std::move(value);
    } else {
        associated_.erase(key);
    }
}

} // namespace platform
