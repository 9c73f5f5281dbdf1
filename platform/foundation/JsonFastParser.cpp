// The fast parser: simdjson checks and indexes the text with vector
// instructions, and one walk over its result makes the compact document.
#include "platform/foundation/JsonInternal.h"
#include "platform/foundation/PerThread.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>

namespace platform::detail::json {

namespace {

using Type = Json::Type;
using simdjson::dom::element_type;

// A parser keeps its buffers, sized for the largest text it read, for the
// next text; larger texts get a parser of their own, let go after.
constexpr size_t kKeptCapacity = size_t(256) << 10;

// simdjson reads up to SIMDJSON_PADDING bytes past the end of its input.
class PaddedCopy {
public:
    const char* take(const char* begin, size_t size) {
        if (capacity_ < size + simdjson::SIMDJSON_PADDING) {
            capacity_ = size + simdjson::SIMDJSON_PADDING;
            bytes_ = std::make_unique<char[]>(capacity_);
        }
        if (size > 0) {
            std::memcpy(bytes_.get(), begin, size);
        }
        std::memset(bytes_.get() + size, 0, simdjson::SIMDJSON_PADDING);
        return bytes_.get();
    }
    void release() {
        bytes_.reset();
        capacity_ = 0;
    }

private:
    std::unique_ptr<char[]> bytes_;
    size_t capacity_ = 0;
};

// What a thread keeps from one text to the next.
struct Kept {
    simdjson::dom::parser parser;
    PaddedCopy copy;
};

class Builder {
public:
    Builder(JsonDocument& document, const char* strings) : document_(document), strings_(strings) {}

    // False when the text cannot be read as the plain parser would. No
    // document has more entries than its tape has words.
    bool build(simdjson::dom::element root, size_t tapeLength) {
        document_.entries = std::make_unique_for_overwrite<JsonEntry[]>(tapeLength);
        capacity_ = tapeLength;
        used_ = 1;
        if (!value(root, 0, 0)) {
            return false;
        }
        document_.strings = std::make_unique<char[]>(std::max<size_t>(stringsEnd_, 1));
        if (stringsEnd_ > 0) {
            std::memcpy(document_.strings.get(), strings_, stringsEnd_);
        }
        return true;
    }

private:
    // Entries for `count` children, side by side; false when there is no
    // room, which never happens with a well-formed tape.
    bool reserve(size_t count, quint32* first) {
        if (count > capacity_ - used_) {
            return false;
        }
        *first = quint32(used_);
        used_ += count;
        return true;
    }

    JsonEntry text(std::string_view text) {
        JsonEntry entry{};
        entry.type = Type::String;
        entry.size = quint32(text.size());
        entry.span.first = quint32(text.data() - strings_);
        stringsEnd_ = std::max(stringsEnd_, size_t(entry.span.first) + text.size());
        return entry;
    }

    static size_t fingerprint(std::string_view key) {
        return key.empty() ? 0 : key.size() + 7 * quint8(key.front()) + 13 * quint8(key.back());
    }

    std::string_view keyAt(quint32 first, size_t member) const {
        const JsonEntry& key = document_.entries[first + 2 * member];
        return {strings_ + key.span.first, key.size};
    }

    bool value(simdjson::dom::element element, quint32 at, int depth) {
        JsonEntry entry{};
        switch (element.type()) {
        case element_type::ARRAY:
            return array(element.get_array().value_unsafe(), at, depth + 1);
        case element_type::OBJECT:
            return object(element.get_object().value_unsafe(), at, depth + 1);
        case element_type::STRING:
            entry = text(element.get_string().value_unsafe());
            break;
        case element_type::INT64:
            entry.type = Type::Int;
            entry.integer = element.get_int64().value_unsafe();
            break;
        case element_type::UINT64:
            entry.type = Type::UInt;
            entry.unsignedInteger = element.get_uint64().value_unsafe();
            break;
        case element_type::DOUBLE:
            entry.type = Type::Double;
            entry.real = element.get_double().value_unsafe();
            break;
        case element_type::BOOL:
            entry.type = Type::Bool;
            entry.flag = element.get_bool().value_unsafe();
            break;
        case element_type::NULL_VALUE:
            entry.type = Type::Null;
            break;
        }
        document_.entries[at] = entry;
        return true;
    }

    // A saturated count is only a lower bound: count them then.
    template <class Container>
    static size_t countOf(Container container) {
        size_t count = container.size();
        if (count >= simdjson::internal::JSON_COUNT_MASK) {
            count = 0;
            for (auto it = container.begin(); it != container.end(); ++it) {
                ++count;
            }
        }
        return count;
    }

    bool array(simdjson::dom::array array, quint32 at, int depth) {
        if (depth > Json::kMaxDepth) {
            return false;
        }
        const size_t count = countOf(array);
        quint32 first = 0;
        if (!reserve(count, &first)) {
            return false;
        }
        quint32 item = first;
        for (simdjson::dom::element child : array) {
            if (!value(child, item++, depth)) {
                return false;
            }
        }
        JsonEntry& entry = document_.entries[at];
        entry.type = Type::Array;
        entry.size = quint32(count);
        entry.span.first = first;
        entry.span.index = 0;
        return true;
    }

    bool object(simdjson::dom::object object, quint32 at, int depth) {
        if (depth > Json::kMaxDepth) {
            return false;
        }
        const size_t count = countOf(object);
        quint32 first = 0;
        if (!reserve(2 * count, &first)) {
            return false;
        }
        // Large objects get their index as their keys come, which also
        // finds a repeated key without a scan.
        quint32 indexAt = 0;
        size_t capacity = 0;
        if (count > kIndexedMembers) {
            capacity = indexCapacity(count);
            indexAt = quint32(document_.indexes.size() + 1);
            document_.indexes.resize(document_.indexes.size() + 1 + capacity, 0);
            document_.indexes[indexAt - 1] = quint32(capacity);
        }
        size_t members = 0;
        // Small objects scan their keys for a repeat only when a cheap
        // fingerprint of the key (length and end bytes) was seen before.
        quint64 fingerprints = 0;
        for (const simdjson::dom::key_value_pair member : object) {
            const std::string_view key = member.key;
            // A key given twice keeps its first place and its last value.
            size_t position = members;
            if (capacity == 0) {
                const quint64 bit = quint64(1) << (fingerprint(key) & 63);
                const bool seenBefore = (fingerprints & bit) != 0;
                fingerprints |= bit;
                for (size_t i = 0; seenBefore && i < members; ++i) {
                    const std::string_view seen = keyAt(first, i);
                    if (seen.size() == key.size() && std::memcmp(seen.data(), key.data(), key.size()) == 0) {
                        position = i;
                        break;
                    }
                }
            } else {
                quint32* slots = document_.indexes.data() + indexAt;
                const size_t mask = capacity - 1;
                size_t slot = hashKey(key) & mask;
                for (; slots[slot] != 0; slot = (slot + 1) & mask) {
                    if (keyAt(first, slots[slot] - 1) == key) {
                        position = slots[slot] - 1;
                        break;
                    }
                }
                if (position == members) {
                    slots[slot] = quint32(members + 1);
                }
            }
            if (position == members) {
                document_.entries[first + 2 * members] = text(key);
                ++members;
            }
            if (!value(member.value, quint32(first + 2 * position + 1), depth)) {
                return false;
            }
        }
        JsonEntry& entry = document_.entries[at];
        entry.type = Type::Object;
        entry.size = quint32(members);
        entry.span.first = first;
        entry.span.index = indexAt;
        return true;
    }

    JsonDocument& document_;
    const char* strings_;
    size_t stringsEnd_ = 0;
    size_t capacity_ = 0;
    size_t used_ = 0;
};

} // namespace

std::shared_ptr<const JsonDocument> parseFast(const char* begin, const char* end) {
    // Entries and string offsets are 32-bit.
    const size_t size = size_t(end - begin);
    if (size >= (size_t(1) << 31)) {
        return nullptr;
    }
    static PerThread<Kept> keptByThread;
    Kept own;
    Kept& used = size <= kKeptCapacity ? keptByThread.get() : own;
    simdjson::dom::parser& parser = used.parser;
    PaddedCopy& copy = used.copy;

    simdjson::dom::element root;
    if (parser.parse(copy.take(begin, size), size, false).get(root) != simdjson::SUCCESS) {
        return nullptr;
    }
    auto document = std::make_shared<JsonDocument>();
    // The tape's first word tells its length: no more entries than words.
    const size_t tapeLength = size_t(parser.doc.tape[0] & simdjson::internal::JSON_VALUE_MASK) + 1;
    Builder builder(*document, reinterpret_cast<const char*>(parser.doc.string_buf.get()));
    if (!builder.build(root, tapeLength)) {
        return nullptr;
    }
    return document;
}

} // namespace platform::detail::json
