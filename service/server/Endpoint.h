#pragma once

#include "service/server/LocalService.h"

#include <QString>

#include <limits>
#include <optional>

// What the service's endpoints answer with and read their requests by, the
// same for every domain: an answer of a kind has one shape, and a field is
// read by one function whose rule each endpoint states.
namespace endpoint {

// The store could not be read or written; nothing changed.
constexpr int kStoreFailedCode = 100500;

// The envelope of a request refused with a business code; `msg` is UTF-8.
LocalService::Answer refusal(int code, const char* msg);
// The envelope of a success (kSuccessCode), with the payload's keys beside
// "code" and "msg"; `msg` is UTF-8.
LocalService::Answer success(const char* msg, const platform::Json& payload = platform::Json::object());
// A success's envelope with "msg" "success", for the payload's members to
// be set into in place, so that a large payload is never copied into it;
// answerOf() makes it the answer.
platform::Json successBody();
LocalService::Answer answerOf(const platform::Json& body);
// kStoreFailedCode, with the text the app shows as is.
LocalService::Answer storeFailure();

// A mainland mobile number: 11 digits, the first a 1.
bool isMobile(const QString& phone);

// The first value of a form field; nothing when it is absent (where
// Request::formField reads it as empty).
std::optional<QString> field(const LocalService::Request& request, const QString& name);

// How a whole-number field is read. The endpoints have always read theirs
// differently (a "+5", an empty field, a number past the plan's days), and
// their clients rely on it, so each endpoint states its reading with one of
// these. Blanks around the value are dropped first, always; the defaults
// read the rest as QString::toULongLong does.
struct NumberRule {
    // What an absent field reads as; nothing refuses it.
    std::optional<quint64> absent = 0;
    // An empty field, or one of blanks, reads as absent rather than being
    // refused.
    bool emptyIsAbsent = false;
    // Decimal digits only. Without it, QString::toULongLong (base 10)
    // decides, and it takes a leading '+' too ("+5" is 5).
    bool digitsOnly = false;
    // The most characters taken, blanks around aside; a longer value is
    // refused even when it is a small number with zeros in front.
    qsizetype maxLength = std::numeric_limits<qsizetype>::max();
    // The largest number taken.
    quint64 largest = std::numeric_limits<quint64>::max();
};

// The first value of a whole-number field read by `rule`; nothing when the
// rule refuses it.
std::optional<quint64> numberField(const LocalService::Request& request, const QString& name,
                                   const NumberRule& rule = {});

} // namespace endpoint
