/*
 * Thin wrappers over the platform's date formatter and calendar: each call builds a fresh
 * formatter or calendar from its arguments and keeps no state between calls.
 */
#include "kit/NSDateKYAdditions.h"

#include "platform/foundation/DateFormatter.h"

namespace NSDateKYAdditions {

QString dateFormat(platform::Date date, const QString& pattern) {
    return platform::DateFormatter(pattern).string(date);
}

std::optional<platform::Date> dateFromString(const QString& text, const QString& pattern) {
    return platform::DateFormatter(pattern).date(text);
}

DateComponents dateComponents(platform::Date date) {
    return platform::Calendar().components(date);
}

// Monday-first numbering, unlike the weekday field of dateComponents, which counts from Sunday.
int weekdayWithDate(platform::Date date) {
    return platform::Calendar().weekdayMondayFirst(date);
}

} // namespace NSDateKYAdditions
