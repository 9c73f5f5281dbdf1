#pragma once

#include "platform/foundation/Error.h"
#include "service/MediaStore.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// The service's own pictures, as PNG files in the store's pictures folder:
// each drawn from its row (size, hue, motif, and the title a series'
// pictures carry) the first time it is asked for, and each width asked for
// scaled from it once and kept beside it. No outside artwork: every picture
// is drawn here. Titles are drawn in a CJK font, and only where the process
// has a GUI application (fonts need one); elsewhere a picture goes without.
class ServicePictures {
public:
    // Widths outside [1, kMaxWidth] are refused.
    static constexpr int kMaxWidth = 4096;

    explicit ServicePictures(QString folder) : folder_(std::move(folder)) {}

    // The PNG of the picture at `width` pixels wide (its height in
    // proportion), or at its own size when `width` is 0 or not smaller
    // than its own width: a picture is never enlarged.
    platform::Result<QByteArray> png(const MediaStore::Picture& picture, int width) const;

    // A picture as JPEG (quality 90), for uploaded photos resized.
    static QByteArray encodeJpeg(const QImage& image);

    // The picture as drawn, at its own size.
    static QImage draw(const MediaStore::Picture& picture);

private:
    platform::Result<QByteArray> original(const MediaStore::Picture& picture) const;
    // The file of the picture at `width` (0 for its own size).
    platform::Result<QString> fileOf(const MediaStore::Picture& picture, int width) const;

    QString folder_;
};
