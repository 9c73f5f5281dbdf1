#include "platform/net/FormEncoding.h"

#include <gtest/gtest.h>

namespace form_encoding_test {

using namespace platform::net;

namespace {

// Text a user might type, with everything that could pass for a delimiter.
const QString kTrickyText = QStringLiteral("a&b=c+d #e%f/?中文 😀");

} // namespace

TEST(FormEncoding, PercentEncodesEverythingButTheUnreservedSet) {
    struct Case {
        QString text;
        QString encoded;
    };
    const Case cases[] = {
        {QStringLiteral("AZaz09-._~"), QStringLiteral("AZaz09-._~")},
        {QStringLiteral("中"), QStringLiteral("%E4%B8%AD")},
        {QStringLiteral("&"), QStringLiteral("%26")},
        {QStringLiteral("="), QStringLiteral("%3D")},
        {QStringLiteral("+"), QStringLiteral("%2B")},
        {QStringLiteral("#"), QStringLiteral("%23")},
        {QStringLiteral(" "), QStringLiteral("%20")},
        {QStringLiteral("%"), QStringLiteral("%25")},
        {QStringLiteral("/?"), QStringLiteral("%2F%3F")},
        {QStringLiteral("😀"), QStringLiteral("%F0%9F%98%80")},
        {QString(), QString()},
        {QStringLiteral("FqL6c0m3-x.y_z~"), QStringLiteral("FqL6c0m3-x.y_z~")},
        {QStringLiteral("abc/"), QStringLiteral("abc%2F")},
        {QStringLiteral("é"), QStringLiteral("%C3%A9")},
        {QStringLiteral("a\u00A0b"), QStringLiteral("a%C2%A0b")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(percentEncode(c.text), c.encoded) << c.text.toStdString();
    }
}

TEST(FormEncoding, JoinsEncodedPairsSoUserTextCannotAddParameters) {
    EXPECT_EQ(formEncode({{"a", "1"}, {"b", "中"}}), "a=1&b=%E4%B8%AD");
    EXPECT_EQ(formEncode({{"q", "x&admin=1"}, {"k=", ""}}), "q=x%26admin%3D1&k%3D=");
    EXPECT_EQ(formEncode({}), "");
}

TEST(FormEncoding, DecodeReadsBackWhatWasEncodedAndPlusAsSpace) {
    const FormParams params = {{kTrickyText, kTrickyText}, {"empty", ""}, {"n", "2"}};
    EXPECT_EQ(formDecode(formEncode(params)), params);
    EXPECT_EQ(formDecode("a=b+c&&flag&x=%2B"), (FormParams{{"a", "b c"}, {"flag", ""}, {"x", "+"}}));
}

TEST(FormEncoding, QueryAddedToAUrlStaysEncodedOnTheWire) {
    const QUrl url = urlWithQuery(QUrl("http://example.com/p?x=1"), {{"q", kTrickyText}});
    EXPECT_EQ(url.toEncoded(), "http://example.com/p?x=1&q=" + percentEncode(kTrickyText).toLatin1());
    EXPECT_EQ(urlWithQuery(QUrl("http://example.com/p"), {}), QUrl("http://example.com/p"));
}

} // namespace form_encoding_test
