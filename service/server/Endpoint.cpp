/*
 * Builds the answers the endpoints send, each a JSON envelope of "code" and "msg" with any payload
 * keys beside them. It also reads request form fields, taking the first value of a name and, for
 * numbers, checking the trimmed text against a NumberRule before converting it.
 */
#include "service/server/Endpoint.h"

#include <algorithm>

using platform::Json;

namespace endpoint {

LocalService::Answer refusal(int code, const char* msg) {
    return LocalService::envelope(code, QString::fromUtf8(msg));
}

LocalService::Answer success(const char* msg, const Json& payload) {
    return LocalService::envelope(LocalService::kSuccessCode, QString::fromUtf8(msg), payload);
}

Json successBody() {
    return Json::object({{QStringLiteral("code"), LocalService::kSuccessCode}, {QStringLiteral("msg"), "success"}});
}

LocalService::Answer answerOf(const Json& body) {
    LocalService::Answer answer;
    answer.body = body.dump();
    return answer;
}

LocalService::Answer storeFailure() {
    return refusal(kStoreFailedCode, "系统繁忙，请稍后再试");
}

bool isMobile(const QString& phone) {
    return phone.size() == 11 && phone.startsWith(QLatin1Char('1'))
           && std::all_of(phone.begin(), phone.end(), [](QChar c) { return c.isDigit(); });
}

// Only the first occurrence of a name counts; a later field with the same name is ignored.
std::optional<QString> field(const LocalService::Request& request, const QString& name) {
    for (const auto& [key, value] : request.formFields()) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<quint64> numberField(const LocalService::Request& request, const QString& name, const NumberRule& rule) {
    const std::optional<QString> value = field(request, name);
    if (!value) {
        return rule.absent;
    }
    const QString text = value->trimmed();
    if (text.isEmpty() && rule.emptyIsAbsent) {
        return rule.absent;
    }
    // Example: with digitsOnly and maxLength 3, " 12 " trims to "12" and reads 12, "0012" is
    // refused for its length, and "+5" is refused for the '+'; without digitsOnly, toULongLong
    // reads "+5" as 5.
    if (text.size() > rule.maxLength || (rule.digitsOnly && !std::all_of(text.begin(), text.end(), [](QChar c) {
                                             return c >= u'0' && c <= u'9';
                                         }))) {
        return std::nullopt;
    }
    // An empty text is no number either way.
    bool ok = false;
    const quint64 number = text.toULongLong(&ok);
    // A number above rule.largest is refused rather than clamped, and text that overflows quint64
    // leaves ok false.
    return ok && number <= rule.largest ? std::optional<quint64>(number) : std::nullopt;
}

} // namespace endpoint
