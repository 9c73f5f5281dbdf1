/*
 * Compiles a date pattern into tokens once, in the constructor, then walks them both to format an
 * instant and to parse text back. Formatting reads the instant's wall-clock fields from the
 * calendar and appends each token in turn. Parsing advances one position through the input,
 * matching literals exactly, and reads numbers into components that the calendar turns into an
 * instant. Numeric tokens with a numeric neighbour are marked so that parsing reads them at a
 * fixed width.
 */
#include "platform/foundation/DateFormatter.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <cassert>

namespace platform {

namespace {

// Any other letter trips the assertion in debug builds and is otherwise kept as literal text.
constexpr QStringView kSupportedLetters = u"yMdHhmsSaE";
constexpr QStringView kNumericLetters = u"yMdHhmsS";

constexpr QStringView kAm = u"上午";
constexpr QStringView kPm = u"下午";

// Indexed by weekday - 1, Sunday first.
constexpr std::array<QStringView, 7> kShortWeekdays = {u"周日", u"周一", u"周二", u"周三", u"周四", u"周五", u"周六"};
constexpr std::array<QStringView, 7> kLongWeekdays = {u"星期日", u"星期一", u"星期二", u"星期三",
                                                      u"星期四", u"星期五", u"星期六"};
constexpr std::array<QStringView, 7> kNarrowWeekdays = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};

// Nine digits is the most read for one field, which keeps a parsed value below 10^9 and so inside
// int. It is also the width of a nanosecond fraction.
constexpr int kMaxDigits = 9;
constexpr int kMaxYear = 9999;

const std::array<QStringView, 7>& weekdayNames(int count) {
    return count <= 3 ? kShortWeekdays : count == 4 ? kLongWeekdays : kNarrowWeekdays;
}

bool isAsciiLetter(QChar ch) {
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z');
}

bool isNumeric(char16_t letter) {
    return letter != 0 && kNumericLetters.contains(QChar(letter));
}

// Collects digits least significant first, then writes the sign, the zero padding and the digits
// in reverse. Padding counts digits only: -5 at width 3 gives "-005", and 123 at width 2 stays
// "123". The magnitude is taken in unsigned arithmetic so that the most negative int converts too.
void appendNumber(QString& out, int value, int width) {
    char digits[12];
    int n = 0;
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        out += QLatin1Char('-');
    }
    for (int i = n; i < width; ++i) {
        out += QLatin1Char('0');
    }
    while (n > 0) {
        out += QLatin1Char(digits[--n]);
    }
}

// Reads between `minDigits` and `maxDigits` ASCII digits at `pos`.
std::optional<int> readNumber(QStringView text, qsizetype& pos, int minDigits, int maxDigits,
                              int* digitCount = nullptr) {
    // Reads greedily up to maxDigits. With too few digits it returns empty and leaves pos
    // unchanged.
    int value = 0;
    int n = 0;
    while (n < maxDigits && pos + n < text.size() && text[pos + n] >= u'0' && text[pos + n] <= u'9') {
        value = value * 10 + (text[pos + n].unicode() - u'0');
        ++n;
    }
    if (n < minDigits) {
        return std::nullopt;
    }
    pos += n;
    if (digitCount) {
        *digitCount = n;
    }
    return value;
}

// Matches one of `names` at `pos`, returning its index.
template <std::size_t N>
std::optional<int> readName(QStringView text, qsizetype& pos, const std::array<QStringView, N>& names) {
    // Names are tried in array order, and the first prefix match wins.
    for (std::size_t i = 0; i < N; ++i) {
        if (text.mid(pos).startsWith(names[i])) {
            pos += names[i].size();
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

} // namespace

// An unterminated quote takes the rest of the pattern as literal text. A run such as "yyyy"
// becomes one token with count 4.
DateFormatter::DateFormatter(const QString& pattern, TimeZone zone) : pattern_(pattern), calendar_(std::move(zone)) {
    const qsizetype size = pattern.size();
    for (qsizetype i = 0; i < size;) {
        const QChar ch = pattern[i];
        if (ch == u'\'') {
            // A quoted run, where '' stands for one quote; '' outside a run
            // is a quote too.
            QString literal;
            ++i;
            while (i < size) {
                if (pattern[i] == u'\'') {
                    if (i + 1 < size && pattern[i + 1] == u'\'') {
                        literal += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal += pattern[i++];
            }
            appendLiteral(literal.isEmpty() ? QStringLiteral("'") : literal);
            continue;
        }
        if (!isAsciiLetter(ch)) {
            appendLiteral(QString(ch));
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < size && pattern[end] == ch) {
            ++end;
        }
        const bool supported = kSupportedLetters.contains(ch);
        assert(supported && "unsupported date pattern letter; quote literal text");
        if (supported) {
            tokens_.push_back({ch.unicode(), static_cast<int>(end - i), false, {}});
        } else {
            appendLiteral(pattern.mid(i, end - i));
        }
        i = end;
    }
    // Abutting is decided from immediate neighbours only. Adjacent literals are merged, so any
    // literal, a or E token keeps two numbers apart: in "yyyyMMdd" all three fields abut, and in
    // "yyyy-MM" neither does.
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
        const bool previous = i > 0 && isNumeric(tokens_[i - 1].letter);
        const bool next = i + 1 < tokens_.size() && isNumeric(tokens_[i + 1].letter);
        tokens_[i].abutting = isNumeric(tokens_[i].letter) && (previous || next);
    }
}

// Merging keeps a separator in a single token, so the abutting check sees it as one neighbour.
void DateFormatter::appendLiteral(const QString& text) {
    if (!tokens_.empty() && tokens_.back().letter == 0) {
        tokens_.back().text += text;
    } else {
        tokens_.push_back({0, 0, false, text});
    }
}

QString DateFormatter::string(Date date) const {
    const DateComponents c = calendar_.components(date);
    QString out;
    out.reserve(pattern_.size() + 8);
    for (const Token& token : tokens_) {
        const int width = token.count == 1 ? 1 : token.count;
        switch (token.letter) {
        case 0:
            out += token.text;
            break;
        case u'y':
            // Two letters print the year modulo 100 (2024 gives "24"); any other count pads the
            // full year to that count.
            appendNumber(out, token.count == 2 ? c.year % 100 : c.year, width);
            break;
        case u'M':
            // Capping the width at 2 is what makes "MMM" and longer act as "MM".
            appendNumber(out, c.month, std::min(width, 2));
            break;
        case u'd':
            appendNumber(out, c.day, width);
            break;
        case u'H':
            appendNumber(out, c.hour, width);
            break;
        case u'h':
            // Hours 0 and 12 both print as 12, and 13 prints as 1.
            appendNumber(out, c.hour % 12 == 0 ? 12 : c.hour % 12, width);
            break;
        case u'm':
            appendNumber(out, c.minute, width);
            break;
        case u's':
            appendNumber(out, c.second, width);
            break;
        case u'S': {
            // Leading digits of the fraction, truncated, zero padded past
            // the nanosecond.
            int scale = 100'000'000;
            // scale steps from 10^8 down to 1, giving one digit at each step; after nine digits it
            // reaches 0 and only zeros follow. A nanosecond value of 123456000 with "SSS" gives
            // "123".
            for (int i = 0; i < token.count; ++i, scale /= 10) {
                out += QLatin1Char(scale > 0 ? char('0' + c.nanosecond / scale % 10) : '0');
            }
            break;
        }
        case u'a':
            out += c.hour < 12 ? kAm : kPm;
            break;
        case u'E':
            // Relies on weekday being 1 ... 7, as Calendar::components fills it.
            out += weekdayNames(token.count)[c.weekday - 1];
            break;
        }
    }
    return out;
}

std::optional<Date> DateFormatter::date(const QString& input) const {
    const QStringView text(input);
    qsizetype pos = 0;
    // The defaults supply 1970-01-01 00:00:00 for each field the pattern lacks.
    DateComponents c;
    std::optional<int> hour24;
    std::optional<int> hour12;
    bool pm = false;
    for (const Token& token : tokens_) {
        if (token.letter == 0) {
            if (!text.mid(pos).startsWith(token.text)) {
                return std::nullopt;
            }
            pos += token.text.size();
            continue;
        }
        if (token.letter == u'a') {
            const auto index = readName(text, pos, std::array{kAm, kPm});
            if (!index) {
                return std::nullopt;
            }
            pm = *index == 1;
            continue;
        }
        if (token.letter == u'E') {
            // The name is consumed but never checked against the date.
            if (!readName(text, pos, weekdayNames(token.count))) {
                return std::nullopt;
            }
            continue;
        }
        int digits = 0;
        // An abutting field takes exactly its pattern width, so "yyyyMMdd" reads "20240305" as
        // 2024, 3 and 5; any other field reads one to nine digits greedily.
        const int minDigits = token.abutting ? std::min(token.count, kMaxDigits) : 1;
        const int maxDigits = token.abutting ? minDigits : kMaxDigits;
        const auto value = readNumber(text, pos, minDigits, maxDigits, &digits);
        if (!value) {
            return std::nullopt;
        }
        switch (token.letter) {
        case u'y':
            // Under "yy", "24" gives 2024, while "2024" in a field that does not abut stays 2024.
            c.year = token.count == 2 && digits == 2 ? 2000 + *value : *value;
            break;
        case u'M':
            c.month = *value;
            break;
        case u'd':
            c.day = *value;
            break;
        case u'H':
            hour24 = *value;
            break;
        case u'h':
            hour12 = *value;
            break;
        case u'm':
            c.minute = *value;
            break;
        case u's':
            c.second = *value;
            break;
        case u'S':
            c.nanosecond = *value;
            // Scales the fraction to nine digits: "5" becomes 500000000.
            for (int i = digits; i < kMaxDigits; ++i) {
                c.nanosecond *= 10;
            }
            break;
        }
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    // A 24-hour field wins over a 12-hour one, and the a marker affects only the 12-hour value.
    if (hour24) {
        c.hour = *hour24;
    } else if (hour12) {
        if (*hour12 < 1 || *hour12 > 12) {
            return std::nullopt;
        }
        // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
        c.hour = *hour12 % 12 + (pm ? 12 : 0);
    }
    // Ranges are checked here because Calendar::date rolls out-of-range fields over instead of
    // rejecting them.
    const bool valid = c.year >= 1 && c.year <= kMaxYear && c.month >= 1 && c.month <= 12 && c.day >= 1
                       && c.day <= Calendar::daysInMonth(c.year, c.month) && c.hour >= 0 && c.hour <= 23
                       && c.minute >= 0 && c.minute <= 59 && c.second >= 0 && c.second <= 59;
    if (!valid) {
        return std::nullopt;
    }
    return calendar_.date(c);
}

} // namespace platform
