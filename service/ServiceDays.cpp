#include "service/ServiceDays.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace service_days {

namespace {

QTimeZone zone() {
    return QTimeZone(kZoneOffset);
}

} // namespace

QDate dateOf(double secondsSince1970) {
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(secondsSince1970)), zone()).date();
}

qint64 startOf(const QDate& date) {
    return QDateTime(date, QTime(0, 0), zone()).toSecsSinceEpoch();
}

qint64 dayStart(double secondsSince1970) {
    return startOf(dateOf(secondsSince1970));
}

qint64 weekStart(double secondsSince1970) {
    const QDate date = dateOf(secondsSince1970);
    return startOf(date.addDays(1 - date.dayOfWeek()));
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
