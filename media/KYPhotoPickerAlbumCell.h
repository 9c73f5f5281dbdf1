#pragma once

#include "media/KYPhotoPickerAlbumModel.h"

#include "platform/toolkit/scroll/TableViewCell.h"

#include <memory>

namespace platform {
class ImageView;
class Label;
} // namespace platform

// A row of the picker's album list: the cover, "title（count）" and a rule.
class KYPhotoPickerAlbumCell : public platform::TableViewCell {
public:
    explicit KYPhotoPickerAlbumCell(const QString& reuseIdentifier);
    ~KYPhotoPickerAlbumCell() override;

    void setAlbum(const KYPhotoPickerAlbumModel& album);
    const std::shared_ptr<platform::ImageView>& coverView() const { return cover_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return title_; }

    // View:
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ImageView> cover_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::View> rule_;
};
