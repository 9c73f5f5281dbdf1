/*
 * Computes a table's vertical geometry from a header height, per-section metrics (header, row
 * heights, footer) and a footer height. It keeps two prefix-sum tables. rowTops_ holds each
 * section's row offsets from its first row plus one end entry, and sectionTops_ holds each
 * section's absolute start plus one end entry, beginning at the header height. Mutators rebuild
 * the sums of the changed section and of the sections after it. Queries then return spans by
 * lookup and hit-test by binary search.
 */
#include "platform/toolkit/scroll/TableViewLayout.h"

#include <algorithm>
#include <cassert>

namespace platform {

TableViewLayout::TableViewLayout(double tableHeaderHeight, std::vector<TableSectionMetrics> sections,
                                 double tableFooterHeight)
    : tableHeaderHeight_(tableHeaderHeight), tableFooterHeight_(tableFooterHeight), sections_(std::move(sections)) {
    // rowTops_ must be sized and filled before updateSectionTops reads each section's total from
    // rowTops_[s].back().
    rowTops_.resize(sections_.size());
    for (int s = 0; s < numberOfSections(); ++s) {
        updateRowTops(s);
    }
    updateSectionTops(0);
}

int TableViewLayout::numberOfRows(int section) const {
    if (section < 0 || section >= numberOfSections()) {
        return 0;
    }
    return int(sections_[size_t(section)].rowHeights.size());
}

bool TableViewLayout::contains(const IndexPath& indexPath) const {
    return indexPath.row >= 0 && indexPath.row < numberOfRows(indexPath.section);
}

double TableViewLayout::contentHeight() const {
    // sectionTops_ always holds at least the header entry after construction, so back() is valid
    // even with no sections.
    return sectionTops_.back() + tableFooterHeight_;
}

void TableViewLayout::setTableHeaderHeight(double height) {
    tableHeaderHeight_ = height;
    updateSectionTops(0);
}

void TableViewLayout::setTableFooterHeight(double height) {
    // The footer lies past every section, so no sums need rebuilding.
    tableFooterHeight_ = height;
}

void TableViewLayout::setRowHeight(const IndexPath& indexPath, double height) {
    assert(contains(indexPath));
    // The assert checks the index only in debug builds. Only this section's row sums and the
    // section starts from here on are rebuilt.
    sections_[size_t(indexPath.section)].rowHeights[size_t(indexPath.row)] = height;
    updateRowTops(indexPath.section);
    updateSectionTops(indexPath.section);
}

void TableViewLayout::replaceSection(int section, TableSectionMetrics metrics) {
    assert(section >= 0 && section < numberOfSections());
    sections_[size_t(section)] = std::move(metrics);
    updateRowTops(section);
    updateSectionTops(section);
}

void TableViewLayout::updateRowTops(int section) {
    const auto& heights = sections_[size_t(section)].rowHeights;
    auto& tops = rowTops_[size_t(section)];
    // Row heights {44, 60} give tops {0, 44, 104}, whose last entry is the rows' total; an empty
    // section gives {0}.
    tops.resize(heights.size() + 1);
    tops[0] = 0;
    for (size_t r = 0; r < heights.size(); ++r) {
        tops[r + 1] = tops[r] + heights[r];
    }
}

void TableViewLayout::updateSectionTops(int from) {
    // Resizing follows any change in section count. Entry 0 is always rewritten, but entries
    // before `from` are assumed current; a negative `from` is clamped to 0.
    sectionTops_.resize(sections_.size() + 1);
    sectionTops_[0] = tableHeaderHeight_;
    for (size_t s = size_t(std::max(from, 0)); s < sections_.size(); ++s) {
        const auto& metrics = sections_[s];
        // Header 10, then a section with header 20, rows 104 and footer 0, makes the next section
        // start at 134.
        sectionTops_[s + 1] = sectionTops_[s] + metrics.headerHeight + rowTops_[s].back() + metrics.footerHeight;
    }
}

TableViewLayout::Span TableViewLayout::tableFooter() const {
    return Span{sectionTops_.back(), tableFooterHeight_};
}

TableViewLayout::Span TableViewLayout::section(int section) const {
    assert(section >= 0 && section < numberOfSections());
    return Span{sectionTops_[size_t(section)], sectionTops_[size_t(section) + 1] - sectionTops_[size_t(section)]};
}

TableViewLayout::Span TableViewLayout::header(int section) const {
    assert(section >= 0 && section < numberOfSections());
    return Span{sectionTops_[size_t(section)], sections_[size_t(section)].headerHeight};
}

TableViewLayout::Span TableViewLayout::footer(int section) const {
    assert(section >= 0 && section < numberOfSections());
    // The footer sits directly after the section's last row.
    return Span{rowsTop(section) + rowTops_[size_t(section)].back(), sections_[size_t(section)].footerHeight};
}

TableViewLayout::Span TableViewLayout::row(const IndexPath& indexPath) const {
    assert(contains(indexPath));
    const auto& tops = rowTops_[size_t(indexPath.section)];
    const size_t r = size_t(indexPath.row);
    return Span{rowsTop(indexPath.section) + tops[r], tops[r + 1] - tops[r]};
}

int TableViewLayout::sectionAt(double y) const {
    // sectionTops_ has one entry past the sections; search the section starts only.
    const auto begin = sectionTops_.begin();
    const auto end = begin + numberOfSections();
    // upper_bound finds the first start past y, and the one before it holds y. With starts {10,
    // 134}, y 134 gives section 1. A y inside the table header clamps to 0, a y past the end gives
    // the last section, and no sections at all also gives 0.
    const auto it = std::upper_bound(begin, end, y);
    return std::max(0, int(it - begin) - 1);
}

std::optional<IndexPath> TableViewLayout::rowAt(double y) const {
    if (sections_.empty()) {
        return std::nullopt;
    }
    const int s = sectionAt(y);
    const auto& tops = rowTops_[size_t(s)];
    const double local = y - rowsTop(s);
    // A point in the section's header or footer is in no row.
    if (local < 0 || local >= tops.back()) {
        return std::nullopt;
    }
    // The first row whose end lies past the point holds it.
    const auto it = std::upper_bound(tops.begin() + 1, tops.end(), local);
    return IndexPath{s, int(it - (tops.begin() + 1))};
}

std::vector<IndexPath> TableViewLayout::rowsIn(double top, double bottom) const {
    std::vector<IndexPath> rows;
    if (sections_.empty() || bottom <= top) {
        return rows;
    }
    // Collects rows overlapping [top, bottom). For sections after the first, top minus start is
    // negative, so the search begins at row 0; the loops stop at the first section or row starting
    // at or past bottom.
    for (int s = sectionAt(top); s < numberOfSections() && sectionTops_[size_t(s)] < bottom; ++s) {
        const auto& tops = rowTops_[size_t(s)];
        const double start = rowsTop(s);
        const auto first = std::upper_bound(tops.begin() + 1, tops.end(), top - start);
        for (int r = int(first - (tops.begin() + 1)); r + 1 < int(tops.size()) && start + tops[size_t(r)] < bottom;
             ++r) {
            rows.push_back(IndexPath{s, r});
        }
    }
    return rows;
}

std::pair<int, int> TableViewLayout::sectionsIn(double top, double bottom) const {
    const int count = numberOfSections();
    if (count == 0 || bottom <= top) {
        // {0, -1} is an empty range, so a loop from first to last runs zero times.
        return {0, -1};
    }
    int first = sectionAt(top);
    if (sectionTops_[size_t(first) + 1] <= top) {
        ++first; // only the last section can end above the stretch
    }
    if (first >= count || sectionTops_[size_t(first)] >= bottom) {
        return {0, -1};
    }
    int last = first;
    // Extends the range while the next section starts before bottom.
    while (last + 1 < count && sectionTops_[size_t(last) + 1] < bottom) {
        ++last;
    }
    return {first, last};
}

} // namespace platform
