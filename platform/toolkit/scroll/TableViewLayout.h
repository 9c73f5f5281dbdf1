#pragma once

#include "platform/toolkit/scroll/IndexPath.h"

#include <optional>
#include <utility>
#include <vector>

namespace platform {

// The heights a table's sections are made of.
struct TableSectionMetrics {
    double headerHeight = 0;
    double footerHeight = 0;
    std::vector<double> rowHeights;
};

// Where everything of a table lies along its length: the table header,
// then each section (its header, rows and footer), then the table footer.
// A pure calculation kept as prefix sums, so finding the rows of a visible
// stretch is a pair of binary searches however long the list.
class TableViewLayout {
public:
    // A stretch along the table's length, in content coordinates.
    struct Span {
        double top = 0;
        double height = 0;
        double bottom() const { return top + height; }
    };

    TableViewLayout() = default;
    TableViewLayout(double tableHeaderHeight, std::vector<TableSectionMetrics> sections, double tableFooterHeight);

    // A header or footer height as a delegate gives it: a positive height
    // is used as it is, however small (the smallest positive height is how
    // a list asks for "almost nothing"); 0 or less means the default.
    static double resolveSupplementaryHeight(double delegateHeight, double defaultHeight) {
        return delegateHeight > 0 ? delegateHeight : defaultHeight;
    }

    int numberOfSections() const { return int(sections_.size()); }
    int numberOfRows(int section) const;
    bool contains(const IndexPath& indexPath) const;
    const TableSectionMetrics& sectionMetrics(int section) const { return sections_[size_t(section)]; }
    double contentHeight() const;

    // Changes in place; what follows moves along.
    void setTableHeaderHeight(double height);
    void setTableFooterHeight(double height);
    void setRowHeight(const IndexPath& indexPath, double height);
    void replaceSection(int section, TableSectionMetrics metrics);

    Span tableHeader() const { return Span{0, tableHeaderHeight_}; }
    Span tableFooter() const;
    // A whole section, header and footer included.
    Span section(int section) const;
    Span header(int section) const;
    Span footer(int section) const;
    Span row(const IndexPath& indexPath) const;

    // The row whose span holds `y`, if any.
    std::optional<IndexPath> rowAt(double y) const;
    // The rows that overlap [top, bottom), in order.
    std::vector<IndexPath> rowsIn(double top, double bottom) const;
    // The first and last section that overlap [top, bottom); first > last
    // when none does.
    std::pair<int, int> sectionsIn(double top, double bottom) const;

private:
    // Recomputes section tops from `section` on.
    void updateSectionTops(int from);
    void updateRowTops(int section);
    // The section whose span starts at or before `y` (clamped to the sections).
    int sectionAt(double y) const;
    double rowsTop(int section) const {
        return sectionTops_[size_t(section)] + sections_[size_t(section)].headerHeight;
    }

    double tableHeaderHeight_ = 0;
    double tableFooterHeight_ = 0;
    std::vector<TableSectionMetrics> sections_;
    // Per section, the top of every row relative to the section's first
    // row, plus one entry for the end of the last row.
    std::vector<std::vector<double>> rowTops_;
    // The top of every section, plus one entry for the end of the last.
    std::vector<double> sectionTops_{0};
};

} // namespace platform
