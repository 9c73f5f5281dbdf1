/*
 * Holds JSON values in one of two forms: a flat parsed document (entries, strings and key indexes,
 * shared by every value taken from it) or a tree of Nodes behind a shared pointer. JsonView reads
 * either form the same way, so dumping, comparing, lookups and the lenient conversions are written
 * once. Any edit goes through mutableNode, which first turns a parsed value into a tree of its own
 * and copies a tree that another Json shares, so other holders never see the change. Keys are kept
 * as UTF-8, and objects with more than kIndexedMembers members get a seeded, open-addressed hash
 * index. parse tries the fast parser first and falls back to the plain one.
 */
#include "platform/foundation/Json.h"

#include "platform/foundation/JsonInternal.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

namespace platform {

using Node = detail::JsonNode;
using Entry = detail::JsonEntry;
using Document = detail::JsonDocument;
using Type = Json::Type;
using detail::json::isUnique;
using detail::json::kIndexedMembers;

namespace {

// Bounds that the lenient conversions below saturate to when text or a double falls out of range.
constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();
constexpr qint64 kInt64Min = std::numeric_limits<qint64>::min();
constexpr quint64 kUInt64Max = std::numeric_limits<quint64>::max();

// Qt's UTF-8 conversion drops a byte-order mark at the start; in a key or a
// text value it is a character like any other and must survive.
QString textFromUtf8(const char* data, qsizetype size) {
    // These are the UTF-8 bytes of U+FEFF. The recursion peels off every leading mark, so
    // "\xEF\xBB\xBF\xEF\xBB\xBFa" comes back as two U+FEFF followed by "a".
    constexpr char kBom[] = "\xEF\xBB\xBF";
    if (size >= 3 && std::memcmp(data, kBom, 3) == 0) {
        return QChar(0xFEFF) + textFromUtf8(data + 3, size - 3);
    }
    return QString::fromUtf8(data, size);
}

// Same as the overload above, for a string_view.
QString textFromUtf8(std::string_view text) {
    return textFromUtf8(text.data(), qsizetype(text.size()));
}

// UTF-8 of a text; most keys and many values are ASCII, copied as they
// are without a converted copy in between.
std::string utf8Of(const QString& text) {
    // Walks the UTF-16 units and narrows them one by one. The first unit at 0x80 or above throws
    // the partial copy away and converts the whole text: "abc" is copied byte for byte, while "é"
    // goes through toStdString.
    const auto* chars = reinterpret_cast<const char16_t*>(text.utf16());
    const auto size = size_t(text.size());
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        if (chars[i] >= 0x80) {
            return text.toStdString();
        }
        bytes[i] = char(chars[i]);
    }
    return bytes;
}

// Only the type is set; every other field keeps its default.
Node scalarNode(Type type) {
    Node node;
    node.type = type;
    return node;
}

Node stringNode(std::string text) {
    Node node = scalarNode(Type::String);
    node.text = std::move(text);
    return node;
}

// Keys ---------------------------------------------------------------------

// Keys are hashed with a seed of this run, so that an answer cannot be
// crafted to make every key of a large object collide.
quint64 hashSeed() {
    // Computed once per process. OR-ing in 1 keeps the seed from ever being zero.
    static const quint64 seed = QRandomGenerator::system()->generate64() | 1;
    return seed;
}

// A looked-up key as UTF-8 bytes, converted only when it is not already
// UTF-8 or ASCII.
class KeyBytes {
public:
    explicit KeyBytes(QAnyStringView key) {
        // visit calls the take overload that matches the encoding the caller's key is actually
        // held in.
        key.visit([this](auto text) { take(text); });
    }
    std::string_view view() const { return view_; }

private:
    static bool isAscii(char c) { return quint8(c) < 0x80; }
    static bool isAscii(char16_t c) { return c < 0x80; }

    // UTF-8 is used as it stands, without a copy. The view points into the caller's key, which
    // lives for the call it is passed to.
    void take(QUtf8StringView text) { view_ = {text.data(), size_t(text.size())}; }
    void take(QLatin1StringView text) {
        // Latin-1 bytes equal their UTF-8 form only below 0x80. A byte such as 0xE9 becomes two
        // bytes in UTF-8, so it needs converting.
        if (std::all_of(text.begin(), text.end(), [](char c) { return isAscii(c); })) {
            view_ = {text.data(), size_t(text.size())};
        } else {
            convert(text.toString());
        }
    }
    void take(QStringView text) {
        const auto* chars = reinterpret_cast<const char16_t*>(text.utf16());
        const auto size = size_t(text.size());
        // An ASCII key of up to 64 units is narrowed into the inline buffer with no allocation. A
        // 65-unit ASCII key, or any non-ASCII one, is converted instead.
        if (size <= sizeof ascii_ && std::all_of(chars, chars + size, [](char16_t c) { return isAscii(c); })) {
            std::copy(chars, chars + size, ascii_);
            view_ = {ascii_, size};
        } else {
            convert(text.toString());
        }
    }
    void convert(const QString& text) {
        // converted_ owns the bytes that view_ then points at.
        converted_ = text.toUtf8();
        view_ = {converted_.constData(), size_t(converted_.size())};
    }

    // Points at the caller's text, at ascii_ or at converted_, depending on which take branch ran.
    std::string_view view_;
    char ascii_[64];
    QByteArray converted_;
};

std::shared_ptr<Node::KeyIndex> buildIndex(const std::vector<std::string>& names) {
    // The table is a power of two at least twice the member count, so a mask replaces the modulo
    // and at least half the slots stay empty. Each name goes in by linear probing. A slot holds
    // position + 1, so 0 marks an empty slot. For example, 40 names give 128 slots and a mask of
    // 127.
    auto index = std::make_shared<Node::KeyIndex>();
    const size_t capacity = detail::json::indexCapacity(names.size());
    index->slots.assign(capacity, 0);
    const size_t mask = capacity - 1;
    for (size_t position = 0; position < names.size(); ++position) {
        size_t slot = detail::json::hashKey(names[position]) & mask;
        while (index->slots[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        index->slots[slot] = quint32(position + 1);
    }
    return index;
}

// The position of a key in an object, or -1.
qsizetype findKey(const Node& node, std::string_view key) {
    // Probes from the key's hash slot until an empty slot; since the table is never more than half
    // full, one always turns up. Comparing the full name settles collisions.
    if (node.index) {
        const auto& slots = node.index->slots;
        const size_t mask = slots.size() - 1;
        for (size_t slot = detail::json::hashKey(key) & mask; slots[slot] != 0; slot = (slot + 1) & mask) {
            const size_t position = slots[slot] - 1;
            if (node.names[position] == key) {
                return qsizetype(position);
            }
        }
        return -1;
    }
    // Objects without an index are scanned in order. The length is compared before the bytes, so
    // names of a different size cost no memcmp.
    for (size_t position = 0; position < node.names.size(); ++position) {
        const std::string& name = node.names[position];
        if (name.size() == key.size() && std::memcmp(name.data(), key.data(), key.size()) == 0) {
            return qsizetype(position);
        }
    }
    return -1;
}

// After a key was added or removed. The index is shared by copies of the
// node and is edited in place only when this node alone holds it.
void reindex(Node& node, bool appended) {
    // Objects at or under the threshold drop their index and are searched by the linear scan.
    if (node.names.size() <= kIndexedMembers) {
        node.index.reset();
        return;
    }
    auto& index = node.index;
    // A slot is added in place only for an append, when an index exists, when no copy of the node
    // shares it (changing a shared table would change the other copy's lookups), and when the
    // table stays at most half full. Anything else rebuilds it; a removal always does, since later
    // positions shift. With 64 slots, a 32nd name fits in place, and a 33rd forces a rebuild to
    // 128.
    const bool inPlace = appended && index && isUnique(index) && node.names.size() * 2 <= index->slots.size();
    if (!inPlace) {
        index = buildIndex(node.names);
        return;
    }
    const size_t mask = index->slots.size() - 1;
    // The appended name is the last one, so its 1-based position is names.size().
    size_t slot = detail::json::hashKey(node.names.back()) & mask;
    while (index->slots[slot] != 0) {
        slot = (slot + 1) & mask;
    }
    index->slots[slot] = quint32(node.names.size());
}

// Lenient text readers -----------------------------------------------------

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view skipSpaceAndSign(std::string_view text, bool* negative) {
    // Skips the same whitespace set as C's isspace, records a minus sign and drops one sign. "
    // -12" gives "12" with negative set; "+-3" gives "-3", whose digit reading is 0.
    const auto start = text.find_first_not_of(" \t\n\v\f\r");
    text.remove_prefix(std::min(start, text.size()));
    *negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        text.remove_prefix(1);
    }
    return text;
}

// The leading digits, saturated; 0 when there are none.
quint64 leadingMagnitude(std::string_view digits) {
    quint64 magnitude = 0;
    // from_chars stops at the first non-digit, so "12abc" reads 12. With no digits it fails and
    // magnitude stays 0. Too many digits saturates to kUInt64Max.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    return error == std::errc::result_out_of_range ? kUInt64Max : magnitude;
}

qint64 textToInt(std::string_view text) {
    bool negative = false;
    const quint64 magnitude = leadingMagnitude(skipSpaceAndSign(text, &negative));
    // A magnitude of exactly 2^63 passes the test and becomes kInt64Min, which is its exact value.
    // So "-9223372036854775808" reads back unchanged, and anything larger saturates.
    if (negative) {
        return magnitude > quint64(kInt64Max) ? kInt64Min : -qint64(magnitude);
    }
    return qint64(std::min(magnitude, quint64(kInt64Max)));
}

quint64 textToUInt(std::string_view text) {
    bool negative = false;
    const quint64 magnitude = leadingMagnitude(skipSpaceAndSign(text, &negative));
    // Negative text reads as 0 rather than wrapping: "-5" gives 0.
    return negative ? 0 : magnitude;
}

} // namespace

// from_chars leaves the value alone when the number is out of range; its
// decimal magnitude tells whether it was too large or too small.
bool detail::json::overflows(std::string_view number) {
    const auto e = number.find_first_of("eE");
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view text = number.substr(e + 1);
        // Reads a signed exponent. When it is too long for long long, only its sign is kept.
        const bool negative = text.front() == '-';
        text.remove_prefix(text.front() == '+' ? 1 : 0);
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), exponent);
        // An exponent beyond 64 bits is far past any digit count: only its
        // sign matters.
        constexpr long long kFarExponent = 1'000'000'000LL;
        if (parsed.ec == std::errc::result_out_of_range) {
            exponent = negative ? -kFarExponent : kFarExponent;
        }
        // Clamping to ±1e9 keeps the later sum of digit count and exponent far from qint64
        // overflow.
        exponent = std::clamp(exponent, -kFarExponent, kFarExponent);
        number = number.substr(0, e);
    }
    // The decimal point's position, or the end when there is none.
    const auto point = std::min(number.find('.'), number.size());
    const auto integral = number.substr(0, point);
    const auto firstDigit = integral.find_first_not_of('0');
    if (firstDigit != std::string_view::npos) {
        // The count of integral digits after the leading zeros, plus the exponent, is the decimal
        // order of magnitude. Above 0 means too large. "1e400" gives 1 + 400 > 0, which is too
        // large; "1e-400" gives 1 - 400, which is too small.
        return qint64(integral.size() - firstDigit) + exponent > 0;
    }
    const auto fraction = number.substr(std::min(point + 1, number.size()));
    // With no non-zero integral digit, the fraction's leading zeros count against the exponent.
    // "0.5e400" gives 0 + 400 > 0, which is too large; "0.0001e-400" gives -3 - 400, which is too
    // small.
    return -qint64(fraction.find_first_not_of('0')) + exponent > 0;
}

namespace {

double textToDouble(std::string_view text) {
    bool negative = false;
    // The sign is taken off first, so from_chars sees only the unsigned digits and "-x" comes back
    // negated.
    text = skipSpaceAndSign(text, &negative);
    // from_chars would also take "inf" and "nan", which are not numbers here.
    const bool startsNumber =
        !text.empty() && (isDigit(text[0]) || (text[0] == '.' && text.size() > 1 && isDigit(text[1])));
    // ".5" is accepted and "." is not.
    if (!startsNumber) {
        return 0;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        // From the range error alone, a huge or a tiny number can't be told apart. The text that
        // from_chars consumed decides: "1e999" gives HUGE_VAL, "1e-999" gives 0, and "-1e999" ends
        // up as negative infinity.
        value = detail::json::overflows(text.substr(0, end - text.data())) ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}

bool textToBool(std::string_view text) {
    bool negative = false;
    text = skipSpaceAndSign(text, &negative);
    // After the sign and any leading zeros, the value is true when the first character is Y, y, T,
    // t or a non-zero digit. "0001" and "yes" are true; "000", "-0", "no" and "0.5" (which leaves
    // ".5") are false.
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));
    return !text.empty() && std::string_view("YyTt123456789").find(text.front()) != std::string_view::npos;
}

qint64 doubleToInt(double value) {
    // NaN reads as 0. Values at or beyond ±2^63 saturate instead of reaching the cast, and the
    // rest truncate toward zero: -2.7 gives -2.
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 0x1p63) {
        return kInt64Max;
    }
    return value <= -0x1p63 ? kInt64Min : qint64(value);
}

quint64 doubleToUInt(double value) {
    // NaN and negative values give 0. Values at 2^64 and above saturate, and the rest truncate:
    // 3.9 gives 3.
    if (std::isnan(value) || value < 0) {
        return 0;
    }
    return value >= 0x1p64 ? kUInt64Max : quint64(value);
}

// Integral values below the limit print as integers; the rest in the
// shortest form that reads back as the same double.
QByteArray formatDouble(double value, double integralLimit) {
    char buffer[64];
    // Integral values under the limit go through qint64, so they print as plain digits. For
    // example, 1e15 prints as "1000000000000000" rather than to_chars' shortest form "1e+15".
    // Negative zero prints as "0". The limit keeps the cast in range.
    const auto printed = std::trunc(value) == value && std::fabs(value) < integralLimit
                             ? std::to_chars(std::begin(buffer), std::end(buffer), qint64(value))
                             : std::to_chars(std::begin(buffer), std::end(buffer), value);
    return QByteArray(buffer, printed.ptr - buffer);
}

// Reading either representation -------------------------------------------

} // namespace

// A parsed entry or a built node, read the same way.
struct detail::JsonView {
    // At most one of node and document is set; with neither, the view reads as Missing. entry
    // indexes document->entries.
    const Node* node = nullptr;
    const Document* document = nullptr;
    quint32 entry = 0;

    const Entry& at() const { return document->entries[entry]; }
    Type type() const { return node ? node->type : document ? at().type : Type::Missing; }
    bool flag() const { return node ? node->flag : at().flag; }
    qint64 integer() const { return node ? node->integer : at().integer; }
    quint64 unsignedInteger() const { return node ? node->unsignedInteger : at().unsignedInteger; }
    double real() const { return node ? node->real : at().real; }
    std::string_view text() const { return node ? std::string_view(node->text) : document->text(at()); }
    // Items of an array, members of an object.
    size_t size() const { return node ? node->items.size() : at().size; }
    // Item `index` of an array, or the value of member `index` of an object.
    size_t childEntry(size_t index) const {
        const Entry& container = at();
        // In the flat form, an object's members are stored as key and value entry pairs from
        // span.first, while array items follow one another. So member 2 of an object whose span
        // starts at 10 has its value at 15.
        return container.span.first + (container.type == Type::Object ? 2 * index + 1 : index);
    }
    JsonView child(size_t index) const {
        if (node) {
            // Points into the node's own items without owning them. Json::child is what keeps the
            // tree alive.
            return {&node->items[index], nullptr, 0};
        }
        return {nullptr, document, quint32(childEntry(index))};
    }
    std::string_view name(size_t index) const {
        return node ? std::string_view(node->names[index]) : document->key(at(), index);
    }
    qsizetype find(std::string_view key) const {
        return node ? findKey(*node, key) : detail::json::findKey(*document, at(), key);
    }
};

namespace {

using View = detail::JsonView;

bool isNumber(Type type) {
    // The three kinds compare with each other by value.
    return type == Type::Int || type == Type::UInt || type == Type::Double;
}

double asDouble(const View& value) {
    // UInt values above 2^53 round to the nearest double.
    switch (value.type()) {
    case Type::Int:
        return double(value.integer());
    case Type::UInt:
        return double(value.unsignedInteger());
    default:
        return value.real();
    }
}

// A parsed value as an editable tree of its own.
Node toNode(const View& value) {
    if (value.node) {
        // A tree-backed value is copied node by node. Any key index inside it is shared with the
        // copy until reindex replaces it.
        return *value.node;
    }
    const Type type = value.type();
    Node node = scalarNode(type);
    switch (type) {
    case Type::Bool:
        node.flag = value.flag();
        break;
    case Type::Int:
        node.integer = value.integer();
        break;
    case Type::UInt:
        node.unsignedInteger = value.unsignedInteger();
        break;
    case Type::Double:
        node.real = value.real();
        break;
    case Type::String:
        node.text = std::string(value.text());
        break;
    case Type::Array:
    case Type::Object: {
        const size_t count = value.size();
        node.items.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            node.items.push_back(toNode(value.child(i)));
        }
        if (type == Type::Object) {
            node.names.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                node.names.emplace_back(value.name(i));
            }
            // Appending false builds a fresh index, but only when the object has more than
            // kIndexedMembers members.
            reindex(node, false);
        }
        break;
    }
    default:
        break;
    }
    return node;
}

// Dumping and comparing ------------------------------------------------------

// Dumping and comparing ------------------------------------------------------

bool isValidUtf8(std::string_view text) {
    // Qt's check for well-formed UTF-8.
    return QUtf8StringView(text.data(), qsizetype(text.size())).isValidUtf8();
}

void writeString(std::string_view raw, std::string& out) {
    // Text made from bytes that are not UTF-8 goes out with replacement
    // characters, so that the output is always JSON.
    std::string repaired;
    const bool allAscii = std::all_of(raw.begin(), raw.end(), [](char c) { return quint8(c) < 0x80; });
    // Text that is not UTF-8 goes through Qt's conversion, which puts replacement characters where
    // bytes are malformed. A non-empty invalid input always yields a non-empty repair, so an empty
    // repaired means the raw bytes are used.
    if (!allAscii && !isValidUtf8(raw)) {
        repaired = textFromUtf8(raw).toStdString();
    }
    const std::string_view text = repaired.empty() ? raw : std::string_view(repaired);
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    const char* run = text.data();
    const char* end = text.data() + text.size();
    // Bytes that need no escape are gathered into runs and appended in one go whenever an escape,
    // or the end, is reached.
    for (const char* c = run; c != end; ++c) {
        const quint8 byte = quint8(*c);
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            continue;
        }
        out.append(run, c - run);
        run = c + 1;
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
            out.append(escaped, sizeof escaped);
        }
        }
    }
    out.append(run, end - run);
    out += '"';
}

template <class Integer>
void writeInteger(Integer value, std::string& out) {
    // 24 characters hold any 64-bit integer: up to 20 digits plus a sign.
    char buffer[24];
    const auto printed = std::to_chars(std::begin(buffer), std::end(buffer), value);
    out.append(buffer, printed.ptr - buffer);
}

// Integral doubles are written as the integers they are ("12", not "12.0").
// Into a standard string, whose appends are inline.
void write(const View& value, std::string& out) {
    // Missing and Null both write "null". Non-finite doubles do too, since JSON has no infinity or
    // NaN. The 2^53 limit prints only integers that a double holds exactly as plain digits.
    switch (value.type()) {
    case Type::Array:
        out += '[';
        for (size_t i = 0; i < value.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            write(value.child(i), out);
        }
        out += ']';
        break;
    case Type::Object:
        out += '{';
        for (size_t i = 0; i < value.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            writeString(value.name(i), out);
            out += ':';
            write(value.child(i), out);
        }
        out += '}';
        break;
    case Type::Double:
        if (std::isfinite(value.real())) {
            const QByteArray number = formatDouble(value.real(), 0x1p53);
            out.append(number.constData(), size_t(number.size()));
        } else {
            out += "null";
        }
        break;
    case Type::Int:
        writeInteger(value.integer(), out);
        break;
    case Type::UInt:
        writeInteger(value.unsignedInteger(), out);
        break;
    case Type::String:
        writeString(value.text(), out);
        break;
    case Type::Bool:
        out += value.flag() ? "true" : "false";
        break;
    default:
        out += "null";
        break;
    }
}

bool sameNumber(const View& a, const View& b) {
    // When either side is a double, both are compared as doubles, so Int 1 equals Double 1.0.
    if (a.type() == Type::Double || b.type() == Type::Double) {
        return asDouble(a) == asDouble(b);
    }
    // Int holds every integer up to INT64_MAX, UInt only those above.
    if (a.type() != b.type()) {
        return false;
    }
    return a.type() == Type::Int ? a.integer() == b.integer() : a.unsignedInteger() == b.unsignedInteger();
}

bool equal(const View& a, const View& b) {
    // Numbers of any kind compare by value. Arrays compare by position, and objects by key lookup,
    // so {"a":1,"b":2} equals {"b":2,"a":1}. Two Missing or two Null values are equal.
    const Type type = a.type();
    if (isNumber(type) && isNumber(b.type())) {
        return sameNumber(a, b);
    }
    if (type != b.type()) {
        return false;
    }
    switch (type) {
    case Type::Array:
    case Type::Object: {
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t i = 0; i < a.size(); ++i) {
            if (type == Type::Array) {
                if (!equal(a.child(i), b.child(i))) {
                    return false;
                }
                continue;
            }
            const qsizetype other = b.find(a.name(i));
            if (other < 0 || !equal(a.child(i), b.child(size_t(other)))) {
                return false;
            }
        }
        return true;
    }
    case Type::String:
        return a.text() == b.text();
    case Type::Bool:
        return a.flag() == b.flag();
    default:
        return true;
    }
}

} // namespace

// Shared with the parsers --------------------------------------------------

size_t detail::json::indexCapacity(size_t members) {
    // Returns the smallest power of two that is at least 32 and at least twice the member count:
    // 16 members get 32 slots, and 20 get 64.
    size_t capacity = 32;
    while (capacity < members * 2) {
        capacity *= 2;
    }
    return capacity;
}

quint64 detail::json::hashKey(std::string_view key) {
    // FNV-1a, whose starting value is mixed with the run's seed. The final xor-shift folds high
    // bits into the low ones, which are the only bits the slot mask keeps.
    quint64 hash = 0xcbf29ce484222325ULL ^ hashSeed();
    for (const char c : key) {
        hash = (hash ^ quint8(c)) * 0x100000001b3ULL;
    }
    return hash ^ (hash >> 29);
}

qsizetype detail::json::findKey(const JsonDocument& document, const JsonEntry& object, std::string_view key) {
    // A non-zero span.index marks an indexed object. The word just before its table holds the
    // table's capacity, which is the mask plus 1.
    if (object.span.index != 0) {
        const quint32* index = document.indexes.data() + object.span.index;
        const size_t mask = size_t(index[-1]) - 1;
        for (size_t slot = hashKey(key) & mask; index[slot] != 0; slot = (slot + 1) & mask) {
            const size_t position = index[slot] - 1;
            if (document.key(object, position) == key) {
                return qsizetype(position);
            }
        }
        return -1;
    }
    // Without an index, keys sit at the even entries from span.first. Each key's size and its
    // span.first offset locate its bytes in the strings buffer.
    const JsonEntry* keys = document.entries.get() + object.span.first;
    const char* strings = document.strings.get();
    for (size_t position = 0; position < object.size; ++position) {
        const JsonEntry& name = keys[2 * position];
        if (name.size == key.size() && std::memcmp(strings + name.span.first, key.data(), key.size()) == 0) {
            return qsizetype(position);
        }
    }
    return -1;
}

Node detail::json::intNode(qint64 number) {
    Node node = scalarNode(Type::Int);
    node.integer = number;
    return node;
}

Node detail::json::uintNode(quint64 number) {
    // Every integer up to INT64_MAX becomes an Int, so each integer has only one form; sameNumber
    // relies on this when it treats Int and UInt as different values.
    if (number <= quint64(kInt64Max)) {
        return intNode(qint64(number));
    }
    Node node = scalarNode(Type::UInt);
    node.unsignedInteger = number;
    return node;
}

Node detail::json::doubleNode(double number) {
    Node node = scalarNode(Type::Double);
    node.real = number;
    return node;
}

void detail::json::putMember(Node& object, std::string name, Node value) {
    // An existing key keeps its position and gets the new value. A new key is appended, and the
    // index is extended in place when that is possible.
    const qsizetype found = ::platform::findKey(object, name);
    if (found >= 0) {
        object.items[size_t(found)] = std::move(value);
        return;
    }
    object.names.push_back(std::move(name));
    object.items.push_back(std::move(value));
    reindex(object, true);
}

// Json -----------------------------------------------------------------------

Json::Json(std::nullptr_t) : node_(std::make_shared<Node>()) {}
// The QString constructor stores the text as UTF-8. A null const char* becomes an empty string.
Json::Json(double number) : node_(std::make_shared<Node>(detail::json::doubleNode(number))) {}
Json::Json(const QString& text) : node_(std::make_shared<Node>(stringNode(utf8Of(text)))) {}
Json::Json(const char* utf8) : node_(std::make_shared<Node>(stringNode(utf8 ? utf8 : ""))) {}

std::shared_ptr<Json::Node> Json::makeBool(bool flag) {
    // Built on the heap, ready to be a Json's node_.
    auto node = std::make_shared<Node>(scalarNode(Type::Bool));
    node->flag = flag;
    return node;
}
std::shared_ptr<Json::Node> Json::makeInt(qint64 number) {
    return std::make_shared<Node>(detail::json::intNode(number));
}
std::shared_ptr<Json::Node> Json::makeUInt(quint64 number) {
    return std::make_shared<Node>(detail::json::uintNode(number));
}

Json Json::null() {
    return Json(nullptr);
}

Json Json::array(std::initializer_list<Json> items) {
    // Each item is taken by append, so every item's tree is copied into the array.
    Json result(std::make_shared<Node>(scalarNode(Type::Array)));
    for (const Json& item : items) {
        result.append(item);
    }
    return result;
}

Json Json::object(std::initializer_list<std::pair<QString, Json>> members) {
    // Goes through set, so a later duplicate key replaces the earlier value at the earlier
    // position: {{"a",1},{"a",2}} gives {"a":2}. A Missing value adds nothing.
    Json result(std::make_shared<Node>(scalarNode(Type::Object)));
    for (const auto& [key, value] : members) {
        result.set(key, value);
    }
    return result;
}

Result<Json> Json::parse(QByteArrayView utf8) {
    // An empty view may hold a null data pointer, so "" stands in to give valid begin and end
    // pointers.
    const char* begin = utf8.isEmpty() ? "" : utf8.data();
    const char* end = begin + utf8.size();
    // The fast parser does not know the byte order mark.
    const char* text = end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0 ? begin + 3 : begin;
    // When the fast parser yields nothing, the plain parser gets the original bytes, mark
    // included.
    if (auto document = detail::json::parseFast(text, end)) {
        // The root of a parsed document is entry 0.
        return Json(std::move(document), 0);
    }
    return parseWithoutFastPath(utf8);
}

Result<Json> Json::parseWithoutFastPath(QByteArrayView utf8) {
    const char* begin = utf8.isEmpty() ? "" : utf8.data();
    auto root = std::make_shared<Node>();
    // The plain parser builds a Node tree, and reports failure through the error it returns.
    if (auto error = detail::json::parsePlain(begin, begin + utf8.size(), *root)) {
        return std::move(*error);
    }
    return Json(std::move(root));
}

detail::JsonView Json::view() const {
    return {node_.get(), document_.get(), entry_};
}

Json Json::child(size_t index) const {
    if (node_) {
        // The aliasing constructor points at the item but shares ownership of the whole tree, so
        // the child keeps the tree alive for as long as it lives.
        return Json(std::shared_ptr<Node>(node_, &node_->items[index]));
    }
    // A child of a parsed document shares the document and names its own entry.
    return Json(document_, quint32(view().childEntry(index)));
}

Json::Node Json::takeNode(Json value) {
    // Parsed values are converted to a tree. A Missing value becomes a default Node, the same node
    // that Json::null holds. A node no one else holds is moved out, and a shared one is copied.
    if (value.document_) {
        return toNode(value.view());
    }
    if (!value.node_) {
        return Node{};
    }
    return isUnique(value.node_) ? std::move(*value.node_) : *value.node_;
}

QByteArray Json::dump() const {
    // Missing dumps as "null".
    if (isMissing()) {
        return "null";
    }
    std::string out;
    write(view(), out);
    // Written into a std::string first, then copied once into the QByteArray.
    return QByteArray(out.data(), qsizetype(out.size()));
}

Json::Type Json::type() const {
    return view().type();
}

qsizetype Json::size() const {
    const View value = view();
    const Type type = value.type();
    // Scalars report 0.
    return type == Type::Array || type == Type::Object ? qsizetype(value.size()) : 0;
}

Json Json::value(QAnyStringView key) const {
    const View value = view();
    if (value.type() != Type::Object) {
        return {};
    }
    // The temporary KeyBytes lives until the end of the full expression, so the view it hands find
    // stays valid for the lookup.
    const qsizetype found = value.find(KeyBytes(key).view());
    return found < 0 ? Json() : child(size_t(found));
}

bool Json::contains(QAnyStringView key) const {
    const View value = view();
    return value.type() == Type::Object && value.find(KeyBytes(key).view()) >= 0;
}

QStringList Json::keys() const {
    QStringList keys;
    const View value = view();
    if (value.type() == Type::Object) {
        keys.reserve(qsizetype(value.size()));
        for (size_t i = 0; i < value.size(); ++i) {
            // Converted back from UTF-8 with any leading U+FEFF kept.
            keys.append(textFromUtf8(value.name(i)));
        }
    }
    return keys;
}

std::vector<std::pair<QString, Json>> Json::members() const {
    std::vector<std::pair<QString, Json>> members;
    const View value = view();
    if (value.type() == Type::Object) {
        members.reserve(value.size());
        for (size_t i = 0; i < value.size(); ++i) {
            // Each value shares the storage of this object, as child does.
            members.emplace_back(textFromUtf8(value.name(i)), child(i));
        }
    }
    return members;
}

void Json::set(const QString& key, Json value) {
    // Setting a Missing value removes the key, so set(k, Json()) deletes k. Missing and Null turn
    // into an empty object. Anything else trips the assert, and in builds without asserts it is
    // left unchanged.
    if (value.isMissing()) {
        remove(key);
        return;
    }
    const Type type = this->type();
    const bool settable = type == Type::Missing || type == Type::Null || type == Type::Object;
    assert(settable && "set() on a value that is not an object");
    if (!settable) {
        return;
    }
    // Detach before taking the value: it may be this very tree, or part of it.
    Node& node = mutableNode();
    node.type = Type::Object;
    detail::json::putMember(node, utf8Of(key), takeNode(std::move(value)));
}

void Json::remove(const QString& key) {
    // Checked first, so removing an absent key neither converts a parsed value nor copies a shared
    // tree.
    if (!contains(key)) {
        return;
    }
    Node& node = mutableNode();
    // The position is looked up again on the node that is now editable. names and items are erased
    // together to stay parallel, and the index is rebuilt because later positions shift.
    const auto position = size_t(findKey(node, utf8Of(key)));
    node.names.erase(node.names.begin() + qsizetype(position));
    node.items.erase(node.items.begin() + qsizetype(position));
    reindex(node, false);
}

Json Json::at(qsizetype index) const {
    // Anything but an array, and any index outside 0..size()-1, gives Missing.
    if (type() != Type::Array || index < 0 || index >= size()) {
        return {};
    }
    return child(size_t(index));
}

void Json::append(Json item) {
    const Type type = this->type();
    // Same rule as set: Missing and Null become an empty array, and anything else is refused.
    const bool appendable = type == Type::Missing || type == Type::Null || type == Type::Array;
    assert(appendable && "append() on a value that is not an array");
    if (!appendable) {
        return;
    }
    Node& node = mutableNode();
    node.type = Type::Array;
    node.items.push_back(takeNode(std::move(item)));
}

std::vector<Json> Json::toArray() const {
    std::vector<Json> items;
    forEach([&items](const Json& item) { items.push_back(item); });
    return items;
}

Json::Node& Json::mutableNode() {
    // A parsed value becomes a tree of its own and lets go of the document. A Missing value gets a
    // fresh null node. A node that another Json also holds is copied first, so the other holder
    // keeps the old value.
    if (document_) {
        node_ = std::make_shared<Node>(toNode(view()));
        document_.reset();
        entry_ = 0;
    } else if (!node_) {
        node_ = std::make_shared<Node>();
    } else if (!isUnique(node_)) {
        node_ = std::make_shared<Node>(*node_);
    }
    return *node_;
}

qint64 Json::intValue() const {
    const View value = view();
    switch (value.type()) {
    // Bool gives 1 or 0. A UInt is always above INT64_MAX, so it saturates. Doubles truncate and
    // saturate, and strings are read leniently: "  42abc" gives 42. Other types give 0.
    case Type::Bool:
        return value.flag() ? 1 : 0;
    case Type::Int:
        return value.integer();
    case Type::UInt:
        return kInt64Max;
    case Type::Double:
        return doubleToInt(value.real());
    case Type::String:
        return textToInt(value.text());
    default:
        return 0;
    }
}

quint64 Json::uint64Value() const {
    const View value = view();
    switch (value.type()) {
    case Type::Bool:
        return value.flag() ? 1 : 0;
    case Type::Int:
        // Negative integers give 0.
        return quint64(std::max(value.integer(), qint64(0)));
    case Type::UInt:
        return value.unsignedInteger();
    case Type::Double:
        return doubleToUInt(value.real());
    case Type::String:
        return textToUInt(value.text());
    default:
        return 0;
    }
}

double Json::doubleValue() const {
    const View value = view();
    switch (value.type()) {
    case Type::Bool:
        return value.flag() ? 1 : 0;
    case Type::Int:
    case Type::UInt:
    case Type::Double:
        return asDouble(value);
    case Type::String:
        // Text out of range gives infinity or 0: "1e999" reads as infinity.
        return textToDouble(value.text());
    default:
        return 0;
    }
}

bool Json::boolValue() const {
    const View value = view();
    switch (value.type()) {
    case Type::Bool:
        return value.flag();
    case Type::Int:
    case Type::UInt:
    case Type::Double:
        // Any non-zero number is true, NaN included, since NaN != 0.
        return asDouble(value) != 0;
    case Type::String:
        return textToBool(value.text());
    default:
        return false;
    }
}

QString Json::stringValue() const {
    const View value = view();
    switch (value.type()) {
    case Type::Bool:
        // Bool gives "1" or "0". Doubles that are integral and under 1e16 print as digits, and the
        // rest in shortest form: 2.5 gives "2.5", and 1e16 gives "1e+16".
        return value.flag() ? QStringLiteral("1") : QStringLiteral("0");
    case Type::Int:
        return QString::number(value.integer());
    case Type::UInt:
        return QString::number(value.unsignedInteger());
    case Type::Double:
        return QString::fromLatin1(formatDouble(value.real(), 1e16));
    case Type::String:
        return textFromUtf8(value.text());
    default:
        return {};
    }
}

bool Json::isText(QLatin1StringView text) const {
    const View value = view();
    if (value.type() != Type::String) {
        return false;
    }
    const std::string_view utf8 = value.text();
    // ASCII text has the same bytes in Latin-1 and UTF-8, so it is compared directly. Otherwise
    // the stored UTF-8 is converted first, because "é" is 0xE9 in Latin-1 but 0xC3 0xA9 in UTF-8.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return quint8(c) < 0x80; });
    if (!ascii) {
        return textFromUtf8(utf8) == text;
    }
    return utf8 == std::string_view(text.data(), size_t(text.size()));
}

bool operator==(const Json& a, const Json& b) {
    // Missing equals only Missing. The same node, or the same entry of the same document, is equal
    // without a walk; anything else is compared structurally.
    if (a.isMissing() || b.isMissing()) {
        return a.isMissing() && b.isMissing();
    }
    if (a.node_ && a.node_ == b.node_) {
        return true;
    }
    if (a.document_ && a.document_ == b.document_ && a.entry_ == b.entry_) {
        return true;
    }
    return equal(a.view(), b.view());
}

std::ostream& operator<<(std::ostream& out, const Json& json) {
    // Missing prints as "<missing>", so it is told apart from null, which prints as "null".
    return out << (json.isMissing() ? QByteArray("<missing>") : json.dump()).constData();
}

} // namespace platform
