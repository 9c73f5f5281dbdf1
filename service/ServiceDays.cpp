#include "service/ServiceDays.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace service_days {

namespace {

QTimeZone zone() {
    return QTimeZone(kZoneOffset);
}

// The service's days since its 1970-01-01 (a Thursday) of the day holding
// the instant; negative before it. The zone never changes its offset, so
// a day's and a week's start are plain arithmetic: every answer asks for
// the week, and a calendar in a zone costs more than the rest of an answer
// given again.
qint64 dayNumber(double secondsSince1970) {
    const qint64 local = static_cast<qint64>(std::floor(secondsSince1970)) + kZoneOffset;
    return local / kDay - (local % kDay < 0 ? 1 : 0);
}

} // namespace

QDate dateOf(double secondsSince1970) {
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(secondsSince1970)), zone()).date();
}

qint64 startOf(const QDate& date) {
    return QDateTime(date, QTime(0, 0), zone()).toSecsSinceEpoch();
}

qint64 dayStart(double secondsSince1970) {
    return dayNumber(secondsSince1970) * kDay - kZoneOffset;
}

qint64 weekStart(double secondsSince1970) {
    const qint64 day = dayNumber(secondsSince1970);
    // Days since the Monday before: day 0 is a Thursday.
    const qint64 sinceMonday = ((day + 3) % 7 + 7) % 7;
    return (day - sinceMonday) * kDay - kZoneOffset;
}

QString dayText(double secondsSince1970) {
    return dateOf(secondsSince1970).toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<qint64> dayFromText(const QString& text) {
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) {
        return std::nullopt;
    }
    return startOf(date);
}

} // namespace service_days
