#pragma once

#include <functional>

namespace platform {

// The device's wall clock. Tests install their own source so that "now"
// moves only when they say; everything that asks for the time of day goes
// through here. Safe to call from any thread.
class DeviceClock {
public:
    // Seconds since 1970-01-01 00:00:00 UTC.
    static double now();

    static void setSource(std::function<double()> source);
    // Back to the real clock.
    static void resetSource();
};

} // namespace platform
