#pragma once

#include "media/KYPhotoBrowserModel.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/scroll/CollectionViewCell.h"
#include "platform/toolkit/scroll/ScrollView.h"

#include <QRectF>

#include <memory>

class KYFanProgressBar;
class KYPhotoBrowserCell;
class KYPhotoBrowserVideoPlayback;

namespace platform {
class ImageView;
class TapGestureRecognizer;
} // namespace platform

// What a page tells its browser. Only the first is required.
class KYPhotoBrowserCellDelegate {
public:
    virtual ~KYPhotoBrowserCellDelegate() = default;
    // The closing animation of the page is over (or there is none).
    virtual void KYPhotoBrowserCellDidDismiss(KYPhotoBrowserCell& cell) = 0;
    // The page is on screen and takes touches.
    virtual void KYPhotoBrowserCellUserInteractionEnabled(KYPhotoBrowserCell& cell) {}
    // A zoom-kind page starts shrinking or fading back.
    virtual void KYPhotoBrowserCellWillTransitionDismiss(KYPhotoBrowserCell& cell) {}
    // False when a drag on the video's control bar begins, true when it ends.
    virtual void KYPhotoBrowserCellMoviePlayerControlPanelTouchChange(KYPhotoBrowserCell& cell, bool enabled) {}
};

// One page of the photo browser: a zooming scroll view with the picture of
// one medium. It fits the picture to the screen, loads the large picture
// while the progress wheel fills, zooms on a double tap and closes the
// browser on a single tap, shrinking the picture back into its source view
// (or fading it when that view is off screen) for the zoom kind. The first
// page of a zoom-kind browser grows its picture out of the source view.
// A video medium plays in the page (see KYPhotoBrowserVideoPlayback).
class KYPhotoBrowserCell : public platform::CollectionViewCell, public platform::ScrollViewDelegate {
public:
    // How long the entrance and the closing take.
    static constexpr double kBackgroundFadeInDuration = 0.1;
    static constexpr double kZoomDuration = 0.3;
    static constexpr double kBackgroundFadeOutDuration = 0.2;
    static constexpr double kFadeDuration = 0.3;
    // The page's content starts this far into it: the gap between pages.
    static constexpr double kPageGap = 10;
    static constexpr double kProgressRadius = 20;
    // The wheel's least fill for a picture that is not cached, in percent.
    static constexpr double kLeastProgress = 2;
    static constexpr double kLeastZoomForLargePictures = 2.0;

    explicit KYPhotoBrowserCell(const QRectF& frame = QRectF());
    ~KYPhotoBrowserCell() override;

    std::shared_ptr<KYPhotoBrowserCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KYPhotoBrowserCellDelegate> delegate) { delegate_ = std::move(delegate); }
    KYPhotoBrowserTransition transition() const { return transition_; }
    void setTransition(KYPhotoBrowserTransition transition) { transition_ = transition; }
    bool isFirst() const { return isFirst_; }
    void setIsFirst(bool first) { isFirst_ = first; }
    const std::shared_ptr<KYPhotoBrowserModel>& model() const { return model_; }
    // Loads the page.
    void setModel(std::shared_ptr<KYPhotoBrowserModel> model);

    // Made on first use, with the picture, the wheel and the taps.
    const std::shared_ptr<platform::ScrollView>& scrollView();
    const std::shared_ptr<platform::ImageView>& imageView();
    const std::shared_ptr<KYFanProgressBar>& progressBar();
    bool isLoading() const { return isLoading_; }
    bool isDismissing() const { return isDismissing_; }

    // Shows the picture fitted to the page (a pure calculation below).
    void loadImageCallback(const platform::Image& image);
    void loadImageWithCached(bool cached);
    // Ends what the page observes and plays.
    void destroy();

    // Video (no-ops for a picture).
    void initVideo();
    void resetPlayer();
    KYPhotoBrowserVideoPlayback* videoPlayback() const { return video_.get(); }

    // Where a picture of `picture` size goes in a scroll view of `view`
    // size, and how far it may zoom.
    struct Fit {
        QRectF frame;
        double maximumZoomScale = 1;
    };
    static Fit fitPicture(const QSizeF& picture, const QSizeF& view, bool video);

    // CollectionViewCell:
    void prepareForReuse() override;
    void layoutSubviews() override;
    // ScrollViewDelegate:
    std::shared_ptr<platform::View> viewForZoomingInScrollView(platform::ScrollView&) override;
    void scrollViewDidZoom(platform::ScrollView& scrollView) override;
    // View:
    std::shared_ptr<platform::View> hitTest(const QPointF& point, const platform::TouchEvent* event) override;

private:
    // Where the page's scroll view goes in the cell.
    QRectF pageFrame() const;
    friend class KYPhotoBrowserVideoPlayback;

    void loadElement();
    void playEntrance(const platform::Image& picture, bool cached);
    void singleTap();
    void doubleTap(const QPointF& location);
    void showError();
    // Reads a local picture only from the app's own cache folder.
    static bool isReadableLocalPicture(const QString& path);

    std::weak_ptr<KYPhotoBrowserCellDelegate> delegate_;
    KYPhotoBrowserTransition transition_ = KYPhotoBrowserTransitionZoom;
    bool isFirst_ = false;
    std::shared_ptr<KYPhotoBrowserModel> model_;

    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<platform::ImageView> imageView_;
    std::shared_ptr<KYFanProgressBar> progressBar_;
    std::shared_ptr<platform::TapGestureRecognizer> singleTap_;
    std::shared_ptr<platform::TapGestureRecognizer> doubleTap_;
    std::unique_ptr<KYPhotoBrowserVideoPlayback> video_;
    bool isLoading_ = false;
    bool isDismissing_ = false;
    bool progressUsed_ = false;
    double leastProgress_ = 0;
    platform::Subscription imageLoad_;
};
