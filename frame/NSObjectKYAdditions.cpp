#include "frame/NSObjectKYAdditions.h"

namespace NSObjectKYAdditions {

namespace {
const std::string kObjectIDKey = "KYObjectID";
}

const std::any& objectID(const platform::Object& object) {
    return object.associatedValue(kObjectIDKey);
}

void setObjectID(platform::Object& object, std::any objectID) {
    object.setAssociatedValue(kObjectIDKey, std::move(objectID));
}

} // namespace NSObjectKYAdditions
