#pragma once

#include <QDate>
#include <QString>

#include <optional>

// The service counts days as China does (UTC+8), whatever zone its host is
// in: a task's day, a week's Monday and every day text of the API.
namespace service_days {

constexpr int kZoneOffset = 8 * 3600;
constexpr qint64 kDay = 24 * 3600;

// The calendar day of an instant.
QDate dateOf(double secondsSince1970);
// The first second of a day.
qint64 startOf(const QDate& date);
// The first second of the day holding the instant.
qint64 dayStart(double secondsSince1970);
// The first second of the Monday of the week holding the instant.
qint64 weekStart(double secondsSince1970);
// "yyyy-MM-dd" of the day holding the instant.
QString dayText(double secondsSince1970);
// The first second of the day a "yyyy-MM-dd" text names; nothing when the
// text names no day.
std::optional<qint64> dayFromText(const QString& text);

} // namespace service_days
