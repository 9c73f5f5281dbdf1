#pragma once

#include "platform/toolkit/core/View.h"

#include <QString>

#include <memory>

namespace platform {

class Label;

// The standard section header or footer a table makes from a data source
// title: a bold line on a light grey band in a plain table; small grey
// text above (header) or below (footer) the section in a grouped one,
// where a footer wraps.
class TableSectionTitleView : public View {
public:
    static constexpr double kMargin = 15;
    static constexpr double kPlainFontSize = 14;
    static constexpr double kGroupedFontSize = 13;
    // A grouped header's text sits this far above the section; a footer's
    // this far below it.
    static constexpr double kGroupedPadding = 7;
    static Color plainBackgroundColor();
    static Color groupedTextColor();

    // The height a grouped footer needs for its title at a table width.
    static double groupedFooterHeight(const QString& title, double width);

    TableSectionTitleView(bool grouped, bool header, const QString& title);
    ~TableSectionTitleView() override;

    const std::shared_ptr<Label>& label() const { return label_; }

    // View:
    void layoutSubviews() override;

private:
    bool grouped_;
    bool header_;
    std::shared_ptr<Label> label_;
};

} // namespace platform
