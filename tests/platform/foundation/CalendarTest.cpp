/*
 * Checks how Calendar turns instants into wall-clock components and back. Most tests use one fixed
 * UTC+8 calendar, so the results do not depend on the host's zone. Each table-driven case turns
 * seconds since 1970 into a Date with at(), reads components or a derived value, and compares them
 * with zero-padded text from wallClock(). Where components are read, they usually also go back
 * through date() to show that the round trip lands on the same instant. Two tests use the host's
 * system zone, and the daylight-saving one runs only when TZ names the Pacific zone.
 */
#include "platform/foundation/Calendar.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <string>

namespace calendar_test {

using namespace platform;

namespace {

// Durations in whole seconds: kDay is 86400, the length of every day in a fixed-offset zone.
constexpr int kHour = 3600;
constexpr int kDay = 24 * kHour;

Date at(double seconds) {
    return Date::fromTimeIntervalSince1970(seconds);
}

// Shared by every fixed-zone test. At this offset, instant 0 reads as 1970-01-01 08:00:00.
const Calendar kUtc8(TimeZone::fixed(8 * kHour));

// Pads every field, so a wrong field shows up as a text mismatch; for example 1'700'000'000 gives
// "2023-11-15 06:13:20".
std::string wallClock(const DateComponents& c) {
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second)
        .toStdString();
}

std::string wallClock(const Calendar& calendar, Date date) {
    return wallClock(calendar.components(date));
}

} // namespace

// Instant -28'801 is one second before local midnight of 1970-01-01 (-8 × 3600 = -28'800), so it
// reads as 23:59:59 on the last day of 1969. Weekday 4 is Wednesday in the Sunday-first numbering
// checked below.
TEST(Calendar, ReadsWallClockAndWeekdayInItsZone) {
    struct Case {
        double instant;
        const char* wallClock;
        int weekday;
    };
    const Case cases[] = {
        {1'700'000'000, "2023-11-15 06:13:20", 4}, {0, "1970-01-01 08:00:00", 5},
        {-28'801, "1969-12-31 23:59:59", 4},       {1'704'038'399, "2023-12-31 23:59:59", 1},
        {1'709'179'200, "2024-02-29 12:00:00", 5}, {951'840'000, "2000-03-01 00:00:00", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wallClock);
        const DateComponents components = kUtc8.components(at(c.instant));
        EXPECT_EQ(wallClock(components), c.wallClock);
        EXPECT_EQ(components.weekday, c.weekday);
        // Rebuilding the instant from its own components must give back exactly the same Date.
        EXPECT_EQ(kUtc8.date(components), at(c.instant));
    }
    // The same instant 16 hours earlier on the wall clock: UTC-8 versus UTC+8 moves 06:13:20 on
    // the 15th back to 14:13:20 on the 14th.
    EXPECT_EQ(wallClock(Calendar(TimeZone::fixed(-8 * kHour)), at(1'700'000'000)), "2023-11-14 14:13:20");
}

TEST(Calendar, KeepsFractionsOfASecondToTheMicrosecond) {
    // The expected nanosecond field is the fraction rounded to whole microseconds, then scaled.
    // For example, 0.123 gives 123'000'000 and 0.999999 gives 999'999'000, and the second stays 20
    // in every case.
    for (const double fraction : {0.123, 0.5, 0.999999, 0.000001}) {
        const Date date = at(1'700'000'000 + fraction);
        const DateComponents components = kUtc8.components(date);
        EXPECT_EQ(components.second, 20);
        EXPECT_EQ(components.nanosecond, std::lround(fraction * 1e6) * 1000);
        // Rebuilding from components keeps the fraction, so the seconds since 1970 match to double
        // precision.
        EXPECT_DOUBLE_EQ(kUtc8.date(components).timeIntervalSince1970(), date.timeIntervalSince1970());
    }
    // Before 1970 the fraction still counts forward within the second.
    EXPECT_EQ(kUtc8.components(at(-28'800.25)).nanosecond, 750'000'000);
}

// date() carries overflow and underflow into the next larger field instead of rejecting it. Month
// 0 is December of the year before, and day 0 is the last day of the month before. In the last
// row, 06:00 plus 90 minutes is 07:30, and second -1 takes it back to 07:29:59.
TEST(Calendar, RollsOverOutOfRangeFieldsWhenBuildingADate) {
    struct Case {
        DateComponents components;
        const char* wallClock;
    };
    const Case cases[] = {
        {{.year = 2023, .month = 13, .day = 1}, "2024-01-01 00:00:00"},
        {{.year = 2023, .month = 0, .day = 1}, "2022-12-01 00:00:00"},
        {{.year = 2024, .month = 3, .day = 0}, "2024-02-29 00:00:00"},
        {{.year = 2023, .month = 2, .day = 29}, "2023-03-01 00:00:00"},
        {{.year = 2023, .month = 12, .day = 31, .hour = 24}, "2024-01-01 00:00:00"},
        {{.year = 2023, .month = 11, .day = 15, .hour = 6, .minute = 90, .second = -1}, "2023-11-15 07:29:59"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wallClock(kUtc8, kUtc8.date(c.components)), c.wallClock);
    }
}

// components().weekday counts 1 = Sunday up to 7 = Saturday. weekdayMondayFirst() counts 1 =
// Monday up to 7 = Sunday, so Sunday is 1 in one scheme and 7 in the other.
TEST(Calendar, NumbersWeekdaysSundayFirstAndMondayFirst) {
    struct Case {
        double instant;
        int gregorian;
        int mondayFirst;
    };
    const Case cases[] = {
        {1'700'366'400, 1, 7}, // Sunday 2023-11-19 12:00
        {1'700'409'600, 2, 1}, // Monday 2023-11-20 00:00
        {1'700'000'000, 4, 3}, // Wednesday
        {1'700'323'199, 7, 6}, // Saturday 2023-11-18 23:59:59
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kUtc8.components(at(c.instant)).weekday, c.gregorian) << c.instant;
        EXPECT_EQ(kUtc8.weekdayMondayFirst(at(c.instant)), c.mondayFirst) << c.instant;
    }
}

TEST(Calendar, StartOfDayIsMidnightInTheCalendarsZone) {
    // 1'700'000'000 is 06:13:20 local, so 22'400 seconds earlier is that day's midnight.
    EXPECT_EQ(kUtc8.startOfDay(at(1'700'000'000)), at(1'699'977'600));
    EXPECT_EQ(kUtc8.startOfDay(at(1'699'977'600)), at(1'699'977'600));
    // Half a second before local midnight still belongs to the day before, whose start is one kDay
    // earlier.
    EXPECT_EQ(kUtc8.startOfDay(at(1'699'977'599.5)), at(1'699'891'200));
    // At UTC-8 the same instant is 14:13:20 on the 14th, so the day starts 51'200 seconds earlier.
    EXPECT_EQ(Calendar(TimeZone::fixed(-8 * kHour)).startOfDay(at(1'700'000'000)), at(1'699'948'800));
}

// Adding months keeps the day of the month where the target month has it. Otherwise it clamps to
// that month's last day: 31 January plus one month gives 29 February in 2024 and 28 February in
// 2023. Minus two months from 31 January gives 30 November.
TEST(Calendar, AddsDaysAndMonthsKeepingTheTimeOfDay) {
    struct Case {
        double start;
        int days;
        int months;
        const char* wallClock;
    };
    const Case cases[] = {
        {1'703'995'200, 1, 0, "2024-01-01 12:00:00"}, // from 2023-12-31 12:00
        {1'703'995'200, -365, 0, "2022-12-31 12:00:00"},
        {1'706'668'200, 0, 1, "2024-02-29 10:30:00"}, // from 2024-01-31 10:30
        {1'675'132'200, 0, 1, "2023-02-28 10:30:00"}, // from 2023-01-31 10:30
        {1'706'668'200, 0, 13, "2025-02-28 10:30:00"},
        {1'711'852'200, 0, -1, "2024-02-29 10:30:00"}, // from 2024-03-31 10:30
        {1'706'668'200, 0, -2, "2023-11-30 10:30:00"},
        {1'706'668'200, 0, -24, "2022-01-31 10:30:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wallClock);
        // A case with a nonzero months field tests addingMonths, and its days field is ignored;
        // otherwise it tests addingDays.
        const Date date = c.months ? kUtc8.addingMonths(at(c.start), c.months) : kUtc8.addingDays(at(c.start), c.days);
        EXPECT_EQ(wallClock(kUtc8, date), c.wallClock);
    }
}

// Each count is of whole units only, cut toward zero in both directions. One minute short of a
// full day is 0 days, and one full day back is -1. From 31 January, 28 February at the same time
// counts as one month because the month is clamped to its end, but a minute earlier counts as
// none.
TEST(Calendar, CountsWholeUnitsTruncatedTowardZero) {
    struct Case {
        double from;
        double to;
        int days;
        int months;
        int years;
    };
    const double t = 1'700'000'000; // 2023-11-15 06:13:20
    const Case cases[] = {
        {t, t + kDay - 60, 0, 0, 0},
        {t, t + kDay, 1, 0, 0},
        {t, t - kDay + 60, 0, 0, 0},
        {t, t - kDay, -1, 0, 0},
        {1'700'060'400, 1'700'067'600, 0, 0, 0},      // 23:00 to 01:00 the next day
        {1'675'132'200, 1'677'551'400, 28, 1, 0},     // 2023-01-31 10:30 to 02-28 10:30
        {1'675'132'200, 1'677'551'340, 27, 0, 0},     // ... to 02-28 10:29
        {1'582'934'400, 1'614'470'400, 365, 12, 1},   // 2020-02-29 to 2021-02-28
        {1'614'470'400, 1'582'934'400, -365, -11, 0}, // back from 2021-02-28 falls short of 29th
        {t, t + 31'622'399, 365, 11, 0},              // a leap year less one second
        {t, t + 31'622'400, 366, 12, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        EXPECT_EQ(kUtc8.daysBetween(at(c.from), at(c.to)), c.days);
        EXPECT_EQ(kUtc8.monthsBetween(at(c.from), at(c.to)), c.months);
        EXPECT_EQ(kUtc8.yearsBetween(at(c.from), at(c.to)), c.years);
    }
}

// A fixed offset has no daylight saving even where the host has: UTC-8 is
// the Pacific zone's winter offset, and its days stay 24 hours long through
// the Pacific spring and autumn changes.
TEST(Calendar, FixedZoneDaysAreAlwaysTwentyFourHours) {
    // The two dates fall on the Pacific daylight-saving change days, as the comment on the next
    // line says.
    const Calendar pacificWinter(TimeZone::fixed(-8 * kHour));
    for (const double noon : {1'678'564'800, 1'699'124'400}) { // 2023-03-11 and 2023-11-04, 12:00 at UTC-8
        const Date next = pacificWinter.addingDays(at(noon), 1);
        EXPECT_EQ(next.timeIntervalSince(at(noon)), kDay);
        EXPECT_EQ(pacificWinter.daysBetween(at(noon), next), 1);
        // Midnights of consecutive days are also exactly one kDay apart.
        EXPECT_EQ(pacificWinter.startOfDay(next).timeIntervalSince(pacificWinter.startOfDay(at(noon))), kDay);
    }
}

// Compares with Qt's own local-time conversion, so the test passes whatever zone the host is in.
// Instants on a daylight-saving change day, if the host has one, are included.
TEST(CalendarSystemZone, ReadsTheSameWallClockAsTheHost) {
    const Calendar calendar(TimeZone::system());
    for (const qint64 instant : {0LL, 1'678'608'000LL, 1'689'422'400LL, 1'700'000'000LL}) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(instant, Qt::LocalTime);
        const DateComponents c = calendar.components(at(double(instant)));
        EXPECT_EQ(QDate(c.year, c.month, c.day), local.date()) << instant;
        EXPECT_EQ(QTime(c.hour, c.minute, c.second), local.time()) << instant;
        EXPECT_EQ(calendar.date(c), at(double(instant)));
    }
}

TEST(CalendarSystemZone, KeepsTheWallClockAcrossPacificDaylightSaving) {
    // Host-dependent: it checks the TZ variable only, so a host in the Pacific zone without TZ set
    // skips this test too.
    if (qgetenv("TZ") != "America/Los_Angeles") {
        GTEST_SKIP() << "needs the host in America/Los_Angeles";
    }
    const Calendar calendar(TimeZone::system());
    const Date springNoon = at(1'678'564'800); // 2023-03-11 12:00 PST
    const Date autumnNoon = at(1'699'124'400); // 2023-11-04 12:00 PDT
    // Noon to noon across the spring change is 23 real hours, and across the autumn change it is
    // 25, yet each still counts as one day.
    EXPECT_EQ(calendar.addingDays(springNoon, 1).timeIntervalSince(springNoon), 23 * kHour);
    EXPECT_EQ(calendar.addingDays(autumnNoon, 1).timeIntervalSince(autumnNoon), 25 * kHour);
    EXPECT_EQ(calendar.daysBetween(springNoon, calendar.addingDays(springNoon, 1)), 1);
    // Noon PDT on the 12th is only 11 real hours (39'600 s) after that day's midnight, which was
    // still PST.
    EXPECT_EQ(calendar.startOfDay(at(1'678'647'600)), at(1'678'608'000)); // 2023-03-12 12:00 PDT

    // 02:30 on the spring day never happens: it moves past the gap. 01:30
    // on the autumn day happens twice: the first one counts.
    EXPECT_EQ(calendar.date({.year = 2023, .month = 3, .day = 12, .hour = 2, .minute = 30}), at(1'678'617'000));
    // The spring case above resolves to 9'000 s after the midnight at 1'678'608'000, which is
    // 03:30 PDT. Here, 01:30 resolves to 1'699'173'000: midnight PDT at 1'699'167'600 plus 5'400
    // s, the reading before clocks go back.
    EXPECT_EQ(calendar.date({.year = 2023, .month = 11, .day = 5, .hour = 1, .minute = 30}), at(1'699'173'000));
}

} // namespace calendar_test
