// The media module: Qt Multimedia's player with its FFmpeg backend behind
// the platform's MediaEngine, on a media thread of its own. Only the player
// (platform/media/Player.cpp) loads it, off the main thread, when the first
// player is made.
#include "platform/media/MediaBackend.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QAudioOutput>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMediaTimeRange>
#include <QThread>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <string>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {
namespace {

// FFmpeg's AV_LOG_FATAL: only what ends the process.
constexpr int kAvLogFatal = 8;

// Integer YCbCr to RGB coefficients, scaled by 256.
struct YuvMatrix {
    int luma;   // per step of Y above `black`
    int black;  // Y of black
    int rFromV; // R per step of Cr
    int gFromU; // G per step of Cb (subtracted)
    int gFromV; // G per step of Cr (subtracted)
    int bFromU; // B per step of Cb
};
// Video (limited) range: Y 16...235, Cb/Cr 16...240.
constexpr YuvMatrix kBt601Video{298, 16, 409, 100, 208, 516};
constexpr YuvMatrix kBt709Video{298, 16, 459, 55, 136, 541};
// Full range (JPEG-style), BT.601 weights.
constexpr YuvMatrix kBt601Full{256, 0, 359, 88, 183, 454};
constexpr YuvMatrix kBt709Full{256, 0, 403, 48, 120, 475};
// Pictures at least this tall without a stated colour space are HD: BT.709.
constexpr int kHighDefinitionHeight = 720;

YuvMatrix matrixFor(const QVideoFrameFormat& format) {
    const bool full = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
    bool hd = format.frameHeight() >= kHighDefinitionHeight;
    if (format.colorSpace() == QVideoFrameFormat::ColorSpace_BT601) {
        hd = false;
    } else if (format.colorSpace() == QVideoFrameFormat::ColorSpace_BT709) {
        hd = true;
    }
    if (full) {
        return hd ? kBt709Full : kBt601Full;
    }
    return hd ? kBt709Video : kBt601Video;
}

inline std::uint8_t clampByte(int value) {
    return std::uint8_t(std::clamp(value, 0, 255));
}

// Planar 4:2:0 (separate or interleaved chroma) into RGB32. `uStep` is the
// distance between neighbouring chroma samples: 1 in planar, 2 in NV12.
QImage convert420(const std::uint8_t* yPlane, int yStride, const std::uint8_t* uPlane, const std::uint8_t* vPlane,
                  int uvStride, int uStep, const QSize& size, const YuvMatrix& m) {
    QImage out(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        const std::uint8_t* yRow = yPlane + qsizetype(y) * yStride;
        const std::uint8_t* uRow = uPlane + qsizetype(y / 2) * uvStride;
        const std::uint8_t* vRow = vPlane + qsizetype(y / 2) * uvStride;
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int c = m.luma * (yRow[x] - m.black);
            const int u = uRow[(x / 2) * uStep] - 128;
            const int v = vRow[(x / 2) * uStep] - 128;
            line[x] =
                qRgb(clampByte((c + m.rFromV * v + 128) >> 8), clampByte((c - m.gFromU * u - m.gFromV * v + 128) >> 8),
                     clampByte((c + m.bFromU * u + 128) >> 8));
        }
    }
    return out;
}

// On a decoding thread: the picture as RGB. The common decoder outputs are
// converted here; anything else goes through Qt's own conversion.
QImage pictureOf(const QVideoFrame& decoded) {
    QVideoFrame frame(decoded);
    if (!frame.map(QVideoFrame::ReadOnly)) {
        return {};
    }
    const QVideoFrameFormat format = frame.surfaceFormat();
    const QSize size(frame.width(), frame.height());
    QImage picture;
    switch (frame.pixelFormat()) {
    case QVideoFrameFormat::Format_YUV420P:
        picture = convert420(frame.bits(0), frame.bytesPerLine(0), frame.bits(1), frame.bits(2), frame.bytesPerLine(1),
                             1, size, matrixFor(format));
        break;
    case QVideoFrameFormat::Format_NV12:
        picture = convert420(frame.bits(0), frame.bytesPerLine(0), frame.bits(1), frame.bits(1) + 1,
                             frame.bytesPerLine(1), 2, size, matrixFor(format));
        break;
    default:
        if (const auto imageFormat = QVideoFrameFormat::imageFormatFromPixelFormat(frame.pixelFormat());
            imageFormat != QImage::Format_Invalid) {
            picture = QImage(frame.bits(0), size.width(), size.height(), frame.bytesPerLine(0), imageFormat).copy();
        }
        break;
    }
    frame.unmap();
    if (picture.isNull()) {
        picture = decoded.toImage();
    }
    return picture;
}

// Turns decoded frames into pictures on a thread of its own. The backend's
// renderer hands over each frame in its own timing: held up there, Qt's
// FFmpeg backend loses its place (after a seek from the end it plays on
// without pictures). So the renderer only leaves the frame here, and the
// newest one waiting is converted, scaled and handed to the receiver; a
// frame that a newer one replaced before its turn is dropped.
class FrameConverter {
public:
    explicit FrameConverter(std::shared_ptr<MediaFrameReceiver> receiver)
        : receiver_(std::move(receiver)), thread_([this] { run(); }) {}
    ~FrameConverter() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // Any thread.
    void put(const QVideoFrame& frame) {
        {
            std::lock_guard lock(mutex_);
            pending_ = frame;
        }
        wake_.notify_one();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || pending_.isValid(); });
            if (quit_) {
                return;
            }
            const QVideoFrame frame = std::exchange(pending_, QVideoFrame());
            lock.unlock();
            deliver(frame);
            lock.lock();
        }
    }

    void deliver(const QVideoFrame& frame) {
        QImage picture = pictureOf(frame);
        if (picture.isNull()) {
            return;
        }
        const QSize source = picture.size();
        const QSize wanted = receiver_->wantedSize(source);
        if (!wanted.isEmpty() && wanted != picture.size()) {
            picture = picture.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        receiver_->frameArrived(std::move(picture), source, double(frame.startTime()) / 1e6);
    }

    const std::shared_ptr<MediaFrameReceiver> receiver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    QVideoFrame pending_;
    bool quit_ = false;
    std::thread thread_; // last: starts once the rest is made
};

// FFmpeg's messages (a decoder's complaints, hardware probing) go straight
// to standard error at its log level. Its utility library comes with Qt's
// backend as a dependency, out of the global symbol scope, so it is found
// among the loaded objects by name. False when it is not loaded.
bool quietFfmpeg() {
    std::string path;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const char* name = info->dlpi_name;
            if (name && std::strstr(name, "/libavutil.so")) {
                *static_cast<std::string*>(found) = name;
                return 1;
            }
            return 0;
        },
        &path);
    if (path.empty()) {
        return false;
    }
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library) {
        return false;
    }
    using SetLevel = void (*)(int);
    if (auto setLevel = reinterpret_cast<SetLevel>(dlsym(library, "av_log_set_level"))) {
        setLevel(kAvLogFatal);
    }
    // The handle only counted one more reference to a library that stays.
    dlclose(library);
    return true;
}

double seconds(qint64 milliseconds) {
    return double(milliseconds) / 1000.0;
}

// Where a pipeline's reports go: to the main thread, into Qt's event loop,
// and there to the player's receiver, while the pipeline still exists on the
// main thread and the report is about the source it was last given. Both
// are looked at on the main thread only.
struct Relay {
    MediaPlaybackEvents* events = nullptr;
    std::uint64_t generation = 0;
};

// Where the player is in its item: written on the media thread, read on the
// main thread. `moves` counts the jumps (a new source, a seek) the media
// thread has taken: until it has taken the last one the main thread asked
// for, the main thread knows better.
struct Position {
    std::atomic<double> seconds{0};
    std::atomic<std::uint64_t> moves{0};
};

// One player's pipeline: Qt's player with its sink and audio output, made,
// used and destroyed on the media thread.
class Pipeline {
public:
    Pipeline(std::shared_ptr<Relay> relay, std::shared_ptr<Position> position,
             std::shared_ptr<MediaFrameReceiver> frames, bool withAudio)
        : relay_(std::move(relay)), position_(std::move(position)), converter_(std::move(frames)) {
        player_.setVideoSink(&sink_);
        // Qt's FFmpeg backend crashes when it is given an audio output and
        // there is no device: without one, pictures play and sound is off.
        if (withAudio) {
            audio_ = std::make_unique<QAudioOutput>();
            player_.setAudioOutput(audio_.get());
        }
        // Delivered on the renderer's thread, and left there for the
        // converter at once.
        QObject::connect(
            &sink_, &QVideoSink::videoFrameChanged, &sink_,
            [converter = &converter_](const QVideoFrame& frame) {
                if (frame.isValid()) {
                    converter->put(frame);
                }
            },
            Qt::DirectConnection);
        QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &player_,
                         [this](QMediaPlayer::MediaStatus status) { statusChanged(status); });
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_,
                         [this](QMediaPlayer::Error error, const QString& message) {
                             if (error != QMediaPlayer::NoError) {
                                 fail(message);
                             }
                         });
        QObject::connect(&player_, &QMediaPlayer::bufferProgressChanged, &player_, [this](float) { reportRanges(); });
        QObject::connect(&player_, &QMediaPlayer::durationChanged, &player_, [this](qint64) { reportRanges(); });
        QObject::connect(&player_, &QMediaPlayer::positionChanged, &player_,
                         [this](qint64 at) { position_->seconds = seconds(at); });
    }

    ~Pipeline() {
        // Nothing is reported from here on, not even the stop itself.
        QObject::disconnect(&player_, nullptr, nullptr, nullptr);
        QObject::disconnect(&sink_, nullptr, nullptr, nullptr);
        player_.stop();
        player_.setVideoSink(nullptr);
    }

    void setSource(const QUrl& url, std::uint64_t generation, std::uint64_t move) {
        moved(0, move);
        generation_ = generation;
        ready_ = false;
        failed_ = false;
        stalled_ = false;
        ranges_.clear();
        player_.setSource(url);
    }
    void play() { player_.play(); }
    // Only a playing player is paused: Qt's FFmpeg backend, paused while
    // stopped (before the first play, or after the end), stops delivering
    // pictures after its next seek.
    void pause() {
        if (player_.playbackState() == QMediaPlayer::PlayingState) {
            player_.pause();
        }
    }
    void setRate(double rate) {
        if (rate != player_.playbackRate()) {
            player_.setPlaybackRate(rate);
        }
    }
    void seek(double to, std::uint64_t move) {
        moved(to, move);
        // Seeking from the end, Qt's FFmpeg backend may play on without
        // pictures when its renderer is slow to let go of the last one: it
        // is given the item afresh first, which starts a new decoder.
        if (player_.mediaStatus() == QMediaPlayer::EndOfMedia) {
            const QUrl source = player_.source();
            player_.setSource(QUrl());
            player_.setSource(source);
        }
        player_.setPosition(qint64(std::max(0.0, to) * 1000.0 + 0.5));
    }
    void setVolume(double volume) {
        if (audio_) {
            audio_->setVolume(float(std::clamp(volume, 0.0, 1.0)));
        }
    }
    void setMuted(bool muted) {
        if (audio_) {
            audio_->setMuted(muted);
        }
    }

private:
    void moved(double to, std::uint64_t move) {
        position_->seconds = to;
        position_->moves = move;
    }

    // Hands a report to the main thread, tagged with the source it is about.
    template <class Fn>
    void report(Fn fn) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [relay = relay_, generation = generation_, fn = std::move(fn)] {
                if (relay->events && relay->generation == generation) {
                    fn(*relay->events);
                }
            },
            Qt::QueuedConnection);
    }

    void statusChanged(QMediaPlayer::MediaStatus status) {
        // After a failure Qt may still report the item as loaded or
        // buffered: the failure stands.
        if (failed_) {
            return;
        }
        switch (status) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferedMedia:
            if (!ready_) {
                ready_ = true;
                const double duration = seconds(player_.duration());
                const bool hasAudio = player_.hasAudio();
                const bool hasVideo = player_.hasVideo();
                report([=](MediaPlaybackEvents& events) { events.mediaReady(duration, hasAudio, hasVideo); });
                reportRanges();
            }
            setStalled(false);
            break;
        case QMediaPlayer::StalledMedia:
        case QMediaPlayer::BufferingMedia:
            if (ready_) {
                setStalled(true);
            }
            break;
        case QMediaPlayer::EndOfMedia:
            setStalled(false);
            report([](MediaPlaybackEvents& events) { events.mediaEnded(); });
            break;
        case QMediaPlayer::InvalidMedia:
            fail(player_.errorString().isEmpty() ? QStringLiteral("the media cannot be played")
                                                 : player_.errorString());
            break;
        case QMediaPlayer::NoMedia:
        case QMediaPlayer::LoadingMedia:
            break;
        }
    }

    void fail(const QString& message) {
        if (failed_) {
            return;
        }
        failed_ = true;
        report([message](MediaPlaybackEvents& events) { events.mediaFailed(message); });
    }

    void setStalled(bool stalled) {
        if (stalled != stalled_) {
            stalled_ = stalled;
            report([stalled](MediaPlaybackEvents& events) { events.bufferingChanged(stalled); });
        }
    }

    void reportRanges() {
        if (!ready_ || failed_) {
            return;
        }
        std::vector<MediaTimeRange> ranges;
        for (const auto& interval : player_.bufferedTimeRange().intervals()) {
            ranges.push_back({seconds(interval.start()), seconds(interval.end() - interval.start())});
        }
        // The backend reads ahead without saying how far: all it tells is
        // that the whole item is in.
        if (ranges.empty() && player_.bufferProgress() >= 1.0f && player_.duration() > 0) {
            ranges.push_back({0, seconds(player_.duration())});
        }
        if (ranges != ranges_) {
            ranges_ = ranges;
            report([ranges](MediaPlaybackEvents& events) { events.loadedRangesChanged(ranges); });
        }
    }

    const std::shared_ptr<Relay> relay_;
    const std::shared_ptr<Position> position_;
    std::uint64_t generation_ = 0;
    // Destroyed in reverse order: the player (and its decoding threads)
    // before the sink and the audio output it uses, and the converter, which
    // the renderer hands frames to, after all of them.
    FrameConverter converter_;
    std::unique_ptr<QAudioOutput> audio_;
    QVideoSink sink_;
    QMediaPlayer player_;
    bool ready_ = false;
    bool failed_ = false;
    bool stalled_ = false;
    std::vector<MediaTimeRange> ranges_;
};

// The thread every pipeline lives on, with its event loop. It starts with
// the engine and runs until the application goes.
class MediaThread {
public:
    MediaThread() {
        thread_.setObjectName(QStringLiteral("media"));
        thread_.start();
        context_ = new QObject();
        context_->moveToThread(&thread_);
    }

    // Runs `work` on the media thread, after whatever was handed over
    // before it.
    template <class Fn>
    void post(Fn work) {
        QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
    }
    // Runs `work` there and waits for it. Never on the main thread.
    template <class Fn>
    void run(Fn work) {
        QMetaObject::invokeMethod(context_, std::move(work), Qt::BlockingQueuedConnection);
    }

    // Runs `last` there, ends the thread's loop and waits for it.
    template <class Fn>
    void stop(Fn last) {
        run(std::move(last));
        thread_.quit();
        thread_.wait();
        delete std::exchange(context_, nullptr);
    }

private:
    QThread thread_;
    QObject* context_ = nullptr;
};

// The pipelines still alive, on the media thread; they go with the thread
// when the application ends.
class PipelineSet {
public:
    void add(std::shared_ptr<Pipeline> pipeline) { pipelines_.push_back(std::move(pipeline)); }
    void remove(const std::shared_ptr<Pipeline>& pipeline) { std::erase(pipelines_, pipeline); }
    void clear() { pipelines_.clear(); }

private:
    std::vector<std::shared_ptr<Pipeline>> pipelines_;
};

// The main thread's side of a pipeline: every call is handed to the media
// thread in order.
class QtMediaPlayback final : public MediaPlayback {
public:
    QtMediaPlayback(MediaThread& thread, PipelineSet& pipelines, bool withAudio, MediaPlaybackEvents& events,
                    std::shared_ptr<MediaFrameReceiver> frames)
        : thread_(thread), pipelines_(pipelines), withAudio_(withAudio), relay_(std::make_shared<Relay>()),
          position_(std::make_shared<Position>()), pipeline_(std::make_shared<std::shared_ptr<Pipeline>>()) {
        relay_->events = &events;
        // Made on the media thread; every call below is queued after this.
        thread_.post([pipeline = pipeline_, &pipelines, relay = relay_, position = position_,
                      frames = std::move(frames), withAudio] {
            *pipeline = std::make_shared<Pipeline>(relay, position, frames, withAudio);
            pipelines.add(*pipeline);
        });
    }

    ~QtMediaPlayback() override {
        relay_->events = nullptr;
        thread_.post([pipeline = pipeline_, &pipelines = pipelines_] {
            pipelines.remove(*pipeline);
            pipeline->reset();
        });
    }

    void setSource(const QUrl& url) override {
        const std::uint64_t generation = ++relay_->generation;
        const std::uint64_t move = moveTo(0);
        call([url, generation, move](Pipeline& p) { p.setSource(url, generation, move); });
    }
    void play() override {
        call([](Pipeline& p) { p.play(); });
    }
    void pause() override {
        call([](Pipeline& p) { p.pause(); });
    }
    void setRate(double rate) override {
        call([rate](Pipeline& p) { p.setRate(rate); });
    }
    void seek(double to) override {
        const std::uint64_t move = moveTo(std::max(0.0, to));
        call([to, move](Pipeline& p) { p.seek(to, move); });
    }
    double position() const override {
        return position_->moves.load() == moves_ ? position_->seconds.load() : movedTo_;
    }
    void setVolume(double volume) override {
        call([volume](Pipeline& p) { p.setVolume(volume); });
    }
    void setMuted(bool muted) override {
        call([muted](Pipeline& p) { p.setMuted(muted); });
    }
    bool hasAudioOutput() const override { return withAudio_; }

private:
    std::uint64_t moveTo(double seconds) {
        movedTo_ = seconds;
        return ++moves_;
    }

    template <class Fn>
    void call(Fn fn) {
        thread_.post([pipeline = pipeline_, fn = std::move(fn)] {
            if (*pipeline) {
                fn(**pipeline);
            }
        });
    }

    MediaThread& thread_;
    PipelineSet& pipelines_;
    const bool withAudio_;
    const std::shared_ptr<Relay> relay_;
    const std::shared_ptr<Position> position_;
    // Set and used on the media thread only.
    const std::shared_ptr<std::shared_ptr<Pipeline>> pipeline_;
    std::uint64_t moves_ = 0;
    double movedTo_ = 0;
};

class QtMediaEngine;
QtMediaEngine* theEngine = nullptr;

class QtMediaEngine final : public MediaEngine {
public:
    explicit QtMediaEngine(bool libraryMessages) {
        // The backend (and with it the codec libraries) starts here, on the
        // media thread, while the loading thread waits: the main thread
        // never does.
        thread_.run([this, libraryMessages] {
            withAudio_ = !QMediaDevices::audioOutputs().isEmpty();
            withVideoInput_ = !QMediaDevices::videoInputs().isEmpty();
            QMediaPlayer warmUp;
            // Qt's backend, and FFmpeg with it, is loaded by now; nothing
            // has been decoded yet.
            if (!libraryMessages) {
                quietFfmpeg();
            }
        });
        theEngine = this;
        // The media thread ends before the application does, taking its
        // pipelines with it.
        qAddPostRoutine([] {
            if (QtMediaEngine* engine = std::exchange(theEngine, nullptr)) {
                engine->thread_.stop([engine] { engine->pipelines_.clear(); });
            }
        });
    }

    std::unique_ptr<MediaPlayback> createPlayback(MediaPlaybackEvents& events,
                                                  std::shared_ptr<MediaFrameReceiver> frames) override {
        return std::make_unique<QtMediaPlayback>(thread_, pipelines_, withAudio_, events, std::move(frames));
    }

    bool hasVideoInput() const override { return withVideoInput_; }

private:
    MediaThread thread_;
    PipelineSet pipelines_; // the media thread's
    bool withAudio_ = false;
    bool withVideoInput_ = false;
};

} // namespace
} // namespace platform

extern "C" Q_DECL_EXPORT platform::MediaEngine* kylum_make_media_engine(bool libraryMessages) {
    return new platform::QtMediaEngine(libraryMessages);
}
