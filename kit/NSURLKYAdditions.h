#pragma once

#include "platform/foundation/Json.h"

#include <QString>
#include <QUrl>

#include <optional>

// Every address the app builds (service API, first-party pages, stored
// images, avatars and videos), the tests it makes on addresses (app scheme,
// http, the service's own domains), and query strings to dictionaries and
// back. Pure functions of their inputs and the settings they name.
//
// Settings read here:
//   "service_base_url"     scheme and host of the API and the web pages, no trailing "/"
//   "image_base_url"       scheme and host of the image storage, no trailing "/"
//   "own_domain_suffixes"  list of host suffixes of the service, each beginning with "."
//   "app_scheme"           the app's URL scheme, "kylum" when unset
//   "upload_url"           the object storage's upload address; the service's "/upload" when unset
namespace NSURLKYAdditions {

// Base widths of the image size codes, in points on a 320-point-wide screen.
inline constexpr int kImageWidthSmall = 80;   // code 0
inline constexpr int kImageWidthMedium = 160; // code 1
inline constexpr int kImageWidthLarge = 320;  // code 2
inline constexpr int kImageWidthHuge = 480;   // any other code

QString serviceBaseURL();
QString imageBaseURL();
QString appScheme();
QString uploadURL();

// Service addresses. Parameters are a dictionary, a query text (without "?")
// or nothing; a query always starts "?&", as the service has always seen it:
// "base/api/x?&page=1".
QString apiURLWithPath(const QString& path, const platform::Json& parameters = {});
QString webURLWithPath(const QString& path, const platform::Json& parameters = {});
QString URLWithDomain(const QString& base, const QString& path, const platform::Json& parameters);

// "k=v&k2=v2" in the dictionary's key order; keys as they are, values
// encoded with encodeURIComponent. Anything but a dictionary gives "".
QString queryStringWithDict(const platform::Json& dictionary);
// The query of an address as a dictionary of decoded values: only the text
// between the first "?" and the next one counts; pieces without exactly one
// "=" and values with a bad escape are skipped; a later key wins.
platform::Json paramsWithURL(const QString& address);
platform::Json paramsWithURL(const QUrl& address);

// Percent-encodes everything but letters, digits and "-._~" (UTF-8): the
// platform's percentEncode, under the name the app's address code uses.
QString encodeURIComponent(const QString& text);
// Replaces every escape; nothing when an escape is malformed or the bytes
// are not UTF-8. "+" stays "+".
std::optional<QString> decodeURIComponent(const QString& text);

// Prefix tests after trimming, case-insensitive: "<app scheme>://", and
// "http://" or "https://".
bool isKYScheme(const QString& address);
bool isKYScheme(const QUrl& address);
bool isHttpURL(const QString& address);
bool isHttpURL(const QUrl& address);
// An http(s) address whose parsed host is a sub-domain of one of the own
// domains. The host is the one the request would go to, so user info that
// looks like a host ("a.own.example@evil.example") does not count.
bool isKYDomainURL(const QString& address);
bool isKYDomainURL(const QUrl& address);

// The router's description of an app-scheme address:
// {"viewName": text, "params": dictionary}; Missing for any other address.
platform::Json parseSchemeURL(const QString& address);
platform::Json parseSchemeURL(const QUrl& address);

// A first-party page address without the app's markers "_av" and "_p"
// (values encoded again); any other address as it is.
QString pureURL(const QString& address);

// A stored file id as the address of the image resized for the size code.
// A text with a "/" in it is not a file id but an address: it is used as
// it is, escaped, without the resize query (an http(s) address trimmed
// first).
QUrl imageURLWithUUID(const platform::Json& uuid, int size);
QUrl imageURLWithUUID(const QString& uuid, int size);
// Pixel width asked of the storage for a size code on the current screen.
int imageWidthForSize(int size);
// Like imageURLWithUUID for a non-empty text; an empty address otherwise,
// so views keep their placeholder.
QUrl userAvatarWithUUID(const platform::Json& uuid, int size);
QUrl videoURLWithUUID(const QString& uuid);
// The storage's download address of a stored video.
QUrl videoDownloadURLWithUUID(const QString& uuid);

} // namespace NSURLKYAdditions
