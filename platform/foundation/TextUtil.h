#pragma once

#include <QByteArray>
#include <QString>

// Small text services the app takes from its system: digests, identifiers,
// regular expressions and UTF-16 lengths (the unit the service counts in).
namespace platform::text {

// MD5 digest as 32 lower-case hex digits.
QString md5Hex(const QByteArray& data);

// A fresh random UUID, canonical form in upper case
// ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").
QString newUuid();

// Whether the pattern matches the whole text: "^...$" does not accept a
// trailing line break. An invalid pattern matches nothing.
bool fullMatch(const QString& pattern, const QString& text);

qsizetype utf16Length(const QString& text);

// The first maxUnits UTF-16 units of the text, one less where the cut would
// split a surrogate pair: a character outside the BMP is dropped whole.
QString cutUtf16(const QString& text, qsizetype maxUnits);

} // namespace platform::text
