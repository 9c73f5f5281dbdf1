#pragma once
// The two representations behind Json and what its parsers share. Private
// to platform/foundation/Json*.cpp.

#include "platform/foundation/Json.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One value of a built or edited tree. Objects keep their keys as UTF-8 in
// insertion order, beside their values; an object with more than
// kIndexedMembers members also carries a hash index of its keys (positions
// only, so that copies of the node can share it).
struct detail::JsonNode {
    struct KeyIndex {
        std::vector<quint32> slots; // position + 1; 0 is free
    };
    using Type = Json::Type;

    Type type = Type::Null; // never Missing; UInt only above INT64_MAX
    union {
        bool flag;
        qint64 integer;
        quint64 unsignedInteger;
        double real = 0;
    };
    std::string text;               // String
    std::vector<JsonNode> items;    // Array items, or Object values
    std::vector<std::string> names; // Object keys, beside items
    std::shared_ptr<KeyIndex> index;
};

namespace detail {

// One value of a parsed document, 16 bytes. Containers hold their children
// side by side further on in the document: an array its items, an object
// key and value in turn (keys are String entries).
// Trivial, so that a document's entries are allocated without being
// cleared first.
struct JsonEntry {
    Json::Type type; // never Missing; UInt only above INT64_MAX
    // String: bytes; Array: items; Object: members.
    quint32 size;
    union {
        bool flag;
        qint64 integer;
        quint64 unsignedInteger;
        double real;
        struct {
            // String: offset of the bytes in `strings`; Array and Object:
            // the entry of the first child.
            quint32 first;
            // Object: offset + 1 of its key index in `indexes`, 0 for none.
            quint32 index;
        } span;
    };
};

// A parsed text, read-only once made, so that any thread may read it.
// Texts are valid UTF-8 (the parser checked), unescaped.
struct JsonDocument {
    std::unique_ptr<JsonEntry[]> entries; // the root first
    std::unique_ptr<char[]> strings;
    // Per object with more than kIndexedMembers members: its capacity (a
    // power of two), then that many slots of member + 1 (0 is free).
    std::vector<quint32> indexes;

    std::string_view text(const JsonEntry& entry) const { return {strings.get() + entry.span.first, entry.size}; }
    std::string_view key(const JsonEntry& object, size_t member) const {
        return text(entries[object.span.first + 2 * member]);
    }
};

namespace json {

// Below this many members a scan of the keys beats hashing one.
constexpr size_t kIndexedMembers = 16;
// The capacity of a key index for `members` keys: at most half full.
size_t indexCapacity(size_t members);
quint64 hashKey(std::string_view key);

// Position of `key` in a document object, or -1.
qsizetype findKey(const JsonDocument& document, const JsonEntry& object, std::string_view key);

// use_count() is read relaxed; whoever finds itself the only owner must also
// see every write the owners that let go made before, or it would edit a
// tree still being read.
template <class T>
bool isUnique(const std::shared_ptr<T>& node) {
    if (node.use_count() != 1) {
        return false;
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

JsonNode intNode(qint64 number);
JsonNode uintNode(quint64 number);
JsonNode doubleNode(double number);
// A key given twice keeps its first place and its last value.
void putMember(JsonNode& object, std::string name, JsonNode value);
// Whether a number whose from_chars result was out of range is too large
// (rather than too small) for a double.
bool overflows(std::string_view number);

// The plain parser (RFC 8259 exactly): nothing when the text was one valid
// value, now in root.
std::optional<Error> parsePlain(const char* begin, const char* end, JsonNode& root);
// The fast parser: the document, or null whenever it refuses the text or
// cannot read it the way the plain parser would.
std::shared_ptr<const JsonDocument> parseFast(const char* begin, const char* end);

} // namespace json
} // namespace detail
} // namespace platform
