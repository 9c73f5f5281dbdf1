/*
 * Tests NSURLKYAdditions address helpers against settings installed before every test: a service
 * base, an image base, first-party domain suffixes, and an app scheme left missing. It covers
 * building service addresses, query encoding and decoding, query parsing, scheme and first-party
 * tests, router descriptions, stripping first-party markers, and image and video addresses sized
 * to the screen. The shared settings are process-wide. SetUp rewrites these four keys for each
 * test, but the screen size keys are not among them, so the last test restores a saved copy
 * itself.
 */
#include "kit/NSURLKYAdditions.h"

#include "api/KYEndpoints.h"
#include "kit/KYRequest.h"
#include "platform/foundation/Settings.h"

#include <gtest/gtest.h>

namespace nsurlky_additions_test {

using platform::Json;
using namespace NSURLKYAdditions;

namespace {

class NSURLKYAdditionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& settings = platform::Settings::shared();
        settings.set("service_base_url", "https://api.kylum.example");
        settings.set("image_base_url", "https://img.kylum.example");
        settings.set("own_domain_suffixes", Json::array({".kylum.example", ".kylum-static.example"}));
        // With the scheme setting missing, the default scheme is in force; the scheme test shows a
        // later setting replacing it.
        settings.set("app_scheme", Json());
    }
};

TEST_F(NSURLKYAdditionsTest, BuildsServiceAddressesWithTheQueryAfterQuestionMarkAmpersand) {
    struct Case {
        QString path;
        Json parameters;
        QString expected;
    };
    const QString base = QStringLiteral("https://api.kylum.example");
    // The paths come from the endpoint table through KYRequest::path, so these cases follow
    // whatever that table holds.
    const QString home = KYRequest::path(api::courseHome);
    const QString initInfo = KYRequest::path(api::initInfo);
    // The query always follows "?&", with the ampersand kept even before the first parameter. A
    // path without a leading slash gets one. A text parameter is appended as written, object
    // values are percent-encoded, and a number adds no query.
    const Case cases[] = {
        {home, Json(), base + home},
        {initInfo.mid(1), Json(), base + initInfo}, // without its leading slash
        {home, Json::object({{"page", 1}}), base + home + "?&page=1"},
        {"/api/x", Json::object({{"page", 1}, {"page_size", 10}}),
         "https://api.kylum.example/api/x?&page=1&page_size=10"},
        {"/api/x", Json("a=1&b=2"), "https://api.kylum.example/api/x?&a=1&b=2"},
        {"/api/x", Json::object({{"q", "a b&c"}}), "https://api.kylum.example/api/x?&q=a%20b%26c"},
        {"/api/x", Json(5), "https://api.kylum.example/api/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(apiURLWithPath(c.path, c.parameters), c.expected);
    }
    EXPECT_EQ(webURLWithPath("/account/use_agreement", Json()), "https://api.kylum.example/account/use_agreement");
    // The domain and path are joined with a slash, and a non-ASCII value is encoded as its UTF-8
    // bytes.
    EXPECT_EQ(URLWithDomain("http://h", "p", Json::object({{"k", "中"}})), "http://h/p?&k=%E4%B8%AD");
}

TEST_F(NSURLKYAdditionsTest, QueryTextKeepsKeysAndEncodesValues) {
    EXPECT_EQ(queryStringWithDict(Json::object({{"q", "a b&c"}})), "q=a%20b%26c");
    // Keys come out in the order written, and numbers, including ones beyond 32 bits, are written
    // in full.
    EXPECT_EQ(queryStringWithDict(Json::object({{"z", 1}, {"a", "=+#?/"}, {"id", 1234567890123LL}})),
              "z=1&a=%3D%2B%23%3F%2F&id=1234567890123");
    // Anything but an object gives empty text, even ready-made query text, which apiURLWithPath
    // would accept.
    EXPECT_EQ(queryStringWithDict(Json::array({1})), "");
    EXPECT_EQ(queryStringWithDict(Json("a=1")), "");
    // Only letters, digits and "-._~" are left unescaped.
    EXPECT_EQ(encodeURIComponent("!*'();:@&=+$,/?%#[]\" <>-._~aZ9"),
              "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%22%20%3C%3E-._~aZ9");
}

TEST_F(NSURLKYAdditionsTest, DecodingRefusesBadEscapes) {
    struct Case {
        QString text;
        std::optional<QString> expected;
    };
    // Decoding refuses a lone or short "%", non-hex digits, a truncated UTF-8 sequence and an
    // invalid byte. Lower-case hex is accepted, and "+" stays a plus sign rather than becoming a
    // space.
    const Case cases[] = {
        {"%E4%B8%AD", QString("中")},
        {"a+b%20c", QString("a+b c")},
        {"%e4%b8%ad", QString("中")},
        {"", QString("")},
        {"100%", std::nullopt},
        {"%4", std::nullopt},
        {"%zz", std::nullopt},
        {"%E4%B8", std::nullopt}, // cut in the middle of a character
        {"%FF", std::nullopt},
        {"co%EF%BB%BF99", QString("co") + QChar(0xFEFF) + "99"}, // a byte-order mark is kept
        {"%EF%BB%BF", QString(QChar(0xFEFF))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(decodeURIComponent(c.text), c.expected);
    }
}

TEST_F(NSURLKYAdditionsTest, ParsesQueryParametersBetweenTheFirstTwoQuestionMarks) {
    // A pair without "=" is dropped, and so is a value that contains a second "=". Only the text
    // between the first "?" and any later "?" is read.
    EXPECT_EQ(paramsWithURL(QString("x?a=1&b=%E4%B8%AD&c&d=e=f")), Json::object({{"a", "1"}, {"b", "中"}}));
    EXPECT_EQ(paramsWithURL(QString("x?a=1?b=2")), Json::object({{"a", "1"}}));
    // A later duplicate key wins. An undecodable value drops only its own pair, and an empty value
    // is kept.
    EXPECT_EQ(paramsWithURL(QString("x?a=1&a=2&bad=%zz&e=")), Json::object({{"a", "2"}, {"e", ""}}));
    EXPECT_EQ(paramsWithURL(QString("https://h/p")), Json::object());
    // The QUrl overload decodes the same way; an address with no query gives an empty object.
    EXPECT_EQ(paramsWithURL(QUrl("https://h/p?k=%E4%B8%AD")), Json::object({{"k", "中"}}));
    // Keys are taken as written.
    EXPECT_EQ(paramsWithURL(QString("x?%41=1")), Json::object({{"%41", "1"}}));
}

TEST_F(NSURLKYAdditionsTest, SchemeAndFirstPartyTests) {
    struct Case {
        QString address;
        bool kyScheme;
        bool http;
        bool kyDomain;
    };
    // The app scheme is matched after trimming blanks, ignoring case, and only when followed by
    // "://". The web test accepts only http or https, matched letter by letter in ASCII. The
    // first-party test needs the parsed host to end in a configured suffix, so the bare domain,
    // look-alike hosts, user info and query text do not count.
    const Case cases[] = {
        {"  KYLUM://home", true, false, false},
        {"kylum:/home", false, false, false},
        {"\nkylum://series?id=3\t", true, false, false},
        {"HTTPS://www.kylum.example/p", false, true, true},
        {" http://m.kylum-static.example", false, true, true},
        {"https://www.kylum.example/p?t=中 文", false, true, true},
        {"https://kylum.example/p", false, true, false}, // the bare domain
        {"https://evilkylum.example/p", false, true, false},
        {"https://www.kylum.example.evil.test/", false, true, false},
        {"https://a.kylum.example@evil.test/", false, true, false}, // user info, not the host
        {"https://evil.test/?a.kylum.example", false, true, false},
        {"ftp://www.kylum.example/", false, false, false},
        {"www.kylum.example", false, false, false},
        {"", false, false, false},
        {" \t\n", false, false, false},
        {"http:/", false, false, false},
        {"HtTpS://www.kylum.example/p", false, true, true},
        {"\u3000https://www.kylum.example/p", false, true, true}, // an ideographic space is a blank too
        {"httpſ://www.kylum.example/p", false, false, false},     // a long s is no "s", in any case
        {"ｈttp://www.kylum.example/p", false, false, false},     // nor a full-width "h" an "h"
        {"https//www.kylum.example/p", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(isKYScheme(c.address), c.kyScheme);
        EXPECT_EQ(isHttpURL(c.address), c.http);
        EXPECT_EQ(isKYDomainURL(c.address), c.kyDomain);
    }
    EXPECT_TRUE(isKYDomainURL(QUrl("https://www.kylum.example/")));

    // Setting a scheme replaces the default rather than adding to it.
    platform::Settings::shared().set("app_scheme", "other");
    EXPECT_TRUE(isKYScheme(QString("other://home")));
    EXPECT_FALSE(isKYScheme(QString("kylum://home")));
}

TEST_F(NSURLKYAdditionsTest, EmptyOrDotlessDomainSuffixesDoNotWidenTheFirstPartyTest) {
    // Empty and "." suffixes are ignored. A suffix without a leading dot still matches only at a
    // label boundary, so the www host passes and the run-together name does not.
    platform::Settings::shared().set("own_domain_suffixes", Json::array({"", ".", "kylum.example"}));
    EXPECT_FALSE(isKYDomainURL(QString("https://evil.test/")));
    EXPECT_FALSE(isKYDomainURL(QString("https://evilkylum.example/")));
    EXPECT_TRUE(isKYDomainURL(QString("https://www.kylum.example/")));
}

TEST_F(NSURLKYAdditionsTest, SchemeAddressesBecomeRouterDescriptions) {
    // The host part becomes viewName and the decoded query becomes params. Any other address, or
    // one missing the "//", gives a missing Json.
    EXPECT_EQ(parseSchemeURL(QString("  kylum://series?id=3&title=%E4%B8%AD ")),
              Json::object({{"viewName", "series"}, {"params", Json::object({{"id", "3"}, {"title", "中"}})}}));
    EXPECT_EQ(parseSchemeURL(QString("KYLUM://home")),
              Json::object({{"viewName", "home"}, {"params", Json::object()}}));
    EXPECT_TRUE(parseSchemeURL(QString("https://www.kylum.example/")).isMissing());
    EXPECT_TRUE(parseSchemeURL(QString("kylum:/home")).isMissing());
}

TEST_F(NSURLKYAdditionsTest, PureAddressDropsTheMarkersOfFirstPartyPagesOnly) {
    struct Case {
        QString address;
        QString expected;
    };
    // Only _av and _p are removed, and only from first-party addresses. Other parameters keep
    // their encoding, and the "?" goes when nothing is left after it.
    const Case cases[] = {
        {"https://www.kylum.example/p?id=3&_av=1.0&_p=iOS", "https://www.kylum.example/p?id=3"},
        {"https://www.kylum.example/p?_av=1.0&t=a%20b%26c&_p=iOS", "https://www.kylum.example/p?t=a%20b%26c"},
        {"https://www.kylum.example/p?_av=1.0&_p=iOS", "https://www.kylum.example/p"},
        {"https://www.kylum.example/p", "https://www.kylum.example/p"},
        {"https://other.test/p?_av=1.0&_p=iOS", "https://other.test/p?_av=1.0&_p=iOS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(pureURL(c.address), c.expected);
    }
}

TEST_F(NSURLKYAdditionsTest, ImageAddressesScaleTheSizeCodeToTheScreen) {
    // 375 points at scale 2: base × 375 / 320 × 2 × 0.9, truncated.
    const std::pair<int, int> widths[] = {{0, 168}, {1, 337}, {2, 675}, {3, 1012}, {7, 1012}};
    for (const auto& [code, width] : widths) {
        SCOPED_TRACE(code);
        EXPECT_EQ(imageWidthForSize(code), width);
        // The resized address is the image base, the id as one path segment, then the resize query
        // with the computed width.
        EXPECT_EQ(imageURLWithUUID(Json("f00d"), code),
                  QUrl(QString("https://img.kylum.example/f00d?imageView2/2/w/%1").arg(width)));
    }
}

TEST_F(NSURLKYAdditionsTest, ImageIdsThatAreNotPlainIds) {
    struct Case {
        Json key;
        const char* address; // fully encoded
    };
    // An http(s) key is trimmed, its scheme is lower-cased and it is escaped, with no resize query
    // added. Other text containing a "/" is used as an address, with any "%" escaped again.
    // Anything else becomes one encoded segment under the image base, and a non-text key leaves
    // that segment empty.
    const Case cases[] = {
        // An http(s) address, trimmed and escaped, without the resize query.
        {" https://cdn.test/a b.jpg", "https://cdn.test/a%20b.jpg"},
        {"HTTP://cdn.test/x.png", "http://cdn.test/x.png"},
        // Any other text with a "/" is an address too, escaped as it is.
        {"cdn.test/中 1.png", "cdn.test/%E4%B8%AD%201.png"},
        {"covers/100%/a%41", "covers/100%25/a%2541"},
        {"../x", "../x"},
        {"file:///etc/passwd", "file:///etc/passwd"},
        // A file id is one path segment of the storage's address.
        {"a?b#c", "https://img.kylum.example/a%3Fb%23c?imageView2/2/w/168"},
        {Json(), "https://img.kylum.example/?imageView2/2/w/168"},
        {Json(12), "https://img.kylum.example/?imageView2/2/w/168"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.dump().toStdString());
        EXPECT_EQ(imageURLWithUUID(c.key, 0).toString(QUrl::FullyEncoded), QString::fromUtf8(c.address));
    }

    EXPECT_EQ(userAvatarWithUUID(Json("f00d"), 0), QUrl("https://img.kylum.example/f00d?imageView2/2/w/168"));
    // An avatar needs a non-empty text id; otherwise the address is empty rather than pointing at
    // the bare base.
    EXPECT_TRUE(userAvatarWithUUID(Json(""), 0).isEmpty());
    EXPECT_TRUE(userAvatarWithUUID(Json(12), 0).isEmpty());

    EXPECT_EQ(videoURLWithUUID("v1"), QUrl("https://img.kylum.example/v1"));
    // Video addresses carry no resize query, and the download form adds an empty attname
    // parameter.
    EXPECT_EQ(videoDownloadURLWithUUID("v1"), QUrl("https://img.kylum.example/v1?attname="));
}

TEST_F(NSURLKYAdditionsTest, ImageAddressesFollowTheSettingsAsTheyChange) {
    // Every image address is the base, the id as one encoded segment and
    // the resize query, read as one text, whatever shape the base has; and
    // a change of a setting shows in the very next address.
    const platform::Settings saved = platform::Settings::shared();
    struct Case {
        QString base;
        QString uuid;
        int code;
        QString expected;
    };
    const Case cases[] = {
        {"https://img.kylum.example", "f00d", 1, "https://img.kylum.example/f00d?imageView2/2/w/337"},
        {"https://img.kylum.example/", "f00d", 0, "https://img.kylum.example//f00d?imageView2/2/w/168"},
        {"http://127.0.0.1:8081/files", "a b", 2, "http://127.0.0.1:8081/files/a%20b?imageView2/2/w/675"},
        {"https://img.kylum.example", "图?#%", 3, "https://img.kylum.example/%E5%9B%BE%3F%23%25?imageView2/2/w/1012"},
        {"HTTPS://IMG.Kylum.example", "f00d", 1, "https://img.kylum.example/f00d?imageView2/2/w/337"},
        {"https://img.kylum.example/a b", "x", 9, "https://img.kylum.example/a%20b/x?imageView2/2/w/1012"},
        {"https://img.kylum.example/?v=1", "x", 0, "https://img.kylum.example/?v=1/x?imageView2/2/w/168"},
        {"https://img.kylum.example#top", "x", 0, "https://img.kylum.example#top/x?imageView2/2/w/168"},
        {"https://u:p@img.kylum.example/%41", "~._-", 1, "https://u:p@img.kylum.example/%41/~._-?imageView2/2/w/337"},
        {"", "f00d", 1, "/f00d?imageView2/2/w/337"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base.toStdString());
        platform::Settings::shared().set("image_base_url", c.base);
        const QUrl made = imageURLWithUUID(Json(c.uuid), c.code);
        EXPECT_EQ(made, QUrl(c.expected, QUrl::TolerantMode));
        // Comparing the fully encoded text as well means an address that is equal as a QUrl but
        // encoded differently still fails.
        EXPECT_EQ(made.toString(QUrl::FullyEncoded), QUrl(c.expected, QUrl::TolerantMode).toString(QUrl::FullyEncoded));
        // The same address built by plain joining checks that the helper adds nothing beyond base,
        // slash, encoded id and query.
        EXPECT_EQ(made, QUrl(c.base + '/' + encodeURIComponent(c.uuid)
                                 + QString("?imageView2/2/w/%1").arg(imageWidthForSize(c.code)),
                             QUrl::TolerantMode));
    }

    platform::Settings::shared().set("image_base_url", "https://img.kylum.example");
    EXPECT_EQ(imageURLWithUUID(Json("f00d"), 0), QUrl("https://img.kylum.example/f00d?imageView2/2/w/168"));
    platform::Settings::shared().set("screen_width", 320);
    platform::Settings::shared().set("screen_scale", 3);
    // At 320 points and scale 3 the same base of 80 gives 80 × 320 / 320 × 3 × 0.9 = 216, so the
    // width is read from the settings at each call.
    EXPECT_EQ(imageWidthForSize(0), 216);
    EXPECT_EQ(imageURLWithUUID(Json("f00d"), 0), QUrl("https://img.kylum.example/f00d?imageView2/2/w/216"));
    // Restoring the saved copy brings back 168 on the very next address, and keeps the screen size
    // change from reaching other tests.
    platform::Settings::shared() = saved;
    EXPECT_EQ(imageURLWithUUID(Json("f00d"), 0), QUrl("https://img.kylum.example/f00d?imageView2/2/w/168"));
}

} // namespace

} // namespace nsurlky_additions_test
