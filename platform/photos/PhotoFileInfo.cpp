/*
 * Inspects picture and video files by their contents rather than their names. sniffMediaType()
 * reads the first bytes to tell video containers apart from pictures that Qt's readers accept.
 * readPictureInfo() gets the upright size and, for JPEGs only, an EXIF capture date by walking the
 * JPEG's segments with exifDate() and then the embedded TIFF directories with TiffReader.
 * renderImage() decodes a picture or a video's first frame at the size scaledSize() gives, asking
 * the reader to downscale during decoding where it can. noteFileAccess() keeps a relaxed atomic
 * count of file touches made on the application's main thread.
 */
#include "platform/photos/PhotoFileInfo.h"

#include "platform/photos/VideoExport.h"
#include "platform/toolkit/core/Image.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace platform::photo_files {

namespace {

// Enough for any container's signature; a JPEG's EXIF block sits within
// its first 64 KiB.
constexpr qint64 kSniffBytes = 16;
constexpr qint64 kExifBytes = 64 * 1024;

// TIFF tag numbers for the two date fields and the pointer to the EXIF sub-directory, together
// with the two TIFF field types (ASCII and LONG) that findEntry accepts for them.
constexpr quint16 kTagDateTime = 0x0132;
constexpr quint16 kTagExifPointer = 0x8769;
constexpr quint16 kTagDateTimeOriginal = 0x9003;
constexpr quint16 kTypeAscii = 2;
constexpr quint16 kTypeLong = 4;
// Bounds a hostile file's directory.
constexpr int kMaxEntries = 512;

// A file that cannot be opened reads as empty, and callers treat empty as nothing found.
QByteArray head(const QString& path, qint64 bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.read(bytes);
}

// ISO base media brands that are still pictures, not movies.
bool isPictureBrand(const QByteArray& brand) {
    static const QByteArray kPictureBrands[] = {"heic", "heix", "mif1", "msf1", "avif", "avis"};
    return std::find(std::begin(kPictureBrands), std::end(kPictureBrands), brand) != std::end(kPictureBrands);
}

bool isVideoContainer(const QByteArray& bytes) {
    // An ISO base media file starts with a four-byte box size followed by "ftyp" and then its
    // major brand. A picture brand such as heic or avif means a still image rather than a movie.
    if (bytes.size() >= 12 && bytes.mid(4, 4) == "ftyp") {
        return !isPictureBrand(bytes.mid(8, 4));
    }
    // QuickTime files that start with another atom.
    if (bytes.size() >= 8 && (bytes.mid(4, 4) == "moov" || bytes.mid(4, 4) == "mdat" || bytes.mid(4, 4) == "wide")) {
        return true;
    }
    if (bytes.startsWith("\x1A\x45\xDF\xA3")) {
        return true; // Matroska, WebM
    }
    // A RIFF file counts as video only when its form type at offset 8 is "AVI "; other RIFF forms,
    // such as WebP, fall through to the picture check.
    return bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "AVI ";
}

// Reads the TIFF structure inside an EXIF block, every offset checked.
class TiffReader {
public:
    explicit TiffReader(QByteArray tiff) : data_(std::move(tiff)) {
        // "MM" marks big-endian TIFF data and "II" little-endian, and the next 16-bit value must
        // be 42. Anything else leaves valid_ false, and date() then returns nothing.
        bigEndian_ = data_.startsWith("MM");
        valid_ = data_.size() >= 8 && (bigEndian_ || data_.startsWith("II")) && u16(2) == 42;
    }

    std::optional<Date> date() const {
        if (!valid_) {
            return std::nullopt;
        }
        // The offset of the first directory (IFD0) is at byte 4. Like every TIFF offset, it counts
        // from the start of the TIFF data.
        const quint32 first = u32(4);
        if (auto exif = findEntry(first, kTagExifPointer)) {
            // The EXIF pointer's value field, at entry + 8, gives the sub-directory offset.
            // DateTimeOriginal is preferred there, and IFD0's DateTime is the fallback.
            if (auto taken = dateAt(findEntry(u32(*exif + 8), kTagDateTimeOriginal))) {
                return taken;
            }
        }
        return dateAt(findEntry(first, kTagDateTime));
    }

private:
    // Every read goes through this bounds check, so a bad offset yields nothing instead of reading
    // past the buffer.
    bool has(qint64 offset, qint64 length) const { return offset >= 0 && offset + length <= data_.size(); }
    quint16 u16(qint64 at) const {
        if (!has(at, 2)) {
            return 0;
        }
        const auto* p = reinterpret_cast<const uint8_t*>(data_.constData() + at);
        return bigEndian_ ? quint16(p[0] << 8 | p[1]) : quint16(p[1] << 8 | p[0]);
    }
    quint32 u32(qint64 at) const {
        // The 32-bit value is built from two 16-bit halves in the file's byte order. A half that
        // lies out of range reads as 0.
        return bigEndian_ ? (quint32(u16(at)) << 16 | u16(at + 2)) : (quint32(u16(at + 2)) << 16 | u16(at));
    }

    // The offset of the entry with `tag` in the directory at `directory`.
    std::optional<qint64> findEntry(qint64 directory, quint16 tag) const {
        if (!has(directory, 2)) {
            return std::nullopt;
        }
        // Each directory starts with a 16-bit entry count; it is capped at kMaxEntries, so a bogus
        // count cannot make the loop run long.
        const int count = std::min<int>(u16(directory), kMaxEntries);
        for (int i = 0; i < count; ++i) {
            // Each entry is 12 bytes: tag, type, count and a value or offset, placed right after
            // the 2-byte count.
            const qint64 entry = directory + 2 + qint64(i) * 12;
            if (!has(entry, 12)) {
                return std::nullopt;
            }
            if (u16(entry) == tag) {
                const quint16 type = u16(entry + 2);
                // The first entry whose tag matches decides the result: if its type is wrong, the
                // search ends with nothing instead of looking further.
                if ((tag == kTagExifPointer && type == kTypeLong) || (tag != kTagExifPointer && type == kTypeAscii)) {
                    return entry;
                }
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // "YYYY:MM:DD HH:MM:SS", local time.
    std::optional<Date> dateAt(std::optional<qint64> entry) const {
        // The count at entry + 4 must cover the 19 characters of a date. Text that long does not
        // fit in the 4-byte value field, so the field at entry + 8 holds an offset to the text.
        if (!entry || u32(*entry + 4) < 19) {
            return std::nullopt;
        }
        const qint64 at = u32(*entry + 8);
        if (!has(at, 19)) {
            return std::nullopt;
        }
        const QString text = QString::fromLatin1(data_.mid(at, 19));
        // QDateTime::fromString yields local time here, because the EXIF text carries no zone.
        const QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        if (!time.isValid()) {
            return std::nullopt;
        }
        return Date::fromTimeIntervalSince1970(double(time.toSecsSinceEpoch()));
    }

    QByteArray data_;
    bool bigEndian_ = false;
    bool valid_ = false;
};

} // namespace

PhotoMediaType sniffMediaType(const QString& path) {
    const QByteArray bytes = head(path, kSniffBytes);
    if (bytes.isEmpty()) {
        return PhotoMediaType::Unknown;
    }
    if (isVideoContainer(bytes)) {
        return PhotoMediaType::Video;
    }
    // When the leading bytes match no video container, whether Qt can read the file decides
    // between Image and Unknown.
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.canRead() ? PhotoMediaType::Image : PhotoMediaType::Unknown;
}

std::optional<PictureInfo> readPictureInfo(const QString& path) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // Auto-transform makes the reader apply the EXIF orientation, so transformation() reports the
    // rotation needed.
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        return std::nullopt;
    }
    QSize size = reader.size();
    if (!size.isValid()) {
        return std::nullopt;
    }
    // Any transformation that includes a 90-degree turn, 270 degrees included, swaps width and
    // height.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
        size.transpose();
    }
    PictureInfo info;
    info.size = size;
    // Only JPEGs are searched for an EXIF date; other formats leave taken empty.
    if (reader.format() == "jpeg" || reader.format() == "jpg") {
        info.taken = exifDate(head(path, kExifBytes));
    }
    return info;
}

std::optional<Date> exifDate(const QByteArray& bytes) {
    // JPEG data starts with FF D8. After that come segments, each an FF marker byte, a type byte
    // and a big-endian length.
    if (!bytes.startsWith("\xFF\xD8")) {
        return std::nullopt;
    }
    qint64 at = 2;
    while (at + 4 <= bytes.size()) {
        if (uint8_t(bytes[at]) != 0xFF) {
            return std::nullopt;
        }
        const uint8_t marker = uint8_t(bytes[at + 1]);
        // The segment length counts its own two bytes but not the two marker bytes, so the next
        // segment starts at at + 2 + length. A length below 2 ends the walk, since it cannot
        // advance.
        const qint64 length = (uint8_t(bytes[at + 2]) << 8) | uint8_t(bytes[at + 3]);
        if (marker == 0xDA || length < 2) {
            return std::nullopt; // the picture's data: no EXIF block before it
        }
        if (marker == 0xE1 && bytes.mid(at + 4, 6) == QByteArray("Exif\0\0", 6)) {
            // The TIFF data starts after the 2 marker bytes, the 2 length bytes and the 6-byte
            // "Exif" header, so the segment length minus 8 is its size. mid() stops at the end of
            // the bytes actually read.
            return TiffReader(bytes.mid(at + 10, length - 8)).date();
        }
        at += 2 + length;
    }
    return std::nullopt;
}

QSize scaledSize(QSize source, QSize target, PhotoContentMode mode) {
    // An invalid or empty target, or an empty source, returns the source size unchanged.
    if (!target.isValid() || target.isEmpty() || source.isEmpty()) {
        return source;
    }
    const double across = double(target.width()) / source.width();
    const double down = double(target.height()) / source.height();
    const double factor =
        std::min(1.0, mode == PhotoContentMode::AspectFit ? std::min(across, down) : std::max(across, down));
    // Each side is kept at least 1 pixel, so a very thin picture does not round down to nothing.
    return QSize(std::max(1, int(std::lround(source.width() * factor))),
                 std::max(1, int(std::lround(source.height() * factor))));
}

namespace {

// Relaxed ordering is enough, because the value is only a running count.
std::atomic<quint64> interfaceThreadAccesses{0};

} // namespace

void noteFileAccess() {
    const QCoreApplication* app = QCoreApplication::instance();
    // Access is counted only when an application exists and the calling thread is the
    // application's thread.
    if (app && QThread::currentThread() == app->thread()) {
        interfaceThreadAccesses.fetch_add(1, std::memory_order_relaxed);
    }
}

quint64 interfaceThreadFileAccesses() {
    return interfaceThreadAccesses.load(std::memory_order_relaxed);
}

QImage renderImage(const PhotoAsset& asset, QSize target, PhotoContentMode mode) {
    noteFileAccess();
    // For a video, the first frame is decoded at full size and then scaled when scaledSize() asks
    // for a different size.
    if (asset.mediaType == PhotoMediaType::Video) {
        auto frame = VideoExport::firstFrame(asset.filePath);
        if (!frame) {
            return {};
        }
        const QSize size = scaledSize(frame->size(), target, mode);
        return size == frame->size() ? *frame : frame->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImageReader reader(asset.filePath);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // Pictures whose stored size is unknown or exceeds Image::kMaxPixels are refused before any
    // decoding.
    if (!stored.isValid() || qint64(stored.width()) * stored.height() > Image::kMaxPixels) {
        return {};
    }
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? stored.transposed() : stored;
    const QSize wanted = scaledSize(upright, target, mode);
    // The reader applies setScaledSize before it turns the picture upright, so for a turned
    // picture the wanted size is transposed back into the stored orientation.
    if (wanted != upright && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // The reader scales before it turns the picture upright.
        reader.setScaledSize(turned ? wanted.transposed() : wanted);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    // When the reader cannot scale, or its result is off by rounding, a final smooth scale brings
    // the picture to exactly the wanted size.
    if (image.size() != wanted) {
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace platform::photo_files
