#pragma once

// The decoding side of the player, played by the test: it records what the
// player asks of it and reports what the test makes it report, as the media
// module would (on the main thread, through the player's own queue).
#include "platform/media/MediaBackend.h"
#include "platform/media/MediaModule.h"

#include <QImage>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <vector>

class ScriptedMediaEngine final : public platform::MediaEngine {
public:
    class Playback final : public platform::MediaPlayback {
    public:
        Playback(ScriptedMediaEngine& engine, platform::MediaPlaybackEvents& events,
                 std::shared_ptr<platform::MediaFrameReceiver> frames)
            : engine_(engine), events_(events), frames_(std::move(frames)) {}
        ~Playback() override { std::erase(engine_.playbacks, this); }

        void setSource(const QUrl& url) override {
            source = url;
            position_ = 0;
            playing = false;
            engine_.log << (url.isEmpty() ? QStringLiteral("unload") : "source " + url.fileName());
        }
        void play() override {
            playing = true;
            engine_.log << QStringLiteral("play");
        }
        void pause() override {
            playing = false;
            engine_.log << QStringLiteral("pause");
        }
        void setRate(double) override {}
        void seek(double seconds) override {
            position_ = seconds;
            engine_.log << QStringLiteral("seek %1").arg(seconds);
        }
        double position() const override { return position_; }
        void setVolume(double) override {}
        void setMuted(bool) override {}
        bool hasAudioOutput() const override { return engine_.audioDevice; }

        // What the test makes the decoding side report.
        void ready(double duration, bool hasAudio = false, bool hasVideo = true) {
            events_.mediaReady(duration, hasAudio, hasVideo);
        }
        void fail() { events_.mediaFailed(QStringLiteral("404 Not Found")); }
        void end() {
            playing = false;
            events_.mediaEnded();
        }
        void stall(bool stalled) { events_.bufferingChanged(stalled); }
        void moveTo(double seconds) { position_ = seconds; }
        // A picture of `colour`, `size` pixels, scaled as the view asks.
        void showPicture(const QColor& colour, const QSize& size = QSize(1280, 720)) {
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(colour);
            showPicture(picture);
        }
        void showPicture(const QImage& picture) {
            const QSize wanted = frames_->wantedSize(picture.size());
            frames_->frameArrived(wanted.isEmpty() ? picture : picture.scaled(wanted), picture.size(), position_);
        }

        QUrl source;
        bool playing = false;

    private:
        ScriptedMediaEngine& engine_;
        platform::MediaPlaybackEvents& events_;
        std::shared_ptr<platform::MediaFrameReceiver> frames_;
        double position_ = 0;
    };

    std::unique_ptr<platform::MediaPlayback>
    createPlayback(platform::MediaPlaybackEvents& events,
                   std::shared_ptr<platform::MediaFrameReceiver> frames) override {
        auto playback = std::make_unique<Playback>(*this, events, std::move(frames));
        playbacks.push_back(playback.get());
        return playback;
    }

    // The newest pipeline, null when none is alive.
    Playback* last() const { return playbacks.empty() ? nullptr : playbacks.back(); }
    // The log since the last take, emptied.
    QStringList take() { return std::exchange(log, {}); }

    bool audioDevice = true;
    std::vector<Playback*> playbacks;
    QStringList log;
};

// Installs a scripted engine for as long as it lives.
struct ScriptedMediaModule {
    ScriptedMediaModule() { platform::MediaModule::setEngineForTesting(engine); }
    ~ScriptedMediaModule() { platform::MediaModule::setEngineForTesting(nullptr); }
    std::shared_ptr<ScriptedMediaEngine> engine = std::make_shared<ScriptedMediaEngine>();
};
