#pragma once

#include <QString>
#include <QUrl>

namespace platform::net {

// Whether two addresses belong to one web origin: the same scheme, host and
// port. Scheme and host are compared without case, and a missing port is
// the scheme's default (80 for http, 443 for https), so
// "http://Example.com:80/a" and "http://example.com/b" are one origin.
//
// Decides what may carry credentials and where a redirect may lead, so it
// refuses whatever it cannot be sure of: only http and https addresses with
// a host have an origin; anything else shares none, not even with itself.
bool isSameOrigin(const QUrl& a, const QUrl& b);

// Whether the address is http or https with a host: exactly the addresses
// that have an origin, and the only ones the HTTP stack fetches.
bool isHttpUrl(const QUrl& url);

// One text per origin ("https://example.com:443"), equal for two addresses
// exactly when isSameOrigin holds; empty for an address without an origin.
QString originKey(const QUrl& url);

} // namespace platform::net
