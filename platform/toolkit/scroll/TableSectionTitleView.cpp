/*
 * Shows a data source's section title as a single label, styled in the constructor by table style
 * and by header or footer. layoutSubviews gives a plain title the full band height. A grouped
 * title gets its measured height, set against the bottom for a header and the top for a footer.
 * groupedFooterHeight measures a footer's title in the grouped font at the same text width, so a
 * table can size the footer before the view exists.
 */
#include "platform/toolkit/scroll/TableSectionTitleView.h"

#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/text/TextEngine.h"

#include <algorithm>
#include <cmath>

namespace platform {

Color TableSectionTitleView::plainBackgroundColor() {
    return Color::rgb(0xF7 / 255.0, 0xF7 / 255.0, 0xF7 / 255.0);
}

Color TableSectionTitleView::groupedTextColor() {
    return Color::rgb(0x6D / 255.0, 0x6D / 255.0, 0x72 / 255.0);
}

double TableSectionTitleView::groupedFooterHeight(const QString& title, double width) {
    // The text width has a floor of 1, so a table narrower than both margins still measures. For
    // example, width 20 gives 20 - 30 = -10, which becomes 1.
    const double textWidth = std::max(1.0, width - 2 * kMargin);
    const QSizeF size = TextEngine::size(title, Font::system(kGroupedFontSize), textWidth);
    // For example, text 31.2 points high gives 32 + 2 × 7 = 46.
    return std::ceil(size.height()) + 2 * kGroupedPadding;
}

TableSectionTitleView::TableSectionTitleView(bool grouped, bool header, const QString& title)
    : grouped_(grouped), header_(header), label_(View::create<Label>()) {
    setUserInteractionEnabled(false);
    label_->setText(title);
    if (grouped) {
        label_->setFont(Font::system(kGroupedFontSize));
        label_->setTextColor(groupedTextColor());
        label_->setNumberOfLines(header ? 1 : 0);
    } else {
        setBackgroundColor(plainBackgroundColor());
        label_->setFont(Font::system(kPlainFontSize, Font::Weight::Semibold));
    }
    addSubview(label_);
}

TableSectionTitleView::~TableSectionTitleView() = default;

void TableSectionTitleView::layoutSubviews() {
    const QSizeF size = bounds().size();
    const double width = std::max(0.0, size.width() - 2 * kMargin);
    if (!grouped_) {
        label_->setFrame(QRectF(kMargin, 0, width, size.height()));
        return;
    }
    const double height = std::ceil(label_->sizeThatFits(QSizeF(width, 0)).height());
    // A header's text ends kGroupedPadding above the bottom. For example, a 30-point band with a
    // 16-point label puts the top at 7.
    const double top = header_ ? size.height() - kGroupedPadding - height : kGroupedPadding;
    label_->setFrame(QRectF(kMargin, top, width, height));
}

} // namespace platform
