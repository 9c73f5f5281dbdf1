/*
 * Implements the text helpers with Qt: MD5 hex digests, upper-case UUIDs, whole-text regex
 * matching through a per-thread pattern cache, and truncation counted in QString's UTF-16 units.
 */
#include "platform/foundation/TextUtil.h"

#include "platform/foundation/PerThread.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUuid>
#include <QtDebug>

#include <unordered_map>

namespace platform::text {

QString md5Hex(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QString newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool fullMatch(const QString& pattern, const QString& text) {
    // Callers pass a handful of fixed patterns, often per keystroke. One
    // cache per thread needs no lock; clearing it bounds odd callers.
    constexpr size_t kMaxCached = 64;
    static PerThread<std::unordered_map<QString, QRegularExpression>> caches;
    auto& cache = caches.get();
    auto found = cache.find(pattern);
    if (found == cache.end()) {
        if (cache.size() >= kMaxCached) {
            cache.clear();
        }
        // anchoredPattern makes the match cover the whole text. An invalid expression is still
        // cached, so it warns once per cache fill and later calls return false without compiling
        // again.
        QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
        if (!expression.isValid()) {
            qWarning() << "Invalid regular expression" << pattern << expression.errorString();
        }
        found = cache.emplace(pattern, std::move(expression)).first;
    }
    return found->second.isValid() && found->second.match(text).hasMatch();
}

qsizetype utf16Length(const QString& text) {
    return text.size();
}

QString cutUtf16(const QString& text, qsizetype maxUnits) {
    if (maxUnits <= 0) {
        return {};
    }
    if (text.size() <= maxUnits) {
        return text;
    }
    // Example: cutting "a😀" (three units) at 2 would keep a lone high surrogate, so only one unit
    // is kept and the result is "a".
    const bool splitsPair = text[maxUnits - 1].isHighSurrogate() && text[maxUnits].isLowSurrogate();
    return text.left(splitsPair ? maxUnits - 1 : maxUnits);
}

} // namespace platform::text
