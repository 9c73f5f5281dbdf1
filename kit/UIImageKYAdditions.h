#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/core/Image.h"

#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>

namespace platform {
class View;
}

// Image helpers the screens share: thumbnails, one-colour images, upright
// camera photos, view snapshots and cropping.
namespace UIImageKYAdditions {

// How a camera's bitmap is turned relative to the way it is meant to be
// seen (the EXIF orientations 1 to 8). Right is a photo taken holding the
// phone upright: its bitmap has to turn a quarter clockwise to stand up.
enum class ImageOrientation { Up, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };

// The whole image drawn into width x (height x width / image width) points
// at scale 1, transparent where the image is. A null image or one (or a
// width) of no width gives a null image.
platform::Image thumbnailWithImage(const platform::Image& image, double width);

// 1 x 1 point at scale 1 in the colour; it stretches to anything.
platform::Image createImageWithColor(const platform::Color& color);

// `image` itself when `orientation` is Up; otherwise a new upright image at
// scale 1 (width and height swapped for the Left and Right kinds), as big
// in pixels as the source is in points.
platform::Image fixOrientationWithImage(const platform::Image& image, ImageOrientation orientation);

// Pixels per point of the screen the view is on: its window's, or the main
// screen's for a view in no window. Pictures made for the view are this
// many times their size in points.
double screenScaleOf(const platform::View& view);

// The view and its subviews as they look now, at the scale of its screen.
platform::Image screenShotInView(const platform::View& view);
// The same, for a picture that can wait a moment: its memory is made on a
// background thread (a poster's takes longer than a frame), then the view,
// as it looks by then, is painted into it and handed to `done` on the main
// queue, unless the view or `owner` is gone.
void screenShotInView(const std::shared_ptr<platform::View>& view, platform::Owner owner,
                      std::function<void(platform::Image)> done);

// The part of `image` under `rect`, given in the coordinates of the image
// shown `previewImageSize` wide (its height is not used). The rectangle is
// scaled by image width / shown width, rounded outwards, clamped to the
// bitmap and cut from it as pixels; the result is at scale 1. Nothing under
// the rectangle (or a preview of no width) gives a null image.
platform::Image imageWithSourceImage(const platform::Image& image, const QSizeF& previewImageSize, const QRectF& rect);

} // namespace UIImageKYAdditions
