#include "platform/foundation/Calendar.h"
#include "platform/foundation/TimeZone.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace time_zone_test {

using namespace platform;

namespace {

Date at(double seconds) {
    return Date::fromTimeIntervalSince1970(seconds);
}

// Mid-January and mid-July 2023, either side of any daylight-saving change.
const Date kWinter = at(1'673'784'000);
const Date kSummer = at(1'689'422'400);

} // namespace

TEST(DateTimeZone, FixedOffsetNeverChanges) {
    for (const int offset : {8 * 3600, 0, -5 * 3600 - 1800}) {
        const TimeZone zone = TimeZone::fixed(offset);
        EXPECT_FALSE(zone.isSystem());
        EXPECT_EQ(zone.offsetAt(kWinter), offset);
        EXPECT_EQ(zone.offsetAt(kSummer), offset);
    }
    EXPECT_EQ(TimeZone::fixed(8 * 3600).name(), "UTC+08:00");
    EXPECT_EQ(TimeZone::fixed(-(5 * 3600 + 1800)).name(), "UTC-05:30");
    EXPECT_EQ(TimeZone::fixed(3600), TimeZone::fixed(3600));
    EXPECT_NE(TimeZone::fixed(3600), TimeZone::fixed(7200));
    EXPECT_NE(TimeZone::fixed(0), TimeZone::system());
}

// The host's zone comes from TZ; the offsets are checked where the test
// knows which zone that is, and against the host's own local time always.
TEST(DateTimeZone, SystemZoneFollowsTheHost) {
    const TimeZone zone = TimeZone::system();
    EXPECT_TRUE(zone.isSystem());
    for (const Date date : {kWinter, kSummer}) {
        const auto local = QDateTime::fromSecsSinceEpoch(qint64(date.timeIntervalSince1970()), Qt::LocalTime);
        EXPECT_EQ(zone.offsetAt(date), local.offsetFromUtc());
    }
    const QByteArray tz = qgetenv("TZ");
    if (tz == "Asia/Tokyo") {
        EXPECT_EQ(zone.offsetAt(kWinter), 9 * 3600);
        EXPECT_EQ(zone.offsetAt(kSummer), 9 * 3600);
    } else if (tz == "America/Los_Angeles") {
        EXPECT_EQ(zone.offsetAt(kWinter), -8 * 3600);
        EXPECT_EQ(zone.offsetAt(kSummer), -7 * 3600);
    }
}

class DateDefaultZone : public ::testing::Test {
protected:
    void TearDown() override { TimeZone::setDefaultZone(saved_); }

private:
    TimeZone saved_ = TimeZone::defaultZone();
};

TEST_F(DateDefaultZone, StartsInTheDeviceZoneAndGovernsNewCalendars) {
    // Records written before the app picks its zone use the device's.
    EXPECT_EQ(TimeZone::defaultZone(), TimeZone::system());

    TimeZone::setDefaultZone(TimeZone::fixed(8 * 3600));
    EXPECT_EQ(TimeZone::defaultZone(), TimeZone::fixed(8 * 3600));
    EXPECT_EQ(Calendar().components(at(1'700'000'000)).hour, 6);

    TimeZone::setDefaultZone(TimeZone::fixed(-3 * 3600));
    EXPECT_EQ(Calendar().components(at(1'700'000'000)).hour, 19);
}

} // namespace time_zone_test
