#include "platform/photos/ThumbnailCache.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Files.h"
#include "platform/photos/PhotoFileInfo.h"
#include "platform/toolkit/core/Image.h"

#include <QColorSpace>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr const char* kDefaultFolder = "photo-thumbnails";
// The form of the files: a file of another form (an older build's) is
// never opened as a thumbnail, and trim() removes it.
constexpr quint32 kFormVersion = 1;
constexpr const char* kSuffix = ".pixels1";
constexpr char kMagic[4] = {'K', 'Y', 'T', 'P'};
// Seconds a mark of use stays fresh enough for trim().
constexpr std::time_t kTouchInterval = 3600;

// In this machine's byte order, followed by the rows of pixels, each
// bytesPerLine long. 32 bytes, so the pixels that follow stay aligned.
struct Header {
    char magic[4];
    quint32 version;
    quint32 width;
    quint32 height;
    quint32 bytesPerLine;
    quint32 format;
    quint32 reserved[2];
};
static_assert(sizeof(Header) == 32);

// The formats the interface draws without converting (Image keeps its
// bitmaps so): a thumbnail is stored in one of them.
QImage::Format storedFormat(const QImage& image) {
    return image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

// A header this build wrote for a file of `fileSize` bytes: anything else
// (a file cut short or grown, another form) is no thumbnail.
bool isSound(const Header& header, qint64 fileSize) {
    const auto format = QImage::Format(header.format);
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.version != kFormVersion
        || (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)) {
        return false;
    }
    if (header.width == 0 || header.height == 0 || qint64(header.width) * header.height > Image::kMaxPixels
        || qint64(header.bytesPerLine) != qint64(header.width) * 4) {
        return false;
    }
    return fileSize == qint64(sizeof(Header)) + qint64(header.bytesPerLine) * header.height;
}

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
           + QLatin1String(kSuffix);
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
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return {};
    }
    Header header{};
    if (file.read(reinterpret_cast<char*>(&header), sizeof header) != qint64(sizeof header)
        || !isSound(header, file.size())) {
        return {};
    }
    const QSize stored(int(header.width), int(header.height));
    const auto format = QImage::Format(header.format);
    // Memory the process has used before is far cheaper to write into, and
    // to draw from, than fresh memory. Pictures given back still carry what
    // another picture set on them: an image with texts (which cannot be
    // taken out) is not reused, and the rest is set back.
    const bool reusable = into.size() == stored && into.format() == format && into.isDetached()
                          && into.bytesPerLine() == qsizetype(header.bytesPerLine) && into.textKeys().isEmpty();
    QImage image = reusable ? std::move(into) : QImage(stored, format);
    if (image.isNull()) {
        return {};
    }
    if (image.colorSpace().isValid()) {
        image.setColorSpace(QColorSpace());
    }
    image.setDevicePixelRatio(1);
    const qint64 bytes = qint64(header.bytesPerLine) * header.height;
    if (file.read(reinterpret_cast<char*>(image.bits()), bytes) != bytes) {
        return {};
    }
    return image;
}

void ThumbnailCache::write(const PhotoAsset& asset, QSize size, PhotoContentMode mode, const QImage& image) const {
    const QString path = pathFor(asset, size, mode);
    if (path.isEmpty() || image.isNull()) {
        return;
    }
    const QImage pixels = image.convertToFormat(storedFormat(image));
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kFormVersion;
    header.width = quint32(pixels.width());
    header.height = quint32(pixels.height());
    header.bytesPerLine = header.width * 4;
    header.format = quint32(pixels.format());
    QByteArray data;
    data.reserve(qsizetype(sizeof header) + qsizetype(header.bytesPerLine) * pixels.height());
    data.append(reinterpret_cast<const char*>(&header), sizeof header);
    for (int y = 0; y < pixels.height(); ++y) {
        data.append(reinterpret_cast<const char*>(pixels.constScanLine(y)), header.bytesPerLine);
    }
    AtomicFile file(path);
    if (file.open() && file.write(data)) {
        (void)file.commit(Durability::Cache);
    }
}

bool ThumbnailCache::touch(const PhotoAsset& asset, QSize size, PhotoContentMode mode) const {
    const QString path = pathFor(asset, size, mode);
    if (path.isEmpty()) {
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        return false;
    }
    // Marked again only once its mark has aged: every mark is a write to
    // the disk, and an album's every thumbnail is asked for at each open.
    if (std::time(nullptr) - info.st_mtime < kTouchInterval) {
        return true;
    }
    return ::utimensat(AT_FDCWD, name.constData(), nullptr, 0) == 0;
}

void ThumbnailCache::trim(qint64 maxBytes) const {
    if (folder_.isEmpty()) {
        return;
    }
    photo_files::noteFileAccess();
    // Newest first: what is past the budget is what was used longest ago.
    const QFileInfoList entries =
        QDir(folder_).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Time);
    qint64 kept = 0;
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (AtomicFile::isTemporaryName(QFile::encodeName(name))) {
            continue; // a write under way, maybe another thread's
        }
        if (name.endsWith(QLatin1String(kSuffix)) && kept <= maxBytes) {
            kept += entry.size();
            if (kept <= maxBytes) {
                continue;
            }
        }
        (void)files::remove(entry.absoluteFilePath());
    }
}

} // namespace platform
