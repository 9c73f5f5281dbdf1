#pragma once

// Files for the photo library's and the export's tests: pictures written
// by Qt's codecs (with an EXIF block of our own where a test needs one),
// clips made by the ffmpeg tool as the tests run.
#include "tests/platform/toolkit/TestImages.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>

namespace photo_fixtures {

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A picture whose left half is red and right half blue.
inline QImage halves(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width() / 2; ++x) {
            image.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A JPEG with an EXIF block: `orientation` (1 upright, 6 turned a quarter
// clockwise when shown) and, when given, "DateTimeOriginal".
inline QByteArray jpegWithExif(const QImage& image, quint16 orientation, const QByteArray& taken = {}) {
    QByteArray tiff("II\x2A\x00\x08\x00\x00\x00", 8);
    auto u16 = [&tiff](quint16 v) { tiff.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&](quint32 v) {
        u16(quint16(v & 0xFFFF));
        u16(quint16(v >> 16));
    };
    const quint32 exifDirectory = 8 + 2 + 2 * 12 + 4;
    u16(2);
    u16(0x0112), u16(3), u32(1), u16(orientation), u16(0);
    u16(0x8769), u16(4), u32(1), u32(exifDirectory);
    u32(0);
    const quint32 text = exifDirectory + 2 + 12 + 4;
    u16(taken.isEmpty() ? 0 : 1);
    if (!taken.isEmpty()) {
        u16(0x9003), u16(2), u32(20), u32(text);
    }
    u32(0);
    tiff.append(taken).append('\0');
    QByteArray app1("\xFF\xE1", 2);
    const quint16 length = quint16(2 + 6 + tiff.size());
    app1.append(char(length >> 8)).append(char(length & 0xFF)).append(QByteArray("Exif\0\0", 6)).append(tiff);
    QByteArray jpeg = encoded(image, "JPEG");
    return jpeg.insert(2, app1);
}

// A PNG that declares `size` in its header around a tiny picture: what a
// hostile or broken file does to make a reader allocate.
inline QByteArray pngDeclaring(QSize size) {
    return test_images::withDeclaredPngSize(encoded(halves({4, 4}), "PNG"), size);
}

// Runs the ffmpeg tool; false (with the tool's message as a failure) when
// it did not make `output`.
inline bool runFfmpeg(const QStringList& arguments) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    if (!ffmpeg.waitForFinished(testing_support::scaledMilliseconds(120000)) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg failed: " << ffmpeg.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// Clips made once per run, by name.
enum class Clip {
    FullHd10s,     // 1920x1080, 30 fps, 10 s, with a tone
    Small,         // 320x180, 2 s, with a tone, its index first
    TurnedQuarter, // 320x240 stored, shown turned (display matrix), no sound
    SoundOnly,     // an M4A with only a tone
};

inline QString clip(Clip which) {
    static std::map<Clip, QString> made;
    if (auto found = made.find(which); found != made.end()) {
        return found->second;
    }
    const QString folder = testing_support::makeTestFolder(QStringLiteral("photo-clips"));
    QString path;
    bool ok = false;
    switch (which) {
    case Clip::FullHd10s:
        path = folder + "/full-hd.mp4";
        ok = runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=10", "-f", "lavfi", "-i",
                        "sine=f=440:d=10:sample_rate=48000", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                        "yuv420p", "-c:a", "aac", "-shortest", path});
        break;
    case Clip::Small:
        path = folder + "/small.mp4";
        ok = runFfmpeg({"-f",        "lavfi",     "-i",         "testsrc2=s=320x180:r=10:d=2",
                        "-f",        "lavfi",     "-i",         "sine=f=440:d=2",
                        "-c:v",      "libx264",   "-preset",    "ultrafast",
                        "-pix_fmt",  "yuv420p",   "-c:a",       "aac",
                        "-shortest", "-movflags", "+faststart", path});
        break;
    case Clip::TurnedQuarter: {
        const QString plain = folder + "/turned-plain.mp4";
        path = folder + "/turned.mp4";
        ok = runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=10:d=2", "-c:v", "libx264", "-preset", "ultrafast",
                        "-pix_fmt", "yuv420p", plain})
             && runFfmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", path});
        break;
    }
    case Clip::SoundOnly:
        path = folder + "/tone.m4a";
        ok = runFfmpeg({"-f", "lavfi", "-i", "sine=f=440:d=2", "-c:a", "aac", path});
        break;
    }
    if (!ok) {
        return {};
    }
    made.emplace(which, path);
    return path;
}

} // namespace photo_fixtures
