/*
 * Checks how TableViewCell places its content view, labels, image, accessory and selection look
 * inside a 375 by 44 cell for each style. Each case builds a fresh cell with makeCell, gives it
 * texts, applies its own setup, runs layoutIfNeeded and then checks frames, so a frame only counts
 * after an explicit layout pass. The two helpers find the painted accessory and the stacking order
 * among the cell's direct subviews.
 */
#include "platform/toolkit/scroll/TableViewCell.h"

#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/text/Label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace table_view_cell_test {

using namespace platform;

namespace {

// Every case uses this size, so the expected frames below are in a 375-point-wide, 44-point-tall
// cell, where 15-point side margins leave 345 points for content.
std::shared_ptr<TableViewCell> makeCell(TableViewCellStyle style) {
    auto cell = View::create<TableViewCell>(style, "cell");
    cell->setFrame(QRectF(0, 0, 375, 44));
    return cell;
}

// The cell's own subview that is none of the named parts: the painted
// accessory.
std::shared_ptr<View> accessoryIndicator(const std::shared_ptr<TableViewCell>& cell) {
    // Returns the first direct subview other than the content view, so on a cell that also had a
    // background or selection view it would return that instead; it is only called on plain cells.
    for (const auto& sub : cell->subviews()) {
        if (sub != cell->contentView()) {
            return sub;
        }
    }
    return nullptr;
}

size_t indexIn(const View& parent, const std::shared_ptr<View>& view) {
    const auto& subs = parent.subviews();
    // When the view is not a subview, find returns end and this yields subviews().size(), which
    // sorts after every real index.
    return size_t(std::find(subs.begin(), subs.end(), view) - subs.begin());
}

} // namespace

TEST(TableViewCellTest, LaysOutTheStandardPartsByStyle) {
    struct Case {
        const char* what;
        TableViewCellStyle style;
        std::function<void(TableViewCell&)> setUp;
        std::function<void(TableViewCell&)> check;
    };
    const Case cases[] = {
        {"default", TableViewCellStyle::Default, [](TableViewCell&) {},
         [](TableViewCell& cell) {
             EXPECT_EQ(cell.contentView()->frame(), QRectF(0, 0, 375, 44));
             EXPECT_EQ(cell.textLabel()->frame(), QRectF(15, 0, 345, 44));
             EXPECT_EQ(cell.detailTextLabel(), nullptr);
         }},
        {"default with an image", TableViewCellStyle::Default,
         [](TableViewCell& cell) { cell.imageView()->setImage(Image::withColor(Color::black(), QSizeF(30, 30))); },
         [](TableViewCell& cell) {
             // The 30-point image sits at x 15 and is centred, (44 - 30) / 2 = 7; the label starts
             // after it plus another 15-point gap, 15 + 30 + 15 = 60, and ends at 360, so it is
             // 300 wide.
             EXPECT_EQ(cell.imageView()->frame(), QRectF(15, 7, 30, 30));
             EXPECT_EQ(cell.textLabel()->frame(), QRectF(60, 0, 300, 44));
         }},
        {"disclosure indicator", TableViewCellStyle::Default,
         [](TableViewCell& cell) { cell.setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator); },
         [](TableViewCell& cell) {
             // The disclosure indicator takes 33 points from the right: the content view ends at
             // 342, and the label runs to that edge with no right margin, 342 - 15 = 327.
             EXPECT_EQ(cell.contentView()->frame(), QRectF(0, 0, 342, 44));
             EXPECT_EQ(cell.textLabel()->frame(), QRectF(15, 0, 327, 44));
         }},
        {"custom accessory", TableViewCellStyle::Default,
         [](TableViewCell& cell) {
             cell.setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
             cell.setAccessoryView(View::create(QRectF(0, 0, 50, 30)));
         },
         [](TableViewCell& cell) {
             // A custom accessory view wins over the accessory type: it is right-aligned to 360
             // and centred, (44 - 30) / 2 = 7, and the content view stops 10 points before it, 310
             // - 10 = 300.
             EXPECT_EQ(cell.accessoryView()->frame(), QRectF(310, 7, 50, 30));
             EXPECT_EQ(cell.contentView()->frame(), QRectF(0, 0, 300, 44));
         }},
        {"subtitle", TableViewCellStyle::Subtitle, [](TableViewCell&) {},
         [](TableViewCell& cell) {
             const QRectF text = cell.textLabel()->frame();
             const QRectF detail = cell.detailTextLabel()->frame();
             EXPECT_EQ(text.left(), 15);
             EXPECT_EQ(detail.left(), 15);
             // Subtitle stacks the smaller detail directly under the title and centres the pair on
             // the cell's middle, 44 / 2 = 22, within half a point.
             EXPECT_EQ(detail.top(), text.bottom());
             EXPECT_GT(text.height(), detail.height());
             EXPECT_NEAR((text.top() + detail.bottom()) / 2, 22, 0.5);
         }},
        {"value1", TableViewCellStyle::Value1, [](TableViewCell&) {},
         [](TableViewCell& cell) {
             const QRectF text = cell.textLabel()->frame();
             const QRectF detail = cell.detailTextLabel()->frame();
             EXPECT_EQ(text.left(), 15);
             // Value1 right-aligns the detail to the 360 margin, keeps at least kValueGap between
             // the two labels, and uses the cell class's shared detail colour.
             EXPECT_EQ(detail.right(), 360);
             EXPECT_GT(detail.width(), 0);
             EXPECT_LE(text.right() + TableViewCell::kValueGap, detail.left());
             EXPECT_EQ(cell.detailTextLabel()->textColor(), TableViewCell::detailTextColor());
         }},
        {"value1 with long texts", TableViewCellStyle::Value1,
         [](TableViewCell& cell) {
             cell.textLabel()->setText(QStringLiteral("宝宝的第一次独自入睡记录和妈妈的长长的备注"));
             cell.detailTextLabel()->setText(QStringLiteral("二〇二六年一月一日星期四上午十点三十分"));
         },
         [](TableViewCell& cell) {
             // When both texts overflow, the detail is capped at half the inner width, 345 / 2 =
             // 172.5, and the title fills the rest up to exactly one kValueGap before it.
             EXPECT_EQ(cell.detailTextLabel()->frame().width(), 345.0 / 2);
             EXPECT_EQ(cell.textLabel()->frame().right() + TableViewCell::kValueGap,
                       cell.detailTextLabel()->frame().left());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto cell = makeCell(c.style);
        // Texts are set before each case's setUp, so every style starts with non-empty labels;
        // Default has no detail label, hence the null check.
        cell->textLabel()->setText(QStringLiteral("标题"));
        if (auto detail = cell->detailTextLabel()) {
            detail->setText(QStringLiteral("详情"));
        }
        c.setUp(*cell);
        cell->layoutIfNeeded();
        c.check(*cell);
    }
}

TEST(TableViewCellTest, DisclosureIndicatorSitsAtTheRightEdge) {
    auto cell = makeCell(TableViewCellStyle::Default);
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    cell->layoutIfNeeded();
    const auto indicator = accessoryIndicator(cell);
    ASSERT_TRUE(indicator);
    // The 8 by 13 indicator ends at 360, 15 points from the right edge; vertically (44 - 13) / 2 =
    // 15.5 and it sits at 16. Setting the type back to None removes it and gives the content view
    // the full 375 width.
    EXPECT_EQ(indicator->frame(), QRectF(352, 16, 8, 13));
    cell->setAccessoryType(TableViewCellAccessoryType::None);
    cell->layoutIfNeeded();
    EXPECT_EQ(accessoryIndicator(cell), nullptr);
    EXPECT_EQ(cell->contentView()->frame().width(), 375);
}

TEST(TableViewCellTest, SelectionLookShowsBetweenBackgroundAndContent) {
    auto cell = makeCell(TableViewCellStyle::Default);
    auto background = View::create();
    cell->setBackgroundView(background);
    cell->setHighlighted(true);
    cell->layoutIfNeeded();
    const auto look = cell->selectedBackgroundView();
    ASSERT_EQ(look->superview(), cell);
    EXPECT_EQ(look->frame(), QRectF(0, 0, 375, 44));
    EXPECT_EQ(background->frame(), QRectF(0, 0, 375, 44));
    // Stacking order among the cell's subviews: the background lies below the selection look, and
    // the look lies below the content view.
    EXPECT_LT(indexIn(*cell, background), indexIn(*cell, look));
    EXPECT_LT(indexIn(*cell, look), indexIn(*cell, cell->contentView()));
    // Highlighting the cell also highlights its text label.
    EXPECT_TRUE(cell->textLabel()->isHighlighted());

    // Selected keeps the look after the finger lifts; reuse clears both.
    cell->setSelected(true);
    cell->setHighlighted(false);
    // With selection still set, clearing the highlight leaves the look on the cell.
    EXPECT_EQ(look->superview(), cell);
    // prepareForReuse clears selection, takes the look off the cell and clears the label's
    // highlight.
    cell->prepareForReuse();
    EXPECT_FALSE(cell->isSelected());
    EXPECT_EQ(look->superview(), nullptr);
    EXPECT_FALSE(cell->textLabel()->isHighlighted());

    // A cell that never shows selection.
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    // With selection style None, selecting does not add the look at all.
    cell->setSelected(true);
    EXPECT_EQ(look->superview(), nullptr);
}

} // namespace table_view_cell_test
