/*
 * Checks that Reachability tells observers about network status through the main scheduler queue.
 * The fixture subscribes a recorder when it is built. Each test then installs a probe or forces a
 * status, drives the main queue with runUntilIdle or advance, and compares the recorded list. The
 * probe lambdas capture a local by reference, so assigning to that local changes what the next
 * poll sees. A report is expected only when the status changes: never for a repeat, after stop, or
 * to an observer whose subscription was reset.
 */
#include "platform/net/Reachability.h"

#include "platform/foundation/Scheduler.h"

#include <gtest/gtest.h>

#include <vector>

namespace reachability_test {

using namespace platform;
using namespace platform::net;

namespace {

using Status = Reachability::Status;

class ReachabilityTest : public ::testing::Test {
protected:
    ReachabilityTest() {
        // The subscription is held as a member so the recorder stays registered for the whole
        // test, and reports gets every report in order.
        subscription = reachability.observe([this](Status status) { reports.push_back(status); });
    }

    Reachability reachability;
    std::vector<Status> reports;
    Subscription subscription;
};

} // namespace

TEST_F(ReachabilityTest, StartingReportsTheStateOnceOnTheMainQueue) {
    Status system = Status::ReachableViaWiFi;
    reachability.setProbeForTesting([&] { return system; });
    EXPECT_EQ(reachability.status(), Status::Unknown);

    reachability.start();
    // start() posts its first report instead of calling back inline, so nothing is recorded until
    // the main queue runs.
    EXPECT_TRUE(reports.empty());
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(reports, std::vector<Status>{Status::ReachableViaWiFi});
    EXPECT_EQ(reachability.status(), Status::ReachableViaWiFi);
    EXPECT_TRUE(reachability.isReachable());

    // Starting again changes nothing; nor does time while nothing changes.
    reachability.start();
    Scheduler::main().advance(Reachability::kInterfacePollSeconds * 3);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(ReachabilityTest, EachChangeIsReportedOnce) {
    Status system = Status::ReachableViaWiFi;
    reachability.setProbeForTesting([&] { return system; });
    reachability.start();
    Scheduler::main().runUntilIdle();

    system = Status::NotReachable;
    Scheduler::main().advance(Reachability::kInterfacePollSeconds * 3);
    // The poll and this forced call both say NotReachable, yet only one NotReachable is expected;
    // of the two WWAN calls only the first counts, giving three reports.
    reachability.setStatusForTesting(Status::NotReachable);
    reachability.setStatusForTesting(Status::ReachableViaWWAN);
    reachability.setStatusForTesting(Status::ReachableViaWWAN);
    EXPECT_EQ(reports, (std::vector<Status>{Status::ReachableViaWiFi, Status::NotReachable, Status::ReachableViaWWAN}));
    EXPECT_EQ(reachability.status(), Status::ReachableViaWWAN);

    reachability.stop();
    // After stop a changed probe must not be polled, so the count stays at three.
    reachability.setProbeForTesting([] { return Status::ReachableViaWiFi; });
    Scheduler::main().advance(Reachability::kInterfacePollSeconds * 3);
    EXPECT_EQ(reports.size(), 3u);
}

TEST_F(ReachabilityTest, AnObserverThatWentAwayHearsNothing) {
    int otherReports = 0;
    auto other = reachability.observe([&](Status) { ++otherReports; });
    reachability.setStatusForTesting(Status::NotReachable);
    // Only the first change reaches the other observer: one report for it, two for the fixture's
    // recorder.
    other.reset();
    reachability.setStatusForTesting(Status::ReachableViaWiFi);
    EXPECT_EQ(otherReports, 1);
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(ReachabilityTest, TheRealSystemIsReportedOnceAtStart) {
    // Whatever the host's network is, exactly one first report comes, and
    // it is what status() says.
    reachability.start();
    Scheduler::main().runUntilIdle();
    ASSERT_EQ(reports.size(), 1u);
    // Which status comes depends on the host, so only the count and its agreement with status()
    // are checked.
    EXPECT_EQ(reachability.status(), reports[0]);
    reachability.stop();
}

} // namespace reachability_test
