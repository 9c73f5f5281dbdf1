#pragma once

#include "platform/foundation/Object.h"

#include <any>

// A model tag on any object: screens tag views with it (guide steps,
// preview cells). Empty until set; held strongly by the object.
namespace NSObjectKYAdditions {

const std::any& objectID(const platform::Object& object);
void setObjectID(platform::Object& object, std::any objectID);

} // namespace NSObjectKYAdditions
