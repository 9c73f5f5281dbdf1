/*
 * Tests TableViewLayout, the height arithmetic behind the table: a table header height,
 * per-section header, row and footer heights, and a table footer height, stacked top to bottom.
 * One test traces exact positions, one compares the range searches rowsIn, sectionsIn and rowAt
 * with a brute-force walk over a seeded awkward layout, one checks that in-place edits shift
 * everything after them, and one pins the rule resolveSupplementaryHeight applies to delegate
 * heights.
 */
#include "platform/toolkit/scroll/TableViewLayout.h"

#include "tests/support/IndexPathPrinting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <random>
#include <vector>

namespace table_view_layout_test {

using namespace platform;

namespace {

// Heights with the awkward cases in them: empty sections, zero-height rows
// and headers, slivers.
TableViewLayout awkwardLayout() {
    // A fixed seed gives the same layout on every run; 44 appears three times among the eight
    // choices so most spans are ordinary, while 0 and 0.01 give zero-height and sliver spans.
    std::mt19937 random(7);
    const double choices[] = {0, 0.01, 1, 44, 44, 44, 60.5, 120};
    std::vector<TableSectionMetrics> sections;
    for (int s = 0; s < 12; ++s) {
        TableSectionMetrics section;
        section.headerHeight = choices[random() % 8];
        section.footerHeight = choices[random() % 8];
        // Sections 1, 5 and 9 are always empty; the others get 0 to 39 rows.
        const int rows = s % 4 == 1 ? 0 : int(random() % 40);
        for (int r = 0; r < rows; ++r) {
            section.rowHeights.push_back(choices[random() % 8]);
        }
        sections.push_back(section);
    }
    // The first argument is the table header height and the last the table footer height, as the
    // spans test below shows: 30 and 25 here.
    return TableViewLayout(30, sections, 25);
}

} // namespace

TEST(TableViewLayoutTest, SpansFollowEachOtherDownTheTable) {
    // Trace: table header 100, section 0's 18 header puts row 0 at 118, rows of 44 and 30 end at
    // 192, the 0.01 footer ends at 192.01; section 1's zero header stays zero, so its footer also
    // starts at 192.01 and ends at 210.01; section 2's 22 header puts its row at 232.01, which
    // ends at 242.01, and the 50 table footer ends the content at 292.01.
    const TableViewLayout layout(100, {{18, 0.01, {44, 30}}, {0, 18, {}}, {22, 0, {10}}}, 50);
    EXPECT_DOUBLE_EQ(layout.header(0).top, 100);
    EXPECT_DOUBLE_EQ(layout.row({0, 0}).top, 118);
    EXPECT_DOUBLE_EQ(layout.row({0, 1}).top, 162);
    EXPECT_DOUBLE_EQ(layout.footer(0).top, 192);
    EXPECT_DOUBLE_EQ(layout.footer(0).height, 0.01);
    EXPECT_DOUBLE_EQ(layout.section(1).top, 192.01);
    EXPECT_DOUBLE_EQ(layout.footer(1).top, 192.01);
    EXPECT_DOUBLE_EQ(layout.row({2, 0}).top, 210.01 + 22);
    EXPECT_DOUBLE_EQ(layout.tableFooter().top, 242.01);
    EXPECT_DOUBLE_EQ(layout.contentHeight(), 292.01);
}

// The binary searches against a plain walk over every row.
TEST(TableViewLayoutTest, SearchesAgreeWithAWalkOverEveryRow) {
    const TableViewLayout layout = awkwardLayout();
    const double end = layout.contentHeight();
    // Stretches start above the content and end past it, and the 0.005 length is narrower than the
    // 0.01 slivers.
    for (double top = -20; top < end + 20; top += 7.3) {
        for (double length : {0.005, 13.0, 200.0, 667.0}) {
            const double bottom = top + length;
            std::vector<IndexPath> expected;
            // Starting at numberOfSections and -1 lets lastSection < 0 mean that no section
            // overlapped.
            int firstSection = layout.numberOfSections();
            int lastSection = -1;
            for (int s = 0; s < layout.numberOfSections(); ++s) {
                const auto section = layout.section(s);
                if (section.top < bottom && section.bottom() > top) {
                    firstSection = std::min(firstSection, s);
                    lastSection = s;
                }
                for (int r = 0; r < layout.numberOfRows(s); ++r) {
                    const auto row = layout.row({s, r});
                    // Overlap is strict on both ends, so a span that only touches the stretch does
                    // not count, and a zero-height span counts only when it lies strictly inside.
                    if (row.top < bottom && row.bottom() > top) {
                        expected.push_back({s, r});
                    }
                }
            }
            EXPECT_EQ(layout.rowsIn(top, bottom), expected) << "stretch " << top << " + " << length;
            const auto [first, last] = layout.sectionsIn(top, bottom);
            if (lastSection < 0) {
                // With no overlapping section, sectionsIn must give an empty range, first greater
                // than last.
                EXPECT_GT(first, last) << "stretch " << top << " + " << length;
            } else {
                EXPECT_EQ(first, firstSection) << "stretch " << top << " + " << length;
                EXPECT_EQ(last, lastSection) << "stretch " << top << " + " << length;
            }
        }
        std::optional<IndexPath> holder;
        for (int s = 0; s < layout.numberOfSections() && !holder; ++s) {
            for (int r = 0; r < layout.numberOfRows(s); ++r) {
                const auto row = layout.row({s, r});
                // A point belongs to a row when top <= point < bottom, so zero-height rows never
                // hold a point and points in headers, footers or outside the content give no row.
                if (top >= row.top && top < row.bottom()) {
                    holder = IndexPath{s, r};
                    break;
                }
            }
        }
        EXPECT_EQ(layout.rowAt(top), holder) << "point " << top;
    }
}

TEST(TableViewLayoutTest, ChangesInPlaceMoveWhatFollows) {
    TableViewLayout layout(0, {{10, 10, {44, 44}}, {10, 10, {44}}}, 0);
    layout.setRowHeight({0, 1}, 100);
    // After row 0/1 grows to 100: header 10, rows 44 and 100, footer 10 and the next header 10
    // give 174.
    EXPECT_DOUBLE_EQ(layout.row({1, 0}).top, 10 + 144 + 10 + 10);
    layout.replaceSection(0, {0, 0, {20}});
    // Section 0 becomes a single 20-point row with no header or footer, so only section 1's 10
    // header follows it.
    EXPECT_DOUBLE_EQ(layout.row({1, 0}).top, 20 + 10);
    layout.setTableHeaderHeight(50);
    EXPECT_DOUBLE_EQ(layout.row({1, 0}).top, 80);
    // The table header adds 50 to 30; the content then ends after the 44 row and the 10 footer,
    // with a zero table footer.
    EXPECT_DOUBLE_EQ(layout.contentHeight(), 80 + 44 + 10);
}

TEST(TableViewLayoutTest, HeaderHeightRule) {
    struct Case {
        double delegateHeight;
        double expected;
    };
    const Case cases[] = {
        {-1, 18},     // automatic
        {0, 18},      // zero means the default
        {0.01, 0.01}, // a sliver stays a sliver
        {1e-9, 1e-9}, {0.5, 0.5}, {40, 40},
    };
    // Zero and negative heights fall back to the 18 default; any positive height, however small,
    // is used as given.
    for (const Case& c : cases) {
        EXPECT_EQ(TableViewLayout::resolveSupplementaryHeight(c.delegateHeight, 18), c.expected)
            << "delegate height " << c.delegateHeight;
    }
}

} // namespace table_view_layout_test
