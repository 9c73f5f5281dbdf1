/*
 * Checks DateFormatter in both directions: writing Dates as text with patterns and reading text
 * back into Dates. The helpers build a fresh formatter on the fixed UTC+8 zone for each call, so
 * results do not depend on the host. Tables cover the patterns the app uses, 12-hour clock fields,
 * weekday and fraction fields, quoted literals, round trips and text that must be rejected. The
 * last two tests cover the zone a formatter takes from the process default when none is given, and
 * formatting in the host's system zone.
 */
#include "platform/foundation/DateFormatter.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace date_formatter_test {

using namespace platform;

namespace {

constexpr int kHour = 3600;

Date at(double seconds) {
    return Date::fromTimeIntervalSince1970(seconds);
}

// An explicit zone passed to each formatter, unlike the default-zone test below.
const TimeZone kUtc8 = TimeZone::fixed(8 * kHour);

QString format(const char* pattern, double instant) {
    return DateFormatter(QString::fromUtf8(pattern), kUtc8).string(at(instant));
}

// Returns an empty optional when the text does not fit; the tests treat that as the parse error.
std::optional<Date> parse(const char* pattern, const char* text) {
    return DateFormatter(QString::fromUtf8(pattern), kUtc8).date(QString::fromUtf8(text));
}

} // namespace

// The rows just before and after midnight at UTC+8 fall on other days in
// Los Angeles and Tokyo, so the host's zone must not leak in.
TEST(DateFormatter, FormatsTheAppPatternsAtUtcPlus8) {
    // Single-letter fields such as M, d and H write no leading zero, while doubled ones pad to two
    // digits. That is why "M.dd" writes 5 March as "3.05".
    struct Case {
        const char* pattern;
        double instant;
        const char* text;
    };
    const Case cases[] = {
        {"yyyy-MM-dd", 1'700'000'000, "2023-11-15"},
        {"yyyyMMdd", 1'700'000'000, "20231115"},
        {"yyyy-MM-dd HH:mm:ss", 1'700'000'000, "2023-11-15 06:13:20"},
        {"M月d日", 1'700'000'000, "11月15日"},
        {"MM/dd", 1'700'000'000, "11/15"},
        {"M/d", 1'700'000'000, "11/15"},
        {"yyyy.MM.dd", 1'700'000'000, "2023.11.15"},
        {"M.dd", 1'700'000'000, "11.15"},
        {"yyyy-MM-dd HH:mm:ss", 1'709'600'823, "2024-03-05 09:07:03"},
        {"M月d日", 1'709'600'823, "3月5日"},
        {"MM/dd", 1'709'600'823, "03/05"},
        {"M/d", 1'709'600'823, "3/5"},
        {"M.dd", 1'709'600'823, "3.05"},
        {"yyyyMMdd", 1'709'600'823, "20240305"},
        {"yyyy-MM-dd HH:mm:ss", 1'700'063'999, "2023-11-15 23:59:59"},
        {"yyyy-MM-dd HH:mm:ss", 1'700'064'001, "2023-11-16 00:00:01"},
        {"M月d日", 1'700'064'001, "11月16日"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format(c.pattern, c.instant), QString::fromUtf8(c.text)) << c.pattern << " @ " << c.instant;
    }
}

TEST(DateFormatter, FormatsClockWeekdayFractionAndQuotedText) {
    struct Case {
        const char* pattern;
        double instant;
        const char* text;
    };
    const Case cases[] = {
        {"h:mm a", 1'700'000'000, "6:13 上午"},
        {"hh:mm a", 1'699'977'600, "12:00 上午"}, // midnight
        {"h a", 1'700'020'800, "12 下午"},        // noon
        {"H:m:s", 1'709'600'823, "9:7:3"},
        {"E EEEE EEEEE", 1'700'000'000, "周三 星期三 三"},
        {"EEE", 1'700'366'400, "周日"},
        {"yy y yyyyy", 1'700'000'000, "23 2023 02023"},
        {"ss.SSS", 1'700'000'000.123, "20.123"},
        {"S SSSSSSSSSS", 1'700'000'000.987654, "9 9876540000"},
        {"'Day' d 'o''clock' ''", 1'700'000'000, "Day 15 o'clock '"},
        {"yyyy年M月d日 EEEE", 1'700'000'000, "2023年11月15日 星期三"},
        {"'unterminated yyyy", 1'700'000'000, "unterminated yyyy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format(c.pattern, c.instant), QString::fromUtf8(c.text)) << c.pattern;
    }
}

TEST(DateFormatter, ReadsBackWhatItWrites) {
    struct Case {
        const char* pattern;
        const char* text;
        double instant;
    };
    // The expected values are UTC seconds for local times at UTC+8. For example, 2023-11-15 00:00
    // local is 1'699'977'600, and 08:00 on 1 January 1970 is 0.
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "2023-11-15 06:13:20", 1'700'000'000},
        {"yyyy-MM-dd", "2023-11-15", 1'699'977'600},
        {"yyyyMMdd", "20231115", 1'699'977'600},
        {"yyyy.MM.dd", "2023.11.15", 1'699'977'600},
        {"yyyy-MM-dd", "2023-1-5", 1'672'848'000}, // narrower numbers still read
        {"M月d日", "11月15日", 27'446'400},        // 1970-11-15: the year defaults
        {"M/d", "3/5", 5'414'400},
        {"M.dd", "3.05", 5'414'400},
        {"MM/dd", "03/05", 5'414'400},
        {"HH:mm", "08:00", 0},
        {"", "", -8 * kHour},
        {"h:mm a", "12:30 下午", 16'200},
        {"h:mm a", "12:30 上午", -27'000},
        {"yy-MM-dd EEEE", "23-11-15 星期三", 1'699'977'600},
        {"yyyy-MM-dd HH:mm:ss.SSS", "2023-11-15 06:13:20.25", 1'700'000'000.25},
        {"'at' HH 'o''clock'", "at 09 o'clock", 3'600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto date = parse(c.pattern, c.text);
        ASSERT_TRUE(date.has_value());
        EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), c.instant);
    }
    // Writing with whole-second fields and reading back returns the same instant, including one
    // before 1970 and ones on each side of local midnight.
    for (const double instant : {1'700'000'000.0, 1'700'063'999.0, 1'700'064'001.0, -1.0}) {
        const DateFormatter formatter(QStringLiteral("yyyy-MM-dd HH:mm:ss"), kUtc8);
        EXPECT_EQ(formatter.date(formatter.string(at(instant))), at(instant));
    }
}

TEST(DateFormatter, RejectsTextThatDoesNotFitThePattern) {
    struct Case {
        const char* pattern;
        const char* text;
    };
    // Each row fails on a different rule: dates that do not exist (2023 is not a leap year, and a
    // year-less pattern reads as 1970), out-of-range fields, extra or missing text, a sign or
    // non-ASCII digits, too few or too many digits for a fixed-width pattern, and a number too
    // long for its field.
    const Case cases[] = {
        {"yyyy-MM-dd", "2023-02-30"},
        {"yyyy-MM-dd", "2023-02-29"},
        {"M-d", "2-29"}, // 1970 has no 29 February
        {"yyyy-MM-dd", "2023-13-01"},
        {"yyyy-MM-dd", "2023-00-10"},
        {"yyyy-MM-dd", "2023-11-00"},
        {"yyyy-MM-dd", "0000-01-01"},
        {"yyyy-MM-dd", "2023-11-15x"},
        {"yyyy-MM-dd", "2023-11-15 "},
        {"yyyy-MM-dd", "2023/11/15"},
        {"yyyy-MM-dd", "2023-11"},
        {"yyyy-MM-dd", ""},
        {"yyyy-MM-dd", "2023-+1-15"},
        {"yyyy-MM-dd", "２０２３-11-15"}, // only ASCII digits
        {"yyyyMMdd", "2023115"},
        {"yyyyMMdd", "202311150"},
        {"yyyy-MM-dd HH:mm:ss", "2023-11-15 24:00:00"},
        {"yyyy-MM-dd HH:mm:ss", "2023-11-15 23:60:00"},
        {"yyyy-MM-dd HH:mm:ss", "2023-11-15 23:59:60"},
        {"h:mm a", "13:00 下午"},
        {"h:mm a", "0:00 上午"},
        {"h:mm a", "1:00 PM"},
        {"M月d日", "11月15号"},
        {"E", "星期三"},
        {"HH:mm", "1234567890:00"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(parse(c.pattern, c.text).has_value()) << c.pattern << " / " << c.text;
    }
}

// The process-wide default zone is read when each formatter is built, not when it is used. Both
// formatters are built before the saved zone is put back, and the zone is restored before any
// expectation, so a failure cannot leave another test with a changed default.
TEST(DateFormatter, UsesTheDefaultZoneAtConstruction) {
    const TimeZone saved = TimeZone::defaultZone();
    TimeZone::setDefaultZone(kUtc8);
    const DateFormatter utc8(QStringLiteral("yyyy-MM-dd HH:mm"));
    TimeZone::setDefaultZone(TimeZone::fixed(0));
    const DateFormatter utc(QStringLiteral("yyyy-MM-dd HH:mm"));
    TimeZone::setDefaultZone(saved);

    EXPECT_EQ(utc8.string(at(1'700'000'000)), "2023-11-15 06:13");
    EXPECT_EQ(utc.string(at(1'700'000'000)), "2023-11-14 22:13");
    // 1'700'000'000 is 22:13:20 UTC. The pattern has no seconds, so reading its text gives
    // 1'699'999'980.
    EXPECT_EQ(utc.date(QStringLiteral("2023-11-14 22:13")), at(1'699'999'980));
}

TEST(DateFormatter, SystemZoneWritesTheHostsWallClock) {
    // Checked against Qt's local-time text, so the result matches whatever zone the host has; the
    // mid-July instant falls in summer time where the host observes it.
    const DateFormatter formatter(QStringLiteral("yyyy-MM-dd HH:mm:ss"), TimeZone::system());
    for (const qint64 instant : {1'689'422'400LL, 1'700'000'000LL, 1'700'064'001LL}) {
        const QString host = QDateTime::fromSecsSinceEpoch(instant, Qt::LocalTime).toString(u"yyyy-MM-dd HH:mm:ss");
        EXPECT_EQ(formatter.string(at(double(instant))), host);
        EXPECT_EQ(formatter.date(host), at(double(instant)));
    }
}

} // namespace date_formatter_test
