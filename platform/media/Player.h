#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/Observable.h"
#include "platform/foundation/ObserverList.h"
#include "platform/media/MediaBackend.h"

#include <QImage>
#include <QRectF>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// How a picture fills a rectangle: whole and centred with bars
// (ResizeAspect), covering it with the overflow cut off
// (ResizeAspectFill), or stretched to it (Resize).
enum class VideoGravity { ResizeAspect, ResizeAspectFill, Resize };

// Where a picture of `source` size goes in `bounds` under `gravity`.
QRectF videoRectFor(const QSizeF& source, const QRectF& bounds, VideoGravity gravity);

// One piece of media to play: a file or an http(s) address, with what is
// known of it so far. Its state is set by the player playing it and
// announced to observers on the main thread.
class PlayerItem {
public:
    enum class Status { Unknown, ReadyToPlay, Failed };

    // Posted on the default centre with the item as the object.
    static inline const QString kDidPlayToEndTimeNotification = QStringLiteral("PlayerItemDidPlayToEndTime");
    static inline const QString kPlaybackStalledNotification = QStringLiteral("PlayerItemPlaybackStalled");

    static std::shared_ptr<PlayerItem> create(QUrl url) { return std::make_shared<PlayerItem>(std::move(url)); }
    explicit PlayerItem(QUrl url) : url_(std::move(url)) {}
    PlayerItem(const PlayerItem&) = delete;
    PlayerItem& operator=(const PlayerItem&) = delete;

    const QUrl& url() const { return url_; }
    Status status() const { return status_.get(); }
    // Why the item failed; set before the status turns Failed.
    const std::optional<Error>& error() const { return error_; }
    // Seconds; 0 until the item is ready (and for a live stream).
    double duration() const { return duration_; }
    bool hasAudio() const { return hasAudio_; }
    bool hasVideo() const { return hasVideo_; }
    const std::vector<MediaTimeRange>& loadedTimeRanges() const { return loadedTimeRanges_.get(); }
    // Playback ran out of data, or has enough to go on.
    bool isPlaybackBufferEmpty() const { return bufferEmpty_.get(); }
    bool isPlaybackLikelyToKeepUp() const { return likelyToKeepUp_.get(); }

    Subscription observeStatus(std::function<void(Status)> handler);
    Subscription observePlaybackBufferEmpty(std::function<void(bool)> handler);
    Subscription observePlaybackLikelyToKeepUp(std::function<void(bool)> handler);
    Subscription observeLoadedTimeRanges(std::function<void(const std::vector<MediaTimeRange>&)> handler);
    // kDidPlayToEndTimeNotification for this item alone.
    Subscription observeDidPlayToEnd(std::function<void()> handler);

private:
    friend class Player;

    QUrl url_;
    Observable<Status> status_{Status::Unknown};
    std::optional<Error> error_;
    double duration_ = 0;
    bool hasAudio_ = false;
    bool hasVideo_ = false;
    Observable<std::vector<MediaTimeRange>> loadedTimeRanges_;
    Observable<bool> bufferEmpty_{false};
    Observable<bool> likelyToKeepUp_{false};
};

// Plays one item at a time: pictures and, where the machine has an audio
// device, sound. Decoding runs on threads of its own; the main thread only
// takes the newest picture (currentFrame()) and tells frame observers,
// such as a PlayerView, which repaint. Everything the player reports
// arrives on the main queue of Scheduler::main(), where periodic time
// observers and seek completions also run, and never after the player is
// gone. Main thread only.
//
// The first player loads the media module (MediaModule) off the main
// thread; until it is there, the player keeps what it is asked (the item,
// the rate, a seek, the volume) and hands it on once it is. Where it cannot
// be loaded, every item fails with MediaModule::kUnavailable.
class Player : public std::enable_shared_from_this<Player> {
public:
    // Error domain and code of an item the backend could not play.
    static constexpr const char* kErrorDomain = "Media";
    static constexpr int kCannotPlay = 2;

    static std::shared_ptr<Player> create(std::shared_ptr<PlayerItem> item = nullptr);
    Player();
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    std::shared_ptr<PlayerItem> currentItem() const { return item_; }
    // Starts loading the item (null: nothing). Pending seeks of the old item
    // complete unfinished.
    void replaceCurrentItem(std::shared_ptr<PlayerItem> item);

    // play() is rate 1 (or the rate last set above 0); pause() is rate 0.
    void play();
    void pause();
    double rate() const { return rate_; }
    void setRate(double rate);

    // Moves to `seconds`. The completion runs on the main queue: finished
    // true once the player is there, false when a later seek or another
    // item took over first. It never runs after the player is gone.
    void seekToTime(double seconds, std::function<void(bool finished)> completion = {});
    // Seconds into the current item.
    double currentTime() const;

    double volume() const { return volume_; }
    void setVolume(double volume);
    bool isMuted() const { return muted_; }
    void setMuted(bool muted);
    // Whether sound is played at all: only where an audio device exists.
    // Without one, items play their pictures in silence. False until the
    // media module has answered (isAudioKnown()).
    bool isAudioAvailable() const;
    // Whether the media module has answered, so that isAudioAvailable() is
    // final: the first player waits for the module to load.
    bool isAudioKnown() const { return engineKnown_; }
    // For a player made while the module loads: calls `handler` with
    // isAudioAvailable() when the module answers, on the main queue.
    Subscription observeAudioKnown(std::function<void(bool available)> handler) {
        return audioKnownObservers_.add(std::move(handler));
    }

    // Calls `handler` with the current time every `interval` seconds of the
    // scheduler's clock while playing, and once when playback starts,
    // stops or jumps.
    Subscription addPeriodicTimeObserver(double interval, std::function<void(double seconds)> handler);

    // The newest picture (null before the first), scaled as the video
    // target asks, and the size it was decoded at.
    const QImage& currentFrame() const { return frame_; }
    QSize presentationSize() const { return presentationSize_; }
    Subscription observeFrames(std::function<void()> handler) {
        return frameObservers_.add([h = std::move(handler)] { h(); });
    }
    // Where pictures are shown, in device pixels: decoded pictures are
    // scaled to fit it under `gravity` before they reach the main thread.
    // An empty size keeps pictures at their own size.
    void setVideoTarget(const QSize& pixels, VideoGravity gravity);

private:
    class Events;
    class Frames;
    struct TimeObserver {
        double interval = 0;
        std::function<void(double)> handler;
        Subscription timer;
    };
    struct PendingSeek {
        std::uint64_t id = 0;
        std::function<void(bool)> completion;
    };

    void engineReady(MediaEngine* engine);
    // Hands the current item to the playback.
    void startItem();
    void fail(PlayerItem& item, Error error);
    void takeFrame();
    void finishSeeks(bool finished, std::uint64_t upTo);
    void armTimeObserver(int id);
    void reportTime();
    void applyRate();

    // Reports of the playback, arriving on the main queue.
    void mediaReady(double duration, bool hasAudio, bool hasVideo);
    void mediaFailed(const QString& message);
    void mediaEnded();
    void bufferingChanged(bool stalled);
    void loadedRangesChanged(std::vector<MediaTimeRange> ranges);

    // First, so the reports and pictures made below can be guarded by it.
    Lifetime lifetime_;
    // Set as the player goes. Work the lifetime let in keeps the lifetime's
    // token alive while it runs, so a caller's code that may end the player
    // (a seek's completion, a time observer) is followed by a look here.
    std::shared_ptr<bool> gone_ = std::make_shared<bool>(false);
    std::shared_ptr<PlayerItem> item_;
    double rate_ = 0;
    double playRate_ = 1;
    double volume_ = 1;
    bool muted_ = false;
    QImage frame_;
    QSize presentationSize_;
    ObserverList<> frameObservers_;
    ObserverList<bool> audioKnownObservers_;
    std::map<int, std::shared_ptr<TimeObserver>> timeObservers_;
    int nextObserverId_ = 1;
    std::vector<PendingSeek> seeks_;
    std::uint64_t nextSeekId_ = 1;
    // Whether the module has answered (with an engine or without one).
    bool engineKnown_ = false;
    // A seek asked for before the module was there.
    std::optional<double> pendingSeekTo_;
    std::unique_ptr<Events> events_;
    std::shared_ptr<Frames> frames_;
    // Declared after what it reports to, so destroyed before it: decoding
    // stops (and its threads are joined) first.
    std::unique_ptr<MediaPlayback> playback_;
};

} // namespace platform
