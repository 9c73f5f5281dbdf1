/*
 * Drives KYCountDown on a test-controlled main Scheduler and records each delegate callback, with
 * its scheduler time, in a Recorder. The fixture starts the scheduler at a fixed device time and
 * sets the shared server time 100 s ahead, so date countdowns follow the server's clock. The
 * destructor restores the offset and the scheduler so no test affects the next. Plain countdowns
 * report seconds left through KYCountDownTime. Date countdowns report days, hours, minutes and
 * seconds to the start, or to the end once the period has begun.
 */
#include "controls/KYCountDown.h"

#include "kit/KYCommonData.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ky_count_down_test {

using platform::Date;
using platform::Scheduler;

namespace {

// A fixed device time in seconds since 1970, so every run sees the same clock.
constexpr double kDeviceNow = 1767196800.0;
// The service's clock runs 100 s ahead of the device's.
constexpr qint64 kServerAhead = 100;

struct Report {
    // at is left out of operator== so reports built by plain, toStart and toEnd can match whenever
    // they fired; timing is checked separately.
    enum Kind { Time, WillStart, WillStop } kind;
    double time = 0;
    qint64 day = 0, hour = 0, minute = 0, second = 0;
    bool stop = false;
    double at = 0; // on the scheduler's clock

    bool operator==(const Report& o) const {
        return kind == o.kind && time == o.time && day == o.day && hour == o.hour && minute == o.minute
               && second == o.second && stop == o.stop;
    }
};

std::ostream& operator<<(std::ostream& out, const Report& r) {
    return out << "{" << r.kind << " t=" << r.time << " " << r.day << "d" << r.hour << "h" << r.minute << "m"
               << r.second << "s stop=" << r.stop << "}";
}

class Recorder : public KYCountDownDelegate {
public:
    std::vector<Report> reports;
    // Lets a test act inside a tick, for example destroying the countdown from its own delegate.
    std::function<void()> onReport;

    void KYCountDownTime(double time, bool stop) override {
        reports.push_back({Report::Time, time, 0, 0, 0, 0, stop, Scheduler::main().now()});
        if (onReport) {
            onReport();
        }
    }
    void KYCountDownWillStart(KYCountDown&, qint64 d, qint64 h, qint64 m, qint64 s, bool stop) override {
        reports.push_back({Report::WillStart, 0, d, h, m, s, stop, Scheduler::main().now()});
    }
    void KYCountDownWillStop(KYCountDown&, qint64 d, qint64 h, qint64 m, qint64 s, bool stop) override {
        reports.push_back({Report::WillStop, 0, d, h, m, s, stop, Scheduler::main().now()});
    }
};

Report plain(double time, bool stop = false) {
    return {Report::Time, time, 0, 0, 0, 0, stop};
}
Report toStart(qint64 d, qint64 h, qint64 m, qint64 s, bool stop = false) {
    return {Report::WillStart, 0, d, h, m, s, stop};
}
Report toEnd(qint64 d, qint64 h, qint64 m, qint64 s, bool stop = false) {
    return {Report::WillStop, 0, d, h, m, s, stop};
}

class KYCountDownTest : public ::testing::Test {
protected:
    KYCountDownTest() {
        // The scheduler is set to kDeviceNow first, and then the server time is given as 100 s
        // later. This leaves the server offset that the destructor puts back to 0.
        Scheduler::main().resetForTesting(kDeviceNow);
        KYCommonData::updateServerTime(kDeviceNow + kServerAhead);
        countDown->setDelegate(recorder);
    }
    ~KYCountDownTest() override {
        // The countdown goes first, so its timer is gone before the scheduler is reset.
        countDown.reset();
        KYCommonData::shareInstance().setServerTimestampOffset(0);
        Scheduler::main().resetForTesting();
    }
    // A date the given number of seconds from now on the server's clock; serverIn(3) is kDeviceNow
    // + 103.
    static Date serverIn(double seconds) {
        return Date::fromTimeIntervalSince1970(kDeviceNow + kServerAhead + seconds);
    }

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::unique_ptr<KYCountDown> countDown = std::make_unique<KYCountDown>();
};

TEST_F(KYCountDownTest, ThirtySecondsGiveThirtyOneReportsTheFirstAtOnce) {
    // runWithTime reports once synchronously, then once a second: 30 down to 1, then 0 with stop
    // set. That is 31 reports spaced exactly 1 s apart, after which the timer is released.
    countDown->runWithTime(30);
    ASSERT_EQ(recorder->reports.size(), 1u);
    EXPECT_EQ(recorder->reports[0], plain(30));
    EXPECT_TRUE(countDown->running());

    Scheduler::main().advance(31);
    std::vector<Report> expected;
    for (int t = 30; t >= 1; --t) {
        expected.push_back(plain(t));
    }
    expected.push_back(plain(0, true));
    EXPECT_EQ(recorder->reports, expected);
    for (size_t i = 0; i < recorder->reports.size(); ++i) {
        EXPECT_DOUBLE_EQ(recorder->reports[i].at, recorder->reports[0].at + double(i));
    }
    EXPECT_FALSE(countDown->running());
    EXPECT_EQ(countDown->timer(), nullptr);
}

TEST_F(KYCountDownTest, EdgesOfThePlainCountdown) {
    struct Case {
        double time;
        std::vector<Report> reports;
    };
    // Zero and negative times give a single stopped zero report. With 2.5 the count runs 2.5, 1.5
    // and 0.5, then stops at 0 rather than −0.5.
    const Case cases[] = {
        {0, {plain(0, true)}},
        {-3, {plain(0, true)}},
        // A fraction never reports a time below zero.
        {2.5, {plain(2.5), plain(1.5), plain(0.5), plain(0, true)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        recorder->reports.clear();
        countDown->runWithTime(c.time);
        Scheduler::main().advance(10);
        EXPECT_EQ(recorder->reports, c.reports);
        EXPECT_FALSE(countDown->running());
    }
}

TEST_F(KYCountDownTest, RestartingKeepsOneTimerAndStopEndsTheTicksSilently) {
    // Restarting 2.5 s in replaces the running timer, so three seconds later only 9, 8 and 7
    // appear after the restart's own 10. stop() ends the ticks without any final report.
    countDown->runWithTime(30);
    Scheduler::main().advance(2.5);
    countDown->runWithTime(10);
    recorder->reports.clear();
    Scheduler::main().advance(3);
    // One tick a second from the restart, not two timers' worth.
    EXPECT_EQ(recorder->reports, (std::vector<Report>{plain(9), plain(8), plain(7)}));

    countDown->stop();
    EXPECT_FALSE(countDown->running());
    Scheduler::main().advance(20);
    EXPECT_EQ(recorder->reports.size(), 3u);
}

TEST_F(KYCountDownTest, ThePlainCountdownPausesWhileAScrollViewIsDraggedTheDateOneDoesNot) {
    KYCountDown dated;
    auto datedRecorder = std::make_shared<Recorder>();
    dated.setDelegate(datedRecorder);
    countDown->runWithTime(30);
    dated.runWithStartDate(serverIn(-10), serverIn(60));

    // While tracking is on, the plain countdown gets no ticks beyond its first report, but the
    // dated one gets its first plus one a second, 6 in 5 s. After tracking ends, the plain count
    // resumes at 29, so the paused time is not counted.
    Scheduler::main().setTracking(true);
    Scheduler::main().advance(5);
    EXPECT_EQ(recorder->reports.size(), 1u);
    EXPECT_EQ(datedRecorder->reports.size(), 6u);
    Scheduler::main().setTracking(false);
    Scheduler::main().advance(0.5);
    EXPECT_GE(recorder->reports.size(), 2u);
    EXPECT_EQ(recorder->reports[1], plain(29));
}

TEST_F(KYCountDownTest, ADateCountdownCountsToTheStartAndStopsThere) {
    // The start is 3 s away, so the count runs 3, 2, 1, then 0 with stop set. It then stops rather
    // than going on to count to the end, and the given dates stay readable.
    countDown->runWithStartDate(serverIn(3), serverIn(60));
    Scheduler::main().advance(10);
    EXPECT_EQ(recorder->reports, (std::vector<Report>{toStart(0, 0, 0, 3), toStart(0, 0, 0, 2), toStart(0, 0, 0, 1),
                                                      toStart(0, 0, 0, 0, true)}));
    EXPECT_FALSE(countDown->running());
    EXPECT_EQ(countDown->startDateTmp(), serverIn(3));
    EXPECT_EQ(countDown->endDateTmp(), serverIn(60));
}

TEST_F(KYCountDownTest, ADateCountdownUnderWayCountsToTheEndByTheServersClock) {
    // span is 1 day 2 h 3 min 2 s, started 5 s ago, so the first report is 1, 2, 3, 2. Two seconds
    // later it reads 1, 2, 3, 0, and one more second borrows a minute to give 1, 2, 2, 59.
    const double span = 86400 + 2 * 3600 + 3 * 60 + 2;
    countDown->runWithStartDate(serverIn(-5), serverIn(span));
    ASSERT_EQ(recorder->reports.size(), 1u);
    EXPECT_EQ(recorder->reports[0], toEnd(1, 2, 3, 2));
    Scheduler::main().advance(2);
    EXPECT_EQ(recorder->reports.back(), toEnd(1, 2, 3, 0));
    Scheduler::main().advance(1);
    EXPECT_EQ(recorder->reports.back(), toEnd(1, 2, 2, 59));
    EXPECT_TRUE(countDown->running());
}

TEST_F(KYCountDownTest, APeriodAlreadyOverGetsOneZeroReportAndNothingRuns) {
    // A period already over gives one stopped zero report, and also ends the plain timer started
    // before it.
    countDown->runWithTime(30);
    recorder->reports.clear();
    countDown->runWithStartDate(serverIn(-60), serverIn(-1));
    EXPECT_EQ(recorder->reports, (std::vector<Report>{toEnd(0, 0, 0, 0, true)}));
    EXPECT_FALSE(countDown->running());
    EXPECT_EQ(countDown->timer(), nullptr);
    Scheduler::main().advance(5);
    EXPECT_EQ(recorder->reports.size(), 1u);
}

TEST_F(KYCountDownTest, NoReportArrivesAfterTheCountdownIsGone) {
    // One immediate report plus two ticks makes 3, and none follow once the countdown is
    // destroyed.
    countDown->runWithTime(30);
    Scheduler::main().advance(2);
    countDown.reset();
    Scheduler::main().advance(10);
    EXPECT_EQ(recorder->reports.size(), 3u);

    // Dropped by its own delegate in the middle of a tick.
    countDown = std::make_unique<KYCountDown>();
    countDown->setDelegate(recorder);
    recorder->reports.clear();
    // Destroying the countdown inside the second callback must stop all further reports, even
    // though a tick was under way.
    recorder->onReport = [this] {
        if (recorder->reports.size() == 2) {
            countDown.reset();
        }
    };
    countDown->runWithTime(30);
    Scheduler::main().advance(10);
    EXPECT_EQ(recorder->reports.size(), 2u);
}

} // namespace

} // namespace ky_count_down_test
