/*
 * Reduces a URL to an origin: its lower-cased scheme, its lower-cased host, and its port, with the
 * scheme's default filled in. Each public function builds on that one derivation, and invalid,
 * non-http(s) or hostless URLs have none.
 */
#include "platform/net/Origin.h"

#include <optional>

namespace platform::net {

namespace {

struct Origin {
    QString scheme;
    QString host;
    int port = -1;
};

std::optional<Origin> originOf(const QUrl& url) {
    if (!url.isValid()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    int defaultPort = -1;
    if (scheme == QLatin1String("http")) {
        defaultPort = 80;
    } else if (scheme == QLatin1String("https")) {
        defaultPort = 443;
    } else {
        return std::nullopt;
    }
    // QUrl already lowers most host names; lowering again costs nothing and
    // does not depend on how the address was made.
    const QString host = url.host().toLower();
    if (host.isEmpty()) {
        return std::nullopt;
    }
    return Origin{scheme, host, url.port(defaultPort)};
}

} // namespace

bool isHttpUrl(const QUrl& url) {
    return originOf(url).has_value();
}

QString originKey(const QUrl& url) {
    const auto origin = originOf(url);
    return origin ? QStringLiteral("%1://%2:%3").arg(origin->scheme, origin->host).arg(origin->port) : QString();
}

bool isSameOrigin(const QUrl& a, const QUrl& b) {
    const auto first = originOf(a);
    const auto second = originOf(b);
    // Both origins must exist, so an address without one matches nothing, itself included.
    return first && second && first->scheme == second->scheme && first->host == second->host
           && first->port == second->port;
}

} // namespace platform::net
