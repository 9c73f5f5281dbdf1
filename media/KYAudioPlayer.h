#pragma once

#include "platform/foundation/Lifetime.h"

#include <QUrl>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace platform {
class Player;
}

enum KYAudioPlayerStatus : qint64 {
    KYAudioPlayerStatusIdle = 0,    // nothing yet, or the item's status is undetermined
    KYAudioPlayerStatusFailed = 1,  // the item cannot play (or there is no audio device)
    KYAudioPlayerStatusLoading = 2, // an item started, or its buffer ran empty
    KYAudioPlayerStatusPlaying = 3,
    KYAudioPlayerStatusPaused = 4,
    KYAudioPlayerStatusStopped = 5, // stopped, ended or shut down
};

class KYAudioPlayer;

// Hears every change of the audio player's status, once.
class KYAudioPlayerDelegate {
public:
    virtual ~KYAudioPlayerDelegate() = default;
    virtual void KYAudioPlayer(::KYAudioPlayer& player, qint64 statusDidChange) {}
};

// Plays the voice items of a lesson page, one address at a time, on one
// player, and reports its status to a delegate; it has no view. A new
// address drops the old item and everything observed of it first, so no
// report of an old item arrives and two voices never sound together. An
// item that failed stays Failed; without an audio device a voice fails
// rather than play in silence, without loading, as soon as the media
// module has said so. Held by shared_ptr; main thread only.
class KYAudioPlayer : public platform::HasLifetime, public std::enable_shared_from_this<KYAudioPlayer> {
public:
    KYAudioPlayer();
    // Shuts down, telling no one.
    ~KYAudioPlayer();
    KYAudioPlayer(const KYAudioPlayer&) = delete;
    KYAudioPlayer& operator=(const KYAudioPlayer&) = delete;

    std::shared_ptr<KYAudioPlayerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KYAudioPlayerDelegate>& delegate) { delegate_ = delegate; }
    KYAudioPlayerStatus status() const { return status_; }
    bool isPlaying() const { return isPlaying_; }
    // Seconds of the current item; zero without one (or before it is known).
    double duration() const;
    // Null until the first address.
    const std::shared_ptr<platform::Player>& player() const { return player_; }

    void playWithURL(const QUrl& url);
    void play();
    void pause();
    // Rewinds to the start and reports Stopped; a later play starts over.
    void stop();
    void togglePlay();
    void shutdown();

private:
    void setStatus(KYAudioPlayerStatus status);
    void onStatusChange();
    void onPlaybackBufferEmpty();
    void onPlaybackLikelyToKeepUp();
    void playToEndTimeNotification();
    void onPlay();
    void onPause();
    void onStop();
    void initKVO();
    void removeCurrentItem();
    // The item failed, or cannot sound here: reported once, then nothing
    // more of it.
    bool failItemIfSilent();
    void failItem();

    std::weak_ptr<KYAudioPlayerDelegate> delegate_;
    KYAudioPlayerStatus status_ = KYAudioPlayerStatusIdle;
    std::shared_ptr<platform::Player> player_;
    bool isPlaying_ = false;
    bool isOnStop_ = false;
    bool kvoInited_ = false;
    bool itemFailed_ = false;
    std::vector<platform::Subscription> kvo_;
    platform::Subscription itemEnd_;
    platform::Subscription audioKnown_;
};
