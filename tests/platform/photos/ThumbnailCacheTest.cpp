#include "platform/photos/ThumbnailCache.h"

#include "tests/platform/photos/PhotoFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <gtest/gtest.h>

namespace thumbnail_cache_test {

using namespace platform;
using namespace photo_fixtures;

namespace {

class ThumbnailCacheFolder : public ::testing::Test {
protected:
    void SetUp() override {
        library = testing_support::makeTestFolder(QStringLiteral("thumbnail-photos"));
        folder = testing_support::makeTestFolder(QStringLiteral("thumbnail-cache"));
    }

    PhotoAsset asset(const QString& name) const {
        writeFile(library + '/' + name, encoded(halves({8, 8}), "PNG"));
        PhotoAsset made;
        made.localIdentifier = name;
        made.filePath = library + '/' + name;
        made.mediaType = PhotoMediaType::Image;
        return made;
    }

    // The cache's files, newest first.
    QFileInfoList files() const {
        return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Time);
    }

    QString library;
    QString folder;
    const QSize size{30, 20};
    const PhotoContentMode mode = PhotoContentMode::AspectFill;
};

// A picture no two pixels of which are alike, with or without transparency.
QImage pattern(QSize size, bool transparent) {
    QImage image(size, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            image.setPixel(x, y, qRgba(x * 7, y * 11, (x + y) * 3, transparent ? (x * 13 + y) % 256 : 255));
        }
    }
    return image;
}

bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format()) {
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

// Read back as the interface draws them, exactly: nothing is lost to a
// codec, and transparency is kept premultiplied.
TEST_F(ThumbnailCacheFolder, AThumbnailReadsBackPixelForPixelInTheFormatItIsDrawnIn) {
    const ThumbnailCache cache(folder);
    const PhotoAsset opaque = asset("opaque.png");
    const PhotoAsset clear = asset("clear.png");
    const QImage opaquePixels = pattern(size, false);
    const QImage clearPixels = pattern(size, true);
    cache.write(opaque, size, mode, opaquePixels);
    cache.write(clear, size, mode, clearPixels);

    EXPECT_TRUE(samePixels(cache.read(opaque, size, mode), opaquePixels));
    EXPECT_TRUE(
        samePixels(cache.read(clear, size, mode), clearPixels.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
    // Another size or mode is another thumbnail.
    EXPECT_TRUE(cache.read(opaque, size, PhotoContentMode::AspectFit).isNull());
    EXPECT_TRUE(cache.read(opaque, {31, 20}, mode).isNull());

    // Read into a picture given back, when it fits: its memory, the new
    // pixels, nothing left of what it had.
    QImage given = pattern(size, false).convertToFormat(QImage::Format_RGB32);
    given.setDevicePixelRatio(2);
    const qint64 memory = given.cacheKey() >> 32;
    const QImage reread = cache.read(opaque, size, mode, std::move(given));
    EXPECT_EQ(reread.cacheKey() >> 32, memory);
    EXPECT_TRUE(samePixels(reread, opaquePixels));
    EXPECT_EQ(reread.devicePixelRatio(), 1);
}

// A file cut short, grown, or of another form is no thumbnail: the read
// gives none, and never reads past what the file holds.
TEST_F(ThumbnailCacheFolder, AFileThatIsNotWhollyAThumbnailOfThisFormReadsAsNone) {
    const ThumbnailCache cache(folder);
    const PhotoAsset photo = asset("photo.png");
    cache.write(photo, size, mode, pattern(size, false));
    ASSERT_EQ(files().size(), 1);
    const QString path = files().front().absoluteFilePath();
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray whole = original.readAll();
    original.close();
    ASSERT_FALSE(cache.read(photo, size, mode).isNull());

    // The header: magic, version, width, height, bytes per line, format.
    const auto withWord = [&whole](int at, quint32 value) {
        QByteArray changed = whole;
        std::memcpy(changed.data() + at, &value, sizeof value);
        return changed;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"cut short", whole.chopped(1)},
        {"grown", whole + QByteArray(4, '\0')},
        {"header only", whole.left(32)},
        {"empty", QByteArray()},
        {"an older build's JPEG", encoded(pattern(size, false), "JPEG")},
        {"another magic", QByteArray("JFIF") + whole.mid(4)},
        {"another version", withWord(4, 2)},
        {"no width", withWord(8, 0)},
        {"taller than the file", withWord(12, 21)},
        {"a huge picture", withWord(8, 0x40000000)},
        {"lines of another length", withWord(16, 31 * 4)},
        {"another format", withWord(20, quint32(QImage::Format_RGB888))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.bytes);
        EXPECT_TRUE(cache.read(photo, size, mode).isNull());
        EXPECT_TRUE(cache.read(photo, size, mode, pattern(size, false)).isNull());
    }
}

// The folder stays within its bounds: past them, the thumbnails used
// longest ago go first; files of other forms (an older build's) go; a
// write under way stays.
TEST_F(ThumbnailCacheFolder, TrimKeepsTheThumbnailsUsedLastWithinTheBoundsAndNothingElse) {
    const ThumbnailCache cache(folder);
    const std::vector<PhotoAsset> photos = {asset("a.png"), asset("b.png"), asset("c.png"), asset("d.png")};
    // Written a second apart, the first first.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-2 * 3600);
    QStringList seen;
    for (size_t i = 0; i < photos.size(); ++i) {
        cache.write(photos[i], size, mode, pattern(size, false));
        for (const QFileInfo& file : files()) {
            if (!seen.contains(file.fileName())) {
                seen.push_back(file.fileName());
                QFile written(file.absoluteFilePath());
                ASSERT_TRUE(written.open(QIODevice::ReadWrite));
                ASSERT_TRUE(written.setFileTime(start.addSecs(qint64(i)), QFileDevice::FileModificationTime));
            }
        }
    }
    ASSERT_EQ(seen.size(), 4);
    writeFile(folder + "/0123abcd.thumb", encoded(pattern(size, false), "JPEG"));
    writeFile(folder + "/.x.pixels1.atomicwrite-Ab12Cd", "being written");
    const qint64 one = files().back().size();
    for (const QFileInfo& file : files()) {
        ASSERT_TRUE(file.fileName().startsWith('.') || file.fileName().endsWith(".thumb") || file.size() == one);
    }

    // The oldest is used again: it is kept over the second oldest. Used
    // again within the hour, a thumbnail's file is not written to.
    ASSERT_TRUE(cache.touch(photos[0], size, mode));
    EXPECT_FALSE(cache.touch(photos[0], size, PhotoContentMode::AspectFit));
    const auto newestThumbnail = [this] {
        for (const QFileInfo& file : files()) {
            if (!file.fileName().startsWith('.') && file.fileName().endsWith(".pixels1")) {
                return file;
            }
        }
        return QFileInfo();
    };
    const QFileInfo touched = newestThumbnail();
    EXPECT_GT(touched.lastModified(), start.addSecs(3600));
    QFile again(touched.absoluteFilePath());
    ASSERT_TRUE(again.open(QIODevice::ReadWrite));
    const QDateTime minuteAgo = touched.lastModified().addSecs(-60);
    ASSERT_TRUE(again.setFileTime(minuteAgo, QFileDevice::FileModificationTime));
    again.close();
    ASSERT_TRUE(cache.touch(photos[0], size, mode));
    EXPECT_EQ(QFileInfo(touched.absoluteFilePath()).lastModified(), minuteAgo);
    cache.trim(3 * one);
    EXPECT_FALSE(cache.contains(photos[1], size, mode));
    for (const size_t kept : {0, 2, 3}) {
        EXPECT_TRUE(cache.contains(photos[kept], size, mode)) << kept;
    }
    EXPECT_FALSE(QFileInfo::exists(folder + "/0123abcd.thumb"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/.x.pixels1.atomicwrite-Ab12Cd"));

    cache.trim(0);
    EXPECT_EQ(files().size(), 1);
}

} // namespace thumbnail_cache_test
