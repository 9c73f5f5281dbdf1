#pragma once

#include "kit/KYPalette.h"
#include "platform/foundation/Lifetime.h"

#include <QPointF>
#include <QString>
#include <QUrl>

#include <memory>

class KYPhotoBrowserCell;

namespace platform {
class Button;
class Label;
class Player;
class PlayerView;
class PanGestureRecognizer;
class Timer;
class View;
} // namespace platform

// The video half of a photo browser page: the play button, the download
// into the video cache with the page's progress wheel, the player over the
// poster and the control bar (play and pause, elapsed time, a draggable
// position bar, duration). Owned by its page, which it talks to directly.
class KYPhotoBrowserVideoPlayback : public platform::HasLifetime {
public:
    static constexpr double kControlBarHeight = 58;
    static constexpr double kTimeLabelWidth = 48;
    static constexpr double kTimeFontSize = 12;
    static constexpr quint32 kTimeColor = KYPalette::kDarkRule;
    static constexpr double kThumbSize = 40;
    static constexpr double kThumbDotSize = 12;
    static constexpr double kPosterHideDelay = 0.3;
    static constexpr double kEndResetDelay = 1.0;
    static constexpr double kTimerInterval = 1.0;
    enum Tag { kPlayTag = 1, kElapsedTag = 2, kTrackTag = 3, kRemainingTag = 4, kThumbTag = 5, kDurationTag = 6 };

    explicit KYPhotoBrowserVideoPlayback(KYPhotoBrowserCell& cell);
    ~KYPhotoBrowserVideoPlayback();

    // "mm:ss" of whole seconds, halves rounded away from zero.
    static QString timeText(double seconds);

    void modelDidChange();
    void initVideo();
    void playButtonClick();
    void downloadVideoWithPath(const QString& address);
    void playVideoWithPath(const QUrl& url);
    void togglePlay();
    void updatePlayButtonState(bool paused);
    void startPlayerTimer();
    void stopPlayerTimer();
    void videoPlaying();
    void updateVideoProgressAtTime(double seconds, bool animated);
    void resetPlayer();
    void stopPlayer();
    // The control panel along the page's bottom and the play button in its
    // middle, at the page's size.
    void layoutInPage();
    // The thumb when `point` (in the page) lies on it while the bar shows.
    std::shared_ptr<platform::View> hitThumb(KYPhotoBrowserCell& cell, const QPointF& point);

    const std::shared_ptr<platform::Button>& playButton();
    const std::shared_ptr<platform::View>& controlPanel();
    const std::shared_ptr<platform::Player>& player() const { return player_; }
    bool isPlaying() const;

private:
    void ensurePlayer();
    void mediaReady();
    void playbackFinished();
    void dragVideoProgress(platform::PanGestureRecognizer& pan);
    double duration() const;
    std::shared_ptr<platform::View> panelView(int tag);

    KYPhotoBrowserCell& cell_;
    std::shared_ptr<platform::Button> playButton_;
    std::shared_ptr<platform::View> controlPanel_;
    std::shared_ptr<platform::Player> player_;
    std::shared_ptr<platform::PlayerView> playerView_;
    std::shared_ptr<platform::Timer> playerTimer_;
    platform::Subscription itemStatus_;
    platform::Subscription itemEnded_;
    platform::Subscription posterHide_;
    platform::Subscription endReset_;
    // The download this page waits for, by its video's identifier.
    QString downloadingIdentifier_;
    bool dragEnable_ = false;
};
