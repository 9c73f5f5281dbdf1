#pragma once

#include "platform/foundation/Json.h"

#include "platform/toolkit/text/Font.h"

#include <QString>

// Text helpers the screens share: digests, measuring, trimming, escaping
// text for HTML, and phone number checks.
namespace NSStringKYAdditions {

// MD5 of the UTF-8 bytes, 32 lower-case hex digits.
QString MD5Hash(const QString& text);

// Size of the text's bounding box in points, not rounded. The width is that
// of the widest line; the heights wrap the text at rectWidth, the second with
// lineSpace extra points between lines.
double widthWithFont(const QString& text, const platform::Font& font);
double heightWithFont(const QString& text, const platform::Font& font, double rectWidth);
double heightWithFont(const QString& text, const platform::Font& font, double rectWidth, double lineSpace);

// Without white space and line breaks at both ends, Unicode ones included.
QString trim(const QString& text);
// A value read from an answer: a text is trimmed, anything else is "".
QString trim(const platform::Json& value);

// A fresh UUID in upper case.
QString uuid();

// Escapes & " ' < > for HTML.
QString htmlspecialchars(const QString& text);
// Undoes the escapes of htmlspecialchars, and turns &nbsp; into a space.
// One pass per entity, "&amp;" first: "&amp;lt;" becomes "<".
QString htmlspecialcharsDecode(const QString& text);

// A mainland mobile number: exactly 11 ASCII digits starting with 1.
bool isMobile(const QString& text);

} // namespace NSStringKYAdditions
