#pragma once

#include "platform/foundation/Date.h"
#include "platform/photos/PhotoLibrary.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace platform::photo_files {

// What a file holds, from its first bytes and never its name: a picture
// that Qt's readers take, a video container (MP4/QuickTime, Matroska/WebM,
// AVI), or neither.
PhotoMediaType sniffMediaType(const QString& path);

// A picture's size as shown (its EXIF orientation applied) and its EXIF
// date of capture, if it has one.
struct PictureInfo {
    QSize size;
    std::optional<Date> taken;
};
std::optional<PictureInfo> readPictureInfo(const QString& path);

// The EXIF "DateTimeOriginal" (else "DateTime") of a JPEG's first bytes,
// read as local time: cameras write no zone.
std::optional<Date> exifDate(const QByteArray& head);

// The size `source` is scaled to, to fit in or cover `target`, its aspect
// kept and never enlarged; an invalid target keeps it whole.
QSize scaledSize(QSize source, QSize target, PhotoContentMode mode);

// The asset's picture, upright, at scaledSize() of its size; a video's
// first frame. Null when it cannot be decoded within the image caps.
QImage renderImage(const PhotoAsset& asset, QSize target, PhotoContentMode mode);

// Counts a touch of a picture's file (a decode, or a thumbnail cache file's
// read, write or look-up) when it is made on the interface thread, where it
// stalls the frame. The library's calls that touch files count themselves.
void noteFileAccess();
// How many such touches the interface thread has made so far: scrolling a
// grid of thumbnails makes none (tests and benchmarks read it).
quint64 interfaceThreadFileAccesses();

} // namespace platform::photo_files
