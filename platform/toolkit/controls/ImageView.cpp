/*
 * Implements a view that draws one picture placed by a content mode: a still image, its
 * highlighted variant, frames of an animated image, or a flip-book of images. Setting an image or
 * a URL funnels into showImage, which resets frame state and restarts the frame timer; a URL load
 * is held in imageLoad_ and replaced by the next set. Playback follows wantsAnimating_.
 * updateTimer schedules one timer per frame, and only while the view is in a window and there is
 * more than one frame. advanceFrame then steps frame_, counts loops and schedules again.
 * displayedImage picks what draw and opaqueDrawingRect use.
 */
#include "platform/toolkit/controls/ImageView.h"

#include "platform/foundation/Timer.h"

#include <QPainter>

#include <algorithm>

namespace platform {

// Scale modes fix the size first, then the placement switch positions it; modes without a
// placement case are centred. Aspect fit of 200x100 content in a 100x100 bounds takes min(0.5, 1)
// = 0.5, giving 100x50 at y 25. Aspect fill takes 1 instead, giving 200x100 at x -50.
QRectF contentRect(ContentMode mode, const QSizeF& content, const QRectF& bounds) {
    // A zero or negative dimension would make the scale factors divide by zero.
    if (content.width() <= 0 || content.height() <= 0) {
        return QRectF(bounds.center(), QSizeF(0, 0));
    }
    QSizeF size = content;
    switch (mode) {
    case ContentMode::ScaleToFill:
        // Returns at once; a stretched picture needs no placement.
        return bounds;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        const double sx = bounds.width() / content.width();
        const double sy = bounds.height() / content.height();
        const double factor = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        size = content * factor;
        break;
    }
    default:
        break;
    }
    // Horizontal and vertical placement: -1 start, 0 centre, 1 end.
    int h = 0;
    int v = 0;
    switch (mode) {
    case ContentMode::Top:
        v = -1;
        break;
    case ContentMode::Bottom:
        v = 1;
        break;
    case ContentMode::Left:
        h = -1;
        break;
    case ContentMode::Right:
        h = 1;
        break;
    case ContentMode::TopLeft:
        h = -1;
        v = -1;
        break;
    case ContentMode::TopRight:
        h = 1;
        v = -1;
        break;
    case ContentMode::BottomLeft:
        h = -1;
        v = 1;
        break;
    case ContentMode::BottomRight:
        h = 1;
        v = 1;
        break;
    default:
        break;
    }
    // Start meets the left edge, end puts the right edge on the bounds' right, and centre splits
    // the difference; larger content overflows on the far side, or on both sides when centred.
    const double x = h < 0   ? bounds.left()
                     : h > 0 ? bounds.right() - size.width()
                             : bounds.center().x() - size.width() / 2;
    const double y = v < 0   ? bounds.top()
                     : v > 0 ? bounds.bottom() - size.height()
                             : bounds.center().y() - size.height() / 2;
    return QRectF(QPointF(x, y), size);
}

ImageView::ImageView(Image image) {
    setUserInteractionEnabled(false);
    // Goes through setImage, so an animated initial image plays just as a later one would.
    setImage(std::move(image));
}

ImageView::~ImageView() {
    if (timer_) {
        timer_->invalidate();
    }
}

void ImageView::setImage(Image image) {
    // Dropping the subscription ends any load under way, so its completion cannot replace the
    // image set here.
    imageLoad_.reset();
    loading_ = false;
    imageURL_ = QUrl();
    showImage(std::move(image));
}

void ImageView::setImageURL(const QUrl& url, Image placeholder, ImageLoader::Completion done, ImageLoader& loader) {
    // loading_ is set and the placeholder shown before load is called, because the loader may
    // complete at once from its memory cache; the completion then clears loading_ and replaces the
    // placeholder.
    imageLoad_.reset();
    imageURL_ = url;
    loading_ = true;
    showImage(std::move(placeholder));
    // The subscription is a member, so the completion never outlives the view.
    imageLoad_ = loader.load(url, [this, done = std::move(done)](const Result<Image>& result) {
        loading_ = false;
        // A failed load leaves the placeholder up.
        if (result) {
            showImage(*result);
        }
        if (done) {
            done(result);
        }
    });
}

void ImageView::showImage(Image image) {
    // An equal image changes nothing, so the current frame and its timer go on undisturbed.
    if (image == image_) {
        return;
    }
    const QSizeF oldSize = image_.size();
    image_ = std::move(image);
    // While a flip-book plays it is what is shown, so the image's frame state and timer are left
    // alone.
    if (!playingAnimationImages()) {
        frame_ = 0;
        loopsPlayed_ = 0;
        // An animated image is set to play by itself; a still one ends the previous image's
        // playback.
        wantsAnimating_ = image_.isAnimated();
        if (timer_) {
            timer_->invalidate(); // the old image's schedule
            timer_.reset();
        }
        updateTimer();
    }
    if (image_.size() != oldSize) {
        invalidateIntrinsicContentSize();
    }
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(Image image) {
    highlightedImage_ = std::move(image);
    if (highlighted_) {
        setNeedsDisplay();
    }
}

void ImageView::setHighlighted(bool highlighted) {
    if (highlighted != highlighted_) {
        highlighted_ = highlighted;
        setNeedsDisplay();
    }
}

void ImageView::setContentMode(ContentMode mode) {
    if (mode != contentMode_) {
        contentMode_ = mode;
        setNeedsDisplay();
    }
}

// Animation

void ImageView::setAnimationImages(std::vector<Image> images) {
    // Null images are dropped, so frame counts and drawing see only real images.
    images.erase(std::remove_if(images.begin(), images.end(), [](const Image& i) { return i.isNull(); }), images.end());
    // Stopped first, so frame_ rewinds and the old timer cannot step into the new list with a
    // stale index.
    stopAnimating();
    animationImages_ = std::move(images);
    // With no flip-book left, an animated image resumes, since stopAnimating above turned playback
    // off.
    if (animationImages_.empty() && image_.isAnimated()) {
        startAnimating(); // an animated image plays by itself
    }
}

double ImageView::animationDuration() const {
    if (animationDuration_ > 0) {
        return animationDuration_;
    }
    // 15 images with no duration set take 15 × 1/30 = 0.5 s.
    return double(animationImages_.size()) * kDefaultSecondsPerAnimationImage;
}

void ImageView::startAnimating() {
    if (animationImages_.empty() && !image_.isAnimated()) {
        return;
    }
    // Only a fresh start rewinds to the first frame. A second call while playing keeps the frame
    // and only makes sure a timer runs.
    if (!wantsAnimating_) {
        wantsAnimating_ = true;
        frame_ = 0;
        loopsPlayed_ = 0;
        setNeedsDisplay();
    }
    updateTimer();
}

void ImageView::stopAnimating() {
    wantsAnimating_ = false;
    frame_ = 0;
    loopsPlayed_ = 0;
    updateTimer();
    setNeedsDisplay();
}

bool ImageView::playingAnimationImages() const {
    return wantsAnimating_ && !animationImages_.empty();
}

size_t ImageView::frameCount() const {
    if (playingAnimationImages()) {
        return animationImages_.size();
    }
    return image_.frames().size();
}

double ImageView::frameDuration(size_t index) const {
    if (playingAnimationImages()) {
        // Each flip-book image gets an equal share; 0.5 s over 15 images is about 0.033 s each.
        return animationDuration() / double(animationImages_.size());
    }
    const auto& frames = image_.frames();
    // An index past the frames gives 0, which updateTimer raises to Timer::kMinimumInterval.
    return index < frames.size() ? frames[index].duration : 0;
}

void ImageView::updateTimer() {
    // Out of a window, or with a single frame, the timer stops. wantsAnimating_ is kept, so
    // didMoveToWindow can resume playback.
    const bool shouldRun = wantsAnimating_ && window() && frameCount() > 1;
    if (!shouldRun) {
        if (timer_) {
            timer_->invalidate();
            timer_.reset();
        }
        return;
    }
    // A live timer is already timing the current frame; scheduling again would restart its delay.
    if (timer_ && timer_->isValid()) {
        return;
    }
    // One timer per frame, each as long as its frame shows, so frames of
    // different lengths keep their own timing.
    timer_ = Timer::scheduled(
        std::max(Timer::kMinimumInterval, frameDuration(frame_)), false, owner(), [this](Timer&) { advanceFrame(); },
        RunLoopMode::Common);
}

void ImageView::advanceFrame() {
    // The timer for this frame has fired; dropping it lets updateTimer schedule the next one.
    timer_.reset();
    const size_t count = frameCount();
    if (count <= 1) {
        return;
    }
    // Wraps to 0 after the last frame; with 3 frames, frame 2 steps to 0 and counts one loop.
    frame_ = (frame_ + 1) % count;
    if (frame_ == 0) {
        ++loopsPlayed_;
        // Only flip-books stop after animationRepeatCount_ loops; animated images, and a count of
        // 0, loop on. With a count of 2 it stops on the second wrap, back at frame 0.
        if (playingAnimationImages() && animationRepeatCount_ > 0 && loopsPlayed_ >= animationRepeatCount_) {
            stopAnimating();
            return;
        }
    }
    setNeedsDisplay();
    updateTimer();
}

const Image& ImageView::displayedImage() const {
    // Highlighting wins over everything, a playing flip-book included.
    if (highlighted_ && !highlightedImage_.isNull()) {
        return highlightedImage_;
    }
    if (playingAnimationImages()) {
        // min keeps the index inside the list.
        return animationImages_[std::min(frame_, animationImages_.size() - 1)];
    }
    return image_;
}

// View

QSizeF ImageView::intrinsicContentSize() const {
    // The still image sizes the view; the first flip-book image is used only when the still image
    // is null.
    const Image& shown = !image_.isNull() || animationImages_.empty() ? image_ : animationImages_.front();
    if (shown.isNull()) {
        return QSizeF(kNoIntrinsicMetric, kNoIntrinsicMetric);
    }
    return shown.size();
}

QSizeF ImageView::sizeThatFits(const QSizeF&) const {
    const QSizeF intrinsic = intrinsicContentSize();
    // With no picture, the fit size is 0x0; otherwise it is the picture's own size, whatever size
    // is offered.
    return intrinsic.width() < 0 ? QSizeF(0, 0) : intrinsic;
}

void ImageView::draw(QPainter& painter, const QRectF&) {
    const Image& shown = displayedImage();
    if (shown.isNull()) {
        return;
    }
    // Only the animated image itself has frames; everything else is still.
    const size_t frame = &shown == &image_ ? frame_ : 0;
    // The picture is drawn with straight edges, as Image::draw draws it.
    // Turned off here for the rest of this drawing, it is not turned off
    // and on again around the picture: each turn makes the painter redo
    // every clip it holds. The renderer restores the painter after a view
    // draws.
    if (painter.testRenderHint(QPainter::Antialiasing) && painter.worldTransform().type() <= QTransform::TxScale) {
        // Antialiasing stays on under rotation or shear; only transforms up to scaling turn it
        // off.
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    // What is shown now: while the view's size animates, the picture
    // follows the size on screen, not the one it is going to.
    shown.draw(painter, contentRect(contentMode_, shown.size(), appearance().bounds), frame);
}

QRectF ImageView::opaqueDrawingRect() const {
    const Image& shown = displayedImage();
    // A resizable picture is drawn in slices, each on its own edges.
    if (shown.isNull() || shown.isResizable()) {
        return {};
    }
    const size_t frame = &shown == &image_ ? frame_ : 0;
    // A frame whose bitmap has an alpha channel may let what lies under it show, so no opaque area
    // is reported.
    if (shown.frames()[std::min(frame, shown.frames().size() - 1)].bitmap.hasAlphaChannel()) {
        return {};
    }
    // Intersected with the bounds, since aspect fill or an alignment can put the picture partly
    // outside them.
    return contentRect(contentMode_, shown.size(), appearance().bounds) & appearance().bounds;
}

void ImageView::didMoveToWindow() {
    // Joining a window starts the timer if playback is wanted; leaving one stops it.
    updateTimer();
}

} // namespace platform
