#pragma once

#include "media/KYPhotoPickerCollectionCellModel.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/scroll/CollectionViewCell.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class KYPhotoPickerCollectionCell;

namespace platform {
class Button;
class ImageView;
class Label;
} // namespace platform

// What a grid cell asks and tells the picker. Every method is optional.
class KYPhotoPickerCollectionCellDelegate {
public:
    virtual ~KYPhotoPickerCollectionCellDelegate() = default;
    // May the asset join the selection?
    virtual bool KYPhotoPickerCollectionCellShouldSelectItemAtIndex(KYPhotoPickerCollectionCell&, qint64 index) {
        return true;
    }
    // Told after a refusal.
    virtual void KYPhotoPickerCollectionCellCouldNotSelectItemAtIndex(KYPhotoPickerCollectionCell&, qint64 index) {}
    virtual void KYPhotoPickerCollectionCellDidSelectItemAtIndex(KYPhotoPickerCollectionCell&, qint64 index,
                                                                 bool selected) {}
    // The cell itself was tapped (not its select button).
    virtual void KYPhotoPickerCollectionCellWasTapped(KYPhotoPickerCollectionCell&, qint64 index) {}
};

// One square of the picker's grid: the thumbnail (or the camera tile's
// icon) and, in the multi-select modes, a select button with a dimming
// mask, and a video's length in a strip along the bottom.
class KYPhotoPickerCollectionCell : public platform::CollectionViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("imagePicker");

    explicit KYPhotoPickerCollectionCell(const QRectF& frame = QRectF());
    ~KYPhotoPickerCollectionCell() override;

    // "m:ss", the minutes as they are: 5 -> "0:05", 600 -> "10:00".
    static QString durationText(quint64 seconds);

    const KYPhotoPickerCollectionCellModel& model() const { return model_; }
    void setModel(KYPhotoPickerCollectionCellModel model);
    // A thumbnail that came after the model, for the asset the cell shows.
    void setThumbnail(const platform::Image& image);
    std::shared_ptr<KYPhotoPickerCollectionCellDelegate> selectDelegate() const { return selectDelegate_.lock(); }
    void setSelectDelegate(std::weak_ptr<KYPhotoPickerCollectionCellDelegate> delegate) {
        selectDelegate_ = std::move(delegate);
    }

    // Made on first use.
    const std::shared_ptr<platform::ImageView>& photoImageView();
    const std::shared_ptr<platform::View>& maskView();
    const std::shared_ptr<platform::Button>& selectButton();
    const std::shared_ptr<platform::View>& infoView();
    const std::shared_ptr<platform::Label>& videoTimeLabel();

    // The select button's action.
    void selectImage();

    // CollectionViewCell:
    void prepareForReuse() override;
    // View:
    void layoutSubviews() override;

private:
    KYPhotoPickerCollectionCellModel model_;
    std::weak_ptr<KYPhotoPickerCollectionCellDelegate> selectDelegate_;
    std::shared_ptr<platform::ImageView> photoImageView_;
    std::shared_ptr<platform::View> maskView_;
    std::shared_ptr<platform::Button> selectButton_;
    std::shared_ptr<platform::View> infoView_;
    std::shared_ptr<platform::ImageView> videoIcon_;
    std::shared_ptr<platform::Label> videoTimeLabel_;
};
