/*
 * Implements the player and its items. Reports and decoded pictures arrive on backend threads
 * through Events and Frames, hop to the main queue, and only then touch the current item's
 * observable state. Until MediaModule answers, the player keeps the item, rate, seek, volume and
 * mute, and engineReady and startItem hand them to the playback. Seeks are numbered and completed
 * in bulk by finishSeeks. Any call into a caller's code is followed by a look at the shared gone_
 * flag, because that code may end the player.
 */
#include "platform/media/Player.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/media/MediaModule.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace platform {

// Resize, or an empty size on either side, returns bounds unchanged. Example: 1920x1080 into a
// 100x100 square at the origin under ResizeAspect scales to 100x56.25 and is centred at y 21.875.
// ResizeAspectFill scales to 177.78x100 and starts at x -38.89.
QRectF videoRectFor(const QSizeF& source, const QRectF& bounds, VideoGravity gravity) {
    if (gravity == VideoGravity::Resize || source.isEmpty() || bounds.isEmpty()) {
        return bounds;
    }
    const QSizeF size = source.scaled(
        bounds.size(), gravity == VideoGravity::ResizeAspect ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    return QRectF(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// Observers get only the new value; the old one is dropped.
Subscription PlayerItem::observeStatus(std::function<void(Status)> handler) {
    return status_.observe([handler = std::move(handler)](const Status&, const Status& now) { handler(now); });
}

Subscription PlayerItem::observePlaybackBufferEmpty(std::function<void(bool)> handler) {
    return bufferEmpty_.observe([handler = std::move(handler)](const bool&, const bool& now) { handler(now); });
}

Subscription PlayerItem::observePlaybackLikelyToKeepUp(std::function<void(bool)> handler) {
    return likelyToKeepUp_.observe([handler = std::move(handler)](const bool&, const bool& now) { handler(now); });
}

Subscription PlayerItem::observeLoadedTimeRanges(std::function<void(const std::vector<MediaTimeRange>&)> handler) {
    return loadedTimeRanges_.observe(
        [handler = std::move(handler)](const std::vector<MediaTimeRange>&, const std::vector<MediaTimeRange>& now) {
            handler(now);
        });
}

// Matches only posts whose object is this item, which is how mediaEnded posts them.
Subscription PlayerItem::observeDidPlayToEnd(std::function<void()> handler) {
    return NotificationCenter::defaultCenter().addObserver(
        kDidPlayToEndTimeNotification, this, [handler = std::move(handler)](const Notification&) { handler(); });
}

// The playback's reports, taken to the main queue: a report may end the
// player (an observer that lets go of it), which must not happen inside the
// backend's own signal.
class Player::Events final : public MediaPlaybackEvents {
public:
    Events(Player& player, Owner owner) : player_(player), owner_(std::move(owner)) {}

    // Runs on a backend thread; the arguments are captured by value into the hop.
    void mediaReady(double duration, bool hasAudio, bool hasVideo) override {
        hop([duration, hasAudio, hasVideo](Player& p) { p.mediaReady(duration, hasAudio, hasVideo); });
    }
    void mediaFailed(const QString& message) override {
        hop([message](Player& p) { p.mediaFailed(message); });
    }
    void mediaEnded() override {
        hop([](Player& p) { p.mediaEnded(); });
    }
    void bufferingChanged(bool stalled) override {
        hop([stalled](Player& p) { p.bufferingChanged(stalled); });
    }
    void loadedRangesChanged(std::vector<MediaTimeRange> ranges) override {
        hop([ranges = std::move(ranges)](Player& p) { p.loadedRangesChanged(ranges); });
    }

    // Reports that were queued for an item the player has since let go of
    // are dropped: each carries the item it was made for.
    void setItem(std::shared_ptr<PlayerItem> item) { item_ = std::move(item); }

private:
    // The item is taken as it is at report time. On the main queue the report runs only if that
    // item is still the player's current one. The owner drops the task once the player's lifetime
    // ends, so the raw player pointer is used only inside a guarded task.
    template <class Fn>
    void hop(Fn fn) {
        Player* player = &player_;
        std::weak_ptr<PlayerItem> item = item_;
        Scheduler::main().async(owner_, [player, item, fn = std::move(fn)] {
            if (auto current = item.lock(); current && current == player->item_) {
                fn(*player);
            }
        });
    }

    Player& player_;
    Owner owner_;
    std::shared_ptr<PlayerItem> item_;
};

// The newest decoded picture, handed from the decoding threads to the main
// thread. However fast pictures come, at most one hop to the main queue is
// pending: it takes whatever is newest when it runs, and older pictures are
// dropped unseen.
class Player::Frames final : public MediaFrameReceiver {
public:
    Frames(Player* player, Owner owner) : player_(player), owner_(std::move(owner)) {}

    // Asked by the backend. An empty target returns an empty size, leaving pictures at their own
    // size. Example: 1920x1080 into a 640x640 target under ResizeAspect gives 640x360.
    QSize wantedSize(const QSize& source) const override {
        std::lock_guard lock(mutex_);
        if (target_.isEmpty()) {
            return {};
        }
        const QRectF rect = videoRectFor(source, QRectF(QPointF(0, 0), QSizeF(target_)), gravity_);
        return QSize(int(std::lround(rect.width())), int(std::lround(rect.height())));
    }

    // Each picture replaces the one before it. A hop is queued only when none is pending, so three
    // pictures arriving before the main thread runs cause one hop, which takes the third.
    void frameArrived(QImage picture, QSize source, double seconds) override {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            newest_ = std::move(picture);
            source_ = source;
            wake = !hopPending_;
            hopPending_ = true;
        }
        if (wake) {
            Player* player = player_;
            Scheduler::main().async(owner_, [player] { player->takeFrame(); });
        }
    }

    // hopPending_ is cleared first, under the lock, so a picture that arrives after this queues a
    // fresh hop. A null picture means the newest one was already taken.
    bool take(QImage& picture, QSize& source) {
        std::lock_guard lock(mutex_);
        hopPending_ = false;
        if (newest_.isNull()) {
            return false;
        }
        picture = std::exchange(newest_, QImage());
        source = source_;
        return true;
    }

    void setTarget(const QSize& pixels, VideoGravity gravity) {
        std::lock_guard lock(mutex_);
        target_ = pixels;
        gravity_ = gravity;
    }

private:
    Player* const player_;
    const Owner owner_;
    mutable std::mutex mutex_;
    QImage newest_;
    QSize source_;
    bool hopPending_ = false;
    QSize target_;
    VideoGravity gravity_ = VideoGravity::ResizeAspect;
};

std::shared_ptr<Player> Player::create(std::shared_ptr<PlayerItem> item) {
    auto player = std::make_shared<Player>();
    if (item) {
        player->replaceCurrentItem(std::move(item));
    }
    return player;
}

// events_ and frames_ take owners from lifetime_, which is declared before them. requestEngine may
// call engineReady before it returns; item_ is still null then, so create's replaceCurrentItem
// starts the item.
Player::Player()
    : events_(std::make_unique<Events>(*this, lifetime_.owner())),
      frames_(std::make_shared<Frames>(this, lifetime_.owner())) {
    // The first player brings the module in; until it is there, what the
    // player is asked to do waits.
    MediaModule::requestEngine(lifetime_.owner(), [this](MediaEngine* engine) { engineReady(engine); });
}

// engineKnown_ is set even without an engine, so startItem can report the item unavailable. Volume
// and mute are pushed only when they differ from the defaults of 1 and unmuted.
void Player::engineReady(MediaEngine* engine) {
    engineKnown_ = true;
    if (engine) {
        playback_ = engine->createPlayback(*events_, frames_);
    }
    if (playback_ && (volume_ != 1 || muted_)) {
        playback_->setVolume(volume_);
        playback_->setMuted(muted_);
    }
    if (item_) {
        startItem();
    }
    // Made before the module answered: whoever waits for the answer hears
    // it like any other report, on the main queue.
    if (!audioKnownObservers_.empty()) {
        // isAudioAvailable() is read when the task runs, not now.
        Scheduler::main().async(lifetime_.owner(), [this] { audioKnownObservers_.notify(isAudioAvailable()); });
    }
}

// gone_ is set first, so work already running, which holds its own copy of the flag, stops calling
// into the player.
Player::~Player() {
    *gone_ = true;
    // Stops decoding and joins its threads before anything else goes; the
    // lifetime then drops every report, picture and seek still queued.
    playback_.reset();
}

// Replacing with the same item does nothing. Every pending seek has an id below nextSeekId_, so
// all of them complete with false. The stored seek is dropped so it never reaches the new item. If
// the module has not answered yet, engineReady starts the item later.
void Player::replaceCurrentItem(std::shared_ptr<PlayerItem> item) {
    if (item == item_) {
        return;
    }
    finishSeeks(false, nextSeekId_);
    item_ = item;
    events_->setItem(item);
    frame_ = QImage();
    presentationSize_ = QSize();
    pendingSeekTo_.reset();
    if (!item) {
        if (playback_) {
            playback_->setSource(QUrl());
        }
        return;
    }
    if (engineKnown_) {
        startItem();
    }
}

// Without a playback, the failure is posted instead of set here. The item is held weakly, so it is
// skipped if the item has been replaced by the time the task runs.
void Player::startItem() {
    if (!playback_) {
        // Reported on the main queue like any other failure.
        Scheduler::main().async(lifetime_.owner(), [this, weakItem = std::weak_ptr<PlayerItem>(item_)] {
            if (auto current = weakItem.lock(); current && current == item_) {
                fail(*current, Error{QString::fromLatin1(MediaModule::kErrorDomain), MediaModule::kUnavailable,
                                     QStringLiteral("media playback is unavailable: %1").arg(MediaModule::failure())});
            }
        });
        return;
    }
    playback_->setSource(item_->url());
    // A seek stored while the module loaded is used once, then cleared.
    if (const std::optional<double> seek = std::exchange(pendingSeekTo_, std::nullopt)) {
        playback_->seek(*seek);
    }
    applyRate();
}

void Player::play() {
    setRate(playRate_);
}

void Player::pause() {
    setRate(0);
}

// A non-finite or negative rate becomes 0. A positive rate is remembered for play(): setRate(2),
// pause(), play() plays at 2. An unchanged rate returns before reportTime, so observers hear only
// real starts and stops.
void Player::setRate(double rate) {
    rate = std::isfinite(rate) ? std::max(0.0, rate) : 0.0;
    if (rate > 0) {
        playRate_ = rate;
    }
    if (rate == rate_) {
        return;
    }
    rate_ = rate;
    applyRate();
    reportTime();
}

void Player::applyRate() {
    if (!playback_ || !item_) {
        return;
    }
    if (rate_ > 0) {
        playback_->setRate(rate_);
        playback_->play();
    } else {
        playback_->pause();
    }
}

// Example: seek 3 is queued, then seek 4 completes 3 with false at its first line. Seek 3's task
// then runs finishSeeks(true, 4), which finds nothing left, and seek 4's task completes 4 with
// true. If the module has answered without a playback, the position is not kept, but the
// completion still reports true.
void Player::seekToTime(double seconds, std::function<void(bool)> completion) {
    // A later seek takes over from every earlier one.
    finishSeeks(false, nextSeekId_);
    const std::uint64_t id = nextSeekId_++;
    seeks_.push_back({id, std::move(completion)});
    const double to = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    if (playback_ && item_) {
        playback_->seek(to);
    } else if (!engineKnown_ && item_) {
        pendingSeekTo_ = to; // the module is on its way
    }
    // The backend takes the new position at once; the completion follows on
    // the main queue, after the caller's own code.
    Scheduler::main().async(lifetime_.owner(), [this, id, gone = gone_] {
        finishSeeks(true, id + 1);
        if (!*gone) {
            reportTime();
        }
    });
}

// The seeks to complete are moved out of seeks_ before any completion runs, so a completion that
// seeks again only changes seeks_. std::partition does not keep their relative order.
void Player::finishSeeks(bool finished, std::uint64_t upTo) {
    std::vector<PendingSeek> done;
    auto firstLater =
        std::partition(seeks_.begin(), seeks_.end(), [upTo](const PendingSeek& s) { return s.id < upTo; });
    std::move(seeks_.begin(), firstLater, std::back_inserter(done));
    seeks_.erase(seeks_.begin(), firstLater);
    // A completion may seek again, or let go of the player.
    const std::shared_ptr<bool> gone = gone_;
    for (auto& seek : done) {
        if (*gone) {
            return;
        }
        if (seek.completion) {
            seek.completion(finished);
        }
    }
}

// Before the module answers, this is the stored seek target, or 0.
double Player::currentTime() const {
    if (playback_ && item_) {
        return playback_->position();
    }
    return pendingSeekTo_.value_or(0.0);
}

void Player::setVolume(double volume) {
    // NaN or infinity becomes 1, then the value is clamped: 1.5 gives 1 and -0.2 gives 0.
    volume_ = std::clamp(std::isfinite(volume) ? volume : 1.0, 0.0, 1.0);
    if (playback_) {
        playback_->setVolume(volume_);
    }
}

void Player::setMuted(bool muted) {
    muted_ = muted;
    if (playback_) {
        playback_->setMuted(muted);
    }
}

bool Player::isAudioAvailable() const {
    return playback_ && playback_->hasAudioOutput();
}

// An interval that is not a positive finite number becomes 1 second. The unsubscriber is guarded
// by the owner, so it does nothing once the player is gone.
Subscription Player::addPeriodicTimeObserver(double interval, std::function<void(double)> handler) {
    const int id = nextObserverId_++;
    auto observer = std::make_shared<TimeObserver>();
    observer->interval = interval > 0 && std::isfinite(interval) ? interval : 1.0;
    observer->handler = std::move(handler);
    timeObservers_.emplace(id, observer);
    armTimeObserver(id);
    return Subscription(guarded(lifetime_.owner(), [this, id] { timeObservers_.erase(id); }));
}

void Player::armTimeObserver(int id) {
    auto found = timeObservers_.find(id);
    if (found == timeObservers_.end()) {
        return;
    }
    // The timer is re-armed before the handler runs, so the handler may remove its own observer;
    // held keeps the observer alive through that call. It keeps ticking while paused but calls the
    // handler only at a positive rate.
    found->second->timer = Scheduler::main().scheduleAfter(found->second->interval, [this, id] {
        auto observer = timeObservers_.find(id);
        if (observer == timeObservers_.end()) {
            return;
        }
        const std::shared_ptr<TimeObserver> held = observer->second;
        armTimeObserver(id);
        if (rate_ > 0) {
            held->handler(currentTime());
        }
    });
}

// The observers are copied first, so a handler may add or remove observers without disturbing the
// loop.
void Player::reportTime() {
    const double now = currentTime();
    std::vector<std::shared_ptr<TimeObserver>> observers;
    for (auto& [id, observer] : timeObservers_) {
        observers.push_back(observer);
    }
    const std::shared_ptr<bool> gone = gone_;
    for (auto& observer : observers) {
        if (*gone) {
            return;
        }
        observer->handler(now);
    }
}

void Player::setVideoTarget(const QSize& pixels, VideoGravity gravity) {
    frames_->setTarget(pixels, gravity);
}

// A picture is dropped when no item is current.
void Player::takeFrame() {
    QImage picture;
    QSize source;
    if (!frames_->take(picture, source) || !item_) {
        return;
    }
    frame_ = std::move(picture);
    presentationSize_ = source;
    frameObservers_.notify();
}

// The error is set before the status changes, so status observers can read it.
void Player::fail(PlayerItem& item, Error error) {
    item.error_ = std::move(error);
    item.status_.set(PlayerItem::Status::Failed);
}

// Events runs these only for the current item, so item_ is not null here. The local copy keeps the
// item alive if an observer replaces it.
void Player::mediaReady(double duration, bool hasAudio, bool hasVideo) {
    const std::shared_ptr<PlayerItem> item = item_;
    item->duration_ = duration;
    item->hasAudio_ = hasAudio;
    item->hasVideo_ = hasVideo;
    item->likelyToKeepUp_.set(true);
    item->status_.set(PlayerItem::Status::ReadyToPlay);
}

void Player::mediaFailed(const QString& message) {
    const std::shared_ptr<PlayerItem> item = item_;
    // rate_ is cleared directly, without applyRate or reportTime.
    rate_ = 0;
    fail(*item, Error{QString::fromLatin1(kErrorDomain), kCannotPlay, message});
}

void Player::mediaEnded() {
    const std::shared_ptr<PlayerItem> item = item_;
    rate_ = 0;
    NotificationCenter::defaultCenter().post(PlayerItem::kDidPlayToEndTimeNotification, item);
}

void Player::bufferingChanged(bool stalled) {
    const std::shared_ptr<PlayerItem> item = item_;
    // On a stall, likelyToKeepUp turns false before bufferEmpty turns true; on recovery the order
    // is reversed.
    if (stalled) {
        item->likelyToKeepUp_.set(false);
        item->bufferEmpty_.set(true);
        NotificationCenter::defaultCenter().post(PlayerItem::kPlaybackStalledNotification, item);
    } else {
        item->bufferEmpty_.set(false);
        item->likelyToKeepUp_.set(true);
    }
}

void Player::loadedRangesChanged(std::vector<MediaTimeRange> ranges) {
    item_->loadedTimeRanges_.set(std::move(ranges));
}

} // namespace platform
