/*
 * Drives one platform player through the life of a voice item and turns what is observed of that
 * item into a single status for the delegate. playWithURL shuts down the previous item and creates
 * the player on first use. It then either fails at once, when the player already knows there is no
 * audio device, or loads the item and subscribes to its end and, through initKVO, to its status
 * and buffer flags. Each observer handler passes through failItemIfSilent, so once itemFailed_ is
 * set the item stays Failed until the next address. play, pause and stop check isPlaying_ and end
 * in onPlay, onPause or onStop, which keep the flags and the status in step.
 */
#include "media/KYAudioPlayer.h"

#include "platform/media/Player.h"

using namespace platform;

KYAudioPlayer::KYAudioPlayer() = default;

// Drops the end observer and the item's observers but never calls setStatus, so a player being
// destroyed reports nothing to its delegate.
KYAudioPlayer::~KYAudioPlayer() {
    itemEnd_.reset();
    removeCurrentItem();
}

// Zero when no player exists yet, or while the player holds no item, as just after
// replaceCurrentItem(nullptr) in playWithURL.
double KYAudioPlayer::duration() const {
    const auto item = player_ ? player_->currentItem() : nullptr;
    return item ? item->duration() : 0;
}

// A repeated status is swallowed, so the delegate hears each change once. The lock holds this
// object alive through the callback, but only when it is owned by a shared_ptr.
void KYAudioPlayer::setStatus(KYAudioPlayerStatus status) {
    if (status == status_) {
        return;
    }
    status_ = status;
    // The delegate may let go of this player.
    const auto keep = weak_from_this().lock();
    if (auto delegate = delegate_.lock()) {
        delegate->KYAudioPlayer(*this, status);
    }
}

void KYAudioPlayer::playWithURL(const QUrl& url) {
    // shutdown reports Stopped and drops the old item's observers before the new item exists, so
    // no callback of the old item runs against the new state.
    shutdown();
    if (!player_) {
        player_ = Player::create();
        player_->setVolume(1.0);
    }
    // The old item goes before anything of the new one is told.
    player_->replaceCurrentItem(nullptr);
    // A failure of the previous item must not carry over, because play and failItemIfSilent both
    // bail out while this flag is set.
    itemFailed_ = false;
    // Without an audio device no voice can sound: that is said at once,
    // and nothing is loaded.
    if (player_->isAudioKnown() && !player_->isAudioAvailable()) {
        failItem();
        return;
    }
    // Loading is reported before the item is created; the observers attached below then move the
    // status on to Playing, Idle or Failed.
    setStatus(KYAudioPlayerStatusLoading);
    auto item = PlayerItem::create(url);
    player_->replaceCurrentItem(item);
    // Reaching the end runs onStop. That sets isOnStop_, so a later ReadyToPlay does not restart
    // the item.
    itemEnd_ = item->observeDidPlayToEnd([this] { playToEndTimeNotification(); });
    player_->play();
    initKVO();
    // The first player waits for the media module; its answer may be that
    // there is no audio device, long before a network item would fail.
    if (!player_->isAudioKnown()) {
        // Subscribed only while the answer is pending. When the answer arrives, failItemIfSilent
        // fails the item if no audio is available, and does nothing more if the item had already
        // failed.
        audioKnown_ = player_->observeAudioKnown([this](bool) { failItemIfSilent(); });
    }
}

// Attaches the status, buffer-empty and likely-to-keep-up observers to the current item.
// kvoInited_ keeps play from attaching them twice, and removeCurrentItem clears them again.
void KYAudioPlayer::initKVO() {
    const auto item = player_ ? player_->currentItem() : nullptr;
    if (!item) {
        return;
    }
    kvo_.push_back(item->observeStatus([this](PlayerItem::Status) { onStatusChange(); }));
    kvo_.push_back(item->observePlaybackBufferEmpty([this](bool) { onPlaybackBufferEmpty(); }));
    kvo_.push_back(item->observePlaybackLikelyToKeepUp([this](bool) { onPlaybackLikelyToKeepUp(); }));
    kvoInited_ = true;
}

// Clearing isPlaying_ makes a later pause or stop return early, so the Failed status is not
// overwritten by Paused or Stopped.
void KYAudioPlayer::failItem() {
    itemFailed_ = true;
    isPlaying_ = false;
    player_->pause();
    setStatus(KYAudioPlayerStatusFailed);
}

// Returns true when the item must not progress: either it already failed, or the player reports no
// audio, in which case it is failed here first.
bool KYAudioPlayer::failItemIfSilent() {
    if (itemFailed_) {
        return true;
    }
    if (!player_->isAudioAvailable()) {
        failItem();
        return true;
    }
    return false;
}

void KYAudioPlayer::onStatusChange() {
    switch (player_->currentItem()->status()) {
    case PlayerItem::Status::ReadyToPlay:
        // isOnStop_ keeps an item that was stopped or ended from starting again on its own.
        if (!failItemIfSilent() && !isOnStop_) {
            play();
        }
        break;
    case PlayerItem::Status::Failed:
        if (!itemFailed_) {
            failItem();
        }
        break;
    case PlayerItem::Status::Unknown:
        if (!itemFailed_) {
            setStatus(KYAudioPlayerStatusIdle);
        }
        break;
    }
}

void KYAudioPlayer::onPlaybackBufferEmpty() {
    if (!failItemIfSilent()) {
        setStatus(KYAudioPlayerStatusLoading);
    }
}

void KYAudioPlayer::onPlaybackLikelyToKeepUp() {
    if (!failItemIfSilent()) {
        setStatus(KYAudioPlayerStatusPlaying);
    }
}

void KYAudioPlayer::playToEndTimeNotification() {
    onStop();
}

void KYAudioPlayer::play() {
    // Refuses while already playing, after a failure, or without an item. After onStop has cleared
    // the observers, they are attached again below, so a replayed item reports again.
    if (isPlaying_ || itemFailed_ || !player_ || !player_->currentItem()) {
        return;
    }
    if (!kvoInited_) {
        initKVO();
    }
    player_->play();
    onPlay();
}

void KYAudioPlayer::pause() {
    if (!isPlaying_) {
        return;
    }
    player_->pause();
    onPause();
}

void KYAudioPlayer::stop() {
    // Stopping a paused item does nothing, so it stays Paused and is not rewound.
    if (!isPlaying_) {
        return;
    }
    player_->pause();
    onStop();
}

void KYAudioPlayer::togglePlay() {
    if (isPlaying_) {
        stop();
    } else {
        play();
    }
}

void KYAudioPlayer::onPlay() {
    isOnStop_ = false;
    isPlaying_ = true;
    setStatus(KYAudioPlayerStatusPlaying);
}

void KYAudioPlayer::onPause() {
    isOnStop_ = false;
    isPlaying_ = false;
    setStatus(KYAudioPlayerStatusPaused);
}

// The item stays in the player and is rewound to zero, so the next play starts over;
// removeCurrentItem only pauses it and drops its observers.
void KYAudioPlayer::onStop() {
    isOnStop_ = true;
    isPlaying_ = false;
    removeCurrentItem();
    if (player_) {
        player_->seekToTime(0);
    }
    setStatus(KYAudioPlayerStatusStopped);
}

// Leaves the item attached and leaves the end and audio-known subscriptions alone; only shutdown
// resets those.
void KYAudioPlayer::removeCurrentItem() {
    if (!player_) {
        return;
    }
    player_->pause();
    if (kvoInited_) {
        kvo_.clear();
        kvoInited_ = false;
    }
}

// Unlike stop, this runs whether or not the item is playing, and it clears every subscription
// before reporting Stopped.
void KYAudioPlayer::shutdown() {
    removeCurrentItem();
    itemEnd_.reset();
    audioKnown_.reset();
    isOnStop_ = false;
    isPlaying_ = false;
    setStatus(KYAudioPlayerStatusStopped);
}
