/*
 * Keeps cells only for the items that meet the visible bounds of a scroll view. reloadData,
 * setLayout and a size change only mark the view stale and ask for layout. loadDataIfNeeded later
 * reads the count, asks the delegate for item sizes and has the flow layout place every item. Each
 * layout pass asks the layout which items meet the bounds, sends cells that left to a pool by
 * reuse identifier, and asks the data source for the items that came in. Because the data source
 * and delegate are called in mid-pass, a generation counter and a reentrancy flag keep those calls
 * from breaking the pass.
 */
#include "platform/toolkit/scroll/CollectionView.h"

#include "platform/toolkit/core/Animator.h"

#include <QDebug>

#include <algorithm>

namespace platform {

CollectionView::CollectionView(const QRectF& frame, CollectionViewFlowLayout layout)
    : ScrollView(frame), layout_(std::move(layout)) {}

CollectionView::~CollectionView() = default;

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    reloadData();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate) {
    delegate_ = delegate;
    // The scroll view gets a weak link made from the delegate as it is locked here, so a delegate
    // that is already gone leaves the scroll view with no delegate.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
    reloadData();
}

void CollectionView::setLayout(CollectionViewFlowLayout layout) {
    layout_ = std::move(layout);
    layoutStale_ = true;
    setNeedsLayout();
}

void CollectionView::reloadData() {
    needsReload_ = true;
    ++dataGeneration_;
    setNeedsLayout();
}

int CollectionView::numberOfItemsInSection(int section) {
    loadDataIfNeeded();
    // Only section 0 exists; any other section has no items.
    return section == 0 ? count_ : 0;
}

void CollectionView::registerCellFactory(const QString& identifier, CellFactory factory) {
    cellFactories_[identifier] = std::move(factory);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const QString& identifier,
                                                                        const IndexPath& indexPath) {
    // operator[] makes an empty pool the first time an identifier is asked for.
    auto& pool = reusePool_[identifier];
    std::shared_ptr<CollectionViewCell> cell;
    if (!pool.empty()) {
        cell = std::move(pool.back());
        pool.pop_back();
        cell->prepareForReuse();
    } else if (auto factory = cellFactories_.find(identifier); factory != cellFactories_.end()) {
        cell = factory->second();
    } else {
        qWarning() << "CollectionView: no cell registered under" << identifier;
        cell = View::create<CollectionViewCell>(QRectF(), identifier);
    }
    // A factory's cell may come without an identifier; giving it the one asked for lets
    // recycleCell pool it later, since a cell with an empty identifier is dropped rather than
    // pooled.
    if (cell && cell->reuseIdentifier_.isEmpty()) {
        cell->reuseIdentifier_ = identifier;
    }
    // Sized before the data source sets it up, so its content can lay out.
    if (cell) {
        // frameForItemAtIndexPath loads stale data first; an item past the count gets an empty
        // rect.
        cell->setFrame(frameForItemAtIndexPath(indexPath));
    }
    return cell;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& indexPath) {
    if (indexPath.section != 0) {
        return nullptr;
    }
    // Keyed by item number; only cells placed by the last layout pass are found.
    const auto found = visibleCells_.find(indexPath.row);
    return found == visibleCells_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() {
    std::vector<std::shared_ptr<CollectionViewCell>> cells;
    for (const auto& [item, cell] : visibleCells_) {
        cells.push_back(cell);
    }
    return cells;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
    std::vector<IndexPath> paths;
    for (const auto& [item, cell] : visibleCells_) {
        paths.push_back(IndexPath{0, item});
    }
    return paths;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
    for (const auto& [item, visible] : visibleCells_) {
        if (visible.get() == &cell) {
            return IndexPath{0, item};
        }
    }
    return std::nullopt;
}

QRectF CollectionView::frameForItemAtIndexPath(const IndexPath& indexPath) {
    loadDataIfNeeded();
    return indexPath.section == 0 ? layout_.frameForItem(indexPath.row) : QRectF();
}

void CollectionView::sizeDidChange(const QSizeF& oldSize) {
    ScrollView::sizeDidChange(oldSize);
    layoutStale_ = true;
    setNeedsLayout();
}

void CollectionView::loadDataIfNeeded() {
    // Nothing is due unless a reload, a layout change or a size change marked the view since the
    // last load.
    if (!needsReload_ && !layoutStale_) {
        return;
    }
    if (needsReload_) {
        needsReload_ = false;
        // Cells of the old data leave before the count is read; a negative count is taken as 0,
        // and no data source means 0 items.
        recycleAllCells();
        auto source = dataSource();
        count_ = source ? std::max(0, source->numberOfItemsInSection(*this, 0)) : 0;
    }
    layoutStale_ = false;
    auto d = delegate();
    CollectionViewFlowLayout::ItemSize sizeOf;
    if (d) {
        // The lambda holds the delegate strongly while prepare runs; an item the delegate leaves
        // unsized gets the layout's itemSize.
        sizeOf = [this, d](int item) {
            return d->sizeForItemAtIndexPath(*this, IndexPath{0, item}).value_or(layout_.itemSize);
        };
    }
    layout_.prepare(count_, bounds().size(), sizeOf);
    setContentSize(layout_.contentSize());
    // After a reload this map is already empty; after a layout or size change, the cells still
    // shown move to their new frames.
    for (const auto& [item, cell] : visibleCells_) {
        cell->setFrame(layout_.frameForItem(item));
    }
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    layoutVisibleContent();
}

void CollectionView::layoutVisibleContent() {
    if (layingOut_) {
        return; // a callout from this pass asked; it sees the pass so far
    }
    // Keeps the view alive to the end of the pass if a callout drops its last owner.
    auto keep = shared_from_this();
    layingOut_ = true;
    loadDataIfNeeded();
    const unsigned generation = dataGeneration_;
    // Item numbers come back in ascending order, which the binary search below relies on.
    const std::vector<int> items = layout_.itemsIn(bounds());
    std::vector<std::pair<std::shared_ptr<CollectionViewCell>, int>> leaving;
    for (auto it = visibleCells_.begin(); it != visibleCells_.end();) {
        if (std::binary_search(items.begin(), items.end(), it->first)) {
            ++it;
            continue;
        }
        // Cells are taken out of the map first and recycled after the loop, so delegate calls from
        // recycleCell never run while this map is being walked.
        leaving.emplace_back(it->second, it->first);
        it = visibleCells_.erase(it);
    }
    for (const auto& [cell, item] : leaving) {
        recycleCell(cell, IndexPath{0, item});
    }
    auto source = dataSource();
    for (int item : items) {
        if (generation != dataGeneration_ || !source) {
            break; // the data changed under a callout: the next pass starts over
        }
        if (visibleCells_.count(item)) {
            continue;
        }
        const IndexPath indexPath{0, item};
        std::shared_ptr<CollectionViewCell> cell = source->cellForItemAtIndexPath(*this, indexPath);
        // A reload during the data source's own call makes this cell stale, so it is dropped
        // rather than shown.
        if (!cell || generation != dataGeneration_) {
            continue;
        }
        cell->setFrame(layout_.frameForItem(item));
        visibleCells_[item] = cell;
        // Behind the scroll view's own views (its indicators).
        insertSubview(cell, 0);
        if (auto d = delegate()) {
            d->willDisplayCell(*this, *cell, indexPath);
        }
    }
    layingOut_ = false;
    // A reload during the pass left it half done; another layout pass rebuilds it from the new
    // data.
    if (generation != dataGeneration_) {
        setNeedsLayout();
    }
}

void CollectionView::recycleCell(const std::shared_ptr<CollectionViewCell>& cell, const IndexPath& indexPath) {
    // Running animations are stopped so none carry over to the cell's next item.
    Animator::removeAllAnimations(*cell);
    cell->removeFromSuperview();
    if (!cell->reuseIdentifier().isEmpty()) {
        reusePool_[cell->reuseIdentifier()].push_back(cell);
    }
    if (auto d = delegate()) {
        d->didEndDisplayingCell(*this, *cell, indexPath);
    }
}

void CollectionView::recycleAllCells() {
    // The map is moved out and then cleared, so calls from recycleCell see no visible cells; clear
    // makes the moved-from map empty.
    std::map<int, std::shared_ptr<CollectionViewCell>> leaving = std::move(visibleCells_);
    visibleCells_.clear();
    for (const auto& [item, cell] : leaving) {
        recycleCell(cell, IndexPath{0, item});
    }
}

} // namespace platform
