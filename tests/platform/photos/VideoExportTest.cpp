/*
 * Runs VideoExport on fixture clips and checks its output with the external ffprobe tool and with
 * its own walk over the MP4 boxes. The asynchronous exportMpeg4 is given a shared owner and a
 * callback that fills an optional, and each test waits with waitUntil until the callback has run
 * before it reads the Result. The checks cover codec, frame size, audio rate and bitrate,
 * duration, the index box coming before the media data, upright output from a turned source,
 * failures that leave the output folder empty, distinct names for exports started in the same
 * millisecond, and the permissions of the default output folder.
 */
#include "platform/photos/VideoExport.h"

#include "platform/foundation/Scheduler.h"
#include "tests/platform/photos/PhotoFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace video_export_test {

using namespace platform;
using namespace photo_fixtures;

namespace {

// What ffprobe reads in a file: its streams and duration.
QJsonObject ffprobe(const QString& path) {
    // ffprobe must be on the PATH; with -of json its standard output is one JSON document with
    // "streams" and "format" keys, and values such as sample_rate, bit_rate and duration come out
    // as strings.
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_streams", "-show_format", "-of", "json", path});
    // A timeout or a nonzero exit adds a failure without stopping the test, and the empty object
    // returned makes later lookups give defaults, so the caller's expectations fail as well.
    if (!probe.waitForFinished(testing_support::scaledMilliseconds(30000)) || probe.exitCode() != 0) {
        ADD_FAILURE() << "ffprobe failed: " << probe.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

// Gives the first stream whose codec_type matches, or an empty object when none does, as for a
// sound-only file asked for "video".
QJsonObject streamOfType(const QJsonObject& probed, const QString& type) {
    for (const auto& stream : probed["streams"].toArray()) {
        if (stream.toObject()["codec_type"].toString() == type) {
            return stream.toObject();
        }
    }
    return {};
}

// The top-level boxes of an MP4 file, in order.
QStringList topLevelBoxes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Reads the bytes as a big-endian unsigned number, the way MP4 box sizes are stored: bytes 00
    // 00 00 18 give 24.
    auto number = [](const QByteArray& bytes) {
        quint64 value = 0;
        for (char byte : bytes) {
            value = value << 8 | uchar(byte);
        }
        return value;
    };
    QStringList boxes;
    qint64 offset = 0;
    // Each box starts with a 4-byte size and a 4-byte type; the loop jumps by that size to the
    // next box until seeking or reading runs out.
    while (file.seek(offset)) {
        const QByteArray header = file.read(8);
        if (header.size() < 8) {
            break;
        }
        boxes << QString::fromLatin1(header.mid(4, 4));
        quint64 size = number(header.left(4));
        // A size of 1 means the real size is the 64-bit value right after the type.
        if (size == 1) {
            size = number(file.read(8));
        }
        // A size under 8 cannot even cover the header, and stopping here also keeps the offset
        // from standing still and looping forever.
        if (size < 8) {
            break; // 0: to the end of the file
        }
        // Offsets add up: a 24-byte ftyp box puts the next box's header at 24.
        offset += qint64(size);
    }
    return boxes;
}

// Where the output folder's files go after the test.
QStringList filesIn(const QString& folder) {
    // Hidden and System entries are listed too, so dot-files or temporary files left by a failed
    // export also count.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

TEST(VideoExport, AFullHdClipBecomesH264At640x360WithAacAndItsIndexFirst) {
    const QString source = clip(Clip::FullHd10s);
    ASSERT_FALSE(source.isEmpty());
    const QString folder = testing_support::makeTestFolder(QStringLiteral("export"));

    std::optional<Result<QString>> outcome;
    auto owner = std::make_shared<int>(0);
    VideoExport::exportMpeg4(source, folder, owner, [&outcome](Result<QString> output) { outcome = output; });
    ASSERT_TRUE(testing_support::waitUntil([&outcome] { return outcome.has_value(); }, 600000));
    ASSERT_TRUE(outcome->ok()) << outcome->error().message.toStdString();
    const QString output = outcome->value();
    // The export picks its own file name inside the given folder, so only the folder is compared.
    EXPECT_EQ(QFileInfo(output).absolutePath(), QFileInfo(folder).absoluteFilePath());

    const QJsonObject probed = ffprobe(output);
    const QJsonObject video = streamOfType(probed, "video");
    const QJsonObject audio = streamOfType(probed, "audio");
    EXPECT_EQ(video["codec_name"].toString(), "h264");
    EXPECT_EQ(video["width"].toInt(), 640);
    EXPECT_EQ(video["height"].toInt(), 360);
    EXPECT_EQ(audio["codec_name"].toString(), "aac");
    EXPECT_EQ(audio["sample_rate"].toString(), "44100");
    // A tolerance of 16000 either side of kAudioBitRate is accepted for the encoder's measured
    // rate.
    EXPECT_NEAR(audio["bit_rate"].toString().toDouble(), VideoExport::kAudioBitRate, 16000);
    EXPECT_NEAR(probed["format"].toObject()["duration"].toString().toDouble(), 10.0, 0.2);
    const QStringList boxes = topLevelBoxes(output);
    ASSERT_TRUE(boxes.contains("moov") && boxes.contains("mdat")) << boxes.join(' ').toStdString();
    // With moov before mdat, the index is at the front of the file, so a player can start before
    // it has read the whole file.
    EXPECT_LT(boxes.indexOf("moov"), boxes.indexOf("mdat")) << boxes.join(' ').toStdString();

    // VideoExport's own probe must agree with ffprobe about the exported file.
    const auto info = VideoExport::probe(output);
    ASSERT_TRUE(info.ok());
    EXPECT_TRUE(info->hasVideo && info->hasAudio);
    EXPECT_EQ(info->size, QSize(640, 360));
}

TEST(VideoExport, ATurnedSourceIsProbedShownAndExportedUpright) {
    const QString source = clip(Clip::TurnedQuarter);
    ASSERT_FALSE(source.isEmpty());
    const auto info = VideoExport::probe(source);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->size, QSize(240, 320));
    EXPECT_NE(info->rotation, 0);

    // The ffmpeg tool turns pictures upright by itself: ours must match it.
    const QString folder = testing_support::makeTestFolder(QStringLiteral("turned"));
    // The ffmpeg tool's own decode of the first frame is the upright reference.
    ASSERT_TRUE(runFfmpeg({"-i", source, "-frames:v", "1", folder + "/reference.png"}));
    const QImage reference = QImage(folder + "/reference.png").convertToFormat(QImage::Format_RGB32);
    const auto frame = VideoExport::firstFrame(source);
    ASSERT_TRUE(frame.ok()) << frame.error().message.toStdString();
    ASSERT_EQ(frame->size(), reference.size());
    // Channels within 40 of each other count as alike, so small differences between decoders do
    // not count.
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40
               && std::abs(qBlue(a) - qBlue(b)) < 40;
    };
    int differing = 0;
    // Samples the centre of each 8x8 block starting at 4: for a 240-wide, 320-tall frame that is
    // 30 by 40, the 1200 probes.
    for (int y = 4; y < reference.height(); y += 8) {
        for (int x = 4; x < reference.width(); x += 8) {
            differing += !near(frame->pixel(x, y), reference.pixel(x, y));
        }
    }
    EXPECT_LT(differing, 30); // of 1200 probes; edges of the moving pattern differ

    const QString output = folder + "/out.mp4";
    // The synchronous variant writes to the exact path it is given.
    ASSERT_TRUE(VideoExport::exportMpeg4Now(source, output).ok());
    const auto exported = VideoExport::probe(output);
    ASSERT_TRUE(exported.ok());
    EXPECT_EQ(exported->size, QSize(240, 320));
    // The turn is applied to the pixels themselves: the output keeps the upright 240x320 size with
    // no rotation left to apply.
    EXPECT_EQ(exported->rotation, 0);
}

TEST(VideoExport, HostileSourcesAndUnwritableFoldersFailLeavingNothing) {
    const QString folder = testing_support::makeTestFolder(QStringLiteral("hostile"));
    const QString sources = testing_support::makeTestFolder(QStringLiteral("hostile-sources"));
    QFile small(clip(Clip::Small));
    ASSERT_TRUE(small.open(QIODevice::ReadOnly));
    const QByteArray good = small.readAll();
    // An ftyp box header followed by 4096 filler bytes.
    writeFile(sources + "/garbage.mp4", QByteArray("\0\0\0\x18"
                                                   "ftypisom",
                                                   12)
                                            + QByteArray(4096, '\x5A'));
    // The container intact but the pictures' bytes overwritten.
    QByteArray broken = good;
    // Every byte after the first "mdat" tag becomes 0xFF, so the boxes before it still read.
    for (qsizetype i = broken.indexOf("mdat") + 4; i < broken.size(); ++i) {
        broken[i] = char(0xFF);
    }
    writeFile(sources + "/broken-pictures.mp4", broken);
    // Only the first third of a good clip's bytes is kept.
    writeFile(sources + "/truncated.mp4", good.left(good.size() / 3));
    // A plain file stands where an output folder is expected.
    writeFile(sources + "/blocker", "a file where a folder should be");

    struct Case {
        const char* name;
        QString source;
        QString outputFolder;
        int code;
    };
    // Only the source with no pictures gives kPresetNotOffered; every other case gives kFailed.
    const Case cases[] = {
        {"garbage", sources + "/garbage.mp4", folder, VideoExport::kFailed},
        {"pictures that do not decode", sources + "/broken-pictures.mp4", folder, VideoExport::kFailed},
        {"sound only", clip(Clip::SoundOnly), folder, VideoExport::kPresetNotOffered},
        {"missing", sources + "/missing.mp4", folder, VideoExport::kFailed},
        {"output folder is a file", clip(Clip::Small), sources + "/blocker", VideoExport::kFailed},
        {"output folder missing", clip(Clip::Small), folder + "/missing", VideoExport::kFailed},
    };
    auto owner = std::make_shared<int>(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Result<QString>> outcome;
        VideoExport::exportMpeg4(c.source, c.outputFolder, owner,
                                 [&outcome](Result<QString> output) { outcome = output; });
        ASSERT_TRUE(testing_support::waitUntil([&outcome] { return outcome.has_value(); }));
        ASSERT_FALSE(outcome->ok());
        EXPECT_EQ(outcome->error().domain, VideoExport::kErrorDomain);
        EXPECT_EQ(outcome->error().code, c.code) << outcome->error().message.toStdString();
        // After every failure the output folder must still be empty: no partial or temporary file
        // is left behind.
        EXPECT_EQ(filesIn(folder), QStringList());
    }
    // The failed export must leave the blocker file's contents as they were.
    EXPECT_EQ(QFile(sources + "/blocker").size(), qint64(strlen("a file where a folder should be")));

    // A truncated file keeps what it has: the pictures before the cut.
    std::optional<Result<QString>> outcome;
    VideoExport::exportMpeg4(sources + "/truncated.mp4", folder, owner,
                             [&outcome](Result<QString> output) { outcome = output; });
    ASSERT_TRUE(testing_support::waitUntil([&outcome] { return outcome.has_value(); }));
    // Either outcome is accepted, but success must give a file that probes and failure must leave
    // the folder empty.
    if (outcome->ok()) {
        EXPECT_TRUE(VideoExport::probe(outcome->value()).ok());
    } else {
        EXPECT_EQ(filesIn(folder), QStringList());
    }
}

TEST(VideoExport, ExportsInTheSameMillisecondNeverShareAFile) {
    const QString folder = testing_support::makeTestFolder(QStringLiteral("same-ms"));
    // The manual clock stands still: every export starts in the same
    // millisecond, counted from 2001.
    const QString stem =
        QStringLiteral("%1").arg(std::round((Scheduler::kDefaultManualWallClock - 978307200.0) * 1000), 0, 'f', 0);
    // All three exports start before any finishes, and the callback asserts that each one
    // succeeded.
    std::vector<QString> outputs;
    auto owner = std::make_shared<int>(0);
    for (int i = 0; i < 3; ++i) {
        VideoExport::exportMpeg4(clip(Clip::Small), folder, owner, [&outputs](Result<QString> output) {
            ASSERT_TRUE(output.ok()) << output.error().message.toStdString();
            outputs.push_back(output.value());
        });
    }
    ASSERT_TRUE(testing_support::waitUntil([&outputs] { return outputs.size() == 3; }));
    // Sorting puts "-1" and "-2" before the bare stem, since '-' sorts before '.'; the three names
    // must be the stem alone, with -1 and with -2.
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(outputs, (std::vector<QString>{folder + '/' + stem + "-1.mp4", folder + '/' + stem + "-2.mp4",
                                             folder + '/' + stem + ".mp4"}));
    for (const QString& output : outputs) {
        EXPECT_TRUE(VideoExport::probe(output).ok()) << output.toStdString();
    }
}

TEST(VideoExport, TheDefaultFolderIsAPrivateVideoFolderOfTheAppsTemporaryFolder) {
    const auto folder = VideoExport::defaultOutputFolder();
    ASSERT_TRUE(folder.ok());
    EXPECT_TRUE(folder->endsWith("/Video"));
    // None of the group or other permission bits may be set on the folder.
    EXPECT_EQ(QFile::permissions(*folder)
                  & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther | QFile::ReadGroup | QFile::WriteGroup
                     | QFile::ExeGroup),
              QFileDevice::Permissions());
}

} // namespace video_export_test
