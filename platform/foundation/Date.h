#pragma once

#include <compare>

namespace platform {

// An instant, independent of any zone or calendar: seconds since
// 1970-01-01 00:00:00 UTC. Sub-second values are kept as a fraction.
class Date {
public:
    Date() = default;

    static Date fromTimeIntervalSince1970(double seconds) { return Date(seconds); }
    // The device's wall clock, as installed in DeviceClock.
    static Date now();

    double timeIntervalSince1970() const { return seconds_; }
    Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }
    // Positive when this instant is later than `other`.
    double timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }

    auto operator<=>(const Date&) const = default;

private:
    explicit Date(double seconds) : seconds_(seconds) {}

    double seconds_ = 0;
};

} // namespace platform
