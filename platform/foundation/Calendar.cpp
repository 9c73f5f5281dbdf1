#include "platform/foundation/Calendar.h"

#include "platform/foundation/Numbers.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

namespace platform {

namespace {

// Wall-clock time is handled as microseconds since 1970-01-01 00:00 of the
// zone's own clock: enough precision for a double around today's instants,
// and exact integer arithmetic for the calendar.
constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

// Instants further than kMaxDateSeconds from 1970, and counts of days or
// months reaching beyond twice that, are held at the edge, so that no
// microsecond count overflows whatever a date or a component says.
constexpr int64_t kMaxDays = 2 * static_cast<int64_t>(kMaxDateSeconds / 86'400);
constexpr int64_t kMaxMonths = 2 * 10'000 * 12;
constexpr int64_t kMaxLocalMicros = 2 * static_cast<int64_t>(kMaxDateSeconds) * kMicrosPerSecond;

int64_t clampedCount(int64_t value, int64_t limit) {
    return std::clamp(value, -limit, limit);
}

Date saneDate(Date date) {
    return Date::fromTimeIntervalSince1970(clampedSeconds(date.timeIntervalSince1970()));
}

int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

int64_t micros(Date date) {
    return std::llround(clampedSeconds(date.timeIntervalSince1970()) * kMicrosPerSecond);
}

Date dateFromMicros(int64_t value) {
    return Date::fromTimeIntervalSince1970(static_cast<double>(value) / kMicrosPerSecond);
}

// Days since 1970-01-01 of a proleptic Gregorian date; month 1 ... 12.
int64_t daysFromCivil(int64_t year, int month, int day) {
    year -= month <= 2;
    const int64_t era = floorDiv(year, 400);
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDay {
    int year;
    int month;
    int day;
};

CivilDay civilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = floorDiv(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {static_cast<int>(yearOfEra + era * 400 + (month <= 2)), month, day};
}

int64_t localMicros(const TimeZone& zone, Date date) {
    return micros(date) + zone.offsetAt(date) * kMicrosPerSecond;
}

// The offset in force on either side of the wall time decides: a reading
// valid with the earlier offset wins (the first of two repeated hours), then
// one valid with the later offset; a skipped reading keeps the earlier
// offset, which lands past the gap.
Date dateFromLocalMicros(const TimeZone& zone, int64_t local) {
    local = clampedCount(local, kMaxLocalMicros);
    const Date around = dateFromMicros(local);
    const int before = zone.offsetAt(around.addingTimeInterval(-86'400));
    const int after = zone.offsetAt(around.addingTimeInterval(86'400));
    const auto candidate = [&](int offset) { return dateFromMicros(local - offset * kMicrosPerSecond); };
    if (before == after || zone.offsetAt(candidate(before)) == before) {
        return candidate(before);
    }
    if (zone.offsetAt(candidate(after)) == after) {
        return candidate(after);
    }
    return candidate(before);
}

int64_t monthIndex(const DateComponents& c) {
    return int64_t(c.year) * 12 + (int64_t(c.month) - 1);
}

} // namespace

bool Calendar::isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int Calendar::daysInMonth(int year, int month) {
    assert(month >= 1 && month <= 12);
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

DateComponents Calendar::components(Date date) const {
    const int64_t local = localMicros(zone_, date);
    const int64_t days = floorDiv(local, kMicrosPerDay);
    const int64_t ofDay = local - days * kMicrosPerDay;
    const CivilDay civil = civilFromDays(days);
    const int64_t seconds = ofDay / kMicrosPerSecond;
    DateComponents c;
    c.year = civil.year;
    c.month = civil.month;
    c.day = civil.day;
    c.hour = static_cast<int>(seconds / 3600);
    c.minute = static_cast<int>(seconds / 60 % 60);
    c.second = static_cast<int>(seconds % 60);
    c.nanosecond = static_cast<int>(ofDay % kMicrosPerSecond) * 1000;
    // 1970-01-01 was a Thursday, weekday 5.
    c.weekday = static_cast<int>((days % 7 + 7 + 4) % 7) + 1;
    return c;
}

Date Calendar::date(const DateComponents& c) const {
    // Components may come from parsed text: each is held within the range
    // before they are combined, so any int fits.
    const int64_t months = clampedCount(monthIndex(c), kMaxMonths);
    const int64_t year = floorDiv(months, 12);
    const int month = static_cast<int>(months - year * 12) + 1;
    const int64_t days = clampedCount(daysFromCivil(year, month, 1) + c.day - 1, kMaxDays);
    const int64_t seconds = (int64_t(c.hour) * 60 + c.minute) * 60 + c.second;
    const int64_t local = clampedCount(
        days * kMicrosPerDay + clampedCount(seconds, kMaxDays * 86'400) * kMicrosPerSecond + c.nanosecond / 1000,
        kMaxLocalMicros);
    return dateFromLocalMicros(zone_, local);
}

Date Calendar::startOfDay(Date date) const {
    const int64_t local = localMicros(zone_, date);
    return dateFromLocalMicros(zone_, floorDiv(local, kMicrosPerDay) * kMicrosPerDay);
}

Date Calendar::addingDays(Date date, int days) const {
    return dateFromLocalMicros(zone_, localMicros(zone_, date) + clampedCount(days, kMaxDays) * kMicrosPerDay);
}

Date Calendar::addingMonths(Date date, int months) const {
    DateComponents c = components(date);
    const int64_t target = monthIndex(c) + clampedCount(months, kMaxMonths);
    c.year = static_cast<int>(floorDiv(target, 12));
    c.month = static_cast<int>(target - int64_t(c.year) * 12) + 1;
    c.day = std::min(c.day, daysInMonth(c.year, c.month));
    return this->date(c);
}

// Starting from the difference of the wall-clock readings, step back while
// adding that many units overshoots `to`: that is what makes the result
// truncate toward zero whatever the times of day.
int Calendar::daysBetween(Date from, Date to) const {
    from = saneDate(from);
    to = saneDate(to);
    int days = static_cast<int>(floorDiv(localMicros(zone_, to), kMicrosPerDay)
                                - floorDiv(localMicros(zone_, from), kMicrosPerDay));
    while (days > 0 && addingDays(from, days) > to) {
        --days;
    }
    while (days < 0 && addingDays(from, days) < to) {
        ++days;
    }
    return days;
}

int Calendar::monthsBetween(Date from, Date to) const {
    from = saneDate(from);
    to = saneDate(to);
    int months = static_cast<int>(monthIndex(components(to)) - monthIndex(components(from)));
    while (months > 0 && addingMonths(from, months) > to) {
        --months;
    }
    while (months < 0 && addingMonths(from, months) < to) {
        ++months;
    }
    return months;
}

int Calendar::yearsBetween(Date from, Date to) const {
    // A year is twelve months here, including from 29 February.
    return monthsBetween(from, to) / 12;
}

int Calendar::weekdayMondayFirst(Date date) const {
    const int weekday = components(date).weekday;
    return weekday == 1 ? 7 : weekday - 1;
}

} // namespace platform
