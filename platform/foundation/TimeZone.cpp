/*
 * Implements TimeZone as a valid QTimeZone for the host's zone, or as a fixed offset in seconds
 * while that member is invalid. The process-wide default is created under a mutex on first read.
 */
#include "platform/foundation/TimeZone.h"

#include "platform/foundation/Numbers.h"

#include <QDateTime>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace platform {

namespace {

std::mutex& defaultMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<TimeZone>& defaultStorage() {
    static std::optional<TimeZone> zone;
    return zone;
}

} // namespace

TimeZone TimeZone::system() {
    TimeZone zone;
    zone.system_ = QTimeZone::systemTimeZone();
    if (!zone.system_.isValid()) {
        // A host with no zone configured keeps its clocks in UTC.
        zone.system_ = QTimeZone::utc();
    }
    return zone;
}

TimeZone TimeZone::fixed(int secondsEastOfUtc) {
    TimeZone zone;
    zone.fixedOffset_ = secondsEastOfUtc;
    return zone;
}

TimeZone TimeZone::defaultZone() {
    std::lock_guard lock(defaultMutex());
    auto& zone = defaultStorage();
    // The first read stores the system zone, and later reads return that stored zone until
    // setDefaultZone replaces it.
    if (!zone) {
        zone = system();
    }
    return *zone;
}

void TimeZone::setDefaultZone(const TimeZone& zone) {
    std::lock_guard lock(defaultMutex());
    defaultStorage() = zone;
}

int TimeZone::offsetAt(Date date) const {
    if (!isSystem()) {
        return fixedOffset_;
    }
    // The instant is floored to whole milliseconds and clamped to qint64, and the zone's offset is
    // then looked up at that UTC instant.
    const auto msecs = clampedInteger<qint64>(std::floor(clampedSeconds(date.timeIntervalSince1970()) * 1000));
    return system_.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc()));
}

QString TimeZone::name() const {
    if (isSystem()) {
        return QString::fromUtf8(system_.id());
    }
    // Example: -19800 gives 330 minutes, printed as "UTC-05:30"; seconds beyond whole minutes are
    // dropped.
    const int minutes = std::abs(fixedOffset_) / 60;
    return QStringLiteral("UTC%1%2:%3")
        .arg(QLatin1Char(fixedOffset_ < 0 ? '-' : '+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// A system zone never equals a fixed one, because the fixed zone's QTimeZone is invalid.
bool TimeZone::operator==(const TimeZone& other) const {
    if (isSystem() || other.isSystem()) {
        return system_ == other.system_;
    }
    return fixedOffset_ == other.fixedOffset_;
}

} // namespace platform
