#pragma once

#include "platform/photos/PhotoLibrary.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace platform {

// The photo library's private disk cache of thumbnails: one file per asset,
// size and mode, named by a digest of the asset's path and its file's
// size and time, so a changed file is never shown with an old thumbnail.
// A copy is as good as the original. Every call touches files, so each
// belongs on a background thread; one made on the interface thread counts
// itself (photo_files::interfaceThreadFileAccesses).
//
// A thumbnail is kept as its pixels, as the interface draws them, behind a
// small header: a read is a copy of the file, with nothing to decode. The
// files are this machine's own and never leave it. The folder is kept
// within kMaxBytes.
class ThumbnailCache {
public:
    // What the folder may hold: some three thousand of the photo grid's
    // thumbnails.
    static constexpr qint64 kMaxBytes = 512LL * 1024 * 1024;

    // `folder` empty: "photo-thumbnails" in the app's cache folder. Made
    // owner-only.
    explicit ThumbnailCache(QString folder);

    QString folder() const { return folder_; }
    bool contains(const PhotoAsset& asset, QSize size, PhotoContentMode mode) const;
    // Null when there is none. Read into `into`'s memory when its size
    // and format are the thumbnail's and nothing else shares it.
    QImage read(const PhotoAsset& asset, QSize size, PhotoContentMode mode, QImage into = {}) const;
    // Whole or not at all, as caches are written; a null image writes nothing.
    void write(const PhotoAsset& asset, QSize size, PhotoContentMode mode, const QImage& image) const;
    // Marks the thumbnail as in use now (unless it was within the hour):
    // trim() lets go of the ones used longest ago first. False when there
    // is none.
    bool touch(const PhotoAsset& asset, QSize size, PhotoContentMode mode) const;
    // Removes the files of other forms (older builds' thumbnails, what a
    // write cut short left) and, past `maxBytes`, the thumbnails used
    // longest ago.
    void trim(qint64 maxBytes = kMaxBytes) const;

private:
    QString pathFor(const PhotoAsset& asset, QSize size, PhotoContentMode mode) const;

    QString folder_;
};

} // namespace platform
