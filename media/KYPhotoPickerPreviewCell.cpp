/*
 * Shows one asset as a preview page: a scroll view holds an image view that zooms by pinch or
 * double tap, and for a video a player view lies over the picture's frame. `setAsset` asks for a
 * page-wide rendition. `loadElement`, run once the page settles, asks for the maximum-size picture
 * or starts playback. Each reply is checked against the asset identifier and `fullImage_`, so a
 * late reply for a reused page, or a quick reply after the full one, is dropped. `prepareForReuse`
 * and `removePlayer` end pending requests and playback before the cell shows another asset.
 */
#include "media/KYPhotoPickerPreviewCell.h"

#include "media/KYPhotoPickerLook.h"
#include "media/KYPhotoPickerModel.h"

#include "kit/UIColorKYAdditions.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerView.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/gestures/PinchGestureRecognizer.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace Look = KYPhotoPickerLook;
using platform::Image;

KYPhotoPickerPreviewCell::KYPhotoPickerPreviewCell(const QRectF& frame) : CollectionViewCell(frame) {
    setBackgroundColor(UIColorKYAdditions::colorWithHex(Look::kGridBackground));
    scrollView_ = platform::View::create<platform::ScrollView>();
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setBackgroundColor(platform::Color::clear());
    // Two fingers pinch the photo.
    scrollView_->setMultipleTouchEnabled(true);
    contentView()->addSubview(scrollView_);
    imageView_ = platform::View::create<platform::ImageView>();
    imageView_->setContentMode(platform::ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    imageView_->setMultipleTouchEnabled(true);
    scrollView_->addSubview(imageView_);

    // The double tap is reported in the image view's coordinates, which `doubleTap` clamps to the
    // picture's bounds.
    auto doubleTapRecognizer = std::make_shared<platform::TapGestureRecognizer>();
    doubleTapRecognizer->setNumberOfTapsRequired(2);
    doubleTapRecognizer->addTarget(owner(), [this](platform::GestureRecognizer& recognizer) {
        if (recognizer.state() == platform::GestureRecognizer::Recognized) {
            doubleTap(recognizer.locationInView(imageView_.get()));
        }
    });
    scrollView_->addGestureRecognizer(doubleTapRecognizer);
    auto pinch = std::make_shared<platform::PinchGestureRecognizer>();
    // The pinch sets the zoom scale itself, relative to the scale at which it began (see
    // `pinchChanged`).
    pinch->addTarget(owner(), [this](platform::GestureRecognizer& recognizer) {
        pinchChanged(static_cast<platform::PinchGestureRecognizer&>(recognizer));
    });
    scrollView_->addGestureRecognizer(pinch);

    // The button is made here but is only added to the player view in `playVideo`. Its frame takes
    // the image's own size so that `layoutPlayer` can centre it.
    playButton_ = platform::View::create<platform::Button>(platform::ButtonType::Custom);
    const Image play = Image::named(Look::kButtonVideoPlay);
    playButton_->setImage(play);
    playButton_->setFrame(QRectF(QPointF(0, 0), play.size()));
    // With interaction off, taps on the button reach the player view, whose tap recognizer toggles
    // playback.
    playButton_->setUserInteractionEnabled(false);
    playButton_->setHidden(true);
}

KYPhotoPickerPreviewCell::~KYPhotoPickerPreviewCell() {
    // Pauses playback so the player does not go on after its page is gone.
    if (player_) {
        player_->pause();
    }
}

// For example, a 1000x2000 image on a 375x600 page: 0.5 < 0.625, so the height fills (600), the
// width is ceil(300) = 300, x = trunc(37.5) = 37, and the result is (37, 0, 300, 600). Any zero or
// negative side gives an empty rect.
QRectF KYPhotoPickerPreviewCell::fitImage(const QSizeF& image, const QSizeF& page) {
    const double sw = page.width();
    const double sh = page.height();
    const double iw = image.width();
    const double ih = image.height();
    if (iw <= 0 || ih <= 0 || sw <= 0 || sh <= 0) {
        return {};
    }
    double fw = 0;
    double fh = 0;
    // A picture relatively taller than the page fills its height; any other fills its width.
    if (iw / ih < sw / sh) {
        fh = std::ceil(sh);
        fw = std::ceil(sh * iw / ih);
    } else {
        fw = std::ceil(sw);
        fh = std::ceil(sw * ih / iw);
    }
    const double x = std::trunc((std::ceil(sw) - fw) / 2);
    const double y = std::trunc((std::ceil(sh) - fh) / 2);
    return QRectF(x, y, fw, fh);
}

void KYPhotoPickerPreviewCell::layoutSubviews() {
    // The cell is a gap wider than its page: the gap lies at its right.
    const QRectF page(0, 0, std::max(0.0, bounds().width() - KYPhotoPickerLook::kPageGap), bounds().height());
    // Refits only when the page frame changes and the photo is unzoomed, so a zoomed photo keeps
    // its frame.
    if (scrollView_->frame() != page) {
        scrollView_->setFrame(page);
        if (!imageView_->image().isNull() && scrollView_->zoomScale() == 1) {
            imageView_->setFrame(fitImage(imageView_->image().size(), page.size()));
        }
    }
}

void KYPhotoPickerPreviewCell::setAsset(const platform::PhotoAsset& asset) {
    // The page's scroll view zooms the picture it names, asking the page:
    // which can name itself only once it is held, not while it is made.
    scrollView_->setDelegate(std::static_pointer_cast<KYPhotoPickerPreviewCell>(shared_from_this()));
    // Both request subscriptions are reset before the new quick request. A reply that still
    // arrives is also filtered by identifier in the callback.
    quickRequest_.reset();
    fullRequest_.reset();
    // Setting the same asset again keeps its picture and `fullImage_`, so a reload never blanks
    // the page.
    if (asset.localIdentifier != asset_.localIdentifier) {
        // Never another asset's picture while this one's comes.
        imageView_->setImage(Image());
        fullImage_ = false;
    }
    asset_ = asset;
    isVideo_ = asset.mediaType == platform::PhotoMediaType::Video;
    loadImageWithThumbnail(true);
}

void KYPhotoPickerPreviewCell::loadImageWithThumbnail(bool thumbnail) {
    QSize target = platform::PhotoLibrary::kMaximumSize;
    if (thumbnail) {
        // The quick rendition is as wide as the page shows it (the cell is
        // sized before it is set up).
        const double W = std::max(0.0, bounds().width() - KYPhotoPickerLook::kPageGap);
        // The height follows the asset's pixel shape. A 4000x3000 photo in a 385-wide cell (375
        // after the gap) asks for 375x282, since 281.25 rounds up. A zero pixel width gives height
        // 0, an empty target, and no request.
        const double h = asset_.pixelWidth > 0 ? W * asset_.pixelHeight / asset_.pixelWidth : 0;
        target = KYPhotoPickerModel::pixelSize(QSizeF(W, h));
        if (target.isEmpty()) {
            return;
        }
    }
    // The new subscription of this kind replaces any earlier one of the same kind.
    auto& request = thumbnail ? quickRequest_ : fullRequest_;
    request = platform::PhotoLibrary::shared().requestImage(
        asset_, target, platform::PhotoContentMode::AspectFit, owner(),
        [this, thumbnail, identifier = asset_.localIdentifier](QImage picture) {
            (thumbnail ? quickRequest_ : fullRequest_).release();
            // A reused page shows another asset; the quick rendition never
            // replaces the full one.
            if (picture.isNull() || identifier != asset_.localIdentifier || (thumbnail && fullImage_)) {
                return;
            }
            // Passing `thumbnail` lets `showImage` record whether the full picture is now shown.
            showImage(Image(std::move(picture), 1), thumbnail);
        });
}

void KYPhotoPickerPreviewCell::showImage(const Image& image, bool thumbnail) {
    // Lays out first so the scroll view's frame is the current page before the picture is fitted
    // to it.
    layoutIfNeeded();
    // The zoom returns to 1 before the frame is set, because `fitImage` gives a frame for an
    // unzoomed page.
    if (scrollView_->zoomScale() != 1) {
        scrollView_->setZoomScale(1);
    }
    const QSizeF page = scrollView_->frame().size();
    imageView_->setImage(image);
    imageView_->setFrame(fitImage(image.size(), page));
    // The content size matches the page, so an unzoomed photo does not scroll.
    scrollView_->setContentSize(page);
    fullImage_ = !thumbnail;
    scrollView_->setMinimumZoomScale(1.0);
    const double fw = imageView_->frame().width();
    // A 3000-pixel-wide picture shown 375 wide may zoom to 8x. A 500-wide quick rendition gets
    // max(1.33, 2) = 2. Videos never zoom.
    scrollView_->setMaximumZoomScale(isVideo_ || fw <= 0 ? 1.0 : std::max(image.size().width() / fw, 2.0));
    if (playerView_ && playerView_->superview()) {
        layoutPlayer(); // the video started before its picture came
    }
}

void KYPhotoPickerPreviewCell::loadElement() {
    if (isVideo_) {
        // A video starts only when its player view is not already on the page, so settling again
        // does not restart it.
        if (!playerView_ || !playerView_->superview()) {
            playVideo();
        }
        return;
    }
    // A photo asks for its full picture once: not when it is already shown, nor while a request is
    // in flight.
    if (!fullImage_ && !fullRequest_.active()) {
        loadImageWithThumbnail(false);
    }
}

bool KYPhotoPickerPreviewCell::isPlaying() const {
    // Playing means the player view is on the page and the play button is hidden; the button's
    // visibility doubles as the paused flag.
    return player_ && playerView_ && playerView_->superview() && playButton_->isHidden();
}

void KYPhotoPickerPreviewCell::playVideo() {
    // The player, its view and the tap recognizer are made once per cell and reused on later
    // calls.
    if (!player_) {
        player_ = platform::Player::create();
        playerView_ = platform::View::create<platform::PlayerView>();
        playerView_->setBackgroundColor(platform::Color::clear());
        playerView_->setPlayer(player_);
        auto tap = std::make_shared<platform::TapGestureRecognizer>();
        tap->addTarget(owner(), [this](platform::GestureRecognizer& recognizer) {
            if (recognizer.state() == platform::GestureRecognizer::Recognized) {
                toggleVideoPlay();
            }
        });
        playerView_->addGestureRecognizer(tap);
        playerView_->addSubview(playButton_);
    }
    if (!playerView_->superview()) {
        scrollView_->addSubview(playerView_);
        playButton_->setHidden(true);
    }
    layoutPlayer();
    // Each call loads a fresh item from the asset's file and starts it playing.
    auto item = platform::PlayerItem::create(QUrl::fromLocalFile(asset_.filePath));
    // When the item ends, the play button reappears, so `isPlaying` turns false and a tap calls
    // play again.
    playedToEnd_ = item->observeDidPlayToEnd(platform::guarded(owner(), [this] { playButton_->setHidden(false); }));
    player_->replaceCurrentItem(item);
    player_->play();
}

void KYPhotoPickerPreviewCell::layoutPlayer() {
    const QRectF frame = imageView_->frame();
    const QSizeF button = playButton_->frame().size();
    // The button is a subview of the player view, so it is centred in that view's own coordinates.
    playButton_->setFrame(QRectF((frame.width() - button.width()) / 2, (frame.height() - button.height()) / 2,
                                 button.width(), button.height()));
    playerView_->setFrame(frame);
}

void KYPhotoPickerPreviewCell::toggleVideoPlay() {
    if (!player_) {
        return;
    }
    if (playButton_->isHidden()) {
        playButton_->setHidden(false);
        player_->pause();
    } else {
        playButton_->setHidden(true);
        player_->play();
    }
}

void KYPhotoPickerPreviewCell::removePlayer() {
    // Acts only while the player view is on the page. The item and its end observer are cleared,
    // but the player objects are kept for reuse.
    if (playerView_ && playerView_->superview()) {
        playerView_->removeFromSuperview();
        player_->pause();
        player_->replaceCurrentItem(nullptr);
        playedToEnd_.reset();
    }
}

void KYPhotoPickerPreviewCell::doubleTap(const QPointF& point) {
    if (isVideo_) {
        return;
    }
    const double minimum = scrollView_->minimumZoomScale();
    const double maximum = scrollView_->maximumZoomScale();
    // A zoomed-in photo goes back to the minimum scale; only an unzoomed one zooms in.
    if (scrollView_->zoomScale() > minimum) {
        scrollView_->animateZoomScale(minimum);
        return;
    }
    const QSizeF shown = imageView_->bounds().size();
    const double x = std::clamp(point.x(), 0.0, shown.width());
    const double y = std::clamp(point.y(), 0.0, shown.height());
    const QSizeF size(shown.width() / maximum, shown.height() / maximum);
    // Zooms to a rect 1/maximum of the picture's size, centred on the tap. For a 375x600 view at
    // maximum 2, a tap at (100, 100) zooms to (6.25, -50, 187.5, 300).
    scrollView_->animateZoomToRect(QRectF(x - size.width() / 2, y - size.height() / 2, size.width(), size.height()));
}

void KYPhotoPickerPreviewCell::pinchChanged(platform::PinchGestureRecognizer& pinch) {
    using State = platform::GestureRecognizer::State;
    if (pinch.state() == State::Began) {
        pinchStartScale_ = scrollView_->zoomScale();
    }
    // Only Began and Changed set the scale, so the scale reached stays when the pinch ends.
    if (pinch.state() == State::Began || pinch.state() == State::Changed) {
        scrollView_->setZoomScale(pinchStartScale_ * pinch.scale());
    }
}

std::shared_ptr<platform::View> KYPhotoPickerPreviewCell::viewForZoomingInScrollView(platform::ScrollView&) {
    return imageView_;
}

void KYPhotoPickerPreviewCell::scrollViewDidZoom(platform::ScrollView& scrollView) {
    const QSizeF content = scrollView.contentSize();
    const QSizeF frame = scrollView.frame().size();
    // Centres the picture in the larger of the content and the page, so a picture smaller than the
    // page stays centred as it zooms.
    imageView_->setCenter(
        QPointF(std::max(content.width(), frame.width()) / 2, std::max(content.height(), frame.height()) / 2));
}

void KYPhotoPickerPreviewCell::prepareForReuse() {
    quickRequest_.reset();
    fullRequest_.reset();
    removePlayer();
    imageView_->setHidden(false);
    imageView_->setImage(Image());
    fullImage_ = false;
    // The reused page starts unzoomed, with no picture, requests or player left from its last
    // asset.
    scrollView_->setZoomScale(scrollView_->minimumZoomScale());
}
