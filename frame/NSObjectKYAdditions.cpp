/*
 * Keeps an optional QString tag on a platform object as an associated value under one fixed key.
 */
#include "frame/NSObjectKYAdditions.h"

#include <any>
#include <string>

namespace NSObjectKYAdditions {

namespace {
const std::string kObjectIDKey = "KYObjectID";
}

std::optional<QString> objectID(const platform::Object& object) {
    const auto* tag = std::any_cast<QString>(&object.associatedValue(kObjectIDKey));
    // An absent value and a value of another type both read as nullopt.
    return tag ? std::optional<QString>(*tag) : std::nullopt;
}

void setObjectID(platform::Object& object, std::optional<QString> objectID) {
    // Clearing stores an empty std::any, which later reads back as nullopt.
    object.setAssociatedValue(kObjectIDKey, objectID ? std::any(std::move(*objectID)) : std::any());
}

} // namespace NSObjectKYAdditions
