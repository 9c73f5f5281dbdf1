/*
 * Tests NSStringKYAdditions: MD5 over the UTF-8 bytes, text measurement with a font, trimming of
 * text and of non-text JSON, UUID shape, HTML escaping and unescaping, and the mobile-number
 * check.
 */
#include "kit/NSStringKYAdditions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ns_string_ky_additions_test {

using platform::Font;

TEST(NSStringKYAdditions, MD5HashesTheUtf8Bytes) {
    // printf '中文' | md5sum: six bytes, three per character.
    EXPECT_EQ(NSStringKYAdditions::MD5Hash(QString::fromUtf8("中文")), "a7bac2239fcdcb3a067903d8077c4a07");
    EXPECT_EQ(NSStringKYAdditions::MD5Hash("hello"), "5d41402abc4b2a76b9719d911017c592");
    EXPECT_EQ(NSStringKYAdditions::MD5Hash(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(NSStringKYAdditions, MeasuresUnroundedBoxesInPoints) {
    const Font font = Font::system(15.5);
    const QString text = QString::fromUtf8("中文测试中文测试中文");
    // Ten characters measured as 155 points means 15.5 points per character at this size.
    EXPECT_NEAR(NSStringKYAdditions::widthWithFont(text, font), 155, 0.01);
    // Four characters per line at 64 points: three lines.
    const double line = font.lineHeight();
    // At 64 points, 64 / 15.5 ≈ 4.1, so a line holds four characters and ten characters fill three
    // lines.
    EXPECT_NEAR(NSStringKYAdditions::heightWithFont(text, font, 64), 3 * line, 0.01);
    // The last argument adds spacing between lines: three lines have two gaps, and a single line
    // has none.
    EXPECT_NEAR(NSStringKYAdditions::heightWithFont(text, font, 64, 6), 3 * line + 2 * 6, 0.01);
    EXPECT_NEAR(NSStringKYAdditions::heightWithFont(text, font, 1000, 6), line, 0.01);
    // The line height is not a whole number, so the near-equal checks above would fail if the
    // heights were rounded.
    EXPECT_NE(line, std::round(line));
}

TEST(NSStringKYAdditions, TrimRemovesBlanksAndLineBreaksAtBothEnds) {
    // The ideographic space and the no-break space count as blanks, and text made only of blanks
    // trims to empty.
    const std::pair<QString, QString> cases[] = {
        {" \t a b \r\n", "a b"},
        {QString::fromUtf8("\u3000中 文\u00a0"), QString::fromUtf8("中 文")},
        {" \n\t\u3000 ", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(NSStringKYAdditions::trim(text), expected) << text.toStdString();
    }
}

TEST(NSStringKYAdditions, TrimOfAnythingButTextIsEmpty) {
    using platform::Json;
    // Only a JSON string is trimmed; every other kind here, including null, missing, arrays and
    // objects, gives empty text.
    EXPECT_EQ(NSStringKYAdditions::trim(Json(" 小明 ")), "小明");
    for (const Json& value :
         {Json(12), Json(0.5), Json(true), Json::null(), Json(), Json::array({" a "}), Json::object({{"k", " v "}})}) {
        EXPECT_EQ(NSStringKYAdditions::trim(value), "") << value;
    }
}

TEST(NSStringKYAdditions, UuidIsUpperCaseCanonical) {
    const QString uuid = NSStringKYAdditions::uuid();
    // Thirty-six characters with four hyphens is the 8-4-4-4-12 layout; two calls must give
    // different values.
    EXPECT_EQ(uuid.size(), 36);
    EXPECT_EQ(uuid, uuid.toUpper());
    EXPECT_EQ(uuid.count(u'-'), 4);
    EXPECT_NE(uuid, NSStringKYAdditions::uuid());
}

TEST(NSStringKYAdditions, HtmlSpecialCharsEscapesAmpersandFirst) {
    // Ampersands are escaped first, so an entity already in the input comes out as "&amp;lt;". A
    // single quote becomes "&#039;", and non-ASCII text passes through untouched.
    EXPECT_EQ(NSStringKYAdditions::htmlspecialchars("<a title=\"Tom & Jerry's\">&lt;</a>"),
              "&lt;a title=&quot;Tom &amp; Jerry&#039;s&quot;&gt;&amp;lt;&lt;/a&gt;");
    EXPECT_EQ(NSStringKYAdditions::htmlspecialchars(QString::fromUtf8("中文")), QString::fromUtf8("中文"));
}

TEST(NSStringKYAdditions, HtmlSpecialCharsDecodeUndoesEachEntityOnce) {
    const std::pair<QString, QString> cases[] = {
        {"&lt;b&gt;Tom &amp; Jerry&#039;s &quot;show&quot;&lt;/b&gt;", "<b>Tom & Jerry's \"show\"</b>"},
        {"&amp;lt;", "<"},      // "&amp;" goes first, so the result decodes again
        {"&amp;amp;", "&amp;"}, // but "&amp;" itself is decoded only once
        {"a&nbsp;b", "a b"},
        {"&#39; &apos; &LT;", "&#39; &apos; &LT;"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(NSStringKYAdditions::htmlspecialcharsDecode(text), expected) << text.toStdString();
    }
}

TEST(NSStringKYAdditions, IsMobileAcceptsElevenAsciiDigitsStartingWithOne) {
    // The whole text must match, so a leading blank or trailing newline fails. Full-width digits
    // fail too, so only ASCII 0–9 are accepted.
    const std::pair<QString, bool> cases[] = {
        {"13800138000", true},
        {"19999999999", true},
        {"1380013800", false},   // 10 digits
        {"138001380000", false}, // 12 digits
        {"23800138000", false},
        {"13800138000\n", false},
        {" 13800138000", false},
        {"1380013800a", false},
        {QString::fromUtf8("１３８００１３８０００"), false}, // full-width digits
        {"", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(NSStringKYAdditions::isMobile(text), expected) << text.toStdString();
    }
}

} // namespace ns_string_ky_additions_test
