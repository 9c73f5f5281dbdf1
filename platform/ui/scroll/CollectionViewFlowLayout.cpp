/*
 * Places items in lines along the cross axis and starts a new line when the next item would pass
 * the line's end. Vertical scrolling fills rows left to right; horizontal scrolling fills columns
 * top to bottom. prepare computes every frame and the content size, and frameForItem and itemsIn
 * read the stored frames until the next prepare.
 */
#include "platform/ui/scroll/CollectionViewFlowLayout.h"

#include <algorithm>

namespace platform {

void CollectionViewFlowLayout::prepare(int count, const QSizeF& viewSize, const ItemSize& sizeOf) {
    // A negative count gives no items.
    frames_.assign(size_t(std::max(count, 0)), QRectF());
    const bool horizontal = scrollDirection == CollectionViewScrollDirection::Horizontal;
    // Along a line ("across") and from one line to the next ("down"),
    // whatever the direction.
    const double lineStart = horizontal ? sectionInset.top : sectionInset.left;
    const double lineEnd = horizontal ? viewSize.height() - sectionInset.bottom : viewSize.width() - sectionInset.right;
    double across = lineStart;
    double down = horizontal ? sectionInset.left : sectionInset.top;
    double lineDepth = 0;
    bool lineEmpty = true;
    for (int i = 0; i < count; ++i) {
        const QSizeF size = sizeOf ? sizeOf(i) : itemSize;
        const double itemAcross = horizontal ? size.height() : size.width();
        const double itemDown = horizontal ? size.width() : size.height();
        // The first item on a line is always placed, even if it is too wide, so it gets a line of
        // its own. Width 320 with insets of 10 gives lineEnd 310. With items 100 wide and spacing
        // 10, a third item would end at 330, so each line holds two.
        if (!lineEmpty && across + minimumInteritemSpacing + itemAcross > lineEnd) {
            // The next line starts below the deepest item of this one, plus the line spacing.
            down += lineDepth + minimumLineSpacing;
            across = lineStart;
            lineDepth = 0;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            across += minimumInteritemSpacing;
        }
        // In horizontal mode the axes swap: down becomes x and across becomes y.
        frames_[size_t(i)] = horizontal ? QRectF(down, across, size.width(), size.height())
                                        : QRectF(across, down, size.width(), size.height());
        across += itemAcross;
        lineDepth = std::max(lineDepth, itemDown);
        lineEmpty = false;
    }
    // With no items, the depth is only the leading inset, so the content size is the two insets.
    // The cross size always equals the view's.
    const double depth = count > 0 ? down + lineDepth : (horizontal ? sectionInset.left : sectionInset.top);
    if (horizontal) {
        contentSize_ = QSizeF(depth + sectionInset.right, viewSize.height());
    } else {
        contentSize_ = QSizeF(viewSize.width(), depth + sectionInset.bottom);
    }
}

QRectF CollectionViewFlowLayout::frameForItem(int item) const {
    if (item < 0 || item >= count()) {
        // An out-of-range index gives an empty null rect.
        return {};
    }
    return frames_[size_t(item)];
}

std::vector<int> CollectionViewFlowLayout::itemsIn(const QRectF& rect) const {
    std::vector<int> items;
    for (int i = 0; i < count(); ++i) {
        const QRectF& frame = frames_[size_t(i)];
        // The comparisons are strict, so an item that only touches the rect's edge is not
        // included. Every frame is checked in index order.
        if (frame.left() < rect.right() && frame.right() > rect.left() && frame.top() < rect.bottom() &&
            frame.bottom() > rect.top()) {
            items.push_back(i);
        }
    }
    return items;
}

} // namespace platform
