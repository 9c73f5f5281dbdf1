/*
 * Checks a batch of row deletions and insertions against the old and new row counts of each
 * section, then keeps them as sorted row lists per section. Only make builds an instance, so every
 * other method works on changes that already passed its checks. moved, changesSection and apply
 * index the per-section lists directly, so callers must pass a section within the counts that make
 * was given.
 */
#include "platform/toolkit/scroll/TableRowChanges.h"

#include <algorithm>
#include <set>

namespace platform {

std::optional<TableRowChanges> TableRowChanges::make(const std::vector<int>& oldCounts,
                                                     const std::vector<IndexPath>& deleted,
                                                     const std::vector<IndexPath>& inserted,
                                                     const std::vector<int>& newCounts) {
    // The number of sections must stay the same, because these changes only add and remove rows.
    if (newCounts.size() != oldCounts.size()) {
        return std::nullopt;
    }
    const std::set<IndexPath> deletedSet(deleted.begin(), deleted.end());
    const std::set<IndexPath> insertedSet(inserted.begin(), inserted.end());
    // A set smaller than its vector means some index path was named twice, and that batch is
    // rejected.
    if (deletedSet.size() != deleted.size() || insertedSet.size() != inserted.size()) {
        return std::nullopt;
    }
    const int sections = int(oldCounts.size());
    TableRowChanges changes;
    changes.deleted_.resize(size_t(sections));
    changes.inserted_.resize(size_t(sections));
    std::vector<int> expected = oldCounts;
    for (const IndexPath& p : deletedSet) {
        if (p.section < 0 || p.section >= sections || p.row < 0 || p.row >= oldCounts[size_t(p.section)]) {
            return std::nullopt;
        }
        changes.deleted_[size_t(p.section)].push_back(p.row);
        // Each deletion lowers the count this section is expected to reach, and each insertion
        // raises it. For example, old count 5 with 2 deletions and 1 insertion expects 4.
        --expected[size_t(p.section)];
    }
    for (const IndexPath& p : insertedSet) {
        // Inserted rows are checked against the new count, since they are named by where they will
        // be.
        if (p.section < 0 || p.section >= sections || p.row < 0 || p.row >= newCounts[size_t(p.section)]) {
            return std::nullopt;
        }
        changes.inserted_[size_t(p.section)].push_back(p.row);
        ++expected[size_t(p.section)];
    }
    // Any section whose old count plus its changes differs from its new count rejects the whole
    // batch.
    if (expected != newCounts) {
        return std::nullopt;
    }
    return changes; // the sets kept each section's rows sorted
}

bool TableRowChanges::changesSection(int section) const {
    return !deleted_[size_t(section)].empty() || !inserted_[size_t(section)].empty();
}

std::optional<IndexPath> TableRowChanges::moved(const IndexPath& old) const {
    const auto& gone = deleted_[size_t(old.section)];
    if (std::binary_search(gone.begin(), gone.end(), old.row)) {
        return std::nullopt;
    }
    // Up past the deletions before it, then down past the insertions at or
    // before its new place.
    int row = old.row - int(std::lower_bound(gone.begin(), gone.end(), old.row) - gone.begin());
    // Insertions come in ascending order, and each one at or before the running row pushes it down
    // one. For example, with deleted {1, 3} and inserted {0, 2}, old row 4 first becomes 2, then
    // 3, then 4.
    for (int added : inserted_[size_t(old.section)]) {
        if (added > row) {
            break;
        }
        ++row;
    }
    return IndexPath{old.section, row};
}

// Walks the new rows in order. A row at an inserted position asks heightOf. Any other row takes
// the next old height not deleted. For example, heights [a, b, c] with deleted {1} and inserted
// {0} give [heightOf(0), a, c].
TableSectionMetrics TableRowChanges::apply(int section, const TableSectionMetrics& before,
                                           const std::function<double(const IndexPath&)>& heightOf) const {
    const auto& gone = deleted_[size_t(section)];
    const auto& added = inserted_[size_t(section)];
    // Starts from a copy so that every metric except rowHeights carries over unchanged.
    TableSectionMetrics after = before;
    const int count = int(before.rowHeights.size()) - int(gone.size()) + int(added.size());
    after.rowHeights.assign(size_t(count), 0);
    size_t old = 0;
    for (int r = 0; r < count; ++r) {
        if (std::binary_search(added.begin(), added.end(), r)) {
            after.rowHeights[size_t(r)] = heightOf(IndexPath{section, r});
            continue;
        }
        // Skips the old rows that were deleted, so each kept height lands on the next new row that
        // was not inserted.
        while (std::binary_search(gone.begin(), gone.end(), int(old))) {
            ++old;
        }
        after.rowHeights[size_t(r)] = before.rowHeights[old++];
    }
    return after;
}

} // namespace platform
