/*
 * Reads and writes the guide flags as texts in the standard user defaults.
 */
#include "courses/KYClassGuideKeys.h"

#include "platform/foundation/UserDefaults.h"

namespace KYClassGuideKeys {

bool isSet(const QString& key) {
    // An absent key and an empty text both count as unset.
    return !platform::UserDefaults::standard().stringForKey(key).isEmpty();
}

void store(const QString& key, const QString& value) {
    platform::UserDefaults::standard().setObject(platform::Json(value), key);
}

} // namespace KYClassGuideKeys
