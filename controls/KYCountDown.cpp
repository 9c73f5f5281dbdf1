/*
 * Drives a repeating timer that reports each tick to a weakly held delegate. runWithTime counts a
 * stored number of seconds down by the interval; runWithStartDate counts from the service's clock
 * to the period's start, or else to its end. Each run drops the previous timer and fires the new
 * one at once, so the first report arrives before the call returns. The delegate's stop flag is
 * the negation of running_, which the last tick clears.
 */
#include "controls/KYCountDown.h"

#include "kit/KYCommonData.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Numbers.h"
#include "platform/foundation/Timer.h"

#include <algorithm>
#include <cmath>

using platform::Date;
using platform::RunLoopMode;
using platform::Timer;

KYCountDown::KYCountDown() = default;

KYCountDown::~KYCountDown() {
    // Invalidating here is what keeps any tick, and so any report, from coming after destruction.
    stopTimer();
}

Date KYCountDown::serverDate() {
    return Date::fromTimeIntervalSince1970(KYCommonData::serverTimestamp());
}

void KYCountDown::stopTimer() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

void KYCountDown::stop() {
    stopTimer();
    running_ = false;
}

void KYCountDown::runWithTime(double time) {
    stopTimer();
    time_ = time;
    timer_ = Timer::scheduled(
        interval_, true, lifetime().owner(), [this](Timer&) { countDownTime(); }, RunLoopMode::Default);
    // The first tick may stop the countdown and let go of its timer.
    const auto timer = timer_;
    timer->fire();
}

void KYCountDown::countDownTime() {
    running_ = true;
    // The last tick is the one that finds no time left, and the negated test also stops on NaN.
    // With time 3 and interval 1 the reports are 3, 2, 1, then 0 with stop.
    if (!(time_ > 0)) {
        stop();
    }
    const double reported = std::max(0.0, time_);
    time_ -= interval_;
    // The delegate may start, stop or drop this countdown from here.
    if (auto delegate = delegate_.lock()) {
        delegate->KYCountDownTime(reported, !running_);
    }
}

void KYCountDown::runWithStartDate(Date startDate, Date endDate) {
    startDate_ = startDate;
    endDate_ = endDate;
    stopTimer();
    const Date now = serverDate();
    if (now.timeIntervalSince1970() > endDate.timeIntervalSince1970()) {
        // Over already: nothing runs, so nothing is running either.
        running_ = false;
        if (auto delegate = delegate_.lock()) {
            delegate->KYCountDownWillStop(*this, 0, 0, 0, 0, true);
        }
        return;
    }
    startDateTmp_ = now;
    const Target target = now.timeIntervalSince1970() < startDate.timeIntervalSince1970() ? Target::Start : Target::End;
    endDateTmp_ = target == Target::Start ? startDate : endDate;
    timer_ = Timer::scheduled(
        interval_, true, lifetime().owner(), [this, target](Timer&) { countDownTo(target); }, RunLoopMode::Common);
    const auto timer = timer_;
    timer->fire();
}

void KYCountDown::countDownTo(Target target) {
    // Days by the calendar, the rest as hours, minutes and seconds.
    const platform::Calendar calendar;
    const qint64 days = calendar.daysBetween(startDateTmp_, endDateTmp_);
    // Whatever the calendar does not count as whole days is split into hours, minutes and seconds:
    // a rest of 3725 seconds gives 1, 2 and 5.
    const double rest = endDateTmp_.timeIntervalSince(calendar.addingDays(startDateTmp_, int(days)));
    const qint64 seconds = platform::clampedInteger<qint64>(rest);
    const qint64 hour = seconds / 3600;
    const qint64 minute = seconds % 3600 / 60;
    const qint64 second = seconds % 60;

    const auto whole = [](double value) { return platform::clampedInteger<qint64>(value); };
    // The copy of the clock advances by the interval in whole seconds rather than being read
    // again. The tick whose step would pass the target is the last, so start 100, end 102 and
    // interval 1 report 2, 1, then 0 with stop.
    const qint64 next = whole(double(whole(startDateTmp_.timeIntervalSince1970())) + interval_);
    const qint64 limit = whole(endDateTmp_.timeIntervalSince1970());
    running_ = true;
    if (next <= limit) {
        startDateTmp_ = Date::fromTimeIntervalSince1970(double(next));
    } else {
        stop();
        if (target == Target::Start) {
            // Back to the whole period; counting on towards the end takes another run, since the
            // timer is already stopped.
            startDateTmp_ = startDate_;
            endDateTmp_ = endDate_;
        }
    }
    if (auto delegate = delegate_.lock()) {
        if (target == Target::Start) {
            delegate->KYCountDownWillStart(*this, days, hour, minute, second, !running_);
        } else {
            delegate->KYCountDownWillStop(*this, days, hour, minute, second, !running_);
        }
    }
}
