#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Lifetime.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace platform {

// What a video file holds, as probed.
struct VideoInfo {
    double duration = 0; // seconds
    // As shown: after the rotation.
    QSize size;
    // Clockwise degrees the stored pictures are turned by when shown: 0, 90,
    // 180 or 270.
    int rotation = 0;
    // A video stream that a decoder here opens.
    bool hasVideo = false;
    bool hasAudio = false;
};

// Probing, first frames and the MPEG-4 export of videos, through the FFmpeg
// libraries. Those live in a module of their own (kylum_videotools), mapped
// only when the first of these calls needs it, never at start: preload()
// starts loading it on a thread of its own; a call that finds it loading
// waits for it. Every call but exportMpeg4 is synchronous and may be made
// on any thread.
class VideoExport {
public:
    static constexpr const char* kErrorDomain = "VideoExport";
    // The source has no video stream a decoder here opens.
    static constexpr int kPresetNotOffered = 1;
    // The source could not be read or converted, or the output not written.
    static constexpr int kFailed = 2;
    // The module could not be loaded.
    static constexpr int kUnavailable = 3;

    // The "medium quality" settings.
    static constexpr int kMaxLongSide = 640;
    static constexpr int kAudioBitRate = 128000;
    static constexpr int kAudioSampleRate = 44100;

    // Starts loading the module, if it is not loaded yet, and returns.
    static void preload();
    // The loaded module's file, for tests that check what was mapped.
    static QString defaultModuleFile();

    static Result<VideoInfo> probe(const QString& path);
    // The first picture, upright (its rotation applied), full size.
    static Result<QImage> firstFrame(const QString& path);

    // The export's folder: "Video" in the app's temporary folder, made
    // owner-only when missing.
    static Result<QString> defaultOutputFolder();

    // "Medium quality" MPEG-4: H.264 (x264), the long side at most
    // kMaxLongSide (never enlarged), the rotation applied to the pictures,
    // AAC at kAudioBitRate, the index ("moov") before the media data. Into
    // a new file of `outputFolder`, named "<ms>.mp4" with the device clock's
    // milliseconds since 2001-01-01 UTC, created exclusively ("<ms>-1.mp4"
    // and so on when that name is taken: two exports never share a file).
    // Runs on a background thread; `done` gets the output's path, or the
    // error, on the main queue unless the owner died first. On failure no
    // output is left behind. A source without a decodable video stream
    // fails with kPresetNotOffered.
    static void exportMpeg4(const QString& source, const QString& outputFolder, Owner owner,
                            std::function<void(Result<QString> output)> done);
    // The same, here and now, into `outputFile`, which must not exist (it is
    // created exclusively and removed again on failure). For tests and
    // benchmarks; any thread.
    static Result<void> exportMpeg4Now(const QString& source, const QString& outputFile);
    // Creates the next free "<ms>.mp4" of the folder, empty, exclusively.
    static Result<QString> createOutputFile(const QString& outputFolder);
};

} // namespace platform
