#include "platform/foundation/Json.h"

#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace platform {

// One value of a tree. Objects keep their keys as UTF-8 in insertion order,
// beside their values; an object with more than kIndexedMembers members
// also carries a hash index of its keys (positions only, so that copies of
// the node can share it).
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

namespace {

// Qt's UTF-8 conversion drops a byte-order mark at the start; in a key or a
// text value it is a character like any other and must survive.
QString textFromUtf8(const char* data, qsizetype size) {
    constexpr char kBom[] = "\xEF\xBB\xBF";
    if (size >= 3 && std::memcmp(data, kBom, 3) == 0) {
        return QChar(0xFEFF) + textFromUtf8(data + 3, size - 3);
    }
    return QString::fromUtf8(data, size);
}

QString textFromUtf8(const std::string& text) {
    return textFromUtf8(text.data(), qsizetype(text.size()));
}

using Node = detail::JsonNode;
using Type = Json::Type;

constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();
constexpr qint64 kInt64Min = std::numeric_limits<qint64>::min();
constexpr quint64 kUInt64Max = std::numeric_limits<quint64>::max();
// Below this many members a scan of the keys beats hashing one.
constexpr size_t kIndexedMembers = 16;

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

// The value's tree, moved out when nobody else can see it.
Node takeNode(std::shared_ptr<Node> source) {
    if (!source) {
        return Node{};
    }
    return isUnique(source) ? std::move(*source) : *source;
}

Node scalarNode(Type type) {
    Node node;
    node.type = type;
    return node;
}

Node intNode(qint64 number) {
    Node node = scalarNode(Type::Int);
    node.integer = number;
    return node;
}

Node uintNode(quint64 number) {
    if (number <= quint64(kInt64Max)) {
        return intNode(qint64(number));
    }
    Node node = scalarNode(Type::UInt);
    node.unsignedInteger = number;
    return node;
}

Node doubleNode(double number) {
    Node node = scalarNode(Type::Double);
    node.real = number;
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
    static const quint64 seed = QRandomGenerator::system()->generate64() | 1;
    return seed;
}

quint64 hashKey(std::string_view key) {
    quint64 hash = 0xcbf29ce484222325ULL ^ hashSeed();
    for (const char c : key) {
        hash = (hash ^ quint8(c)) * 0x100000001b3ULL;
    }
    return hash ^ (hash >> 29);
}

// A looked-up key as UTF-8 bytes, converted only when it is not already
// UTF-8 or ASCII.
class KeyBytes {
public:
    explicit KeyBytes(QAnyStringView key) {
        key.visit([this](auto text) { take(text); });
    }
    std::string_view view() const { return view_; }

private:
    static bool isAscii(char c) { return quint8(c) < 0x80; }
    static bool isAscii(char16_t c) { return c < 0x80; }

    void take(QUtf8StringView text) { view_ = {text.data(), size_t(text.size())}; }
    void take(QLatin1StringView text) {
        if (std::all_of(text.begin(), text.end(), [](char c) { return isAscii(c); })) {
            view_ = {text.data(), size_t(text.size())};
        } else {
            convert(text.toString());
        }
    }
    void take(QStringView text) {
        const auto* chars = reinterpret_cast<const char16_t*>(text.utf16());
        const auto size = size_t(text.size());
        if (size <= sizeof ascii_ && std::all_of(chars, chars + size, [](char16_t c) { return isAscii(c); })) {
            std::copy(chars, chars + size, ascii_);
            view_ = {ascii_, size};
        } else {
            convert(text.toString());
        }
    }
    void convert(const QString& text) {
        converted_ = text.toUtf8();
        view_ = {converted_.constData(), size_t(converted_.size())};
    }

    std::string_view view_;
    char ascii_[64];
    QByteArray converted_;
};

std::shared_ptr<Node::KeyIndex> buildIndex(const std::vector<std::string>& names) {
    auto index = std::make_shared<Node::KeyIndex>();
    size_t capacity = 32;
    while (capacity < names.size() * 2) {
        capacity *= 2;
    }
    index->slots.assign(capacity, 0);
    const size_t mask = capacity - 1;
    for (size_t position = 0; position < names.size(); ++position) {
        size_t slot = hashKey(names[position]) & mask;
        while (index->slots[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        index->slots[slot] = quint32(position + 1);
    }
    return index;
}

// The position of a key in an object, or -1.
qsizetype findKey(const Node& node, std::string_view key) {
    if (node.index) {
        const auto& slots = node.index->slots;
        const size_t mask = slots.size() - 1;
        for (size_t slot = hashKey(key) & mask; slots[slot] != 0; slot = (slot + 1) & mask) {
            const size_t position = slots[slot] - 1;
            if (node.names[position] == key) {
                return qsizetype(position);
            }
        }
        return -1;
    }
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
    if (node.names.size() <= kIndexedMembers) {
        node.index.reset();
        return;
    }
    auto& index = node.index;
    const bool inPlace = appended && index && isUnique(index) && node.names.size() * 2 <= index->slots.size();
    if (!inPlace) {
        index = buildIndex(node.names);
        return;
    }
    const size_t mask = index->slots.size() - 1;
    size_t slot = hashKey(node.names.back()) & mask;
    while (index->slots[slot] != 0) {
        slot = (slot + 1) & mask;
    }
    index->slots[slot] = quint32(node.names.size());
}

// A key given twice keeps its first place and its last value.
void putMember(Node& object, std::string name, Node value) {
    const qsizetype found = findKey(object, name);
    if (found >= 0) {
        object.items[size_t(found)] = std::move(value);
        return;
    }
    object.names.push_back(std::move(name));
    object.items.push_back(std::move(value));
    reindex(object, true);
}

// Lenient text readers -----------------------------------------------------

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view skipSpaceAndSign(std::string_view text, bool* negative) {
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
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    return error == std::errc::result_out_of_range ? kUInt64Max : magnitude;
}

qint64 textToInt(std::string_view text) {
    bool negative = false;
    const quint64 magnitude = leadingMagnitude(skipSpaceAndSign(text, &negative));
    if (negative) {
        return magnitude > quint64(kInt64Max) ? kInt64Min : -qint64(magnitude);
    }
    return qint64(std::min(magnitude, quint64(kInt64Max)));
}

quint64 textToUInt(std::string_view text) {
    bool negative = false;
    const quint64 magnitude = leadingMagnitude(skipSpaceAndSign(text, &negative));
    return negative ? 0 : magnitude;
}

// from_chars leaves the value alone when the number is out of range; its
// decimal magnitude tells whether it was too large or too small.
bool overflows(std::string_view number) {
    const auto e = number.find_first_of("eE");
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view text = number.substr(e + 1);
        const bool negative = text.front() == '-';
        text.remove_prefix(text.front() == '+' ? 1 : 0);
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), exponent);
        if (parsed.ec == std::errc::result_out_of_range) {
            exponent = negative ? -1 : 1;
        }
        exponent = std::clamp(exponent, -1'000'000'000LL, 1'000'000'000LL);
        number = number.substr(0, e);
    }
    const auto point = std::min(number.find('.'), number.size());
    const auto integral = number.substr(0, point);
    const auto firstDigit = integral.find_first_not_of('0');
    if (firstDigit != std::string_view::npos) {
        return qint64(integral.size() - firstDigit) + exponent > 0;
    }
    const auto fraction = number.substr(std::min(point + 1, number.size()));
    return -qint64(fraction.find_first_not_of('0')) + exponent > 0;
}

double textToDouble(std::string_view text) {
    bool negative = false;
    text = skipSpaceAndSign(text, &negative);
    // from_chars would also take "inf" and "nan", which are not numbers here.
    const bool startsNumber = !text.empty()
        && (isDigit(text[0]) || (text[0] == '.' && text.size() > 1 && isDigit(text[1])));
    if (!startsNumber) {
        return 0;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        value = overflows(text.substr(0, end - text.data())) ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}

bool textToBool(std::string_view text) {
    bool negative = false;
    text = skipSpaceAndSign(text, &negative);
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));
    return !text.empty() && std::string_view("YyTt123456789").find(text.front()) != std::string_view::npos;
}

qint64 doubleToInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 0x1p63) {
        return kInt64Max;
    }
    return value <= -0x1p63 ? kInt64Min : qint64(value);
}

quint64 doubleToUInt(double value) {
    if (std::isnan(value) || value < 0) {
        return 0;
    }
    return value >= 0x1p64 ? kUInt64Max : quint64(value);
}

// Integral values below the limit print as integers; the rest in the
// shortest form that reads back as the same double.
QByteArray formatDouble(double value, double integralLimit) {
    char buffer[64];
    const auto printed = std::trunc(value) == value && std::fabs(value) < integralLimit
        ? std::to_chars(std::begin(buffer), std::end(buffer), qint64(value))
        : std::to_chars(std::begin(buffer), std::end(buffer), value);
    return QByteArray(buffer, printed.ptr - buffer);
}

// Parsing ------------------------------------------------------------------

// RFC 8259 exactly: no comments, no trailing commas, strings of valid UTF-8
// only. A leading byte order mark is skipped.
class Parser {
public:
    Parser(const char* begin, const char* end) : begin_(begin), p_(begin), end_(end) {}

    // Nothing when the text was one valid value, now in root.
    std::optional<Error> parse(Node& root) {
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) {
            p_ += 3;
        }
        if (parseValue(root, 0)) {
            skipSpace();
            if (p_ != end_) {
                fail("unexpected text after the value");
            }
        }
        if (tooDeep_) {
            return Error{"Json", Json::kTooDeep, QStringLiteral("nesting deeper than %1 levels").arg(Json::kMaxDepth)};
        }
        if (failure_) {
            return Error{"Json", Json::kMalformed, message()};
        }
        return std::nullopt;
    }

private:
    bool fail(const char* what) {
        if (!failure_) {
            failure_ = what;
            failedAt_ = p_;
        }
        return false;
    }

    QString message() const {
        qsizetype line = 1;
        const char* lineStart = begin_;
        for (const char* c = begin_; c < failedAt_; ++c) {
            if (*c == '\n') {
                ++line;
                lineStart = c + 1;
            }
        }
        return QStringLiteral("syntax error at line %1, column %2: %3")
            .arg(line)
            .arg(failedAt_ - lineStart + 1)
            .arg(QLatin1String(failure_));
    }

    void skipSpace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) {
            ++p_;
        }
    }

    bool parseValue(Node& out, int depth) {
        skipSpace();
        if (p_ == end_) {
            return fail("unexpected end of input");
        }
        switch (*p_) {
        case '{':
            return parseObject(out, depth + 1);
        case '[':
            return parseArray(out, depth + 1);
        case '"':
            out.type = Type::String;
            return parseString(out.text);
        case 't':
            out.type = Type::Bool;
            out.flag = true;
            return literal("true");
        case 'f':
            out.type = Type::Bool;
            out.flag = false;
            return literal("false");
        case 'n':
            out.type = Type::Null;
            return literal("null");
        default:
            if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) {
                return parseNumber(out);
            }
            return fail("unexpected character");
        }
    }

    bool literal(std::string_view word) {
        if (size_t(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
            return fail("invalid literal");
        }
        p_ += word.size();
        return true;
    }

    bool opens(int depth) {
        if (depth > Json::kMaxDepth) {
            tooDeep_ = true;
            return fail("too deep");
        }
        ++p_;
        skipSpace();
        return true;
    }

    bool parseArray(Node& out, int depth) {
        out.type = Type::Array;
        if (!opens(depth)) {
            return false;
        }
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            out.items.emplace_back();
            if (!parseValue(out.items.back(), depth)) {
                return false;
            }
            skipSpace();
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ != end_ && *p_ == ']') {
                ++p_;
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }

    bool parseObject(Node& out, int depth) {
        out.type = Type::Object;
        if (!opens(depth)) {
            return false;
        }
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        std::string name;
        for (;;) {
            if (p_ == end_ || *p_ != '"') {
                return fail("expected a key");
            }
            if (!parseString(name)) {
                return false;
            }
            skipSpace();
            if (p_ == end_ || *p_ != ':') {
                return fail("expected ':'");
            }
            ++p_;
            Node value;
            if (!parseValue(value, depth)) {
                return false;
            }
            putMember(out, std::move(name), std::move(value));
            name.clear();
            skipSpace();
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                skipSpace();
                continue;
            }
            if (p_ != end_ && *p_ == '}') {
                ++p_;
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }

    // The length of the valid UTF-8 sequence at p_ (lead byte >= 0x80), or 0.
    size_t sequenceLength() const {
        const auto byte = [this](ptrdiff_t i) { return p_ + i < end_ ? quint8(p_[i]) : 0; };
        const auto within = [](quint8 b, quint8 low, quint8 high) { return b >= low && b <= high; };
        const quint8 lead = byte(0);
        if (within(lead, 0xC2, 0xDF)) {
            return within(byte(1), 0x80, 0xBF) ? 2 : 0;
        }
        if (within(lead, 0xE0, 0xEF)) {
            const quint8 low = lead == 0xE0 ? 0xA0 : 0x80;
            const quint8 high = lead == 0xED ? 0x9F : 0xBF;
            return within(byte(1), low, high) && within(byte(2), 0x80, 0xBF) ? 3 : 0;
        }
        if (within(lead, 0xF0, 0xF4)) {
            const quint8 low = lead == 0xF0 ? 0x90 : 0x80;
            const quint8 high = lead == 0xF4 ? 0x8F : 0xBF;
            return within(byte(1), low, high) && within(byte(2), 0x80, 0xBF) && within(byte(3), 0x80, 0xBF) ? 4 : 0;
        }
        return 0;
    }

    bool hex4(char32_t* unit) {
        if (end_ - p_ < 4) {
            return fail("invalid \\u escape");
        }
        char32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= char32_t(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= char32_t(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= char32_t(c - 'A' + 10);
            } else {
                --p_;
                return fail("invalid \\u escape");
            }
        }
        *unit = value;
        return true;
    }

    static void appendUtf8(std::string& out, char32_t c) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }

    bool escape(std::string& out) {
        ++p_; // the backslash
        if (p_ == end_) {
            return fail("unterminated string");
        }
        const char c = *p_++;
        switch (c) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        default: --p_; return fail("invalid escape");
        }
        char32_t unit = 0;
        if (!hex4(&unit)) {
            return false;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return fail("lone low surrogate");
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            char32_t low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
                return fail("high surrogate without its low half");
            }
            p_ += 2;
            if (!hex4(&low)) {
                return false;
            }
            if (low < 0xDC00 || low > 0xDFFF) {
                return fail("high surrogate without its low half");
            }
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, unit);
        return true;
    }

    bool parseString(std::string& out) {
        ++p_; // the opening quote
        const char* run = p_;
        out.clear();
        for (;;) {
            if (p_ == end_) {
                return fail("unterminated string");
            }
            const quint8 c = quint8(*p_);
            if (c == '"') {
                out.append(run, p_);
                ++p_;
                return true;
            }
            if (c == '\\') {
                out.append(run, p_);
                if (!escape(out)) {
                    return false;
                }
                run = p_;
            } else if (c < 0x20) {
                return fail("control character in a string");
            } else if (c < 0x80) {
                ++p_;
            } else if (const size_t length = sequenceLength()) {
                p_ += length;
            } else {
                return fail("invalid UTF-8");
            }
        }
    }

    bool digits() {
        const char* start = p_;
        while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
            ++p_;
        }
        return p_ != start;
    }

    bool parseNumber(Node& out) {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative) {
            ++p_;
        }
        if (p_ != end_ && *p_ == '0') {
            ++p_;
        } else if (!digits()) {
            return fail("invalid number");
        }
        bool integral = true;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            integral = false;
            if (!digits()) {
                return fail("invalid number");
            }
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            integral = false;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) {
                ++p_;
            }
            if (!digits()) {
                return fail("invalid number");
            }
        }
        if (integral) {
            if (negative) {
                qint64 value = 0;
                if (std::from_chars(start, p_, value).ec == std::errc()) {
                    out = intNode(value);
                    return true;
                }
            } else {
                quint64 value = 0;
                if (std::from_chars(start, p_, value).ec == std::errc()) {
                    out = uintNode(value);
                    return true;
                }
            }
        }
        // Integers beyond 64 bits are read as doubles.
        double value = 0;
        if (std::from_chars(start, p_, value).ec == std::errc::result_out_of_range) {
            if (overflows(std::string_view(start, size_t(p_ - start)).substr(negative ? 1 : 0))) {
                p_ = start;
                return fail("number out of range");
            }
            value = negative ? -0.0 : 0.0;
        }
        out = doubleNode(value);
        return true;
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    const char* failure_ = nullptr;
    const char* failedAt_ = nullptr;
    bool tooDeep_ = false;
};

// Dumping and comparing ------------------------------------------------------

bool isValidUtf8(std::string_view text) {
    return QUtf8StringView(text.data(), qsizetype(text.size())).isValidUtf8();
}

void writeString(const std::string& raw, QByteArray& out) {
    // Text made from bytes that are not UTF-8 goes out with replacement
    // characters, so that the output is always JSON.
    std::string repaired;
    const bool allAscii = std::all_of(raw.begin(), raw.end(), [](char c) { return quint8(c) < 0x80; });
    if (!allAscii && !isValidUtf8(raw)) {
        repaired = textFromUtf8(raw).toStdString();
    }
    const std::string& text = repaired.empty() ? raw : repaired;
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    const char* run = text.data();
    const char* end = text.data() + text.size();
    for (const char* c = run; c != end; ++c) {
        const quint8 byte = quint8(*c);
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            continue;
        }
        out.append(run, c - run);
        run = c + 1;
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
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
void writeInteger(Integer value, QByteArray& out) {
    char buffer[24];
    const auto printed = std::to_chars(std::begin(buffer), std::end(buffer), value);
    out.append(buffer, printed.ptr - buffer);
}

// Integral doubles are written as the integers they are ("12", not "12.0").
void write(const Node& node, QByteArray& out) {
    switch (node.type) {
    case Type::Array:
        out += '[';
        for (size_t i = 0; i < node.items.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            write(node.items[i], out);
        }
        out += ']';
        break;
    case Type::Object:
        out += '{';
        for (size_t i = 0; i < node.items.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            writeString(node.names[i], out);
            out += ':';
            write(node.items[i], out);
        }
        out += '}';
        break;
    case Type::Double:
        out += std::isfinite(node.real) ? formatDouble(node.real, 0x1p53) : QByteArray("null");
        break;
    case Type::Int: writeInteger(node.integer, out); break;
    case Type::UInt: writeInteger(node.unsignedInteger, out); break;
    case Type::String: writeString(node.text, out); break;
    case Type::Bool: out += node.flag ? "true" : "false"; break;
    default: out += "null"; break;
    }
}

bool isNumber(const Node& node) {
    return node.type == Type::Int || node.type == Type::UInt || node.type == Type::Double;
}

double asDouble(const Node& node) {
    switch (node.type) {
    case Type::Int: return double(node.integer);
    case Type::UInt: return double(node.unsignedInteger);
    default: return node.real;
    }
}

bool sameNumber(const Node& a, const Node& b) {
    if (a.type == Type::Double || b.type == Type::Double) {
        return asDouble(a) == asDouble(b);
    }
    // Int holds every integer up to INT64_MAX, UInt only those above.
    if (a.type != b.type) {
        return false;
    }
    return a.type == Type::Int ? a.integer == b.integer : a.unsignedInteger == b.unsignedInteger;
}

bool equal(const Node& a, const Node& b) {
    if (isNumber(a) && isNumber(b)) {
        return sameNumber(a, b);
    }
    if (a.type != b.type || a.items.size() != b.items.size()) {
        return false;
    }
    switch (a.type) {
    case Type::Array:
        return std::equal(a.items.begin(), a.items.end(), b.items.begin(), equal);
    case Type::Object:
        for (size_t i = 0; i < a.items.size(); ++i) {
            const qsizetype other = findKey(b, a.names[i]);
            if (other < 0 || !equal(a.items[i], b.items[size_t(other)])) {
                return false;
            }
        }
        return true;
    case Type::String: return a.text == b.text;
    case Type::Bool: return a.flag == b.flag;
    default: return true;
    }
}

} // namespace

Json::Json(std::nullptr_t) : node_(std::make_shared<Node>()) {}
Json::Json(double number) : node_(std::make_shared<Node>(doubleNode(number))) {}
Json::Json(const QString& text) : node_(std::make_shared<Node>(stringNode(text.toStdString()))) {}
Json::Json(const char* utf8) : node_(std::make_shared<Node>(stringNode(utf8 ? utf8 : ""))) {}

std::shared_ptr<Json::Node> Json::makeBool(bool flag) {
    auto node = std::make_shared<Node>(scalarNode(Type::Bool));
    node->flag = flag;
    return node;
}
std::shared_ptr<Json::Node> Json::makeInt(qint64 number) { return std::make_shared<Node>(intNode(number)); }
std::shared_ptr<Json::Node> Json::makeUInt(quint64 number) { return std::make_shared<Node>(uintNode(number)); }

Json Json::null() {
    return Json(nullptr);
}

Json Json::array(std::initializer_list<Json> items) {
    Json result(std::make_shared<Node>(scalarNode(Type::Array)));
    for (const Json& item : items) {
        result.append(item);
    }
    return result;
}

Json Json::object(std::initializer_list<std::pair<QString, Json>> members) {
    Json result(std::make_shared<Node>(scalarNode(Type::Object)));
    for (const auto& [key, value] : members) {
        result.set(key, value);
    }
    return result;
}

Result<Json> Json::parse(QByteArrayView utf8) {
    const char* begin = utf8.isEmpty() ? "" : utf8.data();
    auto root = std::make_shared<Node>();
    if (auto error = Parser(begin, begin + utf8.size()).parse(*root)) {
        return std::move(*error);
    }
    return Json(std::move(root));
}

QByteArray Json::dump() const {
    if (!node_) {
        return "null";
    }
    QByteArray out;
    write(*node_, out);
    return out;
}

Json::Type Json::type() const {
    return node_ ? node_->type : Type::Missing;
}

qsizetype Json::size() const {
    return node_ && (node_->type == Type::Array || node_->type == Type::Object) ? qsizetype(node_->items.size()) : 0;
}

Json Json::value(QAnyStringView key) const {
    if (!node_ || node_->type != Type::Object) {
        return {};
    }
    const qsizetype found = findKey(*node_, KeyBytes(key).view());
    if (found < 0) {
        return {};
    }
    return Json(std::shared_ptr<Node>(node_, &node_->items[size_t(found)]));
}

bool Json::contains(QAnyStringView key) const {
    return node_ && node_->type == Type::Object && findKey(*node_, KeyBytes(key).view()) >= 0;
}

QStringList Json::keys() const {
    QStringList keys;
    if (isObject()) {
        keys.reserve(qsizetype(node_->names.size()));
        for (const std::string& name : node_->names) {
            keys.append(textFromUtf8(name));
        }
    }
    return keys;
}

std::vector<std::pair<QString, Json>> Json::members() const {
    std::vector<std::pair<QString, Json>> members;
    if (isObject()) {
        members.reserve(node_->names.size());
        for (size_t i = 0; i < node_->names.size(); ++i) {
            members.emplace_back(textFromUtf8(node_->names[i]),
                                 Json(std::shared_ptr<Node>(node_, &node_->items[i])));
        }
    }
    return members;
}

void Json::set(const QString& key, Json value) {
    if (value.isMissing()) {
        remove(key);
        return;
    }
    const bool settable = !node_ || node_->type == Type::Null || node_->type == Type::Object;
    assert(settable && "set() on a value that is not an object");
    if (!settable) {
        return;
    }
    // Detach before taking the value: it may be this very tree, or part of it.
    Node& node = mutableNode();
    node.type = Type::Object;
    putMember(node, key.toStdString(), takeNode(std::move(value.node_)));
}

void Json::remove(const QString& key) {
    if (!contains(key)) {
        return;
    }
    Node& node = mutableNode();
    const auto position = size_t(findKey(node, key.toStdString()));
    node.names.erase(node.names.begin() + qsizetype(position));
    node.items.erase(node.items.begin() + qsizetype(position));
    reindex(node, false);
}

Json Json::at(qsizetype index) const {
    if (!node_ || node_->type != Type::Array || index < 0 || index >= qsizetype(node_->items.size())) {
        return {};
    }
    return Json(std::shared_ptr<Node>(node_, &node_->items[size_t(index)]));
}

void Json::append(Json item) {
    const bool appendable = !node_ || node_->type == Type::Null || node_->type == Type::Array;
    assert(appendable && "append() on a value that is not an array");
    if (!appendable) {
        return;
    }
    Node& node = mutableNode();
    node.type = Type::Array;
    node.items.push_back(takeNode(std::move(item.node_)));
}

std::vector<Json> Json::toArray() const {
    std::vector<Json> items;
    forEach([&items](const Json& item) { items.push_back(item); });
    return items;
}

Json::Node& Json::mutableNode() {
    if (!node_) {
        node_ = std::make_shared<Node>();
    } else if (!isUnique(node_)) {
        node_ = std::make_shared<Node>(*node_);
    }
    return *node_;
}

qint64 Json::intValue() const {
    switch (type()) {
    case Type::Bool: return node_->flag ? 1 : 0;
    case Type::Int: return node_->integer;
    case Type::UInt: return kInt64Max;
    case Type::Double: return doubleToInt(node_->real);
    case Type::String: return textToInt(node_->text);
    default: return 0;
    }
}

quint64 Json::uint64Value() const {
    switch (type()) {
    case Type::Bool: return node_->flag ? 1 : 0;
    case Type::Int: return quint64(std::max(node_->integer, qint64(0)));
    case Type::UInt: return node_->unsignedInteger;
    case Type::Double: return doubleToUInt(node_->real);
    case Type::String: return textToUInt(node_->text);
    default: return 0;
    }
}

double Json::doubleValue() const {
    switch (type()) {
    case Type::Bool: return node_->flag ? 1 : 0;
    case Type::Int:
    case Type::UInt:
    case Type::Double: return asDouble(*node_);
    case Type::String: return textToDouble(node_->text);
    default: return 0;
    }
}

bool Json::boolValue() const {
    switch (type()) {
    case Type::Bool: return node_->flag;
    case Type::Int:
    case Type::UInt:
    case Type::Double: return asDouble(*node_) != 0;
    case Type::String: return textToBool(node_->text);
    default: return false;
    }
}

QString Json::stringValue() const {
    switch (type()) {
    case Type::Bool: return node_->flag ? QStringLiteral("1") : QStringLiteral("0");
    case Type::Int: return QString::number(node_->integer);
    case Type::UInt: return QString::number(node_->unsignedInteger);
    case Type::Double: return QString::fromLatin1(formatDouble(node_->real, 1e16));
    case Type::String: return textFromUtf8(node_->text);
    default: return {};
    }
}

bool operator==(const Json& a, const Json& b) {
    if (!a.node_ || !b.node_) {
        return !a.node_ && !b.node_;
    }
    return a.node_ == b.node_ || equal(*a.node_, *b.node_);
}

std::ostream& operator<<(std::ostream& out, const Json& json) {
    return out << (json.isMissing() ? QByteArray("<missing>") : json.dump()).constData();
}

} // namespace platform
