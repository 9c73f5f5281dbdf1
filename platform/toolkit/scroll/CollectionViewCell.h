#pragma once

#include "platform/toolkit/core/View.h"

#include <QString>

#include <memory>

namespace platform {

// One item of a collection view. Content goes into contentView, which
// fills the cell. A collection view reuses cells by reuseIdentifier: a
// cell that leaves the view waits in its pool and comes back for another
// item after prepareForReuse().
class CollectionViewCell : public View {
public:
    explicit CollectionViewCell(const QRectF& frame = QRectF(), QString reuseIdentifier = {});
    ~CollectionViewCell() override;

    const QString& reuseIdentifier() const { return reuseIdentifier_; }
    const std::shared_ptr<View>& contentView() const { return contentView_; }

    // Called before the collection view hands the cell out again.
    // Overrides reset what an item set and call the base.
    virtual void prepareForReuse() {}

    // View:
    void sizeDidChange(const QSizeF& oldSize) override;

private:
    friend class CollectionView;
    QString reuseIdentifier_;
    std::shared_ptr<View> contentView_;
};

} // namespace platform
