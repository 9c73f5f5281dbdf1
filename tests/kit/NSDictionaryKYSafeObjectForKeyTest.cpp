/*
 * safeObjectForKey returns a field's value with its JSON type unchanged. A missing or null field,
 * or a receiver that is not an object (a number, a missing Json, an array), yields an empty string
 * instead.
 */
#include "kit/NSDictionaryKYSafeObjectForKey.h"

#include <gtest/gtest.h>

namespace ns_dictionary_ky_safe_object_for_key_test {

using NSDictionaryKYSafeObjectForKey::safeObjectForKey;
using platform::Json;

TEST(NSDictionaryKYSafeObjectForKey, AbsentAndNullFieldsReadAsEmptyText) {
    const Json answer =
        Json::parse(R"({"name":"Ann","avatar":null,"count":0,"vip":false,"tags":["a"],"note":""})").value();
    struct Case {
        Json dictionary;
        const char* key;
        Json expected;
    };
    const Case cases[] = {
        {answer, "name", "Ann"},     {answer, "avatar", ""}, {answer, "missing", ""},
        {answer, "count", 0},        {answer, "vip", false}, {answer, "tags", Json::array({"a"})},
        {answer, "note", ""},        {Json(5), "name", ""},  {Json(), "name", ""},
        {Json::array({1}), "0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const Json value = safeObjectForKey(c.dictionary, c.key);
        EXPECT_EQ(value, c.expected);
        // Checking the type as well keeps a value that compares equal under == but has another
        // JSON type from passing.
        EXPECT_EQ(value.type(), c.expected.type());
    }
}

} // namespace ns_dictionary_ky_safe_object_for_key_test
