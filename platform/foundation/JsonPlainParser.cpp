// The plain parser: RFC 8259 exactly, one byte at a time. It reads what the
// fast parser refuses, and gives the error messages.
#include "platform/foundation/JsonInternal.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace platform::detail::json {

namespace {

using Node = JsonNode;
using Type = Json::Type;

// RFC 8259 exactly: no comments, no trailing commas, strings of valid UTF-8
// only. A leading byte order mark is skipped.
class Parser {
public:
    // begin_ is kept only so message() can count lines; p_ is the cursor, which moves forward from
    // begin_ and never past end_.
    Parser(const char* begin, const char* end) : begin_(begin), p_(begin), end_(end) {}

    // Nothing when the text was one valid value, now in root.
    std::optional<Error> parse(Node& root) {
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) {
            p_ += 3;
        }
        // The check for trailing text runs only once a whole value was read, so "[1] x" fails at
        // the x with "unexpected text after the value".
        if (parseValue(root, 0)) {
            skipSpace();
            if (p_ != end_) {
                fail("unexpected text after the value");
            }
        }
        // opens() sets tooDeep_ and also records a failure, so depth is tested first to give it
        // its own code, kTooDeep, instead of kMalformed.
        if (tooDeep_) {
            return Error{"Json", Json::kTooDeep, QStringLiteral("nesting deeper than %1 levels").arg(Json::kMaxDepth)};
        }
        if (failure_) {
            return Error{"Json", Json::kMalformed, message()};
        }
        return std::nullopt;
    }

private:
    // Only the first failure is kept, with where the cursor stood. It answers false so a caller
    // can write `return fail(...)` and every level above unwinds on that false.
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

    // Only the four whitespace bytes that JSON allows.
    void skipSpace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) {
            ++p_;
        }
    }

    // `depth` is that of the enclosing container; an opening bracket adds one, so the root
    // container is at depth 1. Scalars get their type before they are read; on a failure `out` may
    // be half filled, but then the whole parse fails anyway.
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

    // The length test comes before memcmp so it never reads past end_. Only the word itself is
    // matched: in "nul" it fails; in "truex" the word matches and the x is refused by whoever
    // reads on.
    bool literal(std::string_view word) {
        if (size_t(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
            return fail("invalid literal");
        }
        p_ += word.size();
        return true;
    }

    // The depth test runs before the bracket is consumed, so the error column points at the
    // bracket that went one level too deep.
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
        // An empty container is accepted only right after its opener; opens() has already skipped
        // the space. After a comma parseValue meets the closer as "unexpected character", so
        // "[1,]" is refused.
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            // The element is added first and then filled in place.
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
        // One string is reused for every key; parseString clears it, and the clear after each move
        // puts it back in a known state.
        std::string name;
        for (;;) {
            // Keys must be quoted strings: `{a:1}` fails here at the a. After a comma the space is
            // skipped at once, so this sees the next key's quote.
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
        // byte() gives 0 past end_, which lies outside every continuation range, so a sequence cut
        // off by the end answers 0 without reading beyond the text.
        const auto byte = [this](ptrdiff_t i) { return p_ + i < end_ ? quint8(p_[i]) : 0; };
        const auto within = [](quint8 b, quint8 low, quint8 high) { return b >= low && b <= high; };
        const quint8 lead = byte(0);
        // A lead byte from 0xC2 up refuses overlong two-byte forms; the narrower second-byte
        // ranges refuse overlong three- and four-byte forms (0xE0, 0xF0), encoded surrogates
        // (0xED) and code points above U+10FFFF (0xF4). Stray continuation bytes and leads above
        // 0xF4 give 0.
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

    // Exactly four hex digits of either case: "00e9" gives 0xE9. On a bad digit the cursor steps
    // back so the error column points at that digit.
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

    // Takes a whole code point, never a surrogate (escape() refuses or combines those). For
    // example 0xE9 becomes 0xC3 0xA9.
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

    // Entered at the backslash; returns with the cursor just past the escape, which is why
    // parseString restarts its run from p_.
    bool escape(std::string& out) {
        ++p_; // the backslash
        if (p_ == end_) {
            return fail("unterminated string");
        }
        const char c = *p_++;
        switch (c) {
        case '"':
            out += '"';
            return true;
        case '\\':
            out += '\\';
            return true;
        case '/':
            out += '/';
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            // Steps back so the column points at the letter after the backslash.
            --p_;
            return fail("invalid escape");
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

    // Unescaped bytes are copied in runs: `run` marks where the pending stretch began and is
    // appended at each backslash and at the closing quote, so a string without escapes costs one
    // append.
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

    // True when at least one digit was read.
    bool digits() {
        const char* start = p_;
        while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
            ++p_;
        }
        return p_ != start;
    }

    // The grammar is an optional minus, then either a lone 0 or digits, then an optional fraction
    // and an optional exponent. A leading 0 takes only itself, so in "01" the 1 is left for the
    // caller to refuse; "-", "1." and "1e" fail here.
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
        // Integers go into qint64 when negative and quint64 otherwise, so 18446744073709551615
        // still reads as an integer; anything from_chars cannot fit falls through to a double.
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
        // When the double read is out of range and overflows() holds for the digits without their
        // sign, the number is refused, with the column set back to its first character. In the
        // other out-of-range case the value becomes a zero of the number's sign.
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
    // Points at one of the fixed messages passed to fail(); null while nothing has failed.
    const char* failure_ = nullptr;
    const char* failedAt_ = nullptr;
    bool tooDeep_ = false;
};

} // namespace

// A fresh Parser for each text, so no failure carries over; `root` may be partly filled when an
// error comes back.
std::optional<Error> parsePlain(const char* begin, const char* end, JsonNode& root) {
    return Parser(begin, end).parse(root);
}

} // namespace platform::detail::json
