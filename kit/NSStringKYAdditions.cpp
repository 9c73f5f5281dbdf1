/*
 * Text helpers over QString that hand digests, UUIDs, measuring and pattern checks to the
 * platform's text utilities and text engine, and do HTML escaping with ordered literal
 * replacements.
 */
#include "kit/NSStringKYAdditions.h"

#include "platform/foundation/TextUtil.h"
#include "platform/toolkit/text/TextEngine.h"

#include <initializer_list>
#include <utility>

namespace NSStringKYAdditions {

namespace {

using Replacements = std::initializer_list<std::pair<const char*, const char*>>;

// Applies each pair in the order given, each over the whole text, so a later pair also sees what
// earlier pairs produced.
QString replaced(QString text, Replacements replacements) {
    for (const auto& [from, to] : replacements) {
        text.replace(QLatin1String(from), QLatin1String(to));
    }
    return text;
}

} // namespace

QString MD5Hash(const QString& text) {
    return platform::text::md5Hex(text.toUtf8());
}

double widthWithFont(const QString& text, const platform::Font& font) {
    return platform::TextEngine::width(text, font);
}

double heightWithFont(const QString& text, const platform::Font& font, double rectWidth) {
    return platform::TextEngine::size(text, font, rectWidth).height();
}

double heightWithFont(const QString& text, const platform::Font& font, double rectWidth, double lineSpace) {
    return platform::TextEngine::size(text, font, rectWidth, lineSpace).height();
}

QString trim(const QString& text) {
    return text.trimmed();
}

QString trim(const platform::Json& value) {
    // A value that is not a string, such as a number or null, gives empty text rather than its
    // printed form.
    return value.isString() ? value.stringValue().trimmed() : QString();
}

QString uuid() {
    return platform::text::newUuid();
}

QString htmlspecialchars(const QString& text) {
    // "&" must come first: escaping it after "<" would turn "&lt;" into "&amp;lt;".
    return replaced(text, {{"&", "&amp;"}, {"\"", "&quot;"}, {"'", "&#039;"}, {"<", "&lt;"}, {">", "&gt;"}});
}

QString htmlspecialcharsDecode(const QString& text) {
    return replaced(text,
                    {{"&amp;", "&"}, {"&quot;", "\""}, {"&#039;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&nbsp;", " "}});
}

bool isMobile(const QString& text) {
    // Anchored at both ends, so surrounding spaces or a country prefix make it fail.
    return platform::text::fullMatch(QStringLiteral("^1[0-9]{10}$"), text);
}

} // namespace NSStringKYAdditions
