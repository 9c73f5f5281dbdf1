#pragma once

#include "platform/foundation/Object.h"

#include <QString>

#include <optional>

// A text tag on any object: screens tag views with it (the step of a guide
// mask, whether a preview shows its full picture). None until set; setting
// none removes it.
namespace NSObjectKYAdditions {

std::optional<QString> objectID(const platform::Object& object);
void setObjectID(platform::Object& object, std::optional<QString> objectID);

} // namespace NSObjectKYAdditions
