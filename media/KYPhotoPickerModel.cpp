/*
 * Wraps the photo library and the video exporter. `pixelSize` turns a fractional size into whole
 * pixels. The two image calls ask the library at that size, or at its maximum, and wrap any
 * non-null result at scale 1. `convertToMP4` splits the exporter's single result callback into
 * separate success and failure callbacks.
 */
#include "media/KYPhotoPickerModel.h"

#include "platform/photos/VideoExport.h"

#include <cmath>

namespace KYPhotoPickerModel {

QSize pixelSize(const QSizeF& pixels) {
    constexpr double kTolerance = 1e-6; // 182.99999999 from a product is 183
    // Rounds each side up but forgives float noise: 183.0000001 less 1e-6 ceils to 183, while
    // 183.4 ceils to 184. A zero or negative side becomes 0, which makes the size empty.
    const auto side = [](double value) { return value > 0 ? int(std::ceil(value - kTolerance)) : 0; };
    return QSize(side(pixels.width()), side(pixels.height()));
}

platform::Image imageWithAsset(const platform::PhotoAsset& asset, const QSizeF& pixels, bool aspectFill,
                               const platform::PhotoLibrary& library) {
    const QSize target = pixelSize(pixels);
    // An empty target, with either side 0, skips the library call and gives a null image.
    if (target.isEmpty()) {
        return {};
    }
    QImage image = library.requestImage(
        asset, target, aspectFill ? platform::PhotoContentMode::AspectFill : platform::PhotoContentMode::AspectFit);
    if (image.isNull()) {
        return {};
    }
    return platform::Image(std::move(image), 1);
}

platform::Image fullImageWithAsset(const platform::PhotoAsset& asset, const platform::PhotoLibrary& library) {
    QImage image =
        library.requestImage(asset, platform::PhotoLibrary::kMaximumSize, platform::PhotoContentMode::AspectFit);
    if (image.isNull()) {
        return {};
    }
    return platform::Image(std::move(image), 1);
}

void convertToMP4(const QString& source, const QString& outputFolder, platform::Owner owner,
                  std::function<void(const QString& output)> success,
                  std::function<void(const platform::Error&)> failure) {
    platform::VideoExport::exportMpeg4(
        source, outputFolder, std::move(owner),
        [success = std::move(success), failure = std::move(failure)](platform::Result<QString> output) {
            // Either callback may be empty; an empty one is skipped and the result is dropped.
            if (output.ok()) {
                if (success) {
                    success(output.value());
                }
            } else if (failure) {
                failure(output.error());
            }
        });
}

} // namespace KYPhotoPickerModel
