// Links that open the app (from other apps, pushes, web pages, lessons) as
// the router reads them: target to address, address to view and
// parameters, and the address tests it makes.
#include "fuzz/support/FuzzSupport.h"

#include "kit/KYSchemeMap.h"
#include "kit/KYSchemeUrl.h"
#include "kit/NSURLKYAdditions.h"

#include "platform/foundation/Settings.h"

using platform::Json;

namespace {

// Sends one address through every router step and address test. The parsed params are read
// exhaustively before the scheme map looks up the view name with them.
void route(const QString& address) {
    const Json description = NSURLKYAdditions::parseSchemeURL(address);
    const QString viewName = description[QStringLiteral("viewName")].stringValue();
    fuzzing::readEveryWay(description[QStringLiteral("params")]);
    KYSchemeMap::maps().find(viewName);
    KYSchemeMap::openTypeWithViewName(viewName);
    KYSchemeMap::mapWithViewName(viewName, description[QStringLiteral("params")]);
    NSURLKYAdditions::paramsWithURL(address);
    NSURLKYAdditions::paramsWithURL(QUrl(address));
    NSURLKYAdditions::parseSchemeURL(QUrl(address));
    NSURLKYAdditions::isKYScheme(address);
    NSURLKYAdditions::isKYScheme(QUrl(address));
    NSURLKYAdditions::isHttpURL(address);
    NSURLKYAdditions::isKYDomainURL(address);
    NSURLKYAdditions::isKYDomainURL(QUrl(address));
    NSURLKYAdditions::pureURL(address);
    NSURLKYAdditions::imageURLWithUUID(Json(address), 1);
    NSURLKYAdditions::userAvatarWithUUID(Json(address), 2);
    NSURLKYAdditions::videoURLWithUUID(address);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once per process, before the first input. It places the domain suffixes and base URLs
    // in the shared settings, where the address tests and the UUID builders read them.
    static const bool configured = [] {
        platform::Settings::shared().set(QStringLiteral("own_domain_suffixes"),
                                         Json::array({"example.com", ".kylum.test"}));
        platform::Settings::shared().set(QStringLiteral("service_base_url"), "https://api.example.com/");
        platform::Settings::shared().set(QStringLiteral("image_base_url"), "https://img.example.com/");
        return true;
    }();
    (void)configured;
    const QByteArray input = fuzzing::bytes(data, size);
    // fromUtf8 replaces invalid byte sequences, so text may differ from input; the round trip
    // below is therefore checked on text, not on the raw bytes.
    const QString text = QString::fromUtf8(input);

    // The same input reaches the router four ways: as a target built from a string, from a QUrl,
    // from parsed JSON when it parses, and finally as a raw address.
    route(KYSchemeUrl::Target(text).address());
    route(KYSchemeUrl::Target(QUrl(text)).address());
    if (const auto parsed = Json::parse(input); parsed.ok()) {
        route(KYSchemeUrl::Target(parsed.value()).address());
    }
    route(text);

    // Percent-decoding undoes percent-encoding.
    const QString encoded = NSURLKYAdditions::encodeURIComponent(text);
    if (NSURLKYAdditions::decodeURIComponent(encoded) != text) {
        __builtin_trap();
    }
    NSURLKYAdditions::decodeURIComponent(text);
    // The query parameters of the raw text, turned back into a query string.
    NSURLKYAdditions::queryStringWithDict(NSURLKYAdditions::paramsWithURL(text));
    return 0;
}
