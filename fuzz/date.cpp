// Dates read and written with patterns and texts from outside, and the
// calendar at any instant, however far out.
#include "fuzz/support/FuzzSupport.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"

#include <cstring>

using namespace platform;

namespace {

const QString kFieldLetters = QStringLiteral("yMdHhmsSaE");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first eight bytes, when there are, are an instant as a double.
    double seconds = 0;
    if (size >= sizeof seconds) {
        std::memcpy(&seconds, data, sizeof seconds);
    }
    const Date instant = Date::fromTimeIntervalSince1970(seconds);
    const auto [patternBytes, text] = fuzzing::splitAtNewline(fuzzing::bytes(data, size));
    // Patterns are the app's own, never outside input: a letter that is no
    // date field is a programming error the formatter asserts on, so such
    // letters are left out here. Texts are anything.
    QString pattern;
    for (const QChar ch : QString::fromUtf8(patternBytes)) {
        const bool letter = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z');
        if (!letter || kFieldLetters.contains(ch)) {
            pattern += ch;
        }
    }
    for (const TimeZone& zone : {TimeZone::fixed(8 * 3600), TimeZone::system()}) {
        const DateFormatter formatter(pattern, zone);
        const QString written = formatter.string(instant);
        if (const auto read = formatter.date(QString::fromUtf8(text))) {
            formatter.string(*read);
        }
        formatter.date(written);
        const Calendar calendar(zone);
        const DateComponents parts = calendar.components(instant);
        calendar.date(parts);
        calendar.startOfDay(instant);
        const Date later = calendar.addingMonths(calendar.addingDays(instant, parts.day), parts.month);
        calendar.daysBetween(instant, later);
        calendar.monthsBetween(later, instant);
        calendar.yearsBetween(instant, later);
        calendar.weekdayMondayFirst(instant);
    }
    return 0;
}
