/*
 * Tests the origin helpers with tables of address pairs and single addresses. isSameOrigin must
 * match on scheme, host and port, where case, paths, queries, fragments and user info do not
 * matter and the default port (80 for http, 443 for https) counts as given. Any address without an
 * http or https origin must never match, not even itself. isHttpUrl must agree with whether
 * originKey returns a non-empty key.
 */
#include "platform/net/Origin.h"

#include <gtest/gtest.h>

#include <utility>

namespace origin_test {

using platform::net::isSameOrigin;

TEST(Origin, SameSchemeHostAndPortWithDefaultsAndWithoutCase) {
    // One row: two addresses and whether they are expected to share an origin.
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"http://example.com/a", "http://example.com/b?x=1#f", true},
        {"http://Example.com:80/", "http://example.com/", true},
        {"HTTP://EXAMPLE.COM/", "http://example.com:80", true},
        {"https://api.example.com:443/x", "https://API.Example.com/y", true},
        {"http://u:p@example.com/", "http://example.com/", true}, // user info is no part of an origin
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b", true},
        // Scheme, port or host differs.
        {"http://example.com/", "https://example.com/", false},
        {"http://example.com:443/", "https://example.com/", false},
        {"https://example.com:80/", "http://example.com/", false},
        {"http://example.com:8080/", "http://example.com/", false},
        {"https://example.com:8443/", "https://example.com/", false},
        {"http://example.com/", "http://www.example.com/", false},
        {"http://example.com/", "http://example.com.evil.example/", false},
        {"http://a.example.com@evil.example/", "http://a.example.com/", false},
        {"http://127.0.0.1:8080/", "http://localhost:8080/", false},
        // No origin at all: never the same, not even as itself.
        {"", "", false},
        {"/api/x", "/api/x", false},
        {"file:///etc/passwd", "file:///etc/passwd", false},
        {"ftp://example.com/", "ftp://example.com/", false},
        {"kylum://home", "kylum://home", false},
        {"http:///path", "http:///path", false},
    };
    // SCOPED_TRACE labels any failure with the pair being compared, so a failing row can be found
    // in the table.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        const QUrl a(QString::fromLatin1(c.a));
        const QUrl b(QString::fromLatin1(c.b));
        EXPECT_EQ(isSameOrigin(a, b), c.same);
        // Each pair is checked in both orders, so isSameOrigin must give the same answer either
        // way round.
        EXPECT_EQ(isSameOrigin(b, a), c.same);
    }
}

TEST(Origin, HttpUrlsAreTheAddressesWithAnOrigin) {
    const std::pair<const char*, bool> cases[] = {
        {"http://example.com/a", true},
        {"HTTPS://Example.com:8443/", true},
        {"http://127.0.0.1:8080/", true},
        {"", false},
        {"/api/x", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com/", false},
        {"kylum://home", false},
        {"http:///path", false},
    };
    for (const auto& [address, http] : cases) {
        SCOPED_TRACE(address);
        const QUrl url(QString::fromLatin1(address));
        EXPECT_EQ(platform::net::isHttpUrl(url), http);
        EXPECT_EQ(platform::net::isHttpUrl(url), !platform::net::originKey(url).isEmpty());
    }
}

} // namespace origin_test
