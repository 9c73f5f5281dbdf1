#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Lifetime.h"

#include <QtGlobal>

#include <memory>

namespace platform {
class Timer;
}

class KYCountDown;

// Hears a countdown's ticks; every method is optional.
class KYCountDownDelegate {
public:
    virtual ~KYCountDownDelegate() = default;
    // Plain mode: the seconds still to count (never below 0); stop is true
    // on the last report.
    virtual void KYCountDownTime(double time, bool stop) {}
    // Date mode, counting towards the period's start.
    virtual void KYCountDownWillStart(KYCountDown& countDown, qint64 day, qint64 hour, qint64 minute, qint64 second,
                                      bool stop) {}
    // Date mode, counting towards the period's end.
    virtual void KYCountDownWillStop(KYCountDown& countDown, qint64 day, qint64 hour, qint64 minute, qint64 second,
                                     bool stop) {}
};

// A repeating-timer countdown that reports to its delegate on every tick:
// a number of seconds (the wait before a code can be asked for again), or
// the time to a period's start, else to its end, by the service's clock.
// Main thread only. Its destruction stops the timer: no report comes after.
class KYCountDown : public platform::HasLifetime {
public:
    KYCountDown();
    ~KYCountDown();
    KYCountDown(const KYCountDown&) = delete;
    KYCountDown& operator=(const KYCountDown&) = delete;

    // Counts `time` seconds down by the interval; the first report comes at
    // once. The timer pauses while the user drags a scroll view.
    void runWithTime(double time);
    // Counts to `startDate` while it lies ahead, else to `endDate`; a period
    // already over gets one all-zero report with stop. Keeps ticking while
    // the user drags a scroll view.
    void runWithStartDate(platform::Date startDate, platform::Date endDate);
    // Ends the ticks without a further report.
    void stop();

    const std::shared_ptr<platform::Timer>& timer() const { return timer_; }
    platform::Date startDate() const { return startDate_; }
    platform::Date endDate() const { return endDate_; }
    double time() const { return time_; }
    platform::Date startDateTmp() const { return startDateTmp_; }
    platform::Date endDateTmp() const { return endDateTmp_; }
    // True only while a timer is delivering ticks.
    bool running() const { return running_; }
    std::shared_ptr<KYCountDownDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KYCountDownDelegate>& delegate) { delegate_ = delegate; }
    qint64 type() const { return type_; }
    void setType(qint64 type) { type_ = type; }
    double interval() const { return interval_; }
    void setInterval(double interval) { interval_ = interval; }

private:
    enum class Target { Start, End };

    static platform::Date serverDate();
    void stopTimer();
    void countDownTime();
    void countDownTo(Target target);

    std::shared_ptr<platform::Timer> timer_;
    platform::Date startDate_;
    platform::Date endDate_;
    double time_ = 0;
    platform::Date startDateTmp_;
    platform::Date endDateTmp_;
    bool running_ = false;
    std::weak_ptr<KYCountDownDelegate> delegate_;
    qint64 type_ = 0;
    double interval_ = 1.0;
};
