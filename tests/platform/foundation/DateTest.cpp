/*
 * Checks Date as a point on a seconds-since-1970 scale: offsetting it, measuring between instants
 * and comparing them. Date::now() reads DeviceClock, whose source a test can replace. The DateNow
 * fixture resets that source after each test so that a fake clock never reaches later tests.
 */
#include "platform/foundation/Date.h"
#include "platform/foundation/DeviceClock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace date_test {

using namespace platform;

TEST(Date, MeasuresIntervalsBetweenInstants) {
    const Date start = Date::fromTimeIntervalSince1970(1'700'000'000);
    const Date later = start.addingTimeInterval(90.25);

    EXPECT_DOUBLE_EQ(later.timeIntervalSince1970(), 1'700'000'090.25);
    EXPECT_DOUBLE_EQ(later.timeIntervalSince(start), 90.25);
    EXPECT_DOUBLE_EQ(start.timeIntervalSince(later), -90.25);
    EXPECT_LT(start, later);
    EXPECT_EQ(later.addingTimeInterval(-90.25), start);
    // A default-built Date is the 1970 epoch itself.
    EXPECT_EQ(Date(), Date::fromTimeIntervalSince1970(0));
}

class DateNow : public ::testing::Test {
protected:
    void TearDown() override { DeviceClock::resetSource(); }
};

TEST_F(DateNow, ReadsTheInstalledDeviceClock) {
    double clock = 1'000.5;
    // The lambda captures `clock` by reference, so changing the variable moves the installed clock
    // without installing it again.
    DeviceClock::setSource([&] { return clock; });
    EXPECT_EQ(Date::now().timeIntervalSince1970(), 1'000.5);
    clock += 60;
    EXPECT_EQ(Date::now().timeIntervalSince1970(), 1'060.5);
    EXPECT_EQ(DeviceClock::now(), 1'060.5);
}

TEST_F(DateNow, FollowsTheRealClockOnceReset) {
    // A fake source installed first shows that resetSource() replaces it rather than leaving it in
    // place.
    DeviceClock::setSource([] { return 0.0; });
    DeviceClock::resetSource();
    const auto real = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    // Read between two readings of the real clock, however long each took.
    const double before = real();
    const double now = Date::now().timeIntervalSince1970();
    const double after = real();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

} // namespace date_test
