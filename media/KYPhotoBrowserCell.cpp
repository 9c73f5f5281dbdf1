/*
 * Implements one page of the photo browser: a scroll view built on first use, holding an image
 * view, a fan progress wheel and single and double tap recognizers. setModel creates the video
 * helper for a video medium and calls loadElement. loadElement either plays the zoom entrance out
 * of the source view or shows the model's picture at once, then fetches the large one over HTTP or
 * from the app's cache folder. Every picture shown passes through loadImageCallback, which places
 * it with fitPicture. A single tap closes the page and sets isDismissing_, after which late load
 * callbacks do nothing.
 */
#include "media/KYPhotoBrowserCell.h"

#include "media/KYFanProgressBar.h"
#include "media/KYPhotoBrowserVideoPlayback.h"

#include "kit/NSURLKYAdditions.h"

#include "platform/foundation/AppDirs.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/core/ImageLoader.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Bundled picture that showError puts in the page when a picture's download fails.
const QString kLoadErrorImage = QStringLiteral("image_photoBrowser_loadError");

} // namespace

KYPhotoBrowserCell::KYPhotoBrowserCell(const QRectF& frame) : platform::CollectionViewCell(frame) {}

// Stops the image load and the video player through destroy, the same path singleTap uses.
KYPhotoBrowserCell::~KYPhotoBrowserCell() {
    destroy();
}

// Aspect fit, rounded up to whole points. Example: picture 2000x1000 in view 375x667 gives 2 >=
// 0.562, so width 375 and height 187.5, rounded up to 188. Then x = 0 and y = int(479)/2 = 239.
// The maximum zoom is max(2.0, 2000/375) = 5.33, or 1.0 for a video.
KYPhotoBrowserCell::Fit KYPhotoBrowserCell::fitPicture(const QSizeF& picture, const QSizeF& view, bool video) {
    Fit fit;
    const double W = view.width();
    const double H = view.height();
    const double w = picture.width();
    const double h = picture.height();
    // Any empty or negative size returns the default Fit: an empty frame and a maximum zoom of 1.
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) {
        return fit;
    }
    double width = 0;
    double height = 0;
    // A picture proportionally narrower than the view fills the height; otherwise it fills the
    // width.
    if (w / h < W / H) {
        height = H;
        width = H * w / h;
    } else {
        width = W;
        height = W * h / w;
    }
    width = std::ceil(width);
    height = std::ceil(height);
    // Whole points, halved with the integer division (toward zero).
    const int x = int(std::ceil(W) - width) / 2;
    const int y = int(std::ceil(H) - height) / 2;
    fit.frame = QRectF(x, y, width, height);
    // A large picture zooms until one of its points covers one screen point.
    fit.maximumZoomScale = video ? 1.0 : std::max(kLeastZoomForLargePictures, w / width);
    return fit;
}

// Lazy builder. imageView, progressBar, setModel, prepareForReuse and loadImageCallback call it
// first, so after any of them the members below are non-null. Later calls return the same scroll
// view.
const std::shared_ptr<platform::ScrollView>& KYPhotoBrowserCell::scrollView() {
    if (scrollView_) {
        return scrollView_;
    }
    scrollView_ = platform::View::create<platform::ScrollView>(pageFrame());
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    // shared_from_this requires the cell to be owned by a shared_ptr by the time the scroll view
    // is first built.
    scrollView_->setDelegate(std::static_pointer_cast<KYPhotoBrowserCell>(shared_from_this()));
    contentView()->addSubview(scrollView_);

    imageView_ = platform::View::create<platform::ImageView>();
    imageView_->setContentMode(platform::ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    scrollView_->addSubview(imageView_);

    progressBar_ = platform::View::create<KYFanProgressBar>(kProgressRadius);
    progressBar_->setHidden(true);
    // The wheel is positioned against the scroll view; layoutSubviews repeats this when the page
    // frame changes.
    progressBar_->displayInView(*scrollView_);
    scrollView_->addSubview(progressBar_);

    singleTap_ = std::make_shared<platform::TapGestureRecognizer>();
    singleTap_->addTarget(owner(), [this](platform::GestureRecognizer&) { singleTap(); });
    doubleTap_ = std::make_shared<platform::TapGestureRecognizer>();
    doubleTap_->setNumberOfTapsRequired(2);
    doubleTap_->addTarget(owner(), [this](platform::GestureRecognizer& recognizer) {
        doubleTap(recognizer.locationInView(scrollView_.get()));
    });
    // A single tap waits for the double tap to fail, so a double tap never also closes the page.
    singleTap_->requireGestureRecognizerToFail(doubleTap_);
    scrollView_->addGestureRecognizer(singleTap_);
    scrollView_->addGestureRecognizer(doubleTap_);
    return scrollView_;
}

// Example: a cell 395 wide gives a page at x 10, 385 wide. A cell narrower than the gap gives
// width 0.
QRectF KYPhotoBrowserCell::pageFrame() const {
    // The cell is a gap wider than the page: the gap lies at its left.
    return QRectF(kPageGap, 0, std::max(0.0, bounds().width() - kPageGap), bounds().height());
}

void KYPhotoBrowserCell::layoutSubviews() {
    platform::CollectionViewCell::layoutSubviews();
    // The video lays itself out on every pass. The scroll view is resized only when its frame
    // differs from pageFrame, so plain layout passes keep the current zoom.
    if (video_) {
        video_->layoutInPage();
    }
    if (!scrollView_ || scrollView_->frame() == pageFrame()) {
        return;
    }
    scrollView_->setFrame(pageFrame());
    progressBar_->displayInView(*scrollView_);
    // A page of another size shows its picture fitted to it again.
    if (!isDismissing_ && !imageView_->image().isNull() && !platform::Animator::isAnimating(*imageView_)) {
        loadImageCallback(imageView_->image());
    }
}

const std::shared_ptr<platform::ImageView>& KYPhotoBrowserCell::imageView() {
    scrollView();
    return imageView_;
}

const std::shared_ptr<KYFanProgressBar>& KYPhotoBrowserCell::progressBar() {
    scrollView();
    return progressBar_;
}

void KYPhotoBrowserCell::setModel(std::shared_ptr<KYPhotoBrowserModel> model) {
    model_ = std::move(model);
    scrollView();
    // The video helper is made once and kept. A reused cell that later gets a picture model still
    // has it, so modelDidChange is called for both kinds.
    if (model_ && model_->mediaType() == KYPhotoBrowserMediaTypeVideo && !video_) {
        video_ = std::make_unique<KYPhotoBrowserVideoPlayback>(*this);
    }
    // Also for a picture: a page that showed a video forgets its download.
    if (video_) {
        video_->modelDidChange();
    }
    loadElement();
}

void KYPhotoBrowserCell::prepareForReuse() {
    platform::CollectionViewCell::prepareForReuse();
    // Returns the cell to a fresh state. It stops the player, drops the load subscription and
    // clears the flags. It also undoes the hidden and alpha changes of the closing animation.
    resetPlayer();
    imageLoad_.reset();
    isLoading_ = false;
    isDismissing_ = false;
    scrollView();
    platform::Animator::removeAllAnimations(*imageView_);
    imageView_->setHidden(false);
    imageView_->setAlpha(1);
    imageView_->setImage({});
    progressBar_->setProgress(0);
    progressBar_->setHidden(true);
    // singleTap removes the wheel from its superview, so it must be put back before the cell is
    // reused.
    if (!progressBar_->superview()) {
        scrollView_->addSubview(progressBar_);
    }
    scrollView_->setZoomScale(scrollView_->minimumZoomScale());
    setUserInteractionEnabled(true);
}

// May run more than once: singleTap calls it and the destructor calls it again.
void KYPhotoBrowserCell::destroy() {
    imageLoad_.reset();
    if (video_) {
        video_->stopPlayer();
    }
}

void KYPhotoBrowserCell::loadImageCallback(const platform::Image& image) {
    scrollView();
    // A video's poster gets a maximum zoom of 1, so it cannot be zoomed.
    const bool video = model_ && model_->mediaType() == KYPhotoBrowserMediaTypeVideo;
    // Fitted at the page's own scale.
    scrollView_->setZoomScale(scrollView_->minimumZoomScale());
    // The frame is computed from the scroll view's frame size at minimum zoom, so the image view
    // frame is in unzoomed coordinates.
    const Fit fit = fitPicture(image.size(), scrollView_->frame().size(), video);
    imageView_->setImage(image);
    imageView_->setFrame(fit.frame);
    // After any picture is shown, the minimum zoom is 1 and the maximum comes from fitPicture.
    scrollView_->setMinimumZoomScale(1.0);
    scrollView_->setMaximumZoomScale(fit.maximumZoomScale);
}

void KYPhotoBrowserCell::loadElement() {
    if (!model_) {
        return;
    }
    const auto container = model_->containerView();
    const bool isVideo = model_->mediaType() == KYPhotoBrowserMediaTypeVideo;
    const platform::Image cachedImage = KYPhotoBrowserModel::cachedImageForURL(QUrl(model_->imageUrl()));
    const bool cached = !cachedImage.isNull();
    // The entrance runs only for a zoom-kind first page that has a source view and some picture. A
    // cached large picture is preferred over the model's own.
    if (transition_ == KYPhotoBrowserTransitionZoom && isFirst_ && container) {
        const platform::Image picture = cached ? cachedImage : model_->image();
        if (picture) {
            playEntrance(picture, cached);
            return;
        }
    }
    setBackgroundColor(platform::Color::black());
    if (auto d = delegate()) {
        // Holds the cell alive while the delegate runs, in case the delegate drops its last
        // reference.
        auto keep = shared_from_this();
        d->KYPhotoBrowserCellUserInteractionEnabled(*this);
    }
    // For a picture, the model's image shows at once and the large one is still loaded. A cached
    // hit skips the wheel.
    if (!isVideo) {
        if (model_->image()) {
            loadImageCallback(model_->image());
        }
        loadImageWithCached(cached);
        return;
    }
    // For a video, the poster comes from the model, else from its address; only the first page
    // starts the video here.
    if (model_->image()) {
        loadImageCallback(model_->image());
    } else {
        loadImageWithCached(cached);
    }
    if (isFirst_) {
        initVideo();
    }
}

void KYPhotoBrowserCell::playEntrance(const platform::Image& picture, bool cached) {
    const auto container = model_->containerView();
    // The source view's bounds converted with a null destination view; the picture starts there.
    const QRectF source = container->convertRectTo(container->bounds(), nullptr);
    // The picture is hidden while being fitted, so the fitted frame can be read and then replaced
    // by the source frame before it is shown.
    imageView_->setHidden(true);
    loadImageCallback(picture);
    const QRectF fitted = imageView_->frame();
    imageView_->setFrame(source);
    imageView_->setHidden(false);
    // Touches stay off until the zoom finishes; the completion turns them back on and tells the
    // delegate.
    setUserInteractionEnabled(false);
    setBackgroundColor(platform::Color::grey(0, 0));
    platform::Animator::animate(kBackgroundFadeInDuration, [this] { setBackgroundColor(platform::Color::black()); });
    // Closures capture a raw this, so the completion checks this weak pointer and does nothing
    // once the cell is gone.
    const std::weak_ptr<View> weak = weak_from_this();
    platform::Animator::animate(
        kZoomDuration, [this, fitted] { imageView_->setFrame(fitted); },
        [this, weak, cached](bool) {
            const auto keep = weak.lock();
            if (!keep) {
                return;
            }
            setUserInteractionEnabled(true);
            if (auto d = delegate()) {
                d->KYPhotoBrowserCellUserInteractionEnabled(*this);
            }
            // A cached picture is already the large one. Otherwise the picture loads with the
            // wheel (cached false), or the video starts.
            if (cached || !model_) {
                return;
            }
            if (model_->mediaType() == KYPhotoBrowserMediaTypeImage) {
                loadImageWithCached(false);
            } else {
                initVideo();
            }
        });
}

void KYPhotoBrowserCell::loadImageWithCached(bool cached) {
    if (!model_ || model_->imageUrl().isEmpty()) {
        return;
    }
    const QString address = model_->imageUrl();
    if (NSURLKYAdditions::isHttpURL(address)) {
        // Only one HTTP load at a time. isLoading_ clears in its callback or in prepareForReuse.
        if (isLoading_) {
            return;
        }
        isLoading_ = true;
        // The wheel is used only for a picture that is not cached. kLeastProgress 2 becomes a 0.02
        // floor. Example: 1000 of 100000 bytes gives 0.01, which is raised to 0.02 and shows as 2.
        // 50000 bytes shows as 50.
        progressUsed_ = model_->mediaType() == KYPhotoBrowserMediaTypeImage && !cached;
        leastProgress_ = progressUsed_ ? kLeastProgress / 100 : 0;
        if (progressUsed_) {
            progressBar_->setProgress(kLeastProgress);
            progressBar_->setHidden(false);
        }
        const std::weak_ptr<View> weak = weak_from_this();
        // The subscription lives in imageLoad_, which destroy and prepareForReuse reset.
        imageLoad_ = platform::ImageLoader::shared().load(
            QUrl(address.trimmed()),
            [this, weak](const platform::Result<platform::Image>& result) {
                const auto keep = weak.lock();
                if (!keep) {
                    return;
                }
                // isLoading_ clears before the dismiss check, so a closing page does not block a
                // later load.
                isLoading_ = false;
                if (isDismissing_) {
                    return;
                }
                progressBar_->setHidden(true);
                // Only a picture shows the error image; a video keeps its poster.
                if (!result) {
                    if (model_ && model_->mediaType() == KYPhotoBrowserMediaTypeImage) {
                        showError();
                    }
                    return;
                }
                loadImageCallback(*result);
            },
            [this, weak](qint64 received, qint64 expected) {
                const auto keep = weak.lock();
                if (!keep || isDismissing_ || !progressUsed_) {
                    return;
                }
                // An unknown or zero expected size counts as 0, so the wheel stays at its floor.
                const double fraction = expected > 0 ? double(received) / double(expected) : 0;
                progressBar_->setProgress(std::max(fraction, leastProgress_) * 100);
            });
        return;
    }
    // A non-HTTP address loads only if it resolves inside the app's cache folder, with no wheel
    // and no isLoading_.
    if (!isReadableLocalPicture(address)) {
        return;
    }
    const std::weak_ptr<View> weak = weak_from_this();
    imageLoad_ = platform::ImageLoader::shared().loadFile(
        QFileInfo(address).canonicalFilePath(), [this, weak](const platform::Result<platform::Image>& result) {
            const auto keep = weak.lock();
            if (keep && result && !isDismissing_) {
                loadImageCallback(*result);
            }
        });
}

// canonicalFilePath resolves links and "..", and is empty for a missing file, so a missing file
// never matches. The added '/' rejects a sibling such as /x/CachesOther when the cache folder is
// /x/Caches. Relative paths are rejected.
bool KYPhotoBrowserCell::isReadableLocalPicture(const QString& path) {
    // A page may name any file: only what the app itself cached is read.
    const QString folder = QFileInfo(platform::AppDirs::cacheDir()).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    return !folder.isEmpty() && QDir::isAbsolutePath(path) && file.startsWith(folder + QLatin1Char('/'));
}

void KYPhotoBrowserCell::showError() {
    loadImageCallback(platform::Image::named(kLoadErrorImage));
}

void KYPhotoBrowserCell::singleTap() {
    // Kept alive through the delegate calls below, which may release the cell.
    auto keep = shared_from_this();
    // Other transitions close at once, with no animation.
    if (transition_ != KYPhotoBrowserTransitionZoom) {
        destroy();
        if (auto d = delegate()) {
            d->KYPhotoBrowserCellDidDismiss(*this);
        }
        return;
    }
    if (model_ && model_->mediaType() == KYPhotoBrowserMediaTypeVideo) {
        // A video page shows its poster again and resets the player, so the picture is what
        // shrinks or fades.
        imageView_->setHidden(false);
        resetPlayer();
    }
    destroy();
    // Set after destroy, so load callbacks still pending ignore their result.
    isDismissing_ = true;
    if (auto d = delegate()) {
        d->KYPhotoBrowserCellWillTransitionDismiss(*this);
    }
    setUserInteractionEnabled(false);
    progressBar_->removeFromSuperview();

    const std::weak_ptr<View> weak = weak_from_this();
    // Reports the end of closing only if the cell still exists.
    const auto dismissed = [this, weak](bool) {
        if (const auto keep = weak.lock()) {
            if (auto d = delegate()) {
                d->KYPhotoBrowserCellDidDismiss(*this);
            }
        }
    };
    const auto container = model_ ? model_->containerView() : nullptr;
    // Shrinking needs the source view in a window; otherwise the page fades.
    if (container && container->superview() && container->window()) {
        if (scrollView_->zoomScale() > scrollView_->minimumZoomScale()) {
            scrollView_->setZoomScale(scrollView_->minimumZoomScale());
        }
        const QRectF target = container->convertRectTo(container->bounds(), nullptr);
        const QSizeF screen = container->window()->bounds().size();
        const QSizeF size = container->frame().size();
        // The source rectangle, sized by the container's frame, overlaps the window. Example: x
        // -200 with width 100 gives -100, which fails, so the page fades.
        const bool visible = target.x() + size.width() > 0 && target.y() + size.height() > 0
                             && target.x() < screen.width() && target.y() < screen.height();
        if (visible) {
            platform::Animator::animate(kBackgroundFadeOutDuration,
                                        [this] { setBackgroundColor(platform::Color::grey(0, 0)); });
            platform::Animator::animate(
                kZoomDuration, [this, target] { imageView_->setFrame(target); }, dismissed);
            return;
        }
    }
    platform::Animator::animate(
        kFadeDuration,
        [this] {
            setBackgroundColor(platform::Color::grey(0, 0));
            imageView_->setAlpha(0);
        },
        dismissed);
}

void KYPhotoBrowserCell::doubleTap(const QPointF& location) {
    // Ignored for a video, a missing model or an HTTP load in flight. When zoomed in, a double tap
    // zooms back out.
    if (!model_ || model_->mediaType() == KYPhotoBrowserMediaTypeVideo || isLoading_) {
        return;
    }
    if (scrollView_->zoomScale() > scrollView_->minimumZoomScale()) {
        scrollView_->animateZoomScale(scrollView_->minimumZoomScale());
        return;
    }
    const QSizeF view = scrollView_->frame().size();
    const QSizeF picture = imageView_->frame().size();
    const double mx = (view.width() - picture.width()) * 0.5;
    const double my = (view.height() - picture.height()) * 0.5;
    // The tap in the picture's coordinates, kept inside the picture.
    const double px = std::min(view.width() - 2 * mx, std::max(location.x() - mx, 0.0));
    const double py = std::min(view.height() - 2 * my, std::max(location.y() - my, 0.0));
    // The rectangle is the picture size divided by the maximum zoom, centred on the tap, so it
    // fills the page at maximum zoom. Example: view 375x667 and picture 375x188 give my 239.5. A
    // tap at (100,300) gives (100,60.5), and with s 5.33 the rectangle is 70.3x35.25 around it.
    const double s = scrollView_->maximumZoomScale();
    const double w = picture.width() / s;
    const double h = picture.height() / s;
    scrollView_->animateZoomToRect(QRectF(px - w / 2, py - h / 2, w, h));
}

void KYPhotoBrowserCell::initVideo() {
    // Starts the video only with the helper and a video model.
    if (video_ && model_ && model_->mediaType() == KYPhotoBrowserMediaTypeVideo) {
        video_->initVideo();
    }
}

void KYPhotoBrowserCell::resetPlayer() {
    if (video_) {
        video_->resetPlayer();
    }
}

// Zooming scales the image view.
std::shared_ptr<platform::View> KYPhotoBrowserCell::viewForZoomingInScrollView(platform::ScrollView&) {
    return imageView_;
}

void KYPhotoBrowserCell::scrollViewDidZoom(platform::ScrollView& scrollView) {
    // A picture smaller than the page stays in its middle.
    const QSizeF content = scrollView.contentSize();
    // Example: content 300x150 in a frame 375x667 centres at (187.5,333.5). Content larger than
    // the frame centres on half the content.
    const QSizeF frame = scrollView.frame().size();
    imageView_->setCenter(
        QPointF(std::max(content.width(), frame.width()) / 2, std::max(content.height(), frame.height()) / 2));
}

std::shared_ptr<platform::View> KYPhotoBrowserCell::hitTest(const QPointF& point, const platform::TouchEvent* event) {
    if (video_) {
        // The video helper's thumb gets touches first; anything else hits the cell normally.
        if (auto thumb = video_->hitThumb(*this, point)) {
            return thumb;
        }
    }
    return platform::CollectionViewCell::hitTest(point, event);
}
