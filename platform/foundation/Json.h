#pragma once

#include "platform/foundation/Error.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

namespace detail {
struct JsonNode;
struct JsonDocument;
struct JsonView;
} // namespace detail

// A JSON value as the app reads it from its service. It behaves as a plain
// value but is cheap to copy and to subscript: copies and children share one
// tree, and whichever of them changes first takes its own copy, so no value
// ever sees another's edits.
//
// A lookup that finds nothing (an absent key, an index out of range, a key
// looked up in something that is not an object) gives Missing, which is not
// JSON null. The conversions (intValue(), stringValue(), ...) read any kind
// leniently and never fail, the way models read loosely typed answers.
//
// Keys are kept in UTF-8 as they arrived and are looked up without
// converting them: small objects by a scan, larger ones through an index.
//
// Parsed text stays in one compact, read-only document (texts as UTF-8,
// made into QStrings only when read); the first change to a parsed value
// copies that value, and only it, into an editable tree.
class Json {
public:
    enum class Type { Missing, Null, Bool, Int, UInt, Double, String, Array, Object };

    // parse() errors have the domain "Json" and one of these codes.
    static constexpr int kMalformed = 1;
    static constexpr int kTooDeep = 2;
    // Copying, comparing and dumping recurse, so deeper documents are refused
    // at the door rather than risk the stack later.
    static constexpr int kMaxDepth = 512;

    Json() = default; // Missing
    Json(std::nullptr_t);
    // A template so that pointers do not quietly turn into booleans.
    template <std::same_as<bool> B>
    Json(B flag) : node_(makeBool(flag)) {}
    // Every integer type; only values above INT64_MAX report the UInt kind.
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) Json(T number)
        : node_(std::is_signed_v<T> ? makeInt(static_cast<qint64>(number)) : makeUInt(static_cast<quint64>(number))) {}
    Json(char) = delete; // A number or a one-letter text? Say which.
    Json(double number);
    Json(const QString& text);
    Json(const char* utf8);

    static Json null();
    // Missing items become null; members given Missing are left out.
    static Json array(std::initializer_list<Json> items = {});
    static Json object(std::initializer_list<std::pair<QString, Json>> members = {});

    // Any top-level value is accepted, not only objects and arrays. A fast
    // parser reads the text; whatever it refuses (and numbers beyond 64-bit
    // integers) is read again by the plain one, which gives the same values
    // and the error messages.
    static Result<Json> parse(QByteArrayView utf8);
    // The plain parser alone: for tests and fuzzing, which check that both
    // parsers agree.
    static Result<Json> parseWithoutFastPath(QByteArrayView utf8);
    // Compact UTF-8. Missing dumps as "null" so the output is always JSON;
    // so do non-finite doubles, which JSON cannot express.
    QByteArray dump() const;

    Type type() const;
    bool isMissing() const { return !node_ && !document_; }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isNumber() const { return isInteger() || isDouble(); }
    bool isInteger() const { return type() == Type::Int || type() == Type::UInt; }
    bool isDouble() const { return type() == Type::Double; }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }

    // Members of an array or an object; 0 for every other kind.
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }

    // Any text a key can be given in: QString, a literal, a view.
    Json operator[](QAnyStringView key) const { return value(key); }
    Json value(QAnyStringView key) const;
    bool contains(QAnyStringView key) const;
    QStringList keys() const; // in insertion order
    std::vector<std::pair<QString, Json>> members() const;
    // Missing or null becomes an empty object first; any other kind than an
    // object is a caller's mistake. Setting Missing removes the key, so that
    // copying an absent field keeps it absent. A replaced key keeps its place.
    void set(const QString& key, Json value);
    void remove(const QString& key);

    Json at(qsizetype index) const;
    // Missing or null becomes an empty array first; any other kind than an
    // array is a caller's mistake. Missing is appended as null.
    void append(Json item);
    std::vector<Json> toArray() const;
    template <class Fn>
    void forEach(Fn&& fn) const {
        for (qsizetype i = 0, count = isArray() ? size() : 0; i < count; ++i) {
            fn(at(i));
        }
    }

    // Integer readers: doubles truncate toward zero, everything clamps to the
    // range, true is 1. Text reads its leading integer after whitespace and
    // an optional sign ("12abc" is 12, "abc" is 0); uint64Value() reads any
    // negative value as 0. Missing, null, arrays and objects read as 0.
    qint64 intValue() const;
    quint64 uint64Value() const;
    // Text reads its leading decimal number, fraction and exponent included,
    // the same in every locale; overflow gives an infinity.
    double doubleValue() const;
    // Numbers are true when non-zero. Text is true when, after whitespace, a
    // sign and leading zeros, it goes on with Y, T (either case) or 1-9.
    bool boolValue() const;
    // Text as is; integers in decimal; booleans "1"/"0"; integral doubles
    // below 1e16 without a fraction, other doubles in the shortest form that
    // reads back the same. Missing, null, arrays and objects give "".
    QString stringValue() const;
    // Whether this is text equal to `text`, compared without making a
    // QString.
    bool isText(QLatin1StringView text) const;

    // Deep. Numbers compare by value whatever their kind (1 == 1.0), objects
    // regardless of key order; Missing equals only Missing.
    friend bool operator==(const Json& a, const Json& b);
    friend std::ostream& operator<<(std::ostream& out, const Json& json);

private:
    using Node = detail::JsonNode;
    using Document = detail::JsonDocument;

    explicit Json(std::shared_ptr<Node> node) : node_(std::move(node)) {}
    Json(std::shared_ptr<const Document> document, quint32 entry) : document_(std::move(document)), entry_(entry) {}
    // Member or item `index` of an array or object, sharing this tree.
    Json child(size_t index) const;
    detail::JsonView view() const;
    // The value's tree, moved out when nobody else can see it.
    static Node takeNode(Json value);
    static std::shared_ptr<Node> makeBool(bool flag);
    static std::shared_ptr<Node> makeInt(qint64 number);
    static std::shared_ptr<Node> makeUInt(quint64 number);
    // The node, made exclusively ours first.
    Node& mutableNode();

    // A built or edited value: maybe a node inside a tree shared with
    // others (an aliasing pointer that keeps the whole tree alive).
    std::shared_ptr<Node> node_;
    // Or a parsed one: entry `entry_` of a read-only document. Both null
    // for Missing; never both set.
    std::shared_ptr<const Document> document_;
    quint32 entry_ = 0;
};

} // namespace platform
