#pragma once

#include <compare>

namespace platform {

// A row of a sectioned list: section first, then the row within it, and
// ordered that way, so sorted index paths run down the list.
struct IndexPath {
    int section = 0;
    int row = 0;

    // Spelled the way list code reads ("row 3 of section 1").
    static constexpr IndexPath forRow(int row, int section) { return IndexPath{section, row}; }

    auto operator<=>(const IndexPath&) const = default;
};

} // namespace platform
