#pragma once

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"

#include <QString>

#include <optional>
#include <vector>

namespace platform {

// Turns instants into text and back with a Unicode date pattern such as
// "yyyy-MM-dd HH:mm:ss", read in one zone. The pattern is split once, here,
// so formatting in list cells stays cheap. Letters understood:
//   y      year: "y" as is, "yy" its last two digits, "yyyy" (and longer)
//          zero padded to that many digits. Two digits read back as 20xx.
//   M, MM  month number. There are no month names: "MMM" and longer act as "MM".
//   d      day of the month        H  hour 0-23      h  hour 1-12
//   m      minute                  s  second         S  fraction of a second
//   a      上午 / 下午
//   E      weekday: "E" to "EEE" 周一, "EEEE" 星期一, "EEEEE" 一
// One letter means the plain number, two or more a number zero padded to
// that width. Text in single quotes is literal ('' is a quote itself), as is
// every character that is not an ASCII letter (年, 月, 日, -, /, spaces).
//
// Reading text back is strict: literals must match exactly, numbers must be
// in range and the day must exist (no 30 February), nothing may follow. A
// number directly next to another number ("yyyyMMdd") takes exactly its
// pattern width. Fields the pattern lacks come from 1970-01-01 00:00:00 in
// the formatter's zone; a weekday is checked for form only. Years run from
// 1 to 9999.
class DateFormatter {
public:
    explicit DateFormatter(const QString& pattern, TimeZone zone = TimeZone::defaultZone());

    const QString& pattern() const { return pattern_; }
    const TimeZone& timeZone() const { return calendar_.timeZone(); }

    QString string(Date date) const;
    std::optional<Date> date(const QString& text) const;

private:
    struct Token {
        char16_t letter = 0; // 0 for literal text
        int count = 0;
        bool abutting = false; // a number next to another number
        QString text;
    };

    void appendLiteral(const QString& text);

    QString pattern_;
    Calendar calendar_;
    std::vector<Token> tokens_;
};

} // namespace platform
