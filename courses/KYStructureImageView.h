#pragma once

#include "courses/KYStructureImageModel.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/View.h"

#include <memory>

namespace platform {
class ImageView;
}

class KYStructureImageView;

// Hears a tap on a picture.
class KYStructureImageViewDelegate {
public:
    virtual ~KYStructureImageViewDelegate() = default;
    virtual void KYStructureImageView(::KYStructureImageView& view, platform::ImageView& imageViewDidClick,
                                      const std::shared_ptr<KYStructureImageModel>& model) {}
};

// A picture of lesson content, sized from its pixel size before it
// arrives: never wider than the row nor than its own pixels, centred; a
// square as wide as the row when its size is unknown. Loaded through the
// image loader, cropped to fill its frame.
class KYStructureImageView : public platform::View {
public:
    // The size a picture of these pixels is shown at in a row of that width.
    static QSizeF displayedSize(quint64 pixelWidth, quint64 pixelHeight, double rowWidth);

    explicit KYStructureImageView(const QRectF& frame = QRectF());
    ~KYStructureImageView() override;

    const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }
    std::shared_ptr<KYStructureImageViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KYStructureImageViewDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<KYStructureImageModel>& model() const { return model_; }
    // Sizes the picture, starts loading it and makes the row as tall as it.
    void setModel(std::shared_ptr<KYStructureImageModel> model);

    // View: as tall as the picture is shown at a width.
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;

private:
    void click();

    std::shared_ptr<platform::ImageView> imageView_;
    std::weak_ptr<KYStructureImageViewDelegate> delegate_;
    std::shared_ptr<KYStructureImageModel> model_;
};
