#pragma once

#include "media/KYPhotoPickerMatrix.h"

#include "platform/foundation/Lifetime.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/navigation/ViewController.h"
#include "platform/toolkit/scroll/ScrollView.h"

#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <vector>

class KYPhotoPickerCoverView;
class KYPhotoPickerImageHandlerController;

namespace platform {
class ActivityIndicatorView;
class Button;
class ImageView;
class Label;
class PinchGestureRecognizer;
} // namespace platform

class KYPhotoPickerImageHandlerControllerDelegate {
public:
    virtual ~KYPhotoPickerImageHandlerControllerDelegate() = default;
    // "下一步": the filtered photo cut to the clip frame.
    virtual void KYPhotoPickerImageHandlerControllerDidSelectImage(KYPhotoPickerImageHandlerController& editor,
                                                                   const platform::Image& image) = 0;
};

// The crop and filter editor of the picker's single-photo mode: the photo
// under a fixed clip frame, moved and zoomed by pan, pinch and double tap,
// seven colour filters in a strip of live thumbnails, and "下一步", which
// hands the filtered photo cut to the frame to the delegate. The editor
// does not leave by itself on "下一步"; its back button pops it.
//
// It starts with a quick rendition of the photo and loads the full-size
// one as it first appears, both off the main thread; until the full one is
// in place the photo does not move, the strip takes no taps and "下一步" is
// disabled.
class KYPhotoPickerImageHandlerController : public platform::ViewController, public platform::ScrollViewDelegate {
public:
    static constexpr quint64 kDefaultMaxWidth = 1242;
    static constexpr int kFilterCount = 7;
    static constexpr int kImageViewTag = 1000;
    static constexpr int kItemTagBase = 5000;
    static constexpr int kItemThumbnailTag = 6000;
    static constexpr int kItemMarkTag = 2000;
    static inline const QString kNextTitle = QStringLiteral("下一步");
    static inline const QString kFilterTitle = QStringLiteral("滤镜");
    static const QStringList& filterNames();

    // Where the full-size photo comes from: the library's image at a size
    // in pixels (aspect fit), callable from any thread, and the asset's
    // pixel size.
    struct AssetSource {
        QSize pixelSize;
        std::function<platform::Image(const QSizeF& pixels)> imageAtSize;
    };

    // A square clip (KYPhotoPickerLook::kDefaultClipSide).
    KYPhotoPickerImageHandlerController();
    explicit KYPhotoPickerImageHandlerController(const QSizeF& clipSize);
    ~KYPhotoPickerImageHandlerController() override;

    // The clip frame for a clip size on a screen of `screen` points: as
    // wide as the screen and centred above the filter panel, or, on a short
    // screen, a portrait clip fitted to its height.
    static QRectF clipFrameFor(const QSizeF& screen, const QSizeF& clipSize);

    // Set before pushing: the delegate, maxWidth, then either the camera's
    // photo or the library asset.
    std::shared_ptr<KYPhotoPickerImageHandlerControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KYPhotoPickerImageHandlerControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    quint64 maxWidth() const { return maxWidth_; }
    void setMaxWidth(quint64 width) { maxWidth_ = width; }
    const platform::Image& image() const { return image_; }
    void setImage(platform::Image image) { image_ = std::move(image); }
    // Asks for a rendition of the asset as wide as the view, read off the main
    // thread, to show until the full-size photo comes.
    void setImageAsset(AssetSource source);
    // A photo of the shared library.
    void setImageAsset(const platform::PhotoAsset& asset);

    // Where the clip frame is on the editor's screen, as last laid out.
    QRectF clipFrame() const { return clipFrame_; }
    // 0: the full-size photo not asked for; 1: loading; 2: in place.
    int lazyLoadType() const { return lazyLoadType_; }

    // Views, made with the view.
    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<platform::ImageView>& selectImageView() const { return selectImageView_; }
    const std::shared_ptr<KYPhotoPickerCoverView>& coverView() const { return coverView_; }
    const std::shared_ptr<platform::ActivityIndicatorView>& indicator() const { return indicator_; }
    const std::shared_ptr<platform::ScrollView>& filterScrollView() const { return filterScrollView_; }
    const std::vector<std::shared_ptr<platform::View>>& filterViews() const { return filterViews_; }
    const std::shared_ptr<platform::Button>& nextButton() const { return nextButton_; }
    const std::shared_ptr<platform::Button>& backButton() const { return backButton_; }

    // The photo through filter `number` (0 and unknown numbers: the photo).
    static platform::Image imageWithSourceImage(const platform::Image& source, int number);
    // The same, kept per number for the editor's life.
    platform::Image switchImageWithSourceImage(const platform::Image& source, int number);
    // What of `source`, shown as the photo view shows it now, lies under
    // the clip frame.
    platform::Image previewImageWithSourceImage(const platform::Image& source) const;
    // An image wider than maxWidth redrawn at maxWidth; others unchanged.
    platform::Image clipImageWithSourceImage(const platform::Image& source) const;

    // Actions.
    void doubleClick(const QPointF& pointInScrollView);
    void filterMarkClick(int tag);
    void cancelBtnClick();
    void nextButtonClick();

    // ViewController:
    bool prefersStatusBarHidden() const override { return true; }
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    // ScrollViewDelegate:
    std::shared_ptr<platform::View> viewForZoomingInScrollView(platform::ScrollView&) override;
    void scrollViewDidZoom(platform::ScrollView& scrollView) override;

private:
    void setupViews();
    std::shared_ptr<platform::View> makeFilterItem(int number);
    void setEditingEnabled(bool enabled);
    void initZoomArea();
    // Lays out the picture there is and makes the strip from it, once the
    // screen has shown.
    void showPicture();
    void loadFilterThumbnail();
    void loadFilterWithNumber(int number);
    void switchFilterWithTag(int tag);
    void pinchChanged(platform::PinchGestureRecognizer& pinch);

    std::weak_ptr<KYPhotoPickerImageHandlerControllerDelegate> delegate_;
    quint64 maxWidth_ = kDefaultMaxWidth;
    platform::Image image_;
    std::optional<AssetSource> asset_;
    QSizeF clipSize_;
    QRectF clipFrame_;
    int lazyLoadType_ = 0;
    bool laidOut_ = false;
    platform::Image filterThumbnail_;
    std::map<int, platform::Image> filterImageCache_;
    double pinchStartScale_ = 1;

    std::shared_ptr<platform::View> backView_;
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<platform::ImageView> selectImageView_;
    std::shared_ptr<KYPhotoPickerCoverView> coverView_;
    std::shared_ptr<platform::ActivityIndicatorView> indicator_;
    std::shared_ptr<platform::View> filterView_;
    std::shared_ptr<platform::ScrollView> filterScrollView_;
    std::vector<std::shared_ptr<platform::View>> filterViews_;
    std::shared_ptr<platform::View> bottomView_;
    std::shared_ptr<platform::Button> backButton_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Button> nextButton_;
    // Vouches for the editor in its queued work and recognisers. Last, so
    // it ends first.
};
