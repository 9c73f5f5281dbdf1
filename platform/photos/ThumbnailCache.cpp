#include "platform/photos/ThumbnailCache.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Files.h"
#include "platform/photos/PhotoFileInfo.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace platform {

namespace {

constexpr const char* kDefaultFolder = "photo-thumbnails";
// Opaque thumbnails are kept as JPEG, quick to read back; ones with
// transparency as PNG.
constexpr int kJpegQuality = 90;

} // namespace

ThumbnailCache::ThumbnailCache(QString folder) : folder_(std::move(folder)) {
    if (folder_.isEmpty()) {
        folder_ = AppDirs::cacheSubfolder(QString::fromLatin1(kDefaultFolder)).valueOr(QString());
    } else if (!files::ensurePrivateFolder(folder_)) {
        folder_.clear();
    }
}

QString ThumbnailCache::pathFor(const PhotoAsset& asset, QSize size, PhotoContentMode mode) const {
    if (folder_.isEmpty()) {
        return {};
    }
    // Every use of the name reads the asset's file's times, then the cache's
    // file.
    photo_files::noteFileAccess();
    const QFileInfo file(asset.filePath);
    const QString key = QStringLiteral("%1\n%2\n%3\n%4x%5\n%6")
                            .arg(asset.filePath)
                            .arg(file.size())
                            .arg(file.lastModified().toMSecsSinceEpoch())
                            .arg(size.width())
                            .arg(size.height())
                            .arg(mode == PhotoContentMode::AspectFill ? "fill" : "fit");
    return folder_ + '/'
           + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex())
           + QStringLiteral(".thumb");
}

bool ThumbnailCache::contains(const PhotoAsset& asset, QSize size, PhotoContentMode mode) const {
    const QString path = pathFor(asset, size, mode);
    return !path.isEmpty() && QFileInfo::exists(path);
}

QImage ThumbnailCache::read(const PhotoAsset& asset, QSize size, PhotoContentMode mode, QImage into) const {
    const QString path = pathFor(asset, size, mode);
    if (path.isEmpty()) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray data = file.readAll();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // The cache writes JPEG and PNG only: the first bytes tell which,
    // without asking every picture format Qt has.
    QImageReader reader(&buffer, data.startsWith("\xFF\xD8") ? "jpeg" : "png");
    // The reader decodes into the image it is given when the size and
    // format match (else it makes a new one). What it sets only when the
    // file has it must not stay from the picture before: the colour space
    // is cleared, and an image with texts (which cannot be taken out) is
    // not reused.
    if (!into.textKeys().isEmpty()) {
        into = QImage();
    } else if (into.colorSpace().isValid()) {
        into.setColorSpace(QColorSpace());
    }
    if (!reader.read(&into)) {
        return {};
    }
    return into;
}

void ThumbnailCache::write(const PhotoAsset& asset, QSize size, PhotoContentMode mode, const QImage& image) const {
    const QString path = pathFor(asset, size, mode);
    if (path.isEmpty() || image.isNull()) {
        return;
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    const bool saved = image.hasAlphaChannel() ? image.save(&buffer, "PNG") : image.save(&buffer, "JPEG", kJpegQuality);
    if (!saved) {
        return;
    }
    AtomicFile file(path);
    if (file.open() && file.write(data)) {
        (void)file.commit(Durability::Cache);
    }
}

} // namespace platform
