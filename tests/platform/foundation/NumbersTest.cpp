/*
 * Tests the `Numbers` helpers. `clampedInteger` truncates toward zero within the target type's
 * range, holds anything outside at the type's edge, and maps NaN to 0. `isSaneSeconds` and
 * `clampedSeconds` bound a seconds value by `kMaxDateSeconds`. The `kHostile` table then drives
 * both the integer checks and `Calendar`, `DateFormatter` and `TimeZone`, to show that far
 * instants and extreme counts give bounded results without overflow.
 */
#include "platform/foundation/Numbers.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/TimeZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace numbers_test {

using namespace platform;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr qint64 kI64Max = std::numeric_limits<qint64>::max();
constexpr qint64 kI64Min = std::numeric_limits<qint64>::min();
constexpr quint64 kU64Max = std::numeric_limits<quint64>::max();
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// Numbers a service, a file or a link may send where an integer or a time is
// expected.
struct Hostile {
    // The label goes into `SCOPED_TRACE`; the three `as` fields hold the expected `clampedInteger`
    // result for `qint64`, `quint64` and `int`.
    const char* what;
    double value;
    qint64 asInt64;
    quint64 asUInt64;
    int asInt;
};
// Worked cases: -2.9 truncates toward zero to -2, and any negative becomes 0 as unsigned. 1e19
// fits `quint64` exactly but is above the `qint64` maximum. 9007199254740993 has no exact double,
// so the literal becomes 9007199254740992 and that value is expected. -2^31 - 0.5 truncates to
// -2^31, which `int` just holds.
const Hostile kHostile[] = {
    {"1e19", 1e19, kI64Max, 10'000'000'000'000'000'000u, kIntMax},
    {"-1e19", -1e19, kI64Min, 0, kIntMin},
    {"1e300", 1e300, kI64Max, kU64Max, kIntMax},
    {"1e999", kInf, kI64Max, kU64Max, kIntMax},
    {"-inf", -kInf, kI64Min, 0, kIntMin},
    {"NaN", kNaN, 0, 0, 0},
    {"2^63", 9223372036854775808.0, kI64Max, 9223372036854775808u, kIntMax},
    {"-2^63", -9223372036854775808.0, kI64Min, 0, kIntMin},
    {"2^64", 18446744073709551616.0, kI64Max, kU64Max, kIntMax},
    {"-0", -0.0, 0, 0, 0},
    {"9007199254740993", 9007199254740993.0, 9007199254740992, 9007199254740992u, kIntMax},
    {"2^31", 2147483648.0, 2147483648, 2147483648u, kIntMax},
    {"-2^31 - 0.5", -2147483648.5, -2147483648, 0, kIntMin},
    {"-2.9", -2.9, -2, 0, -2},
    {"2.9", 2.9, 2, 2, 2},
};

TEST(Numbers, ClampedIntegerTruncatesInRangeAndHoldsEverythingElseAtTheEdge) {
    for (const auto& c : kHostile) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(clampedInteger<qint64>(c.value), c.asInt64);
        EXPECT_EQ(clampedInteger<quint64>(c.value), c.asUInt64);
        EXPECT_EQ(clampedInteger<int>(c.value), c.asInt);
    }
    // These run at compile time: -1.5 truncates to -1, and 300 is held at `unsigned char`'s 255.
    static_assert(clampedInteger<int>(-1.5) == -1);
    static_assert(clampedInteger<unsigned char>(300.0) == 255);
}

TEST(Numbers, SaneSecondsAreFiniteAndWithinTheYearsADateCanShow) {
    EXPECT_TRUE(isSaneSeconds(0));
    EXPECT_TRUE(isSaneSeconds(-0.0));
    EXPECT_TRUE(isSaneSeconds(1700000000.5));
    EXPECT_TRUE(isSaneSeconds(-kMaxDateSeconds));
    EXPECT_TRUE(isSaneSeconds(kMaxDateSeconds));
    // 2^63 and `kMaxDateSeconds + 1` sit just past a limit, while both ±`kMaxDateSeconds`
    // themselves count as sane.
    for (double seconds : {1e19, -1e19, 1e300, kInf, -kInf, kNaN, 9223372036854775808.0, kMaxDateSeconds + 1}) {
        SCOPED_TRACE(seconds);
        EXPECT_FALSE(isSaneSeconds(seconds));
    }
    // NaN becomes 0, and infinities and huge values go to ±`kMaxDateSeconds`; an in-range value
    // such as 12.5 passes unchanged.
    EXPECT_EQ(clampedSeconds(kNaN), 0);
    EXPECT_EQ(clampedSeconds(kInf), kMaxDateSeconds);
    EXPECT_EQ(clampedSeconds(-1e300), -kMaxDateSeconds);
    EXPECT_EQ(clampedSeconds(12.5), 12.5);
}

// Used only in failure messages; out-of-range fields print wider than their padding.
std::string wallClock(const DateComponents& c) {
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second)
        .toStdString();
}

// Any instant, however far out, reads as some wall time at the edge of the
// calendar, and arithmetic on it stays there: nothing overflows.
TEST(CalendarWithHostileDates, FarInstantsAndCountsStayAtTheEdgeOfTheCalendar) {
    // Runs under a fixed +8 hour zone and under the system zone, so both kinds of offset lookup
    // meet the extreme dates.
    for (const Calendar& calendar : {Calendar(TimeZone::fixed(8 * 3600)), Calendar(TimeZone::system())}) {
        SCOPED_TRACE(calendar.timeZone().name().toStdString());
        for (const auto& c : kHostile) {
            SCOPED_TRACE(c.what);
            const Date date = Date::fromTimeIntervalSince1970(c.value);
            const DateComponents parts = calendar.components(date);
            // Whatever the input, NaN included, the year must stay within these bounds.
            EXPECT_GE(parts.year, -6061) << wallClock(parts);
            EXPECT_LE(parts.year, 10'001) << wallClock(parts);
            // Adding `int`'s extreme counts of days or months to an edge date must stay within
            // three times `kMaxDateSeconds` of 1970, not wrap.
            for (int days : {kIntMax, kIntMin, 1, -1}) {
                EXPECT_LE(std::abs(calendar.addingDays(date, days).timeIntervalSince1970()), 3 * kMaxDateSeconds);
                EXPECT_LE(std::abs(calendar.addingMonths(date, days).timeIntervalSince1970()), 3 * kMaxDateSeconds);
            }
            EXPECT_LE(std::abs(calendar.startOfDay(date).timeIntervalSince1970()), 3 * kMaxDateSeconds);
            const Date now = Date::fromTimeIntervalSince1970(1700000000);
            EXPECT_EQ(calendar.daysBetween(date, date), 0);
            EXPECT_EQ(calendar.monthsBetween(date, date), 0);
            // Far in the future is many days ahead, far in the past many behind.
            const int days = calendar.daysBetween(now, date);
            // Only inputs beyond ±1e12 seconds have the sign of their day count checked; NaN fails
            // both comparisons, so it is left unchecked.
            if (c.value > 1e12) {
                EXPECT_GT(days, 2'500'000);
            } else if (c.value < -1e12) {
                EXPECT_LT(days, -2'500'000);
            }
            // These results are discarded; the calls need only complete on extreme dates.
            calendar.yearsBetween(date, now);
            calendar.weekdayMondayFirst(date);
            calendar.timeZone().offsetAt(date);
            DateFormatter("yyyy-MM-dd HH:mm:ss.SSS EEE").string(date);
        }
        // Components from parsed text can be any int.
        for (int field : {kIntMax, kIntMin}) {
            // Every field at the same `int` extreme, as text parsed from outside could give.
            DateComponents parts;
            parts.year = field;
            parts.month = field;
            parts.day = field;
            parts.hour = field;
            parts.minute = field;
            parts.second = field;
            parts.nanosecond = field;
            EXPECT_LE(std::abs(calendar.date(parts).timeIntervalSince1970()), 3 * kMaxDateSeconds);
        }
    }
}

} // namespace

} // namespace numbers_test
