#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

namespace platform {

// What the media module offers the player (Player). The module is the one
// part of the app that links Qt Multimedia and, through its FFmpeg backend,
// the codec libraries: a shared module of its own, loaded off the main
// thread when the first player is made, so that no start maps them. Both
// sides are built together, by the same compiler, from this header; they
// meet only through the virtual calls below.
//
// Its pipelines run on a media thread of the module's own: Qt's player
// opens an item (and waits for a network item's first bytes) on the thread
// it lives on, which must never be the main thread, nor the thread that
// serves those bytes.

// A stretch of the item's timeline, in seconds.
struct MediaTimeRange {
    double start = 0;
    double duration = 0;
    bool operator==(const MediaTimeRange&) const = default;
};

// Where decoded pictures go. Called by the module on its decoding threads,
// never on the main thread; shared, so a picture that is still being
// delivered when its player goes finds the receiver alive.
class MediaFrameReceiver {
public:
    virtual ~MediaFrameReceiver() = default;
    // The size in device pixels a picture of `source` pixels is wanted at:
    // the module scales it there before handing it over, off the main thread.
    // An empty answer keeps the source size.
    virtual QSize wantedSize(const QSize& source) const = 0;
    // The newest picture, decoded at `source` pixels and scaled to
    // wantedSize(source), at `seconds` on the item's timeline.
    virtual void frameArrived(QImage picture, QSize source, double seconds) = 0;
};

// What happens to an item, reported on the main thread from Qt's event
// loop. The receiver must not destroy the playback from inside a report.
class MediaPlaybackEvents {
public:
    virtual ~MediaPlaybackEvents() = default;
    // The item can be played: its duration (seconds, 0 when unknown) and
    // whether it has sound and pictures.
    virtual void mediaReady(double duration, bool hasAudio, bool hasVideo) = 0;
    // The item cannot be played; nothing else is reported for it.
    virtual void mediaFailed(const QString& message) = 0;
    virtual void mediaEnded() = 0;
    // Playback waits for data (true) or has enough to go on (false).
    virtual void bufferingChanged(bool stalled) = 0;
    virtual void loadedRangesChanged(std::vector<MediaTimeRange> ranges) = 0;
};

// One player's decoding pipeline. Main thread only, made and destroyed on
// it; every call returns at once (the work is handed to the media thread,
// in order). After the destructor returns no event is reported again; the
// frame receiver, which is shared, may still be handed a picture until the
// media thread has let go of the pipeline.
class MediaPlayback {
public:
    virtual ~MediaPlayback() = default;
    // Starts loading `url` (a file or http(s) address); an empty one unloads.
    virtual void setSource(const QUrl& url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void setRate(double rate) = 0;
    // Moves to `seconds`; pictures from there follow.
    virtual void seek(double seconds) = 0;
    virtual double position() const = 0;       // seconds
    virtual void setVolume(double volume) = 0; // 0...1
    virtual void setMuted(bool muted) = 0;
    // Whether sound is played at all: only with an audio device.
    virtual bool hasAudioOutput() const = 0;
};

class MediaEngine {
public:
    virtual ~MediaEngine() = default;
    virtual std::unique_ptr<MediaPlayback> createPlayback(MediaPlaybackEvents& events,
                                                          std::shared_ptr<MediaFrameReceiver> frames) = 0;
    // Whether Qt reported a video input (a camera) when the engine started.
    virtual bool hasVideoInput() const { return false; }
};

// The module's one entry point, looked up by this name: makes the engine,
// starting the backend on the media thread before it returns. Called once,
// on the thread that loaded the module (never the main thread), after the
// backend has been chosen. `libraryMessages`: whether FFmpeg's own messages
// may reach standard error (see LibraryLog).
using MediaEngineFactory = MediaEngine* (*)(bool libraryMessages);
inline constexpr const char* kMediaEngineFactoryName = "kylum_make_media_engine";

} // namespace platform
