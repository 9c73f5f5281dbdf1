#pragma once

#include "platform/toolkit/core/Geometry.h"

#include <QRectF>
#include <QSizeF>

#include <functional>
#include <vector>

namespace platform {

enum class CollectionViewScrollDirection { Vertical, Horizontal };

// Places the items of one section in lines: a horizontal layout fills
// columns top to bottom and lines them up left to right, a vertical one
// fills rows left to right and stacks them downwards. A pure calculation
// from the item sizes, tested without painting.
class CollectionViewFlowLayout {
public:
    CollectionViewScrollDirection scrollDirection = CollectionViewScrollDirection::Vertical;
    // Between items of one line, and between lines.
    double minimumInteritemSpacing = 10;
    double minimumLineSpacing = 10;
    EdgeInsets sectionInset;
    // Used when no size is given for an item.
    QSizeF itemSize{50, 50};

    using ItemSize = std::function<QSizeF(int item)>;
    // Lays out `count` items in a view of `viewSize` (the lines wrap at its
    // width for a vertical layout, at its height for a horizontal one).
    void prepare(int count, const QSizeF& viewSize, const ItemSize& sizeOf = {});

    int count() const { return int(frames_.size()); }
    QRectF frameForItem(int item) const;
    QSizeF contentSize() const { return contentSize_; }
    // The items whose frames meet `rect`, in order.
    std::vector<int> itemsIn(const QRectF& rect) const;

private:
    std::vector<QRectF> frames_;
    // Per item, how far its line reaches in the scrolling direction. While
    // lines never overlap, both this and the items' near edges only grow
    // with the index, and itemsIn looks only at the items near its rect.
    std::vector<double> lineEnds_;
    bool linesInOrder_ = true;
    QSizeF contentSize_;
};

} // namespace platform
