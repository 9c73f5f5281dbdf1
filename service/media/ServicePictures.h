#pragma once

#include "platform/foundation/Error.h"
#include "service/media/MediaStore.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// The service's own pictures, as PNG files in the store's pictures folder:
// each drawn from its row (size, hue, motif, and the title a series'
// pictures carry) the first time it is asked for, and each width asked for
// scaled from it once and kept beside it, within the folder's one cap in
// bytes (KeptPictures): a file trimmed away is drawn or scaled again when
// next asked for. No outside artwork: every picture is drawn here. Titles are drawn in a CJK font, and only where the
// process has a GUI application (fonts need one); elsewhere a picture goes without.
class ServicePictures {
public:
    // Widths outside [1, kMaxWidth] are refused.
    static constexpr int kMaxWidth = 4096;

    explicit ServicePictures(QString folder) : folder_(std::move(folder)) {}

    // The PNG file of the picture at `width` pixels wide (its height in
    // proportion), or at its own size when `width` is 0 or not smaller
    // than its own width: a picture is never enlarged. Drawn or scaled the
    // first time, which takes a while: not for the service's thread. Two
    // threads making the same file at once both write the same pixels.
    platform::Result<QString> file(const MediaStore::Picture& picture, int width) const;
    // The same file when it is there already; nothing while it is still
    // to be made.
    std::optional<QString> keptFile(const MediaStore::Picture& picture, int width) const;

    // A picture as JPEG (quality 90), for uploaded photos resized.
    static QByteArray encodeJpeg(const QImage& image);

    // The picture as drawn, at its own size.
    static QImage draw(const MediaStore::Picture& picture);

private:
    platform::Result<QImage> original(const MediaStore::Picture& picture) const;
    // The width whose file holds the picture at `width`: 0 for its own size.
    static int keptWidth(const MediaStore::Picture& picture, int width);
    // The file of the picture at `width` (0 for its own size).
    platform::Result<QString> fileOf(const MediaStore::Picture& picture, int width) const;

    QString folder_;
};
