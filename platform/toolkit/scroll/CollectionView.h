#pragma once

#include "platform/toolkit/scroll/CollectionViewCell.h"
#include "platform/toolkit/scroll/CollectionViewFlowLayout.h"
#include "platform/toolkit/scroll/IndexPath.h"
#include "platform/toolkit/scroll/ScrollView.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class CollectionView;

// What a collection view shows: one section of items. The count must
// describe what the view was last told (change the data, then reloadData).
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfItemsInSection(CollectionView&, int section) = 0;
    // Usually a cell dequeued by identifier, set up for the item.
    virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView&, const IndexPath&) = 0;
};

// What a collection view tells, and the flow layout's sizing questions.
// Also hears the scrolling, as the view's scroll view delegate. Every
// method has a default.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    // Nothing: the layout's itemSize.
    virtual std::optional<QSizeF> sizeForItemAtIndexPath(CollectionView&, const IndexPath&) { return std::nullopt; }
    virtual void willDisplayCell(CollectionView&, CollectionViewCell&, const IndexPath&) {}
    // The cell has left the view (scrolled out or reloaded) and waits in
    // the pool.
    virtual void didEndDisplayingCell(CollectionView&, CollectionViewCell&, const IndexPath&) {}
};

// A grid or strip of items on a scroll view, placed by a flow layout.
// Cells exist only for the items in view: a cell that scrolls out goes to
// a pool by its reuse identifier and comes back for an item scrolling in.
// Index paths are IndexPath{0, item} (one section).
class CollectionView : public ScrollView {
public:
    explicit CollectionView(const QRectF& frame = QRectF(), CollectionViewFlowLayout layout = {});
    ~CollectionView() override;

    // Both weak. Setting either reloads at the next layout.
    void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    // Also the scroll view's delegate (set it here, not through the
    // ScrollView base, or the collection view hears nothing of it).
    void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate);
    std::shared_ptr<CollectionViewDelegate> delegate() const { return delegate_.lock(); }

    const CollectionViewFlowLayout& layout() const { return layout_; }
    // Changing the layout lays the items out again at the next layout.
    void setLayout(CollectionViewFlowLayout layout);

    // Data: everything again at the next layout (visible cells go back to
    // the pool, the delegate hearing of each).
    void reloadData();
    int numberOfItemsInSection(int section = 0);

    // Cells. Makes cells for dequeueReusableCell when the pool has none.
    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;
    void registerCellFactory(const QString& identifier, CellFactory factory);
    // Always a cell: reused (after prepareForReuse), or made by the
    // registered factory (a blank cell, with a warning, when there is none).
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const QString& identifier, const IndexPath& indexPath);

    // Visible items only; null for any other.
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& indexPath);
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleItems();
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
    // In content coordinates; empty for an item that does not exist.
    QRectF frameForItemAtIndexPath(const IndexPath& indexPath);

    // View:
    void layoutSubviews() override;
    void sizeDidChange(const QSizeF& oldSize) override;

private:
    void loadDataIfNeeded();
    void layoutVisibleContent();
    void recycleCell(const std::shared_ptr<CollectionViewCell>& cell, const IndexPath& indexPath);
    void recycleAllCells();

    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    CollectionViewFlowLayout layout_;
    bool needsReload_ = true;
    bool layoutStale_ = true;
    bool layingOut_ = false;
    int count_ = 0;
    // Counts every reload, so a pass that called out can tell the data
    // changed under it.
    unsigned dataGeneration_ = 0;
    std::map<int, std::shared_ptr<CollectionViewCell>> visibleCells_;
    std::map<QString, std::vector<std::shared_ptr<CollectionViewCell>>> reusePool_;
    std::map<QString, CellFactory> cellFactories_;
};

} // namespace platform
