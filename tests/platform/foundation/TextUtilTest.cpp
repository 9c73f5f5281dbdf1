#include "platform/foundation/TextUtil.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace text_util_test {

using namespace platform;

TEST(TextUtil, Md5IsLowerCaseHexOfTheBytes) {
    EXPECT_EQ(text::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(text::md5Hex("hello"), "5d41402abc4b2a76b9719d911017c592");
    EXPECT_EQ(text::md5Hex(QByteArray("\xff\x00\x80", 3)), "60cdccd4000580a3c394b8ad6ea9b899");
}

TEST(TextUtil, UuidIsCanonicalUpperCaseAndFresh) {
    const QString first = text::newUuid();
    static const QRegularExpression canonical(
        "\\A[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\z");
    EXPECT_TRUE(canonical.match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(first, text::newUuid());
}

TEST(TextUtil, FullMatchCoversTheWholeText) {
    struct Case {
        const char* pattern;
        QString text;
        bool matches;
    };
    const Case cases[] = {
        {"^1[0-9]{10}$", "13800138000", true},
        {"^1[0-9]{10}$", "13800138000\n", false},
        {"[a-z]+", "abc", true},
        {"[a-z]+", "abc1", false}, // anchored without ^ and $
        {"a|b", "ab", false},      // the anchors hold for every alternative
        {"a|b", "b", true},
        {"\\d+", QString::fromUtf8("１２"), false}, // digits are ASCII only
        {"[", "[", false},                          // invalid patterns match nothing
    };
    // Twice, so the second round runs on cached patterns.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            EXPECT_EQ(text::fullMatch(c.pattern, c.text), c.matches) << c.pattern << " on " << c.text.toStdString();
        }
    }
}

TEST(TextUtil, Utf16CutsNeverSplitASurrogatePair) {
    const QString text = QString::fromUtf8("a😀中");
    EXPECT_EQ(text::utf16Length(text), 4);
    struct Case {
        qsizetype maxUnits;
        QString expected;
    };
    const Case cases[] = {
        {0, ""},
        {1, "a"},
        {2, "a"}, // the emoji's high half alone is dropped with it
        {3, QString::fromUtf8("a😀")},
        {4, text},
        {100, text},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::cutUtf16(text, c.maxUnits), c.expected) << c.maxUnits;
    }
    EXPECT_EQ(text::cutUtf16(QString::fromUtf8("😀"), 1), "");
}

} // namespace text_util_test
