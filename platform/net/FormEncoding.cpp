#include "platform/net/FormEncoding.h"

#include <algorithm>

namespace platform::net {

namespace {

// The one encoder of the app's URL text: queries, form bodies and the app's
// own address helpers all go through here, so they can never disagree.
QByteArray encodeComponent(const QString& text) {
    // Qt's default keeps exactly the unreserved set and writes upper-case hex.
    return text.toUtf8().toPercentEncoding();
}

} // namespace

QString percentEncode(const QString& text) {
    // Most texts (ids, numbers, plain words) need no escape at all: they
    // are their own encoding, and are given back without a copy.
    const bool unreserved = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-'
               || u == u'.' || u == u'_' || u == u'~';
    });
    return unreserved ? text : QString::fromLatin1(encodeComponent(text));
}

QByteArray formEncode(const FormParams& params) {
    QByteArray encoded;
    for (const auto& [name, value] : params) {
        if (!encoded.isEmpty()) {
            encoded += '&';
        }
        encoded += encodeComponent(name);
        encoded += '=';
        encoded += encodeComponent(value);
    }
    return encoded;
}

namespace {

QString decodeComponent(QByteArrayView component) {
    QByteArray bytes = component.toByteArray();
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

} // namespace

FormParams formDecode(QByteArrayView encoded) {
    FormParams params;
    const QList<QByteArray> parts = encoded.toByteArray().split('&');
    for (const QByteArrayView part : parts) {
        if (part.isEmpty()) {
            continue;
        }
        const qsizetype equals = part.indexOf('=');
        if (equals < 0) {
            params.emplace_back(decodeComponent(part), QString());
        } else {
            params.emplace_back(decodeComponent(part.first(equals)), decodeComponent(part.sliced(equals + 1)));
        }
    }
    return params;
}

QUrl urlWithQuery(QUrl url, const FormParams& params) {
    if (params.empty()) {
        return url;
    }
    QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    if (!query.isEmpty()) {
        query += '&';
    }
    query += formEncode(params);
    // Strict mode: the encoded text is taken as it is, never re-read.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

} // namespace platform::net
