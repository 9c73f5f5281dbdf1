#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Lifetime.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/toolkit/core/Image.h"

#include <QSizeF>
#include <QString>

#include <functional>

// What the picker, its preview and the crop editor ask of the photo
// library and the video tools.
namespace KYPhotoPickerModel {

// A size in pixels as the library takes it: each side rounded up, so a
// thumbnail is never short of a pixel.
QSize pixelSize(const QSizeF& pixels);

// The asset's picture at `pixels`, upright, aspect fill or fit, at scale 1;
// null when the library gives none. Synchronous; any thread.
platform::Image imageWithAsset(const platform::PhotoAsset& asset, const QSizeF& pixels, bool aspectFill,
                               const platform::PhotoLibrary& library = platform::PhotoLibrary::shared());
// The full-size picture.
platform::Image fullImageWithAsset(const platform::PhotoAsset& asset,
                                   const platform::PhotoLibrary& library = platform::PhotoLibrary::shared());

// Exports `source` as medium-quality MPEG-4 into a new file of
// `outputFolder`. Returns at once; exactly one of the two runs later on
// the main queue, unless the owner died first.
void convertToMP4(const QString& source, const QString& outputFolder, platform::Owner owner,
                  std::function<void(const QString& output)> success,
                  std::function<void(const platform::Error&)> failure);

} // namespace KYPhotoPickerModel
