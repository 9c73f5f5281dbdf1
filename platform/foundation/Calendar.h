#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"

#include <utility>

namespace platform {

// A wall-clock reading of an instant in some zone.
struct DateComponents {
    int year = 1970;
    int month = 1; // 1 ... 12
    int day = 1;   // 1 ... 31
    int hour = 0;  // 0 ... 23
    int minute = 0;
    int second = 0;
    int nanosecond = 0; // kept to the microsecond
    // Sunday 1 ... Saturday 7. Filled in by Calendar::components; ignored
    // when building a date.
    int weekday = 0;

    bool operator==(const DateComponents&) const = default;
};

// The Gregorian calendar read in one zone. Wall-clock arithmetic (adding
// days or months) keeps the time of day, also across a daylight-saving
// change; a wall time the zone skips moves forward by the skipped length,
// and one it repeats means its first occurrence.
class Calendar {
public:
    explicit Calendar(TimeZone zone = TimeZone::defaultZone()) : zone_(std::move(zone)) {}

    const TimeZone& timeZone() const { return zone_; }

    DateComponents components(Date date) const;
    // Out-of-range fields roll over into the next larger unit (month 13 is
    // January of the next year, day 0 the last day of the month before).
    Date date(const DateComponents& components) const;

    Date startOfDay(Date date) const;
    Date addingDays(Date date, int days) const;
    // Keeps the day of the month where it can, else the month's last day
    // (31 January plus one month is the end of February).
    Date addingMonths(Date date, int months) const;

    // Whole units from `from` to `to`, truncated toward zero: negative when
    // `to` is earlier, and a span of 23:59 is 0 days.
    int daysBetween(Date from, Date to) const;
    int monthsBetween(Date from, Date to) const;
    int yearsBetween(Date from, Date to) const;

    // Monday 1 ... Sunday 7, the way the app's week reads.
    int weekdayMondayFirst(Date date) const;

    static bool isLeapYear(int year);
    static int daysInMonth(int year, int month);

private:
    TimeZone zone_;
};

} // namespace platform
