/*
 * Checks that the device record repeats the app info's values and that the network monitor keeps
 * the last reachability status. The first report after start posts no change notification, and
 * every later status change posts one. Reachability is shared, so the test stops it first and
 * clears its probe at the end.
 */
#include "kit/KYDevice.h"

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/net/Reachability.h"

#include <gtest/gtest.h>

namespace ky_device_test {

using platform::net::Reachability;
using Status = Reachability::Status;

namespace {

TEST(KYDevice, RecordComesFromTheAppInfo) {
    const KYDevice& device = KYDevice::currentDevice();
    auto& info = platform::AppInfo::shared();
    EXPECT_EQ(device.appVersion(), info.version());
    EXPECT_EQ(device.platform(), "iOS");
    EXPECT_EQ(device.model(), info.model());
    EXPECT_EQ(device.systemVersion(), info.systemVersion());
    EXPECT_EQ(device.UUID(), info.installId());
    EXPECT_FALSE(device.UUID().isEmpty());
}

TEST(KYDevice, FirstReachabilityReportPostsNothingAndEachLaterChangePostsOnce) {
    auto& reachability = Reachability::shared();
    reachability.stop();
    // The probe supplies the status of the first report, so the monitor starts out reachable via
    // WiFi.
    reachability.setProbeForTesting([] { return Status::ReachableViaWiFi; });

    int posts = 0;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        KYDevice::kNetworkStatusDidChangeNotification, &KYDevice::currentDevice(),
        [&](const platform::Notification& note) {
            ++posts;
            EXPECT_TRUE(note.userInfo.isMissing());
        });
    KYDevice::startNetworkMonitor();
    // Draining the main scheduler lets that first report arrive; it already sets both flags but
    // posts nothing.
    platform::Scheduler::main().runUntilIdle();
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(KYDevice::isNetworkAvaliable());
    EXPECT_TRUE(KYDevice::isReachableViaWiFi());

    // The count rises with no scheduler run, so later changes post at once, one notification each.
    reachability.setStatusForTesting(Status::NotReachable);
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(KYDevice::isNetworkAvaliable());

    reachability.setStatusForTesting(Status::ReachableViaWWAN);
    EXPECT_EQ(posts, 2);
    EXPECT_TRUE(KYDevice::isNetworkAvaliable());
    EXPECT_FALSE(KYDevice::isReachableViaWiFi());

    // Unknown counts as unavailable, like NotReachable.
    reachability.setStatusForTesting(Status::Unknown);
    EXPECT_EQ(posts, 3);
    EXPECT_FALSE(KYDevice::isNetworkAvaliable());

    reachability.stop();
    reachability.setProbeForTesting(nullptr);
}

} // namespace

} // namespace ky_device_test
