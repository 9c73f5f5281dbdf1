#pragma once

#include "platform/foundation/Event.h"
#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/View.h"

#include <QUrl>

#include <memory>
#include <variant>

namespace platform {
class Button;
class ImageView;
class Player;
class PlayerView;
class TapGestureRecognizer;
} // namespace platform

class KYPlayerControl;
class KYPlayerView;

// What the player views' events carry: the view it happened to.
struct KYPlayerViewEvent {
    std::weak_ptr<KYPlayerView> view;
};

// Hears the player view's full-screen and back buttons; both optional.
class KYPlayerViewDelegate {
public:
    virtual ~KYPlayerViewDelegate() = default;
    // The full-screen button turned on (true) or off (false).
    virtual void KYPlayerViewScreenRotate(bool rotate) {}
    virtual void KYPlayerViewExitFullScreen(platform::Button& button) {}
};

// Plays one network video inside a page: the poster until playback starts,
// a tip band (loading, buffering, failure with a tap to retry), a warning
// that asks before playing over a costly link, the back button of full
// screen and the control bar (KYPlayerControl), which hides 3 s after the
// last touch. It starts loading when made and plays by itself once the
// video is ready. While it plays the screen stays awake. Every start of
// playback posts playingNotification and every switch to full screen
// fullScreenNotification, naming the view, so that a page pauses its other
// videos. The owner calls shutdown() before letting go.
class KYPlayerView : public platform::View {
public:
    static const platform::Event<KYPlayerViewEvent>& playingNotification();
    static const platform::Event<KYPlayerViewEvent>& fullScreenNotification();

    // An address, an address as text, or a picture; anything else (the
    // empty state) hides the poster.
    using Poster = std::variant<std::monostate, QUrl, QString, platform::Image>;

    // Made through View::create, which runs configUI.
    explicit KYPlayerView(QUrl url, const QRectF& frame = QRectF());
    ~KYPlayerView() override;

    // Whether a video at `url` asks before it loads: on a costly (cellular)
    // link, or with no network for a remote address. Wired, Wi-Fi and an
    // unknown link count as Wi-Fi; a loopback or file address never asks.
    static bool asksBeforeLoading(const QUrl& url);

    std::shared_ptr<KYPlayerViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KYPlayerViewDelegate>& delegate) { delegate_ = delegate; }
    const QUrl& URL() const { return url_; }
    const Poster& poster() const { return poster_; }
    void setPoster(Poster poster);

    void play();
    void pause();
    void stop();
    bool isPlaying() const { return isPlaying_; }
    // Pauses, stops observing and takes every part down.
    void shutdown();

    // Null until loading starts.
    const std::shared_ptr<platform::Player>& player() const { return player_; }
    const std::shared_ptr<platform::PlayerView>& playerLayer() const { return playerLayer_; }
    const std::shared_ptr<KYPlayerControl>& videoControl() const { return videoControl_; }
    const std::shared_ptr<platform::ImageView>& posterView() const { return posterView_; }
    const std::shared_ptr<platform::Button>& backButton() const { return backButton_; }
    const std::shared_ptr<platform::View>& tipsView() const { return tipsView_; }
    const std::shared_ptr<platform::View>& networkView() const { return networkView_; }
    // The tip's text; empty while the band is hidden.
    QString tipText() const;
    bool isLoaded() const { return loaded_; }
    bool isBuffering() const { return isBuffering_; }
    bool isBarHide() const { return isBarHide_; }

    // View:
    void layoutSubviews() override;

private:
    void configUI();
    void initPlay();
    void reload();
    void continuePlay();
    void prepareToPlay();
    void onLoadStatusChange();
    void onPlaybackBufferEmpty();
    void onPlaybackLikelyToKeepUp();
    bool itemFailed() const;
    void playToEndTimeNotification();
    void appDidEnterBackground();
    void appDidEnterPlayground();
    void onPlay();
    void onPause();
    void onStop();
    void togglePlay();
    void didSliderTouchDown();
    void didSliderDone();
    void fullOrReduction();
    void clickBackButton();
    void toggleShowControl();
    void initControlViewHiddenTimer();
    void removeControlHiddenTimer();
    void hideControlView();
    void showControlView();
    static void handleScreenLightUpOrPutOut(bool keepAwake);
    void showTips(const QString& text);
    void hideTips();
    void initKVO();
    void removeKVO();
    void initNotification();
    void removeNotification();

    std::weak_ptr<KYPlayerViewDelegate> delegate_;
    QUrl url_;
    Poster poster_;
    std::shared_ptr<platform::Player> player_;
    std::shared_ptr<platform::PlayerView> playerLayer_;
    std::shared_ptr<KYPlayerControl> videoControl_;
    std::shared_ptr<platform::ImageView> posterView_;
    std::shared_ptr<platform::Button> backButton_;
    std::shared_ptr<platform::View> tipsView_;
    std::shared_ptr<platform::View> networkView_;
    std::shared_ptr<platform::TapGestureRecognizer> retryTap_;
    platform::Subscription hideBarTimer_;
    bool loaded_ = false;
    bool kvoInited_ = false;
    bool isPlaying_ = false;
    bool isBuffering_ = false;
    bool isLastPlaying_ = false;
    bool isBarHide_ = false;
    bool shutDown_ = false;
    // The item's observations, and the app's and the item's notifications.
    std::vector<platform::Subscription> kvo_;
    std::vector<platform::Subscription> notifications_;
};
