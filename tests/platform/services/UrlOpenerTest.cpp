/*
 * Checks that the desktop URL opener accepts only http and https addresses that have a host, and
 * passes only those to its launch function, returning that function's answer. It also checks that
 * the shared opener is the one set until it is cleared back to a desktop opener.
 */
#include "platform/services/UrlOpener.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace url_opener_test {

using namespace platform;

TEST(DesktopUrlOpener, HandsWebAddressesAloneToTheDesktopAndReportsAMissingHandler) {
    struct Case {
        const char* address;
        bool web;
    };
    const Case cases[] = {
        {"https://apps.example.com/app/id1234567890", true},
        {"http://example.com/a?b=1#c", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"https://", false}, // no host
        {"file:///etc/passwd", false},
        {"mailto:someone@example.com", false},
        {"kylum://course_detail?id=1", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    // The test runs once with a launcher that succeeds and once with one that fails, which shows
    // openURL returns the launcher's result for web addresses.
    for (const bool handled : {true, false}) {
        std::vector<QUrl> launched;
        DesktopUrlOpener opener([&](const QUrl& url) {
            launched.push_back(url);
            return handled;
        });
        std::vector<QUrl> web;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.address);
            const QUrl url(QString::fromLatin1(c.address));
            EXPECT_EQ(opener.canOpenURL(url), c.web);
            EXPECT_EQ(opener.openURL(url), c.web && handled);
            if (c.web) {
                web.push_back(url);
            }
        }
        // Non-web addresses never reach the launcher; web ones reach it once each, in order.
        EXPECT_EQ(launched, web);
    }
}

TEST(DesktopUrlOpener, IsWhatTheAppTalksToUnlessAnotherIsSet) {
    const auto other = std::make_shared<DesktopUrlOpener>([](const QUrl&) { return true; });
    UrlOpener::setShared(other);
    EXPECT_EQ(&UrlOpener::shared(), other.get());
    UrlOpener::setShared(nullptr);
    EXPECT_NE(&UrlOpener::shared(), other.get());
    EXPECT_TRUE(dynamic_cast<DesktopUrlOpener*>(&UrlOpener::shared()));
}

} // namespace url_opener_test
