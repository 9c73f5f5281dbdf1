/*
 * Places every item of one section in lines: rows that stack downward, or columns that stack
 * rightward when scrolling is horizontal. prepare must run first. It fills one frame per item, the
 * far edge of each item's line, and the content size. itemsIn binary-searches those arrays when
 * lines are known to advance in order, and otherwise checks every item.
 */
#include "platform/toolkit/scroll/CollectionViewFlowLayout.h"

#include <algorithm>

namespace platform {

void CollectionViewFlowLayout::prepare(int count, const QSizeF& viewSize, const ItemSize& sizeOf) {
    // A negative count is treated as zero items.
    frames_.assign(size_t(std::max(count, 0)), QRectF());
    lineEnds_.assign(frames_.size(), 0);
    // Lines advance along the scroll only when line spacing and every item's depth are
    // non-negative; itemsIn searches only in that case.
    linesInOrder_ = minimumLineSpacing >= 0;
    const bool horizontal = scrollDirection == CollectionViewScrollDirection::Horizontal;
    // Along a line ("across") and from one line to the next ("down"),
    // whatever the direction.
    const double lineStart = horizontal ? sectionInset.top : sectionInset.left;
    const double lineEnd = horizontal ? viewSize.height() - sectionInset.bottom : viewSize.width() - sectionInset.right;
    double across = lineStart;
    double down = horizontal ? sectionInset.left : sectionInset.top;
    double lineDepth = 0;
    bool lineEmpty = true;
    int lineFirst = 0;
    const auto endLine = [&](int end) {
        // Every item of the line just closed gets that line's far edge.
        std::fill(lineEnds_.begin() + lineFirst, lineEnds_.begin() + end, down + lineDepth);
        lineFirst = end;
    };
    for (int i = 0; i < count; ++i) {
        const QSizeF size = sizeOf ? sizeOf(i) : itemSize;
        const double itemAcross = horizontal ? size.height() : size.width();
        const double itemDown = horizontal ? size.width() : size.height();
        if (itemDown < 0) {
            linesInOrder_ = false;
        }
        // An item that would pass the line's end opens a new line unless the line is empty, so an
        // oversized item sits alone. Example: vertical, width 320, insets 10 on each side, items
        // 100 wide, spacing 10. lineEnd is 310, and items start at 10 and 120. The third item
        // needs 220+10+100=330 > 310, so it wraps.
        if (!lineEmpty && across + minimumInteritemSpacing + itemAcross > lineEnd) {
            endLine(i);
            down += lineDepth + minimumLineSpacing;
            across = lineStart;
            lineDepth = 0;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            across += minimumInteritemSpacing;
        }
        frames_[size_t(i)] = horizontal ? QRectF(down, across, size.width(), size.height())
                                        : QRectF(across, down, size.width(), size.height());
        across += itemAcross;
        lineDepth = std::max(lineDepth, itemDown);
        lineEmpty = false;
    }
    // Closes the last line; with no items the range is empty.
    endLine(int(frames_.size()));
    // With no items the content is only the two insets deep.
    const double depth = count > 0 ? down + lineDepth : (horizontal ? sectionInset.left : sectionInset.top);
    if (horizontal) {
        contentSize_ = QSizeF(depth + sectionInset.right, viewSize.height());
    } else {
        contentSize_ = QSizeF(viewSize.width(), depth + sectionInset.bottom);
    }
}

QRectF CollectionViewFlowLayout::frameForItem(int item) const {
    // Out-of-range items, and all items before prepare, get an empty rect.
    if (item < 0 || item >= count()) {
        return {};
    }
    return frames_[size_t(item)];
}

std::vector<int> CollectionViewFlowLayout::itemsIn(const QRectF& rect) const {
    std::vector<int> items;
    int first = 0;
    int end = count();
    if (linesInOrder_) {
        // The lines that reach past the rect's near edge and start before
        // its far edge; a long grid is searched, not walked.
        const bool horizontal = scrollDirection == CollectionViewScrollDirection::Horizontal;
        const double nearEdge = horizontal ? rect.left() : rect.top();
        const double farEdge = horizontal ? rect.right() : rect.bottom();
        // Finds the first item whose line ends past the near edge. For line ends 100, 100, 210,
        // 210 and a rect starting at 150, that is item 2.
        first = int(std::upper_bound(lineEnds_.begin(), lineEnds_.end(), nearEdge) - lineEnds_.begin());
        // Item starts never decrease from line to line, so the first item starting at or past the
        // far edge ends the range.
        end = int(std::partition_point(
                      frames_.begin() + first, frames_.end(),
                      [&](const QRectF& frame) { return (horizontal ? frame.left() : frame.top()) < farEdge; })
                  - frames_.begin());
    }
    for (int i = first; i < end; ++i) {
        const QRectF& frame = frames_[size_t(i)];
        // The comparisons are strict, so an item that only touches the rect is left out.
        if (frame.left() < rect.right() && frame.right() > rect.left() && frame.top() < rect.bottom()
            && frame.bottom() > rect.top()) {
            items.push_back(i);
        }
    }
    return items;
}

} // namespace platform
