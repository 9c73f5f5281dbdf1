/*
 * Checks the platform Json value type through its public interface only: parsing text into typed
 * values, lenient conversions, compact dumping, key order, the split between missing and null,
 * deep equality, copy semantics, error reporting and the nesting limit. A second parser, reached
 * through parseWithoutFastPath, is held to the same results as parse. Tests share no state, and
 * each builds its values by parsing or by the constructors and factories. The parsed helper turns
 * a parse error into a non-fatal failure, so one bad case still lets the rest of a table run.
 */
#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace json_test {

using namespace platform;

namespace {

// Bounds that numeric conversions clamp to, named once for the tables below.
constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();
constexpr qint64 kInt64Min = std::numeric_limits<qint64>::min();
constexpr quint64 kUInt64Max = std::numeric_limits<quint64>::max();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Reports a failed parse with its text and message, then returns a missing Json so that value() is
// read only from a successful result.
Json parsed(const char* text) {
    auto result = Json::parse(text);
    EXPECT_TRUE(result.ok()) << text << ": " << result.error().message.toStdString();
    return result.ok() ? result.value() : Json();
}

} // namespace

TEST(Json, ParsedKindsAndTheirPredicates) {
    using T = Json::Type;
    struct Case {
        const char* text;
        T type;
    };
    // Integer literals up to the int64 maximum are Int; one past it, 9223372036854775808, becomes
    // UInt, up to the uint64 maximum; a fraction or exponent makes a Double even when the number
    // is integral, as in "12.0" and "1e3".
    const Case cases[] = {
        {"null", T::Null},
        {"false", T::Bool},
        {"12", T::Int},
        {"-12", T::Int},
        {"9223372036854775807", T::Int},
        {"9223372036854775808", T::UInt},
        {"18446744073709551615", T::UInt},
        {"12.0", T::Double},
        {"1e3", T::Double},
        {"\"12\"", T::String},
        {"[]", T::Array},
        {"{}", T::Object},
    };
    // The predicates must agree with type(): isInteger covers both Int and UInt, and isNumber adds
    // Double.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Json json = parsed(c.text);
        EXPECT_EQ(json.type(), c.type);
        EXPECT_FALSE(json.isMissing());
        EXPECT_EQ(json.isNull(), c.type == T::Null);
        EXPECT_EQ(json.isBool(), c.type == T::Bool);
        EXPECT_EQ(json.isInteger(), c.type == T::Int || c.type == T::UInt);
        EXPECT_EQ(json.isNumber(), json.isInteger() || c.type == T::Double);
        EXPECT_EQ(json.isDouble(), c.type == T::Double);
        EXPECT_EQ(json.isString(), c.type == T::String);
        EXPECT_EQ(json.isArray(), c.type == T::Array);
        EXPECT_EQ(json.isObject(), c.type == T::Object);
    }
    EXPECT_EQ(Json().type(), T::Missing);
    EXPECT_EQ(Json(std::uint8_t(7)).type(), T::Int);
    EXPECT_EQ(Json(std::size_t(7)).type(), T::Int);
    EXPECT_EQ(Json(kUInt64Max).type(), T::UInt);
    EXPECT_EQ(Json(-1L).type(), T::Int);
    EXPECT_EQ(Json(1.5f).type(), T::Double);
    EXPECT_EQ(Json(nullptr).type(), T::Null);
}

// Every accessor answers for every kind, giving 0, false or empty text for null, missing and
// containers rather than failing. Numbers clamp to the target's range: the uint64 maximum reads as
// the int64 maximum through intValue and as 0x1p64 through doubleValue, because 2^64 is the
// nearest double; negatives give 0 as unsigned; fractions truncate toward zero, so 12.7 gives 12
// and -12.7 gives -12; integral doubles print as integers, with 1e16 and larger in exponent form.
TEST(Json, ConversionsReadEveryKindLeniently) {
    struct Case {
        const char* name;
        Json value;
        qint64 intValue;
        quint64 uint64Value;
        double doubleValue;
        bool boolValue;
        QString stringValue;
    };
    // Text is read by its leading number after optional whitespace and sign, so "12abc" gives 12.
    // The integer read stops at a point or exponent: "-0.5e2" gives 0 as an integer but -50 as a
    // double, and "1e-400" gives 1 but underflows to 0. boolValue follows the integer read, so
    // "-0.5e2" is false and "01" true, and besides that it is true for "YES" and "true". An
    // out-of-range exponent in text gives an infinite double, and "inf" and "nan" read as no
    // number.
    const Case cases[] = {
        {"missing", Json(), 0, 0, 0, false, ""},
        {"null", Json::null(), 0, 0, 0, false, ""},
        {"array", Json::array({1}), 0, 0, 0, false, ""},
        {"object", Json::object({{"a", 1}}), 0, 0, 0, false, ""},
        {"true", true, 1, 1, 1, true, "1"},
        {"false", false, 0, 0, 0, false, "0"},
        {"zero", 0, 0, 0, 0, false, "0"},
        {"negative", -3, -3, 0, -3, true, "-3"},
        {"largest id", kUInt64Max, kInt64Max, kUInt64Max, 0x1p64, true, "18446744073709551615"},
        {"integral double", 12.0, 12, 12, 12, true, "12"},
        {"fraction", 12.7, 12, 12, 12.7, true, "12.7"},
        {"negative fraction", -12.7, -12, 0, -12.7, true, "-12.7"},
        {"small fraction", 0.1, 0, 0, 0.1, true, "0.1"},
        {"timestamp in ms", 1234567890123.0, 1234567890123, 1234567890123, 1234567890123.0, true, "1234567890123"},
        {"1e16", 1e16, 10000000000000000, 10000000000000000, 1e16, true, "1e+16"},
        {"huge double", 1e300, kInt64Max, kUInt64Max, 1e300, true, "1e+300"},
        {"hugely negative double", -1e300, kInt64Min, 0, -1e300, true, "-1e+300"},
        {"text digits then letters", "12abc", 12, 12, 12, true, "12abc"},
        {"text letters", "abc", 0, 0, 0, false, "abc"},
        {"empty text", "", 0, 0, 0, false, ""},
        {"text with space and sign", " \t\n-3", -3, 0, -3, true, " \t\n-3"},
        {"text with plus", "+7", 7, 7, 7, true, "+7"},
        {"text fraction", "12.7", 12, 12, 12.7, true, "12.7"},
        {"text exponent", "-0.5e2", 0, 0, -50, false, "-0.5e2"},
        {"text leading point", ".5", 0, 0, 0.5, false, ".5"},
        {"text YES", "YES", 0, 0, 0, true, "YES"},
        {"text true", "true", 0, 0, 0, true, "true"},
        {"text no", "no", 0, 0, 0, false, "no"},
        {"text zero", "0", 0, 0, 0, false, "0"},
        {"text zero-padded", "01", 1, 1, 1, true, "01"},
        {"text largest id", "18446744073709551615", kInt64Max, kUInt64Max, 0x1p64, true, "18446744073709551615"},
        {"text smallest int", "-9223372036854775808", kInt64Min, 0, -0x1p63, true, "-9223372036854775808"},
        {"text too large", "99999999999999999999", kInt64Max, kUInt64Max, 1e20, true, "99999999999999999999"},
        {"text too small", "-99999999999999999999", kInt64Min, 0, -1e20, true, "-99999999999999999999"},
        {"text overflowing double", "-1e400", -1, 0, -kInfinity, true, "-1e400"},
        {"text underflowing double", "1e-400", 1, 1, 0, true, "1e-400"},
        {"text tiny without exponent", ("0." + std::string(400, '0') + "1").c_str(), 0, 0, 0, false,
         QString("0." + QString(400, '0') + "1")},
        {"text inf", "inf", 0, 0, 0, false, "inf"},
        {"text nan", "nan", 0, 0, 0, false, "nan"},
        {"text non-ASCII", "Größe", 0, 0, 0, false, "Größe"},
    };
    // Doubles are compared exactly, so each expected value must be the very double the conversion
    // produces.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.intValue(), c.intValue);
        EXPECT_EQ(c.value.uint64Value(), c.uint64Value);
        EXPECT_EQ(c.value.doubleValue(), c.doubleValue);
        EXPECT_EQ(c.value.boolValue(), c.boolValue);
        EXPECT_EQ(c.value.stringValue(), c.stringValue);
    }
}

TEST(Json, DumpIsCompactAndReadsBackTheSame) {
    struct Case {
        const char* text;
        const char* dumped;
    };
    const Case cases[] = {
        {" { \"b\" : 1 , \"a\" : [ true , null ] } ", R"({"b":1,"a":[true,null]})"},
        {"18446744073709551615", "18446744073709551615"},
        {"1234567890123456789", "1234567890123456789"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"12.0", "12"},
        {"-1e15", "-1000000000000000"},
        {"9007199254740991.0", "9007199254740991"},
        {"1e16", "1e+16"},
        {"0.1", "0.1"},
        {"1.5e300", "1.5e+300"},
        {R"("caf\u00e9 \ud83d\ude00")", "\"café 😀\""},
        {R"({"quote\"key":"line\nbreak\\"})", R"({"quote\"key":"line\nbreak\\"})"},
    };
    // Parsing the dump must give an equal value; "12.0" dumps as "12", which still compares equal
    // because numbers compare by value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Json json = parsed(c.text);
        EXPECT_EQ(json.dump(), QByteArray(c.dumped));
        EXPECT_EQ(parsed(c.dumped), json);
    }
    // Missing and NaN have no JSON form and dump as null.
    EXPECT_EQ(Json().dump(), "null");
    EXPECT_EQ(Json(std::nan("")).dump(), "null");
    // A missing member is left out of an object's dump, while a missing array element is written
    // as null.
    const Json built = Json::object({
        {"code", 0},
        {"msg", "ok"},
        {"ratio", 2.0},
        {"data", Json::array({1, "x", nullptr, Json()})},
        {"absent", Json()},
    });
    EXPECT_EQ(built.dump(), R"({"code":0,"msg":"ok","ratio":2,"data":[1,"x",null,null]})");
}

// Replacing a key keeps its place, so "z" stays first; a new key goes to the end; removing an
// absent key changes nothing; nested objects keep their own order.
TEST(Json, KeyOrderSurvivesParseSetRemoveAndDump) {
    Json json = parsed(R"({"z":1,"a":2,"m":{"y":1,"b":2}})");
    json.set("c", 3);
    json.set("z", "replaced");
    json.remove("a");
    json.remove("not there");
    EXPECT_EQ(json.keys(), QStringList({"z", "m", "c"}));
    EXPECT_EQ(json.dump(), R"({"z":"replaced","m":{"y":1,"b":2},"c":3})");
    EXPECT_EQ(json.size(), 3);

    // members() yields pairs in key order, and stringValue of an integer gives its digits.
    QStringList visited;
    for (const auto& [key, value] : json["m"].members()) {
        visited.append(key + "=" + value.stringValue());
    }
    EXPECT_EQ(visited, QStringList({"y=1", "b=2"}));
}

// U+FEFF is kept at the start of keys and texts whether written raw or as an escape, so the bare
// key "k" is not found.
TEST(Json, AByteOrderMarkIsACharacterLikeAnyOther) {
    // Keys and texts that start with U+FEFF, written raw and escaped.
    for (const char* text : {"{\"\xEF\xBB\xBFk\":\"\xEF\xBB\xBFv\"}", R"({"\ufeffk":"\ufeffv"})"}) {
        SCOPED_TRACE(text);
        const Json json = parsed(text);
        const QString bom(QChar(0xFEFF));
        EXPECT_EQ(json.keys(), QStringList({bom + "k"}));
        // Looking up each key that members() reports must find the same value.
        for (const auto& [key, value] : json.members()) {
            EXPECT_EQ(json.value(key), value);
        }
        EXPECT_EQ(json[bom + "k"].stringValue(), bom + "v");
        EXPECT_TRUE(json["k"].isMissing());
        EXPECT_EQ(parsed(json.dump()), json);
    }
}

// An explicit null is a value that is present; a lookup that finds nothing gives missing instead.
TEST(Json, LookupsThatFindNothingGiveMissingNotNull) {
    const Json json = parsed(R"({"a":null,"list":[1,2],"n":5})");
    EXPECT_TRUE(json["a"].isNull());
    EXPECT_FALSE(json["a"].isMissing());
    EXPECT_TRUE(json.contains("a"));

    // Missing comes from an absent key, a key looked up on a number, null, missing or array, an
    // index out of range including -1, and an index on an object; all have size 0.
    const Json nothing[] = {
        json["b"],          json["n"]["x"],      json["a"]["x"], json["b"]["c"], json["list"]["0"],
        json["list"].at(2), json["list"].at(-1), json.at(0),     Json()["x"],
    };
    for (const Json& missing : nothing) {
        EXPECT_TRUE(missing.isMissing());
        EXPECT_FALSE(missing.isNull());
        EXPECT_EQ(missing.size(), 0);
    }
    EXPECT_FALSE(json.contains("b"));
    EXPECT_FALSE(json["n"].contains("n"));
    EXPECT_NE(json["a"], json["b"]);
    EXPECT_EQ(json["a"], Json::null());
    EXPECT_EQ(json["b"], Json());
}

// Objects compare as sets of keys regardless of order, arrays in order, and numbers by value
// across Int, UInt and Double, so 1 equals 1.0 but the uint64 maximum differs from -1. A bool
// never equals a number, nor text a number, and null, missing and empty text all differ.
TEST(Json, EqualityIsDeepAndComparesNumbersByValue) {
    struct Case {
        const char* name;
        Json a;
        Json b;
        bool equal;
    };
    const Case cases[] = {
        {"objects in another key order", parsed(R"({"a":1,"b":[1,{"c":2}]})"), parsed(R"({"b":[1,{"c":2}],"a":1})"),
         true},
        {"object with a different member", parsed(R"({"a":1,"b":2})"), parsed(R"({"a":1,"c":2})"), false},
        {"object with one more member", parsed(R"({"a":1})"), parsed(R"({"a":1,"b":2})"), false},
        {"arrays keep order", Json::array({1, 2}), Json::array({2, 1}), false},
        {"integer and double", 1, 1.0, true},
        {"parsed and built integer", parsed("12"), qint64(12), true},
        {"largest id and -1", kUInt64Max, -1, false},
        {"largest id by kind", parsed("18446744073709551615"), kUInt64Max, true},
        {"bool and number", true, 1, false},
        {"text and number", "1", 1, false},
        {"null and missing", Json::null(), Json(), false},
        {"missing and missing", Json(), Json(), true},
        {"null and empty text", Json::null(), "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Both orders are checked so that equality is symmetric between kinds.
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}

// Lookups give copies: editing a child leaves the parent as it was, and editing the parent leaves
// children already taken as they were.
TEST(Json, ChildrenAndParentsNeverSeeEachOthersChanges) {
    Json root = parsed(R"({"user":{"name":"A","tags":[1]}})");
    Json user = root["user"];
    Json tags = user["tags"];

    user.set("name", "B");
    tags.append(2);
    EXPECT_EQ(root.dump(), R"({"user":{"name":"A","tags":[1]}})");
    EXPECT_EQ(user.dump(), R"({"name":"B","tags":[1]})");
    EXPECT_EQ(tags.dump(), "[1,2]");

    const Json before = root["user"];
    root.set("user", Json::object({{"name", "C"}}));
    root.remove("missing");
    EXPECT_EQ(before.dump(), R"({"name":"A","tags":[1]})");
    EXPECT_EQ(root["user"]["name"].stringValue(), "C");

    // A copied root changes without the original seeing it.
    Json copy = root;
    copy.set("extra", 1);
    EXPECT_FALSE(root.contains("extra"));
}

// A value taken from a tree stays usable and editable after the tree replaced that branch and went
// out of scope.
TEST(Json, ValuesOutliveTheTreeTheyCameFrom) {
    Json grandchild;
    {
        Json root = parsed(R"({"a":{"b":{"c":1}}})");
        grandchild = root["a"]["b"];
        root.set("a", 0);
    }
    grandchild.set("d", 2);
    EXPECT_EQ(grandchild.dump(), R"({"c":1,"d":2})");
}

// Storing a value in itself stores a copy of it as it was before the call, so "self" holds only
// "a" and no cycle forms.
TEST(Json, StoringAValueInsideItselfStoresItsOldSelf) {
    Json json = Json::object({{"a", Json::object({{"b", 1}})}});
    json.set("self", json);
    json.set("copy", json["a"]);
    EXPECT_EQ(json.dump(), R"({"a":{"b":1},"self":{"a":{"b":1}},"copy":{"b":1}})");

    // The same holds for appending: the list holds its former single element, giving "[1,[1]]".
    Json list = Json::array({1});
    list.append(list);
    EXPECT_EQ(list.dump(), "[1,[1]]");

    // Appending copies, so the later change to item does not reach the list.
    Json item = Json::object({{"n", 1}});
    list.append(item);
    item.set("n", 2);
    EXPECT_EQ(list.at(2)["n"].intValue(), 1);
}

// set turns missing or null into an object, and append turns missing into an array. Setting a
// member to missing leaves it out of the dump, giving "{}", while null is kept.
TEST(Json, MutatorsTurnMissingAndNullIntoContainers) {
    Json object;
    object.set("a", 1);
    EXPECT_EQ(object.dump(), R"({"a":1})");
    Json fromNull = Json::null();
    fromNull.set("a", Json::null());
    EXPECT_EQ(fromNull.dump(), R"({"a":null})");
    fromNull.set("a", Json());
    EXPECT_EQ(fromNull.dump(), "{}");

    // A missing element appended to an array comes back from toArray as null, since null and
    // missing never compare equal.
    Json array;
    array.append("x");
    array.append(Json());
    EXPECT_EQ(array.dump(), R"(["x",null])");

    std::vector<QString> seen;
    array.forEach([&seen](const Json& item) { seen.push_back(item.dump()); });
    EXPECT_EQ(seen, (std::vector<QString>{"\"x\"", "null"}));
    EXPECT_EQ(array.toArray(), (std::vector<Json>{"x", Json::null()}));
    // toArray on anything but an array is empty.
    EXPECT_TRUE(Json(5).toArray().empty());
}

// Every malformed text fails with domain "Json", code kMalformed and a message that names a
// column.
TEST(Json, MalformedTextGivesAnErrorNamingWhereItWentWrong) {
    struct Case {
        const char* name;
        QByteArray text;
    };
    const Case cases[] = {
        {"unclosed object", "{"},     {"trailing comma", "[1,]"},      {"empty", ""},
        {"cut literal", "nul"},       {"missing colon", R"({"a" 1})"}, {"trailing text", "[1] x"},
        {"single quotes", "{'a':1}"}, {"bad UTF-8", "\"\xff\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = Json::parse(c.text);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().domain, "Json");
        EXPECT_EQ(result.error().code, Json::kMalformed);
        EXPECT_TRUE(result.error().message.contains("column")) << result.error().message.toStdString();
    }
    // A null byte view fails like empty text.
    EXPECT_FALSE(Json::parse(QByteArrayView()).ok());
    // An exponent too long for 64 bits still reads by its sign: a tiny
    // number is zero, a huge one out of range.
    const auto farTiny = Json::parse("-91e-9223323372036854775809");
    ASSERT_TRUE(farTiny.ok());
    EXPECT_EQ(farTiny.value().doubleValue(), 0.0);
    // A number out of double range is a parse error, not infinity, unlike text read through
    // doubleValue.
    EXPECT_FALSE(Json::parse("9e99999999999999999999").ok());
    const auto tooLarge = Json::parse("1e400");
    ASSERT_FALSE(tooLarge.ok());
    EXPECT_EQ(tooLarge.error().code, Json::kMalformed);
}

// Exactly kMaxDepth nested arrays parse; one level more, and a depth far beyond it, fail with
// kTooDeep rather than another error.
TEST(Json, NestingIsLimited) {
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    EXPECT_TRUE(Json::parse(nested(Json::kMaxDepth)).ok());
    for (int depth : {Json::kMaxDepth + 1, 100000}) {
        const auto result = Json::parse(nested(depth));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, Json::kTooDeep);
    }
}

namespace {

// Kinds and values all the way down, keys in order: what two parses of one
// text must agree on.
std::string shape(const Json& json) {
    // Prefixes each value with its kind and lists object members in order, so it catches
    // differences in kind or key order that equality, which ignores key order and compares numbers
    // by value, would pass.
    std::string out = std::to_string(int(json.type())) + ":";
    if (json.isArray()) {
        json.forEach([&out](const Json& item) { out += shape(item) + ","; });
    } else if (json.isObject()) {
        for (const auto& [key, value] : json.members()) {
            out += key.toStdString() + "=" + shape(value) + ",";
        }
    } else {
        out += json.dump().toStdString();
    }
    return out;
}

} // namespace

// The wide object has 40 members whose keys repeat after 30, so k0 to k9 appear twice in one large
// object; the other texts cover repeated keys, escapes, numbers out of range, whitespace,
// non-ASCII keys, invalid surrogates and control bytes, malformed input and both sides of the
// depth limit.
TEST(Json, TheFastAndThePlainParserReadTheSame) {
    std::string wide = "{";
    for (int i = 0; i < 40; ++i) {
        wide += "\"k" + std::to_string(i % 30) + "\":" + std::to_string(i) + ",";
    }
    wide += "\"last\":[]}";
    const std::string texts[] = {
        R"({"a":1,"b":[true,false,null,"x",-0,-0.0,0.5,1e2,-12]})",
        R"({"a":1,"b":2,"a":{"c":3}})",
        wide,
        "\xEF\xBB\xBF[1]",
        R"("caf\u00e9 \ud83d\ude00 \u0000 \/ \"")",
        "18446744073709551616",
        "-9223372036854775809",
        "[123456789012345678901234567890]",
        "9223372036854775808",
        "1e-400",
        "-1e-400",
        "-91e-9223323372036854775809",
        "9e99999999999999999999",
        " \t\r\n[ ] ",
        "{\"\":\"\",\"\xE4\xBD\xA0\":\"\xE5\xA5\xBD\"}",
        "[1e400]",
        "[\"\\ud800\"]",
        "\"\\udc00\"",
        "[1,]",
        "{\"a\":1}x",
        "\"\x7f\x01\"",
        "\"\xed\xa0\x80\"",
        std::string(Json::kMaxDepth, '[') + std::string(Json::kMaxDepth, ']'),
        std::string(Json::kMaxDepth + 1, '{'),
        std::string(Json::kMaxDepth + 1, '[') + std::string(Json::kMaxDepth + 1, ']'),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        const QByteArray bytes = QByteArray::fromStdString(text);
        const auto fast = Json::parse(bytes);
        const auto plain = Json::parseWithoutFastPath(bytes);
        // Both parsers must succeed or fail together; failures must carry equal errors, and
        // successes must match in shape, equality and dump.
        ASSERT_EQ(fast.ok(), plain.ok());
        if (!fast.ok()) {
            EXPECT_EQ(fast.error(), plain.error());
            continue;
        }
        EXPECT_EQ(shape(fast.value()), shape(plain.value()));
        EXPECT_EQ(fast.value(), plain.value());
        EXPECT_EQ(fast.value().dump(), plain.value().dump());
    }
}

// Each object repeats key0 at the end, for example 3 members as
// {"key0":0,"key1":1,"key2":2,"key0":"again"}: the size stays 3, key0 keeps its first place and
// the later value "again" wins.
TEST(Json, ParsedObjectsFindEveryKeyAndRepeatedKeysKeepTheirFirstPlace) {
    // Small objects scan their keys, large ones use an index: both the same.
    for (int members : {3, 16, 17, 200}) {
        SCOPED_TRACE(members);
        std::string text = "{";
        for (int i = 0; i < members; ++i) {
            text += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        }
        text += "\"key0\":\"again\"}";
        const Json json = parsed(text.c_str());
        ASSERT_EQ(json.size(), members);
        EXPECT_EQ(json.keys().first(), "key0");
        EXPECT_EQ(json["key0"].stringValue(), "again");
        for (int i = 1; i < members; ++i) {
            EXPECT_EQ(json[QStringLiteral("key%1").arg(i)].intValue(), i);
        }
        // A prefix of the keys and the one key never written are both absent.
        EXPECT_TRUE(json["key"].isMissing());
        EXPECT_FALSE(json.contains(QStringLiteral("key%1").arg(members)));
    }
}

// A parsed tree and an equal built tree compare equal both ways and can be stored inside each
// other.
TEST(Json, ParsedAndBuiltValuesMixFreely) {
    const Json answer = parsed(R"({"user":{"name":"A","tags":[1,2]},"n":1.5})");
    const Json built =
        Json::object({{"user", Json::object({{"name", "A"}, {"tags", Json::array({1, 2})}})}, {"n", 1.5}});
    EXPECT_EQ(answer, built);
    EXPECT_EQ(built, answer);

    // A parsed value stored in a built one, and a built one in a parsed one.
    Json holder = Json::object({{"from answer", answer["user"]}});
    Json edited = answer;
    edited.set("extra", built["user"]["tags"]);
    edited["user"].set("ignored", 1); // a copy: the tree is untouched
    EXPECT_EQ(holder.dump(), R"({"from answer":{"name":"A","tags":[1,2]}})");
    EXPECT_EQ(edited.dump(), R"({"user":{"name":"A","tags":[1,2]},"n":1.5,"extra":[1,2]})");
    EXPECT_EQ(answer.dump(), R"({"user":{"name":"A","tags":[1,2]},"n":1.5})");

    // A parsed value taken whole, from a parse that is already gone.
    Json taken;
    taken.append(Json::parse(R"({"k":"v"})").value());
    EXPECT_EQ(taken.dump(), R"([{"k":"v"}])");
}

// isText compares a string value with Latin-1 text: "Größe" read as UTF-8 matches its Latin-1
// bytes. A number never matches, even where its stringValue would. Missing does not match empty
// text, but an empty string does.
TEST(Json, IsTextComparesWithoutConverting) {
    const Json json = parsed(R"({"status":"finished","size":"Größe","n":1})");
    EXPECT_TRUE(json["status"].isText(QLatin1StringView("finished")));
    EXPECT_FALSE(json["status"].isText(QLatin1StringView("finishe")));
    EXPECT_TRUE(json["size"].isText(QLatin1StringView("Gr\xf6\xdf"
                                                      "e")));
    EXPECT_FALSE(json["n"].isText(QLatin1StringView("1")));
    EXPECT_FALSE(json["absent"].isText(QLatin1StringView("")));
    EXPECT_TRUE(Json("").isText(QLatin1StringView("")));
}

} // namespace json_test
