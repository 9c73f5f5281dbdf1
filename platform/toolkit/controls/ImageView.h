#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/ImageLoader.h"
#include "platform/toolkit/core/View.h"

#include <QUrl>

#include <memory>
#include <vector>

namespace platform {

class Timer;

// Where content of one size goes inside a view's bounds.
enum class ContentMode {
    ScaleToFill,     // stretched to the bounds
    ScaleAspectFit,  // as large as fits whole, centred
    ScaleAspectFill, // as small as covers the bounds, centred (overflow shows unless clipped)
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// The rectangle `content` occupies inside `bounds` under `mode`; a pure
// calculation. Empty content gives an empty rect at the bounds' centre.
QRectF contentRect(ContentMode mode, const QSizeF& content, const QRectF& bounds);

// Shows an image, or a still frame of it, by content mode. An animated
// image plays (looping) while the view is in a window; so do animation
// images once started. Frames advance on the scheduler in Common mode, so
// scrolling does not freeze them. Touches pass through by default.
class ImageView : public View {
public:
    explicit ImageView(Image image = {});
    ~ImageView() override;

    const Image& image() const { return image_; }
    // A new image starts from its first frame; an animated one plays by
    // itself while the view is in a window.
    void setImage(Image image);
    // Shows the picture at `url` once the loader has it (at once when its
    // memory cache does), and `placeholder` until then and after a
    // failure. Replaces any load under way; `done`, if given, hears how the
    // load ended. Nothing runs once the view is gone. setImage() ends a
    // load under way too.
    void setImageURL(const QUrl& url, Image placeholder = {}, ImageLoader::Completion done = {},
                     ImageLoader& loader = ImageLoader::shared());
    const QUrl& imageURL() const { return imageURL_; }
    bool isLoadingImage() const { return loading_; }

    const Image& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(Image image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);

    // A flip-book of still images: shown in turn over animationDuration
    // (default: 1/30 s per image) while animating, repeated
    // animationRepeatCount times (0: forever); they take precedence over the
    // image while they play.
    const std::vector<Image>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<Image> images);
    double animationDuration() const;
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
    int animationRepeatCount() const { return animationRepeatCount_; }
    void setAnimationRepeatCount(int count) { animationRepeatCount_ = count; }

    // Plays animation images, or else the animated image. Out of a window
    // the view remembers it should play and starts when it joins one.
    void startAnimating();
    // Stops and goes back to the first frame.
    void stopAnimating();
    bool isAnimating() const { return wantsAnimating_; }
    // What is on show now.
    const Image& displayedImage() const;
    size_t currentFrame() const { return frame_; }

    // View:
    QSizeF intrinsicContentSize() const override;
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void draw(QPainter& painter, const QRectF& rect) override;
    // Where a picture without transparency is shown.
    QRectF opaqueDrawingRect() const override;
    void didMoveToWindow() override;

    static constexpr double kDefaultSecondsPerAnimationImage = 1.0 / 30;

private:
    bool playingAnimationImages() const;
    size_t frameCount() const;
    double frameDuration(size_t index) const;
    void updateTimer();
    void advanceFrame();
    void showImage(Image image);

    Image image_;
    Image highlightedImage_;
    bool highlighted_ = false;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    std::vector<Image> animationImages_;
    double animationDuration_ = 0;
    int animationRepeatCount_ = 0;

    bool wantsAnimating_ = false;
    size_t frame_ = 0;
    int loopsPlayed_ = 0;
    std::shared_ptr<Timer> timer_;
    QUrl imageURL_;
    Subscription imageLoad_;
    bool loading_ = false;
};

} // namespace platform
