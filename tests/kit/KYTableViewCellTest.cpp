/*
 * Checks how KYTableViewCell draws and lays out a 375 by 65 cell: the bottom separator rule and
 * the switch that turns it off, the badge view returned by hub(), and the extra gap the subtitle
 * style puts between its two labels. Pixels are read from snapshots with the test image helpers,
 * and label positions are compared with a plain platform cell of the same style.
 */
#include "kit/KYTableViewCell.h"

#include "kit/UIColorKYAdditions.h"
#include "platform/toolkit/controls/BadgeView.h"
#include "platform/toolkit/text/Label.h"
#include "tests/platform/toolkit/TestImages.h"

#include <QImage>

#include <gtest/gtest.h>

namespace ky_table_view_cell_test {

using platform::TableViewCellStyle;
using test_images::near;
using test_images::pixelAt;
using UIColorKYAdditions::colorWithHex;

namespace {

std::shared_ptr<KYTableViewCell> makeCell(TableViewCellStyle style = TableViewCellStyle::Default) {
    auto cell = std::make_shared<KYTableViewCell>(style, "cell");
    cell->setFrame(QRectF(0, 0, 375, 65));
    return cell;
}

// The colour the rule is expected to have.
const QColor kRule = colorWithHex(0xDCDCDC).qcolor();
const QColor kWhite = Qt::white;

} // namespace

TEST(KYTableViewCellTest, DrawsAHalfPointRuleAlongTheBottomUnlessTurnedOff) {
    auto cell = makeCell();
    cell->layoutIfNeeded();
    QImage image = cell->snapshot(2);
    // At scale 2 the rule is exactly the last pixel row, across the width.
    for (const double x : {0.0, 100.0, 374.5}) {
        EXPECT_TRUE(near(pixelAt(image, QPointF(x, 64.5)), kRule)) << x;
    }
    // Half a point higher, y 64 is pixel row 128 of 130, and it is white: the rule is only half a
    // point thick.
    EXPECT_TRUE(near(pixelAt(image, QPointF(100, 64)), kWhite));

    // With the separator turned off, the last row reads white as well.
    cell->setCustomSeparatorStyle(KYTableViewCell::kSeparatorNone);
    image = cell->snapshot(2);
    EXPECT_TRUE(near(pixelAt(image, QPointF(100, 64.5)), kWhite));
}

TEST(KYTableViewCellTest, TheBadgeSitsAtTheRightOfTheContentOnlyWithACount) {
    auto cell = makeCell();
    // A zero count still creates the badge view, but leaves it hidden with value 0.
    cell->setBadge(0);
    ASSERT_TRUE(cell->hub());
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->hub()->value(), 0);
    EXPECT_TRUE(cell->hub()->isHidden());
    // Its frame before any count, so the test can show that a count makes layout move it.
    const QRectF unplaced = cell->hub()->frame();

    cell->setBadge(3);
    cell->layoutIfNeeded();
    const double contentWidth = cell->contentView()->bounds().width();
    EXPECT_NE(cell->hub()->frame(), unplaced);
    // Worked: 20 by 20, its right edge 5 points in from the content width, and its top at (65 -
    // 20) / 2 = 22.5, which centres it vertically.
    EXPECT_EQ(cell->hub()->frame(), QRectF(contentWidth - 25, (65 - 20) / 2.0, 20, 20));
    EXPECT_EQ(cell->hub()->superview(), cell->contentView());
    EXPECT_EQ(cell->hub()->value(), 3);
}

TEST(KYTableViewCellTest, ASubtitleWithDetailMovesTheLabelsEightPointsApart) {
    auto plain = makeCell(TableViewCellStyle::Subtitle);
    auto styled = makeCell(TableViewCellStyle::Subtitle);
    for (auto* cell : {plain.get(), styled.get()}) {
        cell->textLabel()->setText("Title");
    }
    // Empty detail: the standard positions.
    auto reference = std::make_shared<platform::TableViewCell>(TableViewCellStyle::Subtitle);
    reference->setFrame(plain->frame());
    // Same frame and font as the cell under test, so any difference in the title's y comes from
    // KYTableViewCell.
    reference->textLabel()->setFont(plain->textLabel()->font());
    reference->textLabel()->setText("Title");
    reference->layoutIfNeeded();
    plain->layoutIfNeeded();
    EXPECT_EQ(plain->textLabel()->frame().y(), reference->textLabel()->frame().y());

    styled->detailTextLabel()->setText("Detail");
    styled->layoutIfNeeded();
    // The detail sits one rounded-up title line height plus 8 points below the title's y.
    const double standardGap = styled->textLabel()->font().lineHeight();
    EXPECT_NEAR(styled->detailTextLabel()->frame().y() - styled->textLabel()->frame().y(), std::ceil(standardGap) + 8,
                0.01);
    // The subtitle style also sets both text colours.
    EXPECT_EQ(styled->textLabel()->textColor(), colorWithHex(0x323332));
    EXPECT_EQ(styled->detailTextLabel()->textColor(), colorWithHex(0x818181));
}

} // namespace ky_table_view_cell_test
