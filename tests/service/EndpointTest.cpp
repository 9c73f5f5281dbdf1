/*
 * Checks the request helpers every service endpoint shares: reading a numeric form field under a
 * NumberRule, reading a plain field, checking a mobile number, and building the JSON answers.
 * posted() builds a bare POST whose form-encoded body carries the fields, and each test reads them
 * back through the helpers under test. The number test runs one table of inputs against four
 * rules, so each row shows at once how the rules differ on the same text.
 */
#include "service/server/Endpoint.h"

#include "platform/net/FormEncoding.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace endpoint_test {

using platform::net::FormParams;

namespace {

// A form as a client posts it: every value percent-encoded, so that a "+"
// arrives as a "+" and not as a blank.
LocalService::Request posted(const FormParams& fields) {
    LocalService::Request request;
    request.method = "POST";
    // Only the body carries the fields: no query string and no headers are set, so the helpers
    // read the form from the POST body.
    request.body = platform::net::formEncode(fields);
    return request;
}

// 1 << 40 is 1099511627776, so the "past the plan's days" row, 1099511627777, is one above it and
// only kTask refuses it.
constexpr quint64 kLatestTimeLine = quint64(1) << 40;
// The value kCourse and kFamily give when the field is absent, and kFamily also when it is left
// empty.
constexpr quint64 kPageSize = 10;

// The readings the endpoints state: the plan's time lines (digits only, at
// most 20 of them, within the plan's days), the courses' and the family's
// page sizes (as QString::toULongLong reads them; the family's empty field
// is absent) and the finish record's fields (digits only, absent refused).
const endpoint::NumberRule kTask{.digitsOnly = true, .maxLength = 20, .largest = kLatestTimeLine};
// kCourse is not digits-only, so "+5" reads as 5 and 21 characters with leading zeros still read
// as 12, but an empty or blank-only field is refused rather than defaulted.
const endpoint::NumberRule kCourse{.absent = kPageSize};
const endpoint::NumberRule kFamily{.absent = kPageSize, .emptyIsAbsent = true};
const endpoint::NumberRule kFinish{.absent = std::nullopt, .digitsOnly = true};

} // namespace

// An empty optional is a refusal. kTask sets no absent value, and the table shows an absent field
// then reads as 0. Trailing and leading blanks are trimmed under every rule ("  12 " is 12 for all
// four). "18446744073709551616" is one past the largest 64-bit value, so every rule refuses it.
TEST(EndpointTest, EachNumberRuleTakesWhatItsEndpointAlwaysTook) {
    const std::optional<quint64> refused;
    struct Case {
        const char* name;
        // Only "n" is read, so the "absent" row posts another field to keep the body non-empty.
        FormParams fields; // the field read is "n"
        std::optional<quint64> task, course, family, finish;
    };
    const Case cases[] = {
        {"absent", {{"other", "3"}}, 0, kPageSize, kPageSize, refused},
        {"empty", {{"n", ""}}, refused, refused, kPageSize, refused},
        {"blanks only", {{"n", "   "}}, refused, refused, kPageSize, refused},
        {"blanks around", {{"n", "  12 "}}, 12, 12, 12, 12},
        {"a plus sign", {{"n", "+5"}}, refused, 5, 5, refused},
        {"a minus sign", {{"n", "-1"}}, refused, refused, refused, refused},
        {"a fraction", {{"n", "1.5"}}, refused, refused, refused, refused},
        {"text", {{"n", "abc"}}, refused, refused, refused, refused},
        {"25 digits", {{"n", "1234567890123456789012345"}}, refused, refused, refused, refused},
        {"past the plan's days", {{"n", "1099511627777"}}, refused, 1099511627777, 1099511627777, 1099511627777},
        {"the largest 64-bit number",
         {{"n", "18446744073709551615"}},
         refused,
         std::numeric_limits<quint64>::max(),
         std::numeric_limits<quint64>::max(),
         std::numeric_limits<quint64>::max()},
        {"past 64 bits", {{"n", "18446744073709551616"}}, refused, refused, refused, refused},
        {"zeros in front past 20 characters", {{"n", "000000000000000000012"}}, refused, 12, 12, 12},
        {"the first of two values", {{"n", "7"}, {"n", "8"}}, 7, 7, 7, 7},
    };
    // Each case is posted once and read under all four rules, and SCOPED_TRACE tags a failure with
    // the case name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LocalService::Request request = posted(c.fields);
        EXPECT_EQ(endpoint::numberField(request, "n", kTask), c.task) << "task";
        EXPECT_EQ(endpoint::numberField(request, "n", kCourse), c.course) << "course";
        EXPECT_EQ(endpoint::numberField(request, "n", kFamily), c.family) << "family";
        EXPECT_EQ(endpoint::numberField(request, "n", kFinish), c.finish) << "finish";
    }
}

// The bodies are compared byte for byte, so the key order matters: "code" first, then "msg", then
// any extra members of success().
TEST(EndpointTest, TheSharedAnswersAreTheEnvelopesTheAppReads) {
    EXPECT_EQ(endpoint::storeFailure().body,
              QStringLiteral(R"({"code":100500,"msg":"系统繁忙，请稍后再试"})").toUtf8());
    EXPECT_EQ(endpoint::refusal(7, "参数错误").body, QStringLiteral(R"({"code":7,"msg":"参数错误"})").toUtf8());
    EXPECT_EQ(endpoint::success("success", platform::Json::object({{QStringLiteral("n"), 1}})).body,
              R"({"code":0,"msg":"success","n":1})");
    platform::Json body = endpoint::successBody();
    body.set(QStringLiteral("n"), 1);
    // A body from successBody() with a member set on it serialises to the same bytes as success()
    // with that member.
    EXPECT_EQ(endpoint::answerOf(body).body, R"({"code":0,"msg":"success","n":1})");
}

// An empty value is present and reads as an empty string, not as absent; with a repeated key the
// first value wins, and "a b" comes back with its blank decoded.
TEST(EndpointTest, AFieldLeftEmptyIsThereAndAnAbsentOneIsNot) {
    const LocalService::Request request = posted({{"empty", ""}, {"word", "a b"}, {"word", "c"}});
    EXPECT_EQ(endpoint::field(request, "empty"), QString());
    EXPECT_EQ(endpoint::field(request, "word"), QStringLiteral("a b"));
    EXPECT_EQ(endpoint::field(request, "absent"), std::nullopt);
}

// Exactly eleven characters, a leading '1' and digits only; a leading blank is not trimmed here,
// so " 13812345678" is refused.
TEST(EndpointTest, AMobileNumberIsElevenDigitsFromA1) {
    struct Case {
        QString phone;
        bool mobile;
    };
    const Case cases[] = {
        {"13812345678", true},  {"23812345678", false},  {"1381234567", false}, {"138123456789", false},
        {"1381234567x", false}, {" 13812345678", false}, {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(endpoint::isMobile(c.phone), c.mobile) << c.phone.toStdString();
    }
}

} // namespace endpoint_test
