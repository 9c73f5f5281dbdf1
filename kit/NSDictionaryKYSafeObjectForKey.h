#pragma once

#include "platform/foundation/Json.h"

#include <QString>

// Reading a field of a service answer for display: an absent field and a
// JSON null both read as empty text, so labels never show "null". Anything
// else, 0 and false included, comes back as it is. A dictionary that is not
// an object has no fields.
namespace NSDictionaryKYSafeObjectForKey {

platform::Json safeObjectForKey(const platform::Json& dictionary, const QString& key);

} // namespace NSDictionaryKYSafeObjectForKey
