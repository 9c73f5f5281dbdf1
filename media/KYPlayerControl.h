#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/controls/Control.h"

#include <memory>

namespace platform {
class Button;
class Label;
class Player;
class Slider;
} // namespace platform

// The video player's control bar, 35 high: play/pause, the current time,
// the position slider, the duration and the full-screen button. While
// playing it polls the player's position every 0.1 s. The view that owns
// it attaches its own actions to the buttons and the slider.
class KYPlayerControl : public platform::Control {
public:
    // As wide as `frame`, at its y; always the bar's height.
    explicit KYPlayerControl(const QRectF& frame);
    ~KYPlayerControl() override;

    // "mm:ss", the seconds rounded to whole ones (halves away from zero);
    // minutes past 99 take as many digits as they need.
    static QString timeText(double seconds);

    std::shared_ptr<platform::Player> delegatePlayer() const { return player_.lock(); }
    void setDelegatePlayer(const std::shared_ptr<platform::Player>& player) { player_ = player; }

    const std::shared_ptr<platform::Button>& playButton() const { return playButton_; }
    const std::shared_ptr<platform::Button>& fullButton() const { return fullButton_; }
    const std::shared_ptr<platform::Slider>& slider() const { return slider_; }
    const std::shared_ptr<platform::Label>& currentPlaybackTimeLabel() const { return currentLabel_; }
    const std::shared_ptr<platform::Label>& durationLabel() const { return durationLabel_; }
    bool isPlaying() const { return playing_; }
    double duration() const { return duration_; }
    double maxTimeWidth() const { return maxTimeWidth_; }

    // The play button shows the other state; the first time, the duration
    // is taken from the item. Polling restarts while playing.
    void setPlaying(bool playing);
    void setDuration(double seconds);
    static void updateDuration(double seconds, platform::Label& label);
    void updateProgress();
    void stopProgress();
    // The current-time label and the slider.
    void updatePlayBackTime(double seconds);
    // The current-time label alone; polling stops.
    void updateCurrentPlayBackTime(double seconds);
    void didSliderTouchDown();
    void didSliderValueChanged();
    // Stops polling and takes the parts down.
    void destroy();

    // View:
    void layoutSubviews() override;

private:
    void configUI();

    std::weak_ptr<platform::Player> player_;
    bool playing_ = false;
    bool inited_ = false;
    double duration_ = 0;
    double maxTimeWidth_ = 0;
    std::shared_ptr<platform::Button> playButton_;
    std::shared_ptr<platform::Button> fullButton_;
    std::shared_ptr<platform::Slider> slider_;
    std::shared_ptr<platform::Label> currentLabel_;
    std::shared_ptr<platform::Label> durationLabel_;
    platform::Subscription progress_;
};
