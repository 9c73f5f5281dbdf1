/*
 * Tests NSDateKYAdditions formatting, parsing, component reading and both weekday numberings. All
 * of them read the process default time zone, which the fixture fixes at UTC+8 for each test and
 * restores afterwards. One test also runs the format-then-parse round trip on several threads at
 * once.
 */
#include "kit/NSDateKYAdditions.h"

#include "platform/foundation/TimeZone.h"

#include <gtest/gtest.h>

#include <future>
#include <tuple>
#include <vector>

namespace ns_date_ky_additions_test {

using platform::Date;
using platform::TimeZone;

namespace {

// Builds a Date from a count of seconds since the Unix epoch.
Date at(double seconds) {
    return Date::fromTimeIntervalSince1970(seconds);
}

// The app runs at UTC+8 once started; these helpers read whatever the
// process default is at the time of the call.
class NSDateKYAdditionsTest : public ::testing::Test {
protected:
    void SetUp() override { TimeZone::setDefaultZone(TimeZone::fixed(8 * 3600)); }
    void TearDown() override { TimeZone::setDefaultZone(saved_); }

private:
    // Captured when the fixture is constructed, before SetUp changes the zone. TearDown therefore
    // restores the zone that was in force, even after a test switches zones itself.
    TimeZone saved_ = TimeZone::defaultZone();
};

} // namespace

TEST_F(NSDateKYAdditionsTest, FormatsAndParsesInTheDefaultZone) {
    // At UTC+8 this instant reads 06:13:20; at zone 0 (checked further down) the same instant
    // reads eight hours earlier, 22:13 on the previous day.
    EXPECT_EQ(NSDateKYAdditions::dateFormat(at(1'700'000'000), "yyyy-MM-dd HH:mm:ss"), "2023-11-15 06:13:20");
    EXPECT_EQ(NSDateKYAdditions::dateFormat(at(1'700'064'001), QString::fromUtf8("M月d日")),
              QString::fromUtf8("11月16日"));
    // A date-only string parses to local midnight. At UTC+8 that is 28'800 s before UTC midnight:
    // 1'699'977'600 + 28'800 = 1'700'006'400, the value expected at zone 0.
    EXPECT_EQ(NSDateKYAdditions::dateFromString("2023-11-15", "yyyy-MM-dd"), at(1'699'977'600));
    // A day that does not exist is refused rather than rolled into the next month.
    EXPECT_EQ(NSDateKYAdditions::dateFromString("2023-02-30", "yyyy-MM-dd"), std::nullopt);

    TimeZone::setDefaultZone(TimeZone::fixed(0));
    EXPECT_EQ(NSDateKYAdditions::dateFormat(at(1'700'000'000), "yyyy-MM-dd HH:mm"), "2023-11-14 22:13");
    EXPECT_EQ(NSDateKYAdditions::dateFromString("2023-11-15", "yyyy-MM-dd"), at(1'700'006'400));
}

TEST_F(NSDateKYAdditionsTest, ReadsComponentsAndBothWeekdayNumberings) {
    const NSDateKYAdditions::DateComponents c = NSDateKYAdditions::dateComponents(at(1'700'000'000));
    EXPECT_EQ(std::make_tuple(c.year, c.month, c.day, c.hour, c.minute, c.second),
              std::make_tuple(2023, 11, 15, 6, 13, 20));
    // dateComponents numbers weekdays from Sunday as 1.
    EXPECT_EQ(c.weekday, 4); // Wednesday, Sunday first

    // 2023-11-19 23:30 at UTC+8 is a Sunday; half an hour later, Monday.
    EXPECT_EQ(NSDateKYAdditions::dateComponents(at(1'700'407'800)).weekday, 1);
    // weekdayWithDate numbers weekdays from Monday as 1, so the same Sunday gives 7. 1'800 s later
    // it is Monday, which gives 1, and a Wednesday gives 3.
    EXPECT_EQ(NSDateKYAdditions::weekdayWithDate(at(1'700'407'800)), 7);
    EXPECT_EQ(NSDateKYAdditions::weekdayWithDate(at(1'700'409'600)), 1);
    EXPECT_EQ(NSDateKYAdditions::weekdayWithDate(at(1'700'000'000)), 3);
}

// Eight threads each format 200 days, one day apart, and parse each text back. Any mismatch makes
// that thread return false.
TEST_F(NSDateKYAdditionsTest, GivesTheSameAnswersFromManyThreads) {
    std::vector<std::future<bool>> results;
    for (int i = 0; i < 8; ++i) {
        results.push_back(std::async(std::launch::async, [] {
            for (int n = 0; n < 200; ++n) {
                const Date date = at(1'700'000'000 + n * 86'400.0);
                const auto text = NSDateKYAdditions::dateFormat(date, "yyyy-MM-dd HH:mm:ss");
                if (NSDateKYAdditions::dateFromString(text, "yyyy-MM-dd HH:mm:ss") != date) {
                    return false;
                }
            }
            return true;
        }));
    }
    for (auto& result : results) {
        EXPECT_TRUE(result.get());
    }
}

} // namespace ns_date_ky_additions_test
