/*
 * Tests KYCommonData's server clock. parseJSON and updateServerTime set serverTimestampOffset, and
 * serverTimestamp adds that offset to the scheduler's clock. A server time that cannot be a real
 * time leaves the offset at 0. queryInitInfo, run against a LocalService with a skewed clock, sets
 * the offset, and a fault answer neither changes it nor broadcasts an API error. The instance is
 * shared, so each test resets the scheduler and puts the offset back to 0.
 */
#include "kit/KYCommonData.h"

#include "api/KYEndpoints.h"
#include "kit/KYHttpClient.h"
#include "kit/KYRequest.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace ky_common_data_test {

using platform::Json;
using platform::Scheduler;

namespace {

TEST(KYCommonData, OffsetFollowsTheServerTimeAndServerTimestampTheDeviceClock) {
    // With the device at 1699999900.7 and the server at 1700000000, the whole seconds differ by
    // 100. That 100 is the offset, and server now is 1699999900.7 + 100.
    Scheduler::main().resetForTesting(1699999900.7);
    KYCommonData& data = KYCommonData::shareInstance();
    EXPECT_EQ(data.maxUserNameLength(), 14u);

    data.parseJSON(Json::object({{"server_time", 1700000000}}));
    EXPECT_EQ(data.serverTimestampOffset(), 100);
    EXPECT_DOUBLE_EQ(KYCommonData::serverTimestamp(), 1700000000.7);
    // The offset stays fixed while the clock runs, so 2.5 s later server now is 1700000003.2.
    Scheduler::main().advance(2.5);
    EXPECT_DOUBLE_EQ(KYCommonData::serverTimestamp(), 1700000003.2);

    struct Case {
        Json serverTime;
        qint64 offset;
    };
    // Each case replaces the previous offset. A zero, null, missing, negative or non-numeric
    // server time sets it to 0 and does not keep the last good value.
    const Case cases[] = {
        {Json("1700000002"), 99}, // a numeric text; replaces the old offset (device now ...903.2)
        {Json(1700000003), 100},  {Json(0), 0}, {Json(nullptr), 0}, {Json(), 0}, {Json(-5), 0}, {Json("abc"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serverTime.dump().toStdString());
        data.parseJSON(Json::object({{"server_time", c.serverTime}}));
        EXPECT_EQ(data.serverTimestampOffset(), c.offset);
    }

    // 1699999893 − 1699999903 in whole seconds gives −10.
    KYCommonData::updateServerTime(1699999893.9);
    EXPECT_EQ(data.serverTimestampOffset(), -10);
    // Back to 0 so later tests on the shared instance start without an offset.
    data.setServerTimestampOffset(0);
}

// A server time that no clock could show leaves the offset unknown (0), so
// that "now" by the server stays the device's now.
TEST(KYCommonData, AServerTimeThatMakesNoSenseLeavesTheOffsetUnknown) {
    Scheduler::main().resetForTesting(1699999900.7);
    KYCommonData& data = KYCommonData::shareInstance();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values beyond a signed 64-bit range or a double's exact range, non-finite values, and
    // negative zero.
    const Json hostile[] = {Json(1e19),
                            Json(-1e19),
                            Json(1e300),
                            Json("1e999"),
                            Json(nan),
                            Json(inf),
                            Json(-inf),
                            Json(quint64(1) << 63),
                            Json(9223372036854775807),
                            Json(-0.0),
                            Json(quint64(9007199254740993)),
                            Json("9223372036854775808")};
    for (const Json& serverTime : hostile) {
        SCOPED_TRACE(serverTime.dump().toStdString());
        // A valid time first, so a 0 afterwards shows the hostile value reset the offset rather
        // than leaving it unset.
        data.parseJSON(Json::object({{"server_time", 1700000000}}));
        data.parseJSON(Json::object({{"server_time", serverTime}}));
        EXPECT_EQ(data.serverTimestampOffset(), 0);
        EXPECT_DOUBLE_EQ(KYCommonData::serverTimestamp(), 1699999900.7);
        // The same check through updateServerTime, which takes the value as a double.
        KYCommonData::updateServerTime(1700000000);
        KYCommonData::updateServerTime(serverTime.doubleValue());
        EXPECT_EQ(data.serverTimestampOffset(), 0);
    }
}

class KYCommonDataInitInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the shared HTTP client's base URL at the local service.
        platform::Settings::shared().set("service_base_url", service.baseUrl());
        KYCommonData::shareInstance().setServerTimestampOffset(0);
    }
    void TearDown() override { KYCommonData::shareInstance().setServerTimestampOffset(0); }

    LocalService service;
};

TEST_F(KYCommonDataInitInfoTest, InitInfoSetsTheOffsetQuietly) {
    // The service's clock runs 300 s ahead, so the offset should become 300.
    service.setClockSkew(300);
    int broadcasts = 0;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        KYHttpClient::kAPIErrorNotification, [&](const platform::Notification&) { ++broadcasts; });

    KYCommonData::shareInstance().queryInitInfo();
    // queryInitInfo answers asynchronously; the offset turning non-zero shows the answer was read.
    ASSERT_TRUE(testing_support::waitUntil([] { return KYCommonData::shareInstance().serverTimestampOffset() != 0; }));
    EXPECT_EQ(KYCommonData::shareInstance().serverTimestampOffset(), 300);
    EXPECT_EQ(service.requests().back().path, KYRequest::path(api::initInfo));

    // A business code changes nothing and, the call being quiet, shows nothing.
    bool signedOut = false;
    KYHttpClient::sharedClient().setInvalidTokenHandler([&] { signedOut = true; });
    // An invalid-token answer reaches the handler, yet leaves the offset at 300 and broadcasts no
    // API error.
    service.setFault(LocalService::Fault::InvalidToken);
    KYCommonData::shareInstance().queryInitInfo();
    ASSERT_TRUE(testing_support::waitUntil([&] { return signedOut; }));
    // Cleared before the captured local goes out of scope.
    KYHttpClient::sharedClient().setInvalidTokenHandler(nullptr);
    EXPECT_EQ(KYCommonData::shareInstance().serverTimestampOffset(), 300);
    EXPECT_EQ(broadcasts, 0);
}

} // namespace

} // namespace ky_common_data_test
