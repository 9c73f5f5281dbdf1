#pragma once

#include "platform/toolkit/scroll/IndexPath.h"
#include "platform/toolkit/scroll/TableViewLayout.h"

#include <functional>
#include <optional>
#include <vector>

namespace platform {

// Rows inserted into and deleted from a table's sections at once: deleted
// rows named by where they were, inserted rows by where they will be. A
// pure calculation of where the other rows go and of the sections' new
// heights.
class TableRowChanges {
public:
    // The changes, when they turn `oldCounts` rows per section into
    // `newCounts` (no section added or removed, every deleted row one that
    // was there, every inserted row inside the new count, none named
    // twice); otherwise none.
    static std::optional<TableRowChanges> make(const std::vector<int>& oldCounts, const std::vector<IndexPath>& deleted,
                                               const std::vector<IndexPath>& inserted,
                                               const std::vector<int>& newCounts);

    bool changesSection(int section) const;
    // Where a row that was at `old` is now; none for a deleted row.
    std::optional<IndexPath> moved(const IndexPath& old) const;
    // A section's metrics after the change: the kept rows' heights moved
    // along, the inserted rows' heights from `heightOf` (asked with their
    // new index paths).
    TableSectionMetrics apply(int section, const TableSectionMetrics& before,
                              const std::function<double(const IndexPath&)>& heightOf) const;

private:
    TableRowChanges() = default;

    // Per section, sorted.
    std::vector<std::vector<int>> deleted_;
    std::vector<std::vector<int>> inserted_;
};

} // namespace platform
