#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/scroll/CollectionViewCell.h"
#include "platform/toolkit/scroll/ScrollView.h"

#include <QRectF>
#include <QSizeF>

#include <memory>

namespace platform {
class Button;
class ImageView;
class PinchGestureRecognizer;
class Player;
class PlayerView;
} // namespace platform

// One page of the picker's preview: a photo that zooms (pinch, double
// tap), first as a quick screen-wide rendition and then at full size, each
// read off the main thread, or a video that plays in place, a tap pausing
// or resuming it.
class KYPhotoPickerPreviewCell : public platform::CollectionViewCell, public platform::ScrollViewDelegate {
public:
    explicit KYPhotoPickerPreviewCell(const QRectF& frame = QRectF());
    ~KYPhotoPickerPreviewCell() override;

    // Where a picture of `image` size sits in a page of `page` size: fitted,
    // each side rounded up, centred on whole points.
    static QRectF fitImage(const QSizeF& image, const QSizeF& page);

    const platform::PhotoAsset& asset() const { return asset_; }
    bool isVideo() const { return isVideo_; }
    // Asks for the quick rendition.
    void setAsset(const platform::PhotoAsset& asset);
    // The page has settled as the current one: asks for the full picture,
    // or plays.
    void loadElement();
    void removePlayer();
    // The image shown is the full-size one.
    bool showsFullImage() const { return fullImage_; }
    bool isPlaying() const;

    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<platform::Button>& playButton() const { return playButton_; }

    void doubleTap(const QPointF& pointInImage);
    void toggleVideoPlay();

    // CollectionViewCell:
    void prepareForReuse() override;
    // View:
    void layoutSubviews() override;
    // ScrollViewDelegate:
    std::shared_ptr<platform::View> viewForZoomingInScrollView(platform::ScrollView&) override;
    void scrollViewDidZoom(platform::ScrollView& scrollView) override;

private:
    void loadImageWithThumbnail(bool thumbnail);
    void showImage(const platform::Image& image, bool thumbnail);
    void playVideo();
    // Over the picture's frame.
    void layoutPlayer();
    void pinchChanged(platform::PinchGestureRecognizer& pinch);

    platform::PhotoAsset asset_;
    bool isVideo_ = false;
    bool fullImage_ = false;
    double pinchStartScale_ = 1;
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<platform::ImageView> imageView_;
    std::shared_ptr<platform::Button> playButton_;
    std::shared_ptr<platform::Player> player_;
    std::shared_ptr<platform::PlayerView> playerView_;
    platform::Subscription playedToEnd_;
    platform::Subscription quickRequest_;
    platform::Subscription fullRequest_;
};
