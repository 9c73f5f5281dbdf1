#include "kit/NSURLKYAdditions.h"

#include "kit/NSStringKYAdditions.h"

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/PerThread.h"
#include "platform/foundation/Settings.h"
#include "platform/net/FormEncoding.h"

#include <QStringDecoder>

#include <algorithm>

namespace NSURLKYAdditions {

namespace {

using platform::Json;

const QString kAvMarker = QStringLiteral("_av");
const QString kPlatformMarker = QStringLiteral("_p");
// The storage service's request for an image resized to a width.
const char* const kResizeQuery = "imageView2/2/w/%1";
// Image sizes are given for this screen width and scaled to the real one;
// the last factor keeps downloads a little under the pixel width.
constexpr double kReferenceScreenWidth = 320;
constexpr double kImageWidthFactor = 0.9;

QStringList ownDomainSuffixes() {
    QStringList suffixes;
    for (QString suffix : platform::Settings::shared().stringList(QStringLiteral("own_domain_suffixes"))) {
        suffix = suffix.trimmed().toLower();
        // An empty suffix would make every host first-party, and one without
        // its dot would accept "evilexample.com" for "example.com".
        if (suffix.isEmpty() || suffix == QLatin1String(".")) {
            continue;
        }
        if (!suffix.startsWith('.')) {
            suffix.prepend('.');
        }
        suffixes << suffix;
    }
    return suffixes;
}

int hexValue(QChar c) {
    if (c >= '0' && c <= '9') {
        return c.unicode() - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c.unicode() - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c.unicode() - 'A' + 10;
    }
    return -1;
}

// The text between the first "?" and the next one (or the end).
QString queryPart(const QString& address) {
    const qsizetype first = address.indexOf('?');
    if (first < 0) {
        return QString();
    }
    const qsizetype second = address.indexOf('?', first + 1);
    return second < 0 ? address.mid(first + 1) : address.mid(first + 1, second - first - 1);
}

QString absoluteText(const QUrl& address) {
    return address.toString(QUrl::FullyEncoded);
}

// Image addresses are made for every picture of every model an answer
// brings (hundreds per home answer): what they take from the settings is
// worked out once per change of the settings, not once per address.
constexpr int kSizeSlots = 4; // the codes 0, 1 and 2, and any other

int sizeSlot(int size) {
    return size >= 0 && size < kSizeSlots - 1 ? size : kSizeSlots - 1;
}

int computeImageWidth(int slot) {
    constexpr int kBaseWidths[kSizeSlots] = {kImageWidthSmall, kImageWidthMedium, kImageWidthLarge, kImageWidthHuge};
    const platform::AppInfo& info = platform::AppInfo::shared();
    return static_cast<int>(kBaseWidths[slot] * info.screenWidth() / kReferenceScreenWidth * info.screenScale()
                            * kImageWidthFactor);
}

struct ImageAddressParts {
    quint64 revision = 0;
    bool made = false;
    QString base; // the setting as it is
    // Whether the base is already in the form QUrl gives it back in, with
    // no query, fragment or escape: then an address made of it and a
    // segment of unreserved characters and escapes splits exactly where
    // the parsed base ends, and is made from the parsed base without
    // parsing the base again.
    bool plainBase = false;
    QUrl baseURL;
    QString basePath;
    int widths[kSizeSlots] = {};
    QString resizeQueries[kSizeSlots]; // "imageView2/2/w/<width>"
};

const ImageAddressParts& imageAddressParts() {
    static platform::PerThread<ImageAddressParts> partsByThread;
    ImageAddressParts& parts = partsByThread.get();
    const quint64 revision = platform::Settings::revision();
    if (parts.made && parts.revision == revision) {
        return parts;
    }
    parts.made = true;
    parts.revision = revision;
    parts.base = imageBaseURL();
    parts.baseURL = QUrl(parts.base, QUrl::TolerantMode);
    const bool plainText = std::none_of(parts.base.cbegin(), parts.base.cend(), [](QChar c) {
        return c == '?' || c == '#' || c == '%' || c == '\\' || c.isSpace();
    });
    // No base at all gives addresses of the id alone ("/<id>?..."), made
    // the same way from an empty address.
    parts.plainBase = parts.base.isEmpty()
                      || (plainText && parts.baseURL.isValid() && !parts.baseURL.scheme().isEmpty()
                          && !parts.baseURL.host().isEmpty() && !parts.baseURL.hasQuery()
                          && !parts.baseURL.hasFragment() && parts.baseURL.toString(QUrl::FullyEncoded) == parts.base);
    parts.basePath = parts.plainBase ? parts.baseURL.path(QUrl::FullyEncoded) : QString();
    for (int slot = 0; slot < kSizeSlots; ++slot) {
        parts.widths[slot] = computeImageWidth(slot);
        parts.resizeQueries[slot] = QString::fromLatin1(kResizeQuery).arg(parts.widths[slot]);
    }
    return parts;
}

} // namespace

QString serviceBaseURL() {
    return platform::Settings::shared().string(QStringLiteral("service_base_url"));
}

QString imageBaseURL() {
    return platform::Settings::shared().string(QStringLiteral("image_base_url"));
}

QString uploadURL() {
    const QString configured = platform::Settings::shared().string(QStringLiteral("upload_url")).trimmed();
    return configured.isEmpty() ? serviceBaseURL() + QStringLiteral("/upload") : configured;
}

QString appScheme() {
    const QString scheme = platform::Settings::shared().string(QStringLiteral("app_scheme")).trimmed();
    return scheme.isEmpty() ? QStringLiteral("kylum") : scheme;
}

QString apiURLWithPath(const QString& path, const Json& parameters) {
    return URLWithDomain(serviceBaseURL(), path, parameters);
}

QString webURLWithPath(const QString& path, const Json& parameters) {
    return URLWithDomain(serviceBaseURL(), path, parameters);
}

QString URLWithDomain(const QString& base, const QString& path, const Json& parameters) {
    const QString fullPath = path.startsWith('/') ? path : '/' + path;
    QString query;
    if (parameters.isObject()) {
        query = '&' + queryStringWithDict(parameters);
    } else if (parameters.isString()) {
        query = '&' + parameters.stringValue();
    }
    return base + fullPath + (query.isEmpty() ? QString() : '?' + query);
}

QString queryStringWithDict(const Json& dictionary) {
    if (!dictionary.isObject()) {
        return QString();
    }
    QStringList pairs;
    for (const auto& [key, value] : dictionary.members()) {
        pairs << key + '=' + encodeURIComponent(value.stringValue());
    }
    return pairs.join('&');
}

Json paramsWithURL(const QString& address) {
    Json params = Json::object();
    const QString query = queryPart(address);
    if (query.isEmpty()) {
        return params;
    }
    for (const QString& piece : query.split('&')) {
        const QStringList parts = piece.split('=');
        if (parts.size() != 2) {
            continue;
        }
        if (auto value = decodeURIComponent(parts[1])) {
            params.set(parts[0], *value);
        }
    }
    return params;
}

Json paramsWithURL(const QUrl& address) {
    return paramsWithURL(absoluteText(address));
}

QString encodeURIComponent(const QString& text) {
    return platform::net::percentEncode(text);
}

std::optional<QString> decodeURIComponent(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    QString result;
    auto flushBytes = [&]() -> bool {
        if (bytes.isEmpty()) {
            return true;
        }
        // A byte-order mark is text like any other here: a run of escapes
        // that starts with one must keep it.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString decoded = decoder.decode(bytes);
        bytes.clear();
        if (decoder.hasError()) {
            return false;
        }
        result += decoded;
        return true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            if (!flushBytes()) {
                return std::nullopt;
            }
            result += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low < 0) {
            return std::nullopt;
        }
        bytes.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    if (!flushBytes()) {
        return std::nullopt;
    }
    return result;
}

bool isKYScheme(const QString& address) {
    return NSStringKYAdditions::trim(address).toLower().startsWith(appScheme().toLower() + QLatin1String("://"));
}

bool isKYScheme(const QUrl& address) {
    return isKYScheme(absoluteText(address));
}

bool isHttpURL(const QString& address) {
    // As the trimmed, lower-cased text would start: no character but the
    // ASCII letters lowers to "h", "t", "p" or "s", so only those are
    // lowered, and nothing is copied.
    qsizetype at = 0;
    while (at < address.size() && address[at].isSpace()) {
        ++at;
    }
    const auto startsWith = [&](QLatin1StringView prefix) {
        if (address.size() - at < prefix.size()) {
            return false;
        }
        for (qsizetype i = 0; i < prefix.size(); ++i) {
            const char16_t c = address[at + i].unicode();
            const char16_t lowered = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
            if (lowered != char16_t(prefix[i].unicode())) {
                return false;
            }
        }
        return true;
    };
    return startsWith(QLatin1StringView("http://")) || startsWith(QLatin1StringView("https://"));
}

bool isHttpURL(const QUrl& address) {
    return isHttpURL(absoluteText(address));
}

bool isKYDomainURL(const QString& address) {
    if (!isHttpURL(address)) {
        return false;
    }
    const QUrl url(NSStringKYAdditions::trim(address), QUrl::TolerantMode);
    // Host names are case-insensitive; QUrl hands them back in lower case.
    const QString host = url.isValid() ? url.host() : QString();
    if (host.isEmpty()) {
        return false;
    }
    for (const QString& suffix : ownDomainSuffixes()) {
        if (host.endsWith(suffix)) {
            return true;
        }
    }
    return false;
}

bool isKYDomainURL(const QUrl& address) {
    return isKYDomainURL(absoluteText(address));
}

Json parseSchemeURL(const QString& address) {
    if (!isKYScheme(address)) {
        return Json();
    }
    const QString text = NSStringKYAdditions::trim(address);
    const qsizetype prefixLength = appScheme().size() + 3; // "<scheme>://"
    const QString beforeQuery = text.left(text.indexOf('?') < 0 ? text.size() : text.indexOf('?'));
    return Json::object(
        {{QStringLiteral("viewName"), beforeQuery.mid(prefixLength)}, {QStringLiteral("params"), paramsWithURL(text)}});
}

Json parseSchemeURL(const QUrl& address) {
    return parseSchemeURL(absoluteText(address));
}

QString pureURL(const QString& address) {
    if (!isKYDomainURL(address)) {
        return address;
    }
    Json params = paramsWithURL(address);
    params.remove(kAvMarker);
    params.remove(kPlatformMarker);
    const qsizetype questionMark = address.indexOf('?');
    const QString page = questionMark < 0 ? address : address.left(questionMark);
    const QString query = queryStringWithDict(params);
    return query.isEmpty() ? page : page + '?' + query;
}

int imageWidthForSize(int size) {
    return imageAddressParts().widths[sizeSlot(size)];
}

QUrl imageURLWithUUID(const Json& uuid, int size) {
    return imageURLWithUUID(uuid.isString() ? uuid.stringValue() : QString(), size);
}

QUrl imageURLWithUUID(const QString& text, int size) {
    if (isHttpURL(text)) {
        return QUrl(NSStringKYAdditions::trim(text), QUrl::TolerantMode);
    }
    // An address of some other kind: escaped, and left to the image loader,
    // which fetches http(s) addresses alone.
    if (text.contains('/')) {
        return QUrl(text, QUrl::TolerantMode);
    }
    // The id is one path segment: "?" or "#" in it must not reach the query.
    const ImageAddressParts& parts = imageAddressParts();
    const QString& query = parts.resizeQueries[sizeSlot(size)];
    if (!parts.plainBase) {
        return QUrl(parts.base + '/' + encodeURIComponent(text) + '?' + query, QUrl::TolerantMode);
    }
    QUrl address = parts.baseURL;
    address.setPath(parts.basePath + '/' + encodeURIComponent(text), QUrl::TolerantMode);
    address.setQuery(query, QUrl::TolerantMode);
    return address;
}

QUrl userAvatarWithUUID(const Json& uuid, int size) {
    if (uuid.isString() && !uuid.stringValue().isEmpty()) {
        return imageURLWithUUID(uuid, size);
    }
    return QUrl();
}

QUrl videoURLWithUUID(const QString& uuid) {
    return QUrl(imageBaseURL() + '/' + encodeURIComponent(uuid), QUrl::TolerantMode);
}

QUrl videoDownloadURLWithUUID(const QString& uuid) {
    return QUrl(imageBaseURL() + '/' + encodeURIComponent(uuid) + QLatin1String("?attname="), QUrl::TolerantMode);
}

} // namespace NSURLKYAdditions
