#include "platform/foundation/Json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>
#include <string_view>

namespace platform {

namespace {

using Node = nlohmann::ordered_json;
using Kind = Node::value_t;

constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();
constexpr qint64 kInt64Min = std::numeric_limits<qint64>::min();
constexpr quint64 kUInt64Max = std::numeric_limits<quint64>::max();

// use_count() is read relaxed; whoever finds itself the only owner must also
// see every write the owners that let go made before, or it would edit a
// tree still being read.
bool isUnique(const std::shared_ptr<Node>& node) {
    if (node.use_count() != 1) {
        return false;
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

// The value's tree, moved out when nobody else can see it.
Node takeNode(std::shared_ptr<Node> source) {
    if (!source) {
        return nullptr;
    }
    return isUnique(source) ? std::move(*source) : *source;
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

// Dumping and comparing ------------------------------------------------------

// A serialiser that would write 12.0 as "12.0"; ours writes integral doubles
// as the integers they are.
void write(const Node& node, QByteArray& out) {
    switch (node.type()) {
    case Kind::array:
        out += '[';
        for (auto item = node.begin(); item != node.end(); ++item) {
            if (item != node.begin()) {
                out += ',';
            }
            write(*item, out);
        }
        out += ']';
        break;
    case Kind::object:
        out += '{';
        for (auto member = node.begin(); member != node.end(); ++member) {
            if (member != node.begin()) {
                out += ',';
            }
            write(Node(member.key()), out);
            out += ':';
            write(member.value(), out);
        }
        out += '}';
        break;
    case Kind::number_float: {
        const double value = node.get<double>();
        out += std::isfinite(value) ? formatDouble(value, 0x1p53) : QByteArray("null");
        break;
    }
    default:
        out += QByteArray::fromStdString(node.dump(-1, ' ', false, Node::error_handler_t::replace));
        break;
    }
}

bool isNegativeInteger(const Node& node) {
    return node.type() == Kind::number_integer && node.get<qint64>() < 0;
}

bool sameNumber(const Node& a, const Node& b) {
    if (a.is_number_float() || b.is_number_float()) {
        return a.get<double>() == b.get<double>();
    }
    // Both integers, maybe of different signedness: compare without wrapping.
    if (isNegativeInteger(a) || isNegativeInteger(b)) {
        return isNegativeInteger(a) && isNegativeInteger(b) && a.get<qint64>() == b.get<qint64>();
    }
    return a.get<quint64>() == b.get<quint64>();
}

bool equal(const Node& a, const Node& b) {
    if (a.is_number() && b.is_number()) {
        return sameNumber(a, b);
    }
    if (a.type() != b.type() || a.size() != b.size()) {
        return false;
    }
    switch (a.type()) {
    case Kind::array:
        return std::equal(a.begin(), a.end(), b.begin(), equal);
    case Kind::object:
        for (auto member = a.begin(); member != a.end(); ++member) {
            const auto other = b.find(member.key());
            if (other == b.end() || !equal(member.value(), *other)) {
                return false;
            }
        }
        return true;
    default:
        return a == b;
    }
}

// nlohmann prefixes its messages with an exception tag; the rest names the
// line and column.
QString parseMessage(const Node::exception& error) {
    const std::string_view what = error.what();
    const auto tag = what.find("] ");
    return QString::fromUtf8(tag == std::string_view::npos ? what : what.substr(tag + 2));
}

} // namespace

Json::Json(std::nullptr_t) : node_(std::make_shared<Node>(nullptr)) {}
Json::Json(double number) : node_(std::make_shared<Node>(number)) {}
Json::Json(const QString& text) : node_(std::make_shared<Node>(text.toStdString())) {}
Json::Json(const char* utf8) : node_(std::make_shared<Node>(utf8 ? utf8 : "")) {}

std::shared_ptr<Json::Node> Json::makeBool(bool flag) { return std::make_shared<Node>(flag); }
std::shared_ptr<Json::Node> Json::makeInt(qint64 number) { return std::make_shared<Node>(number); }
std::shared_ptr<Json::Node> Json::makeUInt(quint64 number) { return std::make_shared<Node>(number); }

Json Json::null() {
    return Json(nullptr);
}

Json Json::array(std::initializer_list<Json> items) {
    Json result(std::make_shared<Node>(Node::array()));
    for (const Json& item : items) {
        result.append(item);
    }
    return result;
}

Json Json::object(std::initializer_list<std::pair<QString, Json>> members) {
    Json result(std::make_shared<Node>(Node::object()));
    for (const auto& [key, value] : members) {
        result.set(key, value);
    }
    return result;
}

Result<Json> Json::parse(QByteArrayView utf8) {
    bool tooDeep = false;
    const auto limitDepth = [&tooDeep](int depth, Node::parse_event_t event, Node&) {
        const bool opens = event == Node::parse_event_t::object_start
            || event == Node::parse_event_t::array_start;
        if (opens && depth >= kMaxDepth) {
            tooDeep = true;
            return false; // drops the subtree, so it is never built
        }
        return true;
    };
    const char* begin = utf8.isEmpty() ? "" : utf8.data();
    try {
        Node node = Node::parse(begin, begin + utf8.size(), limitDepth);
        if (tooDeep) {
            return Error{"Json", kTooDeep, QStringLiteral("nesting deeper than %1 levels").arg(kMaxDepth)};
        }
        return Json(std::make_shared<Node>(std::move(node)));
    } catch (const Node::exception& error) {
        return Error{"Json", kMalformed, parseMessage(error)};
    }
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
    if (!node_) {
        return Type::Missing;
    }
    switch (node_->type()) {
    case Kind::boolean: return Type::Bool;
    case Kind::number_integer: return Type::Int;
    case Kind::number_unsigned: return node_->get<quint64>() > quint64(kInt64Max) ? Type::UInt : Type::Int;
    case Kind::number_float: return Type::Double;
    case Kind::string: return Type::String;
    case Kind::array: return Type::Array;
    case Kind::object: return Type::Object;
    default: return Type::Null;
    }
}

qsizetype Json::size() const {
    return node_ && node_->is_structured() ? qsizetype(node_->size()) : 0;
}

Json Json::value(const QString& key) const {
    if (!node_ || !node_->is_object()) {
        return {};
    }
    const auto found = node_->find(key.toStdString());
    if (found == node_->end()) {
        return {};
    }
    return Json(std::shared_ptr<Node>(node_, &*found));
}

bool Json::contains(const QString& key) const {
    return node_ && node_->is_object() && node_->contains(key.toStdString());
}

QStringList Json::keys() const {
    QStringList keys;
    if (isObject()) {
        for (auto member = node_->begin(); member != node_->end(); ++member) {
            keys.append(QString::fromStdString(member.key()));
        }
    }
    return keys;
}

std::vector<std::pair<QString, Json>> Json::members() const {
    std::vector<std::pair<QString, Json>> members;
    if (isObject()) {
        for (auto member = node_->begin(); member != node_->end(); ++member) {
            members.emplace_back(QString::fromStdString(member.key()),
                                 Json(std::shared_ptr<Node>(node_, &member.value())));
        }
    }
    return members;
}

void Json::set(const QString& key, Json value) {
    if (value.isMissing()) {
        remove(key);
        return;
    }
    const bool settable = !node_ || node_->is_null() || node_->is_object();
    assert(settable && "set() on a value that is not an object");
    if (!settable) {
        return;
    }
    // Detach before taking the value: it may be this very tree, or part of it.
    Node& node = mutableNode();
    if (!node.is_object()) {
        node = Node::object();
    }
    node[key.toStdString()] = takeNode(std::move(value.node_));
}

void Json::remove(const QString& key) {
    if (contains(key)) {
        mutableNode().erase(key.toStdString());
    }
}

Json Json::at(qsizetype index) const {
    if (!node_ || !node_->is_array() || index < 0 || index >= qsizetype(node_->size())) {
        return {};
    }
    return Json(std::shared_ptr<Node>(node_, &(*node_)[size_t(index)]));
}

void Json::append(Json item) {
    const bool appendable = !node_ || node_->is_null() || node_->is_array();
    assert(appendable && "append() on a value that is not an array");
    if (!appendable) {
        return;
    }
    Node& node = mutableNode();
    if (!node.is_array()) {
        node = Node::array();
    }
    node.push_back(takeNode(std::move(item.node_)));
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
    switch (node_ ? node_->type() : Kind::null) {
    case Kind::boolean: return node_->get<bool>() ? 1 : 0;
    case Kind::number_integer: return node_->get<qint64>();
    case Kind::number_unsigned: return qint64(std::min(node_->get<quint64>(), quint64(kInt64Max)));
    case Kind::number_float: return doubleToInt(node_->get<double>());
    case Kind::string: return textToInt(node_->get_ref<const std::string&>());
    default: return 0;
    }
}

quint64 Json::uint64Value() const {
    switch (node_ ? node_->type() : Kind::null) {
    case Kind::boolean: return node_->get<bool>() ? 1 : 0;
    case Kind::number_integer: return quint64(std::max(node_->get<qint64>(), qint64(0)));
    case Kind::number_unsigned: return node_->get<quint64>();
    case Kind::number_float: return doubleToUInt(node_->get<double>());
    case Kind::string: return textToUInt(node_->get_ref<const std::string&>());
    default: return 0;
    }
}

double Json::doubleValue() const {
    switch (node_ ? node_->type() : Kind::null) {
    case Kind::boolean: return node_->get<bool>() ? 1 : 0;
    case Kind::number_integer:
    case Kind::number_unsigned:
    case Kind::number_float: return node_->get<double>();
    case Kind::string: return textToDouble(node_->get_ref<const std::string&>());
    default: return 0;
    }
}

bool Json::boolValue() const {
    switch (node_ ? node_->type() : Kind::null) {
    case Kind::boolean: return node_->get<bool>();
    case Kind::number_integer:
    case Kind::number_unsigned:
    case Kind::number_float: return node_->get<double>() != 0;
    case Kind::string: return textToBool(node_->get_ref<const std::string&>());
    default: return false;
    }
}

QString Json::stringValue() const {
    switch (node_ ? node_->type() : Kind::null) {
    case Kind::boolean: return node_->get<bool>() ? QStringLiteral("1") : QStringLiteral("0");
    case Kind::number_integer: return QString::number(node_->get<qint64>());
    case Kind::number_unsigned: return QString::number(node_->get<quint64>());
    case Kind::number_float: return QString::fromLatin1(formatDouble(node_->get<double>(), 1e16));
    case Kind::string: return QString::fromStdString(node_->get_ref<const std::string&>());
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
