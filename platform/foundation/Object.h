#pragma once

#include <any>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace platform {

// The name values of one type are attached under: a value set under a key
// reads back as that type only.
template <class T>
struct AssociationKey {
    std::string name;
};

// Base for objects that others may attach values to, keyed by a name, each
// value held strongly for as long as the object lives.
class Object {
public:
    virtual ~Object() = default;

    const std::any& associatedValue(const std::string& key) const;
    void setAssociatedValue(const std::string& key, std::any value);

    // Typed: the value attached under `key`, or null when there is none.
    template <class T>
    const T* associated(const AssociationKey<T>& key) const {
        return std::any_cast<T>(&associatedValue(key.name));
    }
    // Attaches `value` under `key`; none removes what was there.
    template <class T>
    void setAssociated(const AssociationKey<T>& key, std::optional<T> value) {
        setAssociatedValue(key.name, value ? std::any(std::move(*value)) : std::any());
    }

private:
    std::map<std::string, std::any> associated_;
};

} // namespace platform
