/*
 * Looks up one field of a JSON value and swaps an absent or null result for an empty JSON string.
 */
#include "kit/NSDictionaryKYSafeObjectForKey.h"

namespace NSDictionaryKYSafeObjectForKey {

platform::Json safeObjectForKey(const platform::Json& dictionary, const QString& key) {
    platform::Json value = dictionary[key];
    if (value.isMissing() || value.isNull()) {
        return platform::Json("");
    }
    return value;
}

} // namespace NSDictionaryKYSafeObjectForKey
