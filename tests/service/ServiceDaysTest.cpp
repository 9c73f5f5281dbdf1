// The service's days and weeks against China's calendar (UTC+8), whatever
// the host's zone: around midnights, Mondays, the turn of years and before
// 1970, where whole seconds and days round down, not towards zero.

#include "service/ServiceDays.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

namespace service_days_test {

namespace {

const QTimeZone kChina(service_days::kZoneOffset);

qint64 secondsOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), kChina).toSecsSinceEpoch();
}

} // namespace

TEST(ServiceDaysTest, DayAndWeekStartsAreChinasMidnightsAndMondays) {
    struct Case {
        double at;
        qint64 day;
        qint64 week;
    };
    const Case cases[] = {
        // A Wednesday afternoon; its Monday.
        {double(secondsOf(2026, 12, 16, 13, 5)), secondsOf(2026, 12, 16), secondsOf(2026, 12, 14)},
        // The last second of a Sunday, and the Monday's first, with and
        // without a fraction of a second.
        {double(secondsOf(2026, 12, 20, 23, 59, 59)), secondsOf(2026, 12, 20), secondsOf(2026, 12, 14)},
        {secondsOf(2026, 12, 21) - 0.25, secondsOf(2026, 12, 20), secondsOf(2026, 12, 14)},
        {double(secondsOf(2026, 12, 21)), secondsOf(2026, 12, 21), secondsOf(2026, 12, 21)},
        {secondsOf(2026, 12, 21) + 0.75, secondsOf(2026, 12, 21), secondsOf(2026, 12, 21)},
        // A week across the turn of a year.
        {double(secondsOf(2027, 1, 2, 8)), secondsOf(2027, 1, 2), secondsOf(2026, 12, 28)},
        // 1970's first instant is 08:00 of a Thursday in China; the day
        // and the week began before it.
        {0.0, secondsOf(1970, 1, 1), secondsOf(1969, 12, 29)},
        {-0.5, secondsOf(1970, 1, 1), secondsOf(1969, 12, 29)},
        {double(secondsOf(1970, 1, 1)) - 1, secondsOf(1969, 12, 31), secondsOf(1969, 12, 29)},
        {double(secondsOf(1969, 12, 29, 0, 0, 1)), secondsOf(1969, 12, 29), secondsOf(1969, 12, 29)},
        {double(secondsOf(1969, 12, 28, 23, 59, 59)), secondsOf(1969, 12, 28), secondsOf(1969, 12, 22)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.at, 'f', 2).toStdString());
        EXPECT_EQ(service_days::dayStart(c.at), c.day);
        EXPECT_EQ(service_days::weekStart(c.at), c.week);
        EXPECT_EQ(service_days::startOf(service_days::dateOf(c.at)), c.day) << "as the calendar has it";
    }
    // Every hour of four weeks: a Monday's midnight starts each day's week.
    const qint64 from = secondsOf(2026, 2, 23);
    for (qint64 at = from; at < from + 28 * service_days::kDay; at += 3600) {
        const qint64 week = service_days::weekStart(double(at));
        ASSERT_EQ(QDateTime::fromSecsSinceEpoch(week, kChina).date().dayOfWeek(), Qt::Monday) << at;
        ASSERT_EQ(QDateTime::fromSecsSinceEpoch(week, kChina).time(), QTime(0, 0)) << at;
        ASSERT_LE(week, at);
        ASSERT_GT(week + 7 * service_days::kDay, at);
        ASSERT_EQ(service_days::dayStart(double(at)), service_days::startOf(service_days::dateOf(double(at)))) << at;
    }
}

} // namespace service_days_test
