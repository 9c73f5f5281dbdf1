#pragma once

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"

#include <QString>

#include <optional>

// The app's date shortcuts, read in the process's default zone (UTC+8 once
// the app has started). Each call builds its own formatter or calendar, so
// all of them are safe from any thread.
namespace NSDateKYAdditions {

using DateComponents = platform::DateComponents;

// `pattern` uses the Unicode date letters (see platform::DateFormatter).
QString dateFormat(platform::Date date, const QString& pattern);
std::optional<platform::Date> dateFromString(const QString& text, const QString& pattern);

// Weekday numbered Sunday 1 ... Saturday 7.
DateComponents dateComponents(platform::Date date);
// Monday 1 ... Sunday 7.
int weekdayWithDate(platform::Date date);

} // namespace NSDateKYAdditions
