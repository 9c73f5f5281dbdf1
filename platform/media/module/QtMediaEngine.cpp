// The media module: Qt Multimedia's player with its FFmpeg backend behind
// the platform's MediaEngine. Only the player (platform/media/Player.cpp)
// loads it, when the first player is made.
#include "platform/media/MediaBackend.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMediaTimeRange>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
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
    int luma;    // per step of Y above `black`
    int black;   // Y of black
    int rFromV;  // R per step of Cr
    int gFromU;  // G per step of Cb (subtracted)
    int gFromV;  // G per step of Cr (subtracted)
    int bFromU;  // B per step of Cb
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
            line[x] = qRgb(clampByte((c + m.rFromV * v + 128) >> 8),
                           clampByte((c - m.gFromU * u - m.gFromV * v + 128) >> 8),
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

class QtMediaPlayback final : public MediaPlayback {
public:
    QtMediaPlayback(MediaPlaybackEvents& events, std::shared_ptr<MediaFrameReceiver> frames)
        : events_(events), converter_(std::move(frames)) {
        player_.setVideoSink(&sink_);
        // Qt's FFmpeg backend crashes when it is given an audio output and
        // there is no device: without one, pictures play and sound is off.
        if (!QMediaDevices::audioOutputs().isEmpty()) {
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
    }

    ~QtMediaPlayback() override {
        // Nothing is reported from here on, not even the stop itself.
        QObject::disconnect(&player_, nullptr, nullptr, nullptr);
        QObject::disconnect(&sink_, nullptr, nullptr, nullptr);
        player_.stop();
        player_.setVideoSink(nullptr);
    }

    void setSource(const QUrl& url) override {
        ready_ = false;
        failed_ = false;
        stalled_ = false;
        ranges_.clear();
        player_.setSource(url);
    }
    void play() override { player_.play(); }
    // Only a playing player is paused: Qt's FFmpeg backend, paused while
    // stopped (before the first play, or after the end), stops delivering
    // pictures after its next seek.
    void pause() override {
        if (player_.playbackState() == QMediaPlayer::PlayingState) {
            player_.pause();
        }
    }
    void setRate(double rate) override {
        if (rate != player_.playbackRate()) {
            player_.setPlaybackRate(rate);
        }
    }
    void seek(double to) override {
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
    double position() const override { return seconds(player_.position()); }
    void setVolume(double volume) override {
        if (audio_) {
            audio_->setVolume(float(std::clamp(volume, 0.0, 1.0)));
        }
    }
    void setMuted(bool muted) override {
        if (audio_) {
            audio_->setMuted(muted);
        }
    }
    bool hasAudioOutput() const override { return audio_ != nullptr; }

private:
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
                events_.mediaReady(seconds(player_.duration()), player_.hasAudio(), player_.hasVideo());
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
            events_.mediaEnded();
            break;
        case QMediaPlayer::InvalidMedia:
            fail(player_.errorString().isEmpty() ? QStringLiteral("the media cannot be played") : player_.errorString());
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
        events_.mediaFailed(message);
    }

    void setStalled(bool stalled) {
        if (stalled != stalled_) {
            stalled_ = stalled;
            events_.bufferingChanged(stalled);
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
            events_.loadedRangesChanged(std::move(ranges));
        }
    }

    MediaPlaybackEvents& events_;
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

class QtMediaEngine final : public MediaEngine {
public:
    explicit QtMediaEngine(bool libraryMessages) : libraryMessages_(libraryMessages) {}

    std::unique_ptr<MediaPlayback> createPlayback(MediaPlaybackEvents& events,
                                                  std::shared_ptr<MediaFrameReceiver> frames) override {
        auto playback = std::make_unique<QtMediaPlayback>(events, std::move(frames));
        // Qt's backend, and FFmpeg with it, is loaded by now; nothing has
        // been decoded yet.
        if (!libraryMessages_ && !ffmpegQuieted_) {
            ffmpegQuieted_ = quietFfmpeg();
        }
        return playback;
    }

private:
    bool libraryMessages_;
    bool ffmpegQuieted_ = false;
};

} // namespace
} // namespace platform

extern "C" Q_DECL_EXPORT platform::MediaEngine* kylum_make_media_engine(bool libraryMessages) {
    return new platform::QtMediaEngine(libraryMessages);
}
