/*
 * Stores an optional text tag on any object through the platform's associations, under one fixed
 * key shared by every call.
 */
#include "kit/NSObjectKYAdditions.h"

namespace NSObjectKYAdditions {

namespace {
const platform::AssociationKey<QString> kObjectIDKey{"KYObjectID"};
}

std::optional<QString> objectID(const platform::Object& object) {
    const QString* tag = object.associated(kObjectIDKey);
    // Returns a copy of the stored text, not a reference into the object.
    return tag ? std::optional<QString>(*tag) : std::nullopt;
}

void setObjectID(platform::Object& object, std::optional<QString> objectID) {
    object.setAssociated(kObjectIDKey, std::move(objectID));
}

} // namespace NSObjectKYAdditions
