#pragma once

#include <any>
#include <map>
#include <string>

namespace platform {

// Base for objects that others may attach values to, keyed by a name, each
// value held strongly for as long as the object lives.
class Object {
public:
    virtual ~Object() = default;

    const std::any& associatedValue(const std::string& key) const;
    void setAssociatedValue(const std::string& key, std::any value);

private:
    std::map<std::string, std::any> associated_;
};

} // namespace platform
