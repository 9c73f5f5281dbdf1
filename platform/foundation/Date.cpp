/*
 * Reads the current instant from DeviceClock, so an installed test source applies.
 */
#include "platform/foundation/Date.h"

#include "platform/foundation/DeviceClock.h"

namespace platform {

Date Date::now() {
    return Date(DeviceClock::now());
}

} // namespace platform
