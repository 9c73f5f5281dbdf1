#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <utility>
#include <vector>

namespace platform::net {

// Names and values in the order they are sent.
using FormParams = std::vector<std::pair<QString, QString>>;

// UTF-8, then every byte outside RFC 3986's unreserved set (letters, digits,
// "-", ".", "_", "~") as %XX. Nothing the user types can act as a delimiter.
QString percentEncode(const QString& text);

// "a=1&b=%E4%B8%AD": every name and value percent-encoded, so "&", "=",
// "+", "#" and spaces in user text cannot add or change parameters. Used
// both as a form body and as a query.
QByteArray formEncode(const FormParams& params);

// The reverse, as a server reads a body or a query: "+" is read as a space
// (browsers send it so), "%XX" as a byte, and a part without "=" as a name
// with an empty value. Empty parts are skipped.
FormParams formDecode(QByteArrayView encoded);

// The url with params appended to its query (after any it already has).
QUrl urlWithQuery(QUrl url, const FormParams& params);

} // namespace platform::net
