#include "platform/toolkit/scroll/CollectionViewCell.h"

namespace platform {

CollectionViewCell::CollectionViewCell(const QRectF& frame, QString reuseIdentifier)
    : View(frame), reuseIdentifier_(std::move(reuseIdentifier)),
      contentView_(View::create(QRectF(QPointF(), frame.size()))) {
    setBackgroundColor(Color::clear());
    contentView_->setBackgroundColor(Color::clear());
    addSubview(contentView_);
}

CollectionViewCell::~CollectionViewCell() = default;

// The content follows the cell's size at once, so an item can be set up
// right after the collection view sized its cell.
void CollectionViewCell::sizeDidChange(const QSizeF&) {
    contentView_->setFrame(QRectF(QPointF(), bounds().size()));
}

} // namespace platform
