#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace platform {

// Numbers that come from outside (a service answer, a file, a link) are
// doubles until proven otherwise, and a double converted to an integer it
// does not fit is undefined behaviour. Every such conversion goes through
// here.

// `value` truncated toward zero, clamped to T's range; NaN gives 0.
template <std::integral T>
constexpr T clampedInteger(double value) noexcept {
    // Both bounds are exact or rounded outward, so every value strictly
    // between them truncates to something T holds.
    constexpr double kLowest = static_cast<double>(std::numeric_limits<T>::lowest());
    constexpr double kHighest = static_cast<double>(std::numeric_limits<T>::max());
    if (value != value) { // NaN; std::isnan is not constexpr before C++23
        return 0;
    }
    if (value <= kLowest) {
        return std::numeric_limits<T>::lowest();
    }
    if (value >= kHighest) {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(value);
}

// Seconds from 1970 to the start of the year 10000: no date the app keeps,
// shows or sends lies further from 1970 either way.
inline constexpr double kMaxDateSeconds = 253'402'300'800.0;

// A time or a duration in seconds that a date can carry: finite and within
// kMaxDateSeconds of zero.
inline bool isSaneSeconds(double seconds) noexcept {
    return std::isfinite(seconds) && std::abs(seconds) <= kMaxDateSeconds;
}

// `seconds` moved into that range; NaN gives 0.
inline double clampedSeconds(double seconds) noexcept {
    if (std::isnan(seconds)) {
        return 0;
    }
    return seconds < -kMaxDateSeconds ? -kMaxDateSeconds : seconds > kMaxDateSeconds ? kMaxDateSeconds : seconds;
}

} // namespace platform
