/*
 * Runs the crop-and-filter editor: setupViews builds the photo area and filter panel, and
 * viewDidLayoutSubviews places the clip frame from clipFrameFor. The photo arrives in up to two
 * steps. setImageAsset asks for a quick rendition, and viewWillAppear loads the full-size one
 * once, moving lazyLoadType_ from 0 to 1 to 2 and enabling editing at the end. showPicture waits
 * for both a picture and the one-hop laidOut_ flag before fitting the photo and building the strip
 * thumbnails. Filter taps swap the shown image from a per-number cache, and "下一步" cuts whatever
 * the photo view shows to the clip frame.
 */
#include "media/KYPhotoPickerImageHandlerController.h"

#include "media/KYPhotoPickerCoverView.h"
#include "media/KYPhotoPickerLook.h"
#include "media/KYPhotoPickerModel.h"

#include "kit/UIColorKYAdditions.h"
#include "kit/UIImageKYAdditions.h"
#include "kit/UILabelKYAdditions.h"
#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/controls/ActivityIndicatorView.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/gestures/PinchGestureRecognizer.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

#include <algorithm>

namespace Look = KYPhotoPickerLook;
using platform::Image;
using UIColorKYAdditions::colorWithHex;

// Built once; position i names filter i, and makeFilterItem reads it with value(), so a number
// past the end gives an empty label.
const QStringList& KYPhotoPickerImageHandlerController::filterNames() {
    static const QStringList names = {QStringLiteral("原图"), QStringLiteral("暮光"), QStringLiteral("雨后"),
                                      QStringLiteral("午茶"), QStringLiteral("红豆"), QStringLiteral("绿檀"),
                                      QStringLiteral("清宁")};
    return names;
}

KYPhotoPickerImageHandlerController::KYPhotoPickerImageHandlerController()
    : KYPhotoPickerImageHandlerController(QSizeF(Look::kDefaultClipSide, Look::kDefaultClipSide)) {}

KYPhotoPickerImageHandlerController::KYPhotoPickerImageHandlerController(const QSizeF& clipSize)
    : clipSize_(clipSize) {}

KYPhotoPickerImageHandlerController::~KYPhotoPickerImageHandlerController() = default;

// Takes the screen size in points and returns the clip frame in the editor view's coordinates.
QRectF KYPhotoPickerImageHandlerController::clipFrameFor(const QSizeF& screen, const QSizeF& clip) {
    const double W = screen.width();
    const double H = screen.height();
    const double above = H - Look::kPanelHeight;
    // A clip with no area gives a zero-height frame at the top, so neither division below can
    // divide by zero.
    if (clip.width() <= 0 || clip.height() <= 0) {
        return QRectF(0, 0, W, 0);
    }
    // Taken when a screen-wide square would not fit above the panel (width plus panel taller than
    // the screen) and the clip is square or portrait. The frame is then as tall as the screen less
    // the margin, 5 points down, and centred horizontally. Landscape clips always use the
    // full-width branch.
    if (W + Look::kPanelHeight > H && clip.width() <= clip.height()) {
        const double height = H - Look::kShortScreenMargin;
        const double width = clip.width() * height / clip.height();
        return QRectF((W - width) / 2, 5, width, height);
    }
    // Full width, with the height kept to the clip's ratio and centred in the area above the
    // panel. For example, W 320 and a 4:3 clip give height 240 and y = (above − 240) / 2.
    const double height = clip.height() * W / clip.width();
    return QRectF(0, (above - height) / 2, W, height);
}

// Sizes the quick rendition from the view's width and the asset's ratio. For example, width 375
// and 3000×4000 pixels give 375×500; a zero pixel width gives height 0.
void KYPhotoPickerImageHandlerController::setImageAsset(AssetSource source) {
    asset_ = std::move(source);
    // The quick rendition is as wide as the editor's view: the widest the
    // photo shows before the full one comes.
    const double W = view()->bounds().width();
    const QSize pixels = asset_->pixelSize;
    const double height = pixels.width() > 0 ? W * pixels.height() / pixels.width() : 0;
    // With no loader the source is only stored, so viewWillAppear keeps whatever image_ already
    // holds.
    if (!asset_->imageAtSize) {
        return;
    }
    std::function<Image()> work = [imageAtSize = asset_->imageAtSize, size = QSizeF(W, height)] {
        return imageAtSize(size);
    };
    // The loader runs in the background; the callback drops a null rendition so any image set
    // earlier stays in place.
    platform::Scheduler::main().background<Image>(std::move(work), owner(), [this](Image quick) {
        // The full-size photo may have come first.
        if (quick.isNull() || lazyLoadType_ == 2) {
            return;
        }
        image_ = std::move(quick);
        showPicture();
    });
}

// Reached from both the quick-rendition callback and the layout hop; whichever comes second does
// the work.
void KYPhotoPickerImageHandlerController::showPicture() {
    if (!laidOut_ || image_.isNull()) {
        return;
    }
    // Once the full photo is in place its own callback has fitted it. Refitting here would reset
    // the zoom to 1 and recentre, undoing the user's framing.
    if (lazyLoadType_ != 2) {
        initZoomArea();
    }
    // The strip is built from the first picture shown and then kept.
    if (filterThumbnail_.isNull()) {
        loadFilterThumbnail();
    }
}

// Wraps a library photo: its pixel size plus a loader that captures a copy of the asset.
void KYPhotoPickerImageHandlerController::setImageAsset(const platform::PhotoAsset& asset) {
    setImageAsset(AssetSource{QSize(asset.pixelWidth, asset.pixelHeight), [asset](const QSizeF& pixels) {
                                  return KYPhotoPickerModel::imageWithAsset(asset, pixels, false);
                              }});
}

// Loading ----------------------------------------------------------------

void KYPhotoPickerImageHandlerController::viewDidLoad() {
    view()->setBackgroundColor(platform::Color::black());
    setupViews();
    // Until the full photo is in place, the photo, the strip and "下一步" stay disabled behind the
    // spinner.
    if (lazyLoadType_ != 2) {
        setEditingEnabled(false);
        indicator_->setHidden(false);
        indicator_->startAnimating();
    }
    // One hop through the background pool, so the screen shows before the
    // photo is laid out and the thumbnails are filtered.
    platform::Scheduler::main().background([] {}, owner(),
                                           [this] {
                                               laidOut_ = true;
                                               showPicture();
                                           });
}

void KYPhotoPickerImageHandlerController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(true, animated);
    }
    // Only the first appearance loads; later appearances and a load already running return here.
    if (lazyLoadType_ != 0) {
        return;
    }
    lazyLoadType_ = 1;
    // The work sees copies only: the editor may be gone when it ends.
    auto asset = asset_;
    const quint64 maxWidth = maxWidth_;
    Image current = image_;
    // Asks for the asset at maxWidth wide with its own ratio. For example, maxWidth 1242 and
    // 3024×4032 pixels give 1242×1656. If there is no loader or it returns null, the current image
    // is kept. Anything still wider than maxWidth is shrunk to it.
    std::function<Image()> work = [asset, maxWidth, current]() -> Image {
        Image full = current;
        if (asset && asset->imageAtSize) {
            const QSize pixels = asset->pixelSize;
            const quint64 height =
                pixels.width() > 0 ? maxWidth * quint64(std::max(0, pixels.height())) / quint64(pixels.width()) : 0;
            Image loaded = asset->imageAtSize(QSizeF(double(maxWidth), double(height)));
            if (!loaded.isNull()) {
                full = loaded;
            }
        }
        if (!full.isNull() && full.size().width() > double(maxWidth)) {
            full = UIImageKYAdditions::thumbnailWithImage(full, double(maxWidth));
        }
        return full;
    };
    // Marks the photo in place before fitting, so a later showPicture does not refit it. The strip
    // is built here only if the layout hop has already passed; otherwise showPicture builds it.
    platform::Scheduler::main().background<Image>(std::move(work), owner(), [this](Image full) {
        image_ = std::move(full);
        lazyLoadType_ = 2;
        initZoomArea();
        if (laidOut_ && filterThumbnail_.isNull()) {
            loadFilterThumbnail();
        }
        setEditingEnabled(true);
        indicator_->stopAnimating();
        indicator_->setHidden(true);
    });
}

// Uses the same width rule as the full-size load; a null image is returned unchanged.
Image KYPhotoPickerImageHandlerController::clipImageWithSourceImage(const Image& source) const {
    if (!source.isNull() && source.size().width() > double(maxWidth_)) {
        return UIImageKYAdditions::thumbnailWithImage(source, double(maxWidth_));
    }
    return source;
}

// Gates the photo's pan and zoom, the filter strip and "下一步" together.
void KYPhotoPickerImageHandlerController::setEditingEnabled(bool enabled) {
    scrollView_->setUserInteractionEnabled(enabled);
    filterScrollView_->setUserInteractionEnabled(enabled);
    nextButton_->setEnabled(enabled);
}

// Views ------------------------------------------------------------------

void KYPhotoPickerImageHandlerController::setupViews() {
    // Builds the hierarchy. backView_, the area above the panel, holds the photo's scroll view,
    // the cover and the spinner. filterView_, the panel, holds the strip and the bottom bar.
    view()->setClipsToBounds(true);

    backView_ = platform::View::create();
    backView_->setClipsToBounds(true);
    backView_->setBackgroundColor(platform::Color::clear());
    view()->addSubview(backView_);

    scrollView_ = platform::View::create<platform::ScrollView>();
    // The editor is its own zoom delegate, which needs it to be owned by a shared_ptr when the
    // view loads.
    scrollView_->setDelegate(std::dynamic_pointer_cast<platform::ScrollViewDelegate>(shared_from_this()));
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    // The photo may spill outside the clip frame so the cover can dim the overflow; backView_
    // clips it at the panel's edge.
    scrollView_->setClipsToBounds(false);
    // Two fingers pinch the photo.
    scrollView_->setMultipleTouchEnabled(true);
    scrollView_->setBackgroundColor(platform::Color::clear());
    auto doubleTap = std::make_shared<platform::TapGestureRecognizer>();
    doubleTap->setNumberOfTapsRequired(2);
    doubleTap->addTarget(owner(), [this](platform::GestureRecognizer& recognizer) {
        if (recognizer.state() == platform::GestureRecognizer::Recognized) {
            // The tap point is passed in the scroll view's coordinates, the space doubleClick
            // zooms in.
            doubleClick(recognizer.locationInView(scrollView_.get()));
        }
    });
    scrollView_->addGestureRecognizer(doubleTap);
    auto pinch = std::make_shared<platform::PinchGestureRecognizer>();
    pinch->addTarget(owner(), [this](platform::GestureRecognizer& recognizer) {
        pinchChanged(static_cast<platform::PinchGestureRecognizer&>(recognizer));
    });
    scrollView_->addGestureRecognizer(pinch);
    backView_->addSubview(scrollView_);

    selectImageView_ = platform::View::create<platform::ImageView>();
    selectImageView_->setTag(kImageViewTag);
    selectImageView_->setUserInteractionEnabled(true);
    selectImageView_->setMultipleTouchEnabled(true);
    selectImageView_->setContentMode(platform::ContentMode::ScaleToFill);
    scrollView_->addSubview(selectImageView_);

    // Added after the scroll view so it draws above the photo, while touches pass through it.
    coverView_ = platform::View::create<KYPhotoPickerCoverView>();
    backView_->addSubview(coverView_);

    indicator_ = platform::View::create<platform::ActivityIndicatorView>(platform::ActivityIndicatorView::Style::White);
    indicator_->setHidden(true);
    backView_->addSubview(indicator_);

    filterView_ = platform::View::create();
    filterView_->setBackgroundColor(colorWithHex(KYPalette::kPageBackground));
    view()->addSubview(filterView_);

    filterScrollView_ = platform::View::create<platform::ScrollView>();
    filterScrollView_->setContentSize(QSizeF(Look::kStripContentWidth, Look::kStripHeight));
    filterScrollView_->setShowsHorizontalScrollIndicator(false);
    filterScrollView_->setBackgroundColor(platform::Color::clear());
    filterView_->addSubview(filterScrollView_);
    // Made in filter order, so filterViews_[i] is filter i, tagged kItemTagBase + i.
    for (int number = 0; number < kFilterCount; ++number) {
        auto item = makeFilterItem(number);
        filterScrollView_->addSubview(item);
        filterViews_.push_back(item);
    }

    bottomView_ = platform::View::create();
    bottomView_->setBackgroundColor(platform::Color::white());
    filterView_->addSubview(bottomView_);

    backButton_ = platform::View::create<platform::Button>(platform::ButtonType::Custom);
    backButton_->setFrame(QRectF(0, 0, Look::kBackButtonSide, Look::kBackButtonSide));
    backButton_->setImage(Image::named(Look::kIconBack));
    backButton_->addTarget(owner(), platform::ControlEvent::TouchUpInside,
                           [this](platform::Control&) { cancelBtnClick(); });
    bottomView_->addSubview(backButton_);
    setBackArrow(backButton_);

    titleLabel_ = platform::View::create<platform::Label>();
    titleLabel_->setText(kFilterTitle);
    titleLabel_->setFont(platform::Font::system(Look::kEditorFontSize));
    titleLabel_->setTextColor(colorWithHex(KYPalette::kSecondaryText));
    titleLabel_->setTextAlignment(platform::TextAlignment::Center);
    bottomView_->addSubview(titleLabel_);

    nextButton_ = platform::View::create<platform::Button>(platform::ButtonType::Custom);
    nextButton_->setTitle(kNextTitle);
    nextButton_->titleLabel()->setFont(platform::Font::system(Look::kEditorFontSize));
    nextButton_->setTitleColor(colorWithHex(KYPalette::kAccent), platform::ControlState::Normal);
    nextButton_->setTitleColor(colorWithHex(KYPalette::kSecondaryText), platform::ControlState::Disabled);
    nextButton_->addTarget(owner(), platform::ControlEvent::TouchUpInside,
                           [this](platform::Control&) { nextButtonClick(); });
    bottomView_->addSubview(nextButton_);
}

void KYPhotoPickerImageHandlerController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    const QSizeF screen = view()->bounds().size();
    const double W = screen.width();
    const double H = screen.height();
    // Recomputed on every layout pass from the current bounds.
    clipFrame_ = clipFrameFor(screen, clipSize_);

    backView_->setFrame(QRectF(0, 0, W, H - Look::kPanelHeight));
    // Compared before the frame is set, so that a change can be told apart from a repeat layout.
    const bool newClip = scrollView_->frame() != clipFrame_;
    scrollView_->setFrame(clipFrame_);
    // The photo view clips to its own bounds only when the clip frame plus the panel is taller
    // than the screen.
    selectImageView_->setClipsToBounds(clipFrame_.height() + Look::kPanelHeight > H);
    coverView_->setFrame(backView_->frame());
    coverView_->setClipFrame(clipFrame_);
    const QSizeF back = backView_->bounds().size();
    indicator_->setFrame(QRectF((back.width() - Look::kIndicatorSide) / 2, (back.height() - Look::kIndicatorSide) / 2,
                                Look::kIndicatorSide, Look::kIndicatorSide));

    filterView_->setFrame(QRectF(0, H - Look::kPanelHeight, W, Look::kPanelHeight));
    filterScrollView_->setFrame(QRectF(0, 0, W, Look::kStripHeight));
    bottomView_->setFrame(QRectF(0, Look::kStripHeight, W, Look::kPanelHeight - Look::kStripHeight));
    const double titleWidth = UILabelKYAdditions::widthForLabelWithHeight(*titleLabel_, Look::kEditorTitleHeight);
    titleLabel_->setFrame(QRectF((W - titleWidth) / 2, Look::kEditorTitleY, titleWidth, Look::kEditorTitleHeight));
    nextButton_->setFrame(
        QRectF(W - Look::kNextButtonRightRoom, Look::kNextButtonY, Look::kNextButtonWidth, Look::kNextButtonHeight));
    // A frame of another size fits the photo to it again.
    if (newClip && laidOut_) {
        initZoomArea();
    }
}

// Places item `number` at kItemX + kItemPitch × number. Item 0 starts with the shadow and mark,
// showing the unfiltered photo as chosen.
std::shared_ptr<platform::View> KYPhotoPickerImageHandlerController::makeFilterItem(int number) {
    auto item = platform::View::create(
        QRectF(Look::kItemX + Look::kItemPitch * number, Look::kItemY, Look::kItemWidth, Look::kItemHeight));
    item->setBackgroundColor(platform::Color::white());
    item->setTag(kItemTagBase + number);
    item->setBorderWidth(Look::kItemBorderWidth);
    item->setBorderColor(colorWithHex(Look::kItemBorder));
    if (number == 0) {
        platform::Shadow shadow;
        shadow.color = platform::Color::black();
        shadow.offset = QSizeF(Look::kItemShadowOffset, Look::kItemShadowOffset);
        shadow.opacity = Look::kItemShadowOpacity;
        shadow.radius = Look::kItemShadowRadius;
        item->setShadow(shadow);
    }
    auto tap = std::make_shared<platform::TapGestureRecognizer>();
    // The tap captures the item's tag rather than the item itself.
    tap->addTarget(owner(), [this, tag = item->tag()](platform::GestureRecognizer& recognizer) {
        if (recognizer.state() == platform::GestureRecognizer::Recognized) {
            filterMarkClick(tag);
        }
    });
    item->addGestureRecognizer(tap);

    auto thumbnail = platform::View::create<platform::ImageView>();
    thumbnail->setFrame(QRectF(Look::kItemThumbnailInset, Look::kItemThumbnailInset, Look::kItemThumbnailSide,
                               Look::kItemThumbnailSide));
    thumbnail->setTag(kItemThumbnailTag);
    thumbnail->setBackgroundColor(platform::Color::black());
    thumbnail->setContentMode(platform::ContentMode::ScaleAspectFill);
    thumbnail->setClipsToBounds(true);
    item->addSubview(thumbnail);

    auto label = platform::View::create<platform::Label>();
    label->setFrame(QRectF(0, Look::kItemLabelY, Look::kItemWidth, Look::kItemLabelHeight));
    label->setText(filterNames().value(number));
    label->setFont(platform::Font::system(Look::kItemLabelFontSize));
    label->setTextColor(colorWithHex(KYPalette::kBodyText));
    label->setTextAlignment(platform::TextAlignment::Center);
    item->addSubview(label);

    auto mark =
        platform::View::create<platform::ImageView>(number == 0 ? Image::named(Look::kIconFilterMark) : Image());
    mark->setFrame(QRectF(Look::kItemMarkX, Look::kItemMarkY, Look::kItemMarkSide, Look::kItemMarkSide));
    mark->setTag(kItemMarkTag);
    item->addSubview(mark);
    return item;
}

// Zoom -------------------------------------------------------------------

void KYPhotoPickerImageHandlerController::initZoomArea() {
    // Fits the photo so it covers the clip frame at zoom 1, then centres it.
    if (image_.isNull()) {
        return;
    }
    // The zoom is reset first, because at another zoom the image view's frame and the content size
    // would be scaled.
    if (scrollView_->zoomScale() != 1) {
        scrollView_->setZoomScale(1);
    }
    const double w = scrollView_->frame().width();
    const double h = scrollView_->frame().height();
    const double iw = image_.size().width();
    const double ih = image_.size().height();
    if (iw <= 0 || ih <= 0 || w <= 0 || h <= 0) {
        return;
    }
    double width = 0;
    double height = 0;
    // Fills the limiting side. For example, a 375×375 frame and a 1242×1656 photo give 375×500
    // with offset (0, 62.5). The maximum zoom is then max(2, 1242 / 375) ≈ 3.31, enough to reach
    // the photo's own pixels.
    if (iw / ih >= w / h) {
        height = h;
        width = h * iw / ih;
    } else {
        width = w;
        height = w * ih / iw;
    }
    selectImageView_->setImage(image_);
    selectImageView_->setFrame(QRectF(0, 0, width, height));
    scrollView_->setMinimumZoomScale(1.0);
    scrollView_->setMaximumZoomScale(std::max(2.0, iw / width));
    scrollView_->setContentSize(QSizeF(width, height));
    scrollView_->setContentOffset(QPointF((width - w) / 2, (height - h) / 2));
}

std::shared_ptr<platform::View> KYPhotoPickerImageHandlerController::viewForZoomingInScrollView(platform::ScrollView&) {
    return selectImageView_;
}

// Centres the photo in the larger of content and frame, so content smaller than the frame stays in
// the middle instead of the corner.
void KYPhotoPickerImageHandlerController::scrollViewDidZoom(platform::ScrollView& scrollView) {
    const QSizeF content = scrollView.contentSize();
    const QSizeF frame = scrollView.frame().size();
    selectImageView_->setCenter(
        QPointF(std::max(content.width(), frame.width()) / 2, std::max(content.height(), frame.height()) / 2));
}

// Scales from the zoom at the pinch's start, so the gesture's running scale is not compounded.
void KYPhotoPickerImageHandlerController::pinchChanged(platform::PinchGestureRecognizer& pinch) {
    using State = platform::GestureRecognizer::State;
    if (pinch.state() == State::Began) {
        pinchStartScale_ = scrollView_->zoomScale();
    }
    if (pinch.state() == State::Began || pinch.state() == State::Changed) {
        scrollView_->setZoomScale(pinchStartScale_ * pinch.scale());
    }
}

// Zooms out to the minimum when zoomed in. Otherwise it zooms to halfway between minimum and
// maximum, centred on the tap. For example, minimum 1 and maximum 3 give factor 2, a rectangle
// half the bounds on each side.
void KYPhotoPickerImageHandlerController::doubleClick(const QPointF& point) {
    const double minimum = scrollView_->minimumZoomScale();
    const double maximum = scrollView_->maximumZoomScale();
    if (scrollView_->zoomScale() > minimum) {
        scrollView_->animateZoomScale(minimum);
        return;
    }
    const double factor = (maximum + minimum) / 2;
    const QSizeF size = scrollView_->bounds().size() / factor;
    scrollView_->animateZoomToRect(
        QRectF(point.x() - size.width() / 2, point.y() - size.height() / 2, size.width(), size.height()));
}

// Filters ----------------------------------------------------------------

Image KYPhotoPickerImageHandlerController::imageWithSourceImage(const Image& source, int number) {
    // A filter with no matrix, including 0, returns the source unchanged.
    if (const auto* matrix = KYPhotoPickerMatrix::matrixForFilter(number)) {
        return KYPhotoPickerMatrix::imageWithImage(source, *matrix);
    }
    return source;
}

// Keyed by number only: once a number is cached, later calls get that image whatever source they
// pass.
Image KYPhotoPickerImageHandlerController::switchImageWithSourceImage(const Image& source, int number) {
    auto cached = filterImageCache_.find(number);
    if (cached != filterImageCache_.end()) {
        return cached->second;
    }
    Image filtered = imageWithSourceImage(source, number);
    filterImageCache_[number] = filtered;
    return filtered;
}

void KYPhotoPickerImageHandlerController::loadFilterThumbnail() {
    // Made once from what lies under the clip frame at that moment, sized to the item thumbnail
    // side in pixels for the screen's scale.
    if (filterThumbnail_.isNull()) {
        const double scale = UIImageKYAdditions::screenScaleOf(*view());
        filterThumbnail_ = UIImageKYAdditions::thumbnailWithImage(previewImageWithSourceImage(image_),
                                                                  Look::kItemThumbnailSide * scale);
    }
    // Each hop has empty work, so the filter runs in the callback. The weak pointer skips items
    // that no longer exist, and filterThumbnail_ is read when the callback runs.
    for (size_t i = 0; i < filterViews_.size(); ++i) {
        std::weak_ptr<platform::View> weakItem = filterViews_[i];
        platform::Scheduler::main().background(
            [] {}, owner(),
            [this, weakItem, i] {
                auto item = weakItem.lock();
                auto thumbnail =
                    item ? std::dynamic_pointer_cast<platform::ImageView>(item->viewWithTag(kItemThumbnailTag))
                         : nullptr;
                if (thumbnail) {
                    thumbnail->setImage(imageWithSourceImage(filterThumbnail_, int(i)));
                }
            });
    }
}

void KYPhotoPickerImageHandlerController::filterMarkClick(int tag) {
    // The tag minus kItemTagBase gives the filter number. The photo is swapped after the hop, and
    // the marks change right away.
    loadFilterWithNumber(tag - kItemTagBase);
    switchFilterWithTag(tag);
}

void KYPhotoPickerImageHandlerController::loadFilterWithNumber(int number) {
    indicator_->setHidden(false);
    indicator_->startAnimating();
    // The filter itself runs on the main queue; the hop only lets the
    // indicator show first. Hops end in the order they were made, so the
    // last tap decides what shows.
    platform::Scheduler::main().background([] {}, owner(),
                                           [this, number] {
                                               selectImageView_->setImage(switchImageWithSourceImage(image_, number));
                                               indicator_->stopAnimating();
                                               indicator_->setHidden(true);
                                           });
}

void KYPhotoPickerImageHandlerController::switchFilterWithTag(int tag) {
    // Resets every item, so only the tapped one keeps the mark, the selected border and a visible
    // shadow.
    for (const auto& item : filterViews_) {
        const bool selected = item->tag() == tag;
        if (auto mark = std::dynamic_pointer_cast<platform::ImageView>(item->viewWithTag(kItemMarkTag))) {
            mark->setImage(selected ? Image::named(Look::kIconFilterMark) : Image());
        }
        item->setBorderWidth(Look::kItemBorderWidth);
        item->setBorderColor(colorWithHex(selected ? Look::kItemSelectedBorder : Look::kItemBorder));
        platform::Shadow shadow;
        shadow.color = selected ? platform::Color::black() : platform::Color::clear();
        shadow.offset = selected ? QSizeF(Look::kItemShadowOffset, Look::kItemShadowOffset) : QSizeF(0, 0);
        shadow.opacity = Look::kItemShadowOpacity;
        shadow.radius = Look::kItemShadowRadius;
        item->setShadow(shadow);
    }
}

// Result -----------------------------------------------------------------

Image KYPhotoPickerImageHandlerController::previewImageWithSourceImage(const Image& source) const {
    // The content offset is where the clip frame's top-left lies in the zoomed photo, and the
    // frame's size is the cut. For example, at zoom 2 a 375×500 view is 750×1000; offset (100,
    // 200) and a 375×375 clip cut that square of the photo drawn at 750×1000.
    const QPointF offset = scrollView_->contentOffset();
    return UIImageKYAdditions::imageWithSourceImage(
        source, selectImageView_->frame().size(),
        QRectF(offset.x(), offset.y(), clipFrame_.width(), clipFrame_.height()));
}

void KYPhotoPickerImageHandlerController::cancelBtnClick() {
    if (auto navigation = navigationController()) {
        navigation->pop(true);
    }
}

void KYPhotoPickerImageHandlerController::nextButtonClick() {
    // Without a delegate the tap does nothing; with one the editor stays on screen.
    auto delegate = delegate_.lock();
    if (!delegate) {
        return;
    }
    // Cuts the photo view's current image, so the chosen filter is included.
    delegate->KYPhotoPickerImageHandlerControllerDidSelectImage(*this,
                                                                previewImageWithSourceImage(selectImageView_->image()));
}
