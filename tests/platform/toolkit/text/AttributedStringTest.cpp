/*
 * Checks that AttributedString keeps its text as contiguous runs of TextAttributes. Adding or
 * setting attributes over a range splits runs at the range's edges, and runs whose attributes are
 * equal are merged again. The spans helper flattens the runs into (start, length) pairs, so each
 * expectation shows the whole run layout at once. Ranges are start and length in UTF-16 units, and
 * a copy does not change when the original is later appended to.
 */
#include "platform/toolkit/text/AttributedString.h"

#include <gtest/gtest.h>

namespace attributed_string_test {

using namespace platform;

namespace {

// These fixed colours and font are shared by both tests; they only need to differ from each other
// and from unset attributes.
const Color kRed = Color::rgb(1, 0, 0);
const Color kBlue = Color::rgb(0, 0, 1);
const Font kLarge = Font::system(30);

// Runs as (start, length) pairs, to compare at a glance.
std::vector<std::pair<int, int>> spans(const AttributedString& text) {
    std::vector<std::pair<int, int>> result;
    for (const auto& run : text.runs()) {
        result.emplace_back(run.start, run.length);
    }
    return result;
}

} // namespace

TEST(AttributedString, AddingAttributesSplitsRunsAndMergesIntoThem) {
    AttributedString text(QStringLiteral("0123456789"), {.foregroundColor = kRed});
    // Covering 2..4 inside the single red run splits it in three: [0,2) stays as it was, [2,5)
    // gains the font, and [5,10) stays as it was.
    text.addAttributes({.font = kLarge}, 2, 3);
    EXPECT_EQ(spans(text), (std::vector<std::pair<int, int>>{{0, 2}, {2, 3}, {5, 5}}));
    // Attributes already there stay unless replaced.
    EXPECT_EQ(text.attributesAt(3).foregroundColor, kRed);
    EXPECT_EQ(text.attributesAt(3).font, kLarge);
    // Outside the range the font stays unset, so it tests false.
    EXPECT_FALSE(text.attributesAt(5).font);

    // Over a run's edge: the overlap takes both, the rest keeps its own.
    text.addAttributes({.foregroundColor = kBlue, .underline = UnderlineStyle::Single}, 4, 3);
    // Range 4..6 straddles the edge at 5, so [2,5) splits into [2,4) and [4,5), and [5,10) splits
    // into [5,7) and [7,10), giving five runs.
    EXPECT_EQ(spans(text), (std::vector<std::pair<int, int>>{{0, 2}, {2, 2}, {4, 1}, {5, 2}, {7, 3}}));
    AttributedString::Run run;
    // The optional out-parameter receives the bounds of the run that holds index 4, which here is
    // that single unit.
    const TextAttributes& overlap = text.attributesAt(4, &run);
    EXPECT_EQ(run.start, 4);
    EXPECT_EQ(run.length, 1);
    EXPECT_EQ(overlap.font, kLarge);
    EXPECT_EQ(overlap.foregroundColor, kBlue);
    EXPECT_EQ(overlap.underline, UnderlineStyle::Single);
    EXPECT_EQ(text.attributesAt(9).foregroundColor, kRed);

    // Setting replaces everything, and equal neighbours become one run.
    text.setAttributes({.foregroundColor = kRed}, 0, 10);
    // Every run now holds only red, so all five merge into one run that equals a freshly built
    // string.
    EXPECT_EQ(spans(text), (std::vector<std::pair<int, int>>{{0, 10}}));
    EXPECT_EQ(text, AttributedString(QStringLiteral("0123456789"), {.foregroundColor = kRed}));

    // The callback edits the attributes of the runs in [8,10) in place, so that span splits off
    // from the merged run.
    text.updateAttributes(8, 2, [](TextAttributes& attributes) { attributes.strokeWidth = -3; });
    EXPECT_EQ(spans(text), (std::vector<std::pair<int, int>>{{0, 8}, {8, 2}}));
    EXPECT_EQ(text.attributesAt(9).strokeWidth, -3);
    // An empty range changes nothing.
    text.addAttributes({.font = kLarge}, 3, 0);
    // Still the two runs left by the update, because a zero length neither splits at 3 nor adds
    // the font.
    EXPECT_EQ(spans(text).size(), 2u);
}

TEST(AttributedString, AppendsAndIsAValue) {
    AttributedString text(QString::fromUtf8("价格"), {.font = kLarge});
    AttributedString copy = text;
    text.append(QString::fromUtf8("￥9"), {.foregroundColor = kRed});
    text.append(AttributedString(QStringLiteral("!"), {.foregroundColor = kRed}));
    EXPECT_EQ(text.string(), QString::fromUtf8("价格￥9!"));
    EXPECT_EQ(spans(text), (std::vector<std::pair<int, int>>{{0, 2}, {2, 3}}));
    EXPECT_EQ(copy.string(), QString::fromUtf8("价格"));
    EXPECT_EQ(spans(copy).size(), 1u);

    // Ranges are UTF-16: an emoji is two units.
    AttributedString emoji(QString::fromUtf8("a😀b"));
    emoji.addAttributes({.foregroundColor = kBlue}, 1, 2);
    EXPECT_EQ(spans(emoji), (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {3, 1}}));

    AttributedString empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.runs().empty());
    empty.append(QStringLiteral("x"));
    EXPECT_EQ(spans(empty), (std::vector<std::pair<int, int>>{{0, 1}}));
}

} // namespace attributed_string_test
