/*
 * Plays one URL inside a view and runs the overlays around the video: a poster, a back button, the
 * control bar, a cellular-data warning and a centre tips band. configUI builds them and then
 * either shows the warning or calls initPlay. initPlay makes the player once, gives it a new item
 * and subscribes to that item's events and to the app's background and foreground events. The
 * first ready status shows the bar and starts playing. onPlay, onPause and onStop keep isPlaying_,
 * the bar, the idle timer and the 3-second auto-hide timer in step, and shutdown drops every
 * subscription.
 */
#include "media/KYPlayerView.h"

#include "kit/KYPalette.h"
#include "kit/UIColorKYAdditions.h"
#include "media/KYPlayerControl.h"
#include "media/KYPlayerLook.h"
#include "platform/foundation/Scheduler.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerView.h"
#include "platform/net/Reachability.h"
#include "platform/services/ApplicationState.h"
#include "platform/services/IdleTimer.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/controls/Slider.h"
#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/text/Label.h"

#include <cmath>

using namespace platform;
using namespace KYPlayerLook;
using UIColorKYAdditions::colorWithHex;

namespace {

Image named(const char* name) {
    return Image::named(QString::fromLatin1(name));
}

bool isLoopback(const QUrl& url) {
    if (url.isLocalFile()) {
        return true;
    }
    // By its name or address only: nothing is looked up.
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))
           || host == QLatin1String("::1")
           || (host.startsWith(QLatin1String("127.")) && host.count(QLatin1Char('.')) == 3);
}

} // namespace

// Made on first use and shared by every view; onPlay posts it with the playing view as payload.
const Event<KYPlayerViewEvent>& KYPlayerView::playingNotification() {
    static const Event<KYPlayerViewEvent> event{QStringLiteral("KYPlayerPlayingNotification")};
    return event;
}

const Event<KYPlayerViewEvent>& KYPlayerView::fullScreenNotification() {
    static const Event<KYPlayerViewEvent> event{QStringLiteral("KYPlayerFullScreenNotification")};
    return event;
}

KYPlayerView::KYPlayerView(QUrl url, const QRectF& frame) : View(frame), url_(std::move(url)) {
    configUI();
}

KYPlayerView::~KYPlayerView() {
    // What the owner did not shut down still must not outlive the view.
    removeKVO();
    removeNotification();
    removeControlHiddenTimer();
    // A view still playing gives the idle timer back before it goes.
    if (isPlaying_) {
        handleScreenLightUpOrPutOut(false);
    }
    if (videoControl_) {
        videoControl_->destroy();
    }
}

// Asks on cellular data and also when the network reads as not reachable; loopback and local-file
// URLs never ask.
bool KYPlayerView::asksBeforeLoading(const QUrl& url) {
    if (isLoopback(url)) {
        return false; // no cellular data is spent on it
    }
    const auto status = net::Reachability::shared().status();
    return status == net::Reachability::Status::ReachableViaWWAN || status == net::Reachability::Status::NotReachable;
}

// Set-up

void KYPlayerView::configUI() {
    setBackgroundColor(Color::black());

    posterView_ = View::create<ImageView>();
    posterView_->setHidden(true);
    addSubview(posterView_);

    backButton_ = View::create<Button>();
    backButton_->setImage(named(kBackImage));
    backButton_->setHidden(true);
    backButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { clickBackButton(); });
    addSubview(backButton_);

    videoControl_ = std::make_shared<KYPlayerControl>(QRectF(0, 0, bounds().width(), kBarHeight));
    videoControl_->setHidden(true);
    videoControl_->playButton()->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { togglePlay(); });
    videoControl_->fullButton()->addTarget(owner(), ControlEvent::TouchUpInside,
                                           [this](Control&) { fullOrReduction(); });
    videoControl_->slider()->addTarget(owner(), ControlEvent::TouchDown, [this](Control&) { didSliderTouchDown(); });
    videoControl_->slider()->addTarget(
        owner(), ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside | ControlEvent::TouchCancel,
        [this](Control&) { didSliderDone(); });
    addSubview(videoControl_);

    networkView_ = View::create();
    networkView_->setBackgroundColor(Color::black());
    networkView_->setHidden(true);
    auto warning = View::create<Label>();
    warning->setTag(kWarningLabelTag);
    warning->setText(kCellularWarning);
    warning->setTextColor(Color::white());
    warning->setFont(Font::system(kWarningFontSize));
    warning->setTextAlignment(TextAlignment::Center);
    networkView_->addSubview(warning);
    auto continueButton = View::create<Button>();
    continueButton->setTag(kContinueButtonTag);
    continueButton->setTitle(kContinuePlay);
    continueButton->setTitleColor(colorWithHex(KYPalette::kAccent));
    continueButton->titleLabel()->setFont(Font::system(kContinueFontSize));
    continueButton->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { continuePlay(); });
    networkView_->addSubview(continueButton);
    addSubview(networkView_);

    tipsView_ = View::create();
    tipsView_->setHidden(true);
    // The band lies over the middle of the video; with interaction off, taps there reach the
    // view's own toggle. Interaction is turned on only while the failure tip offers a retry.
    tipsView_->setUserInteractionEnabled(false);
    auto logo = View::create<ImageView>(named(kTipsLogo));
    // Children are found again by tag in layoutSubviews and the tip methods; the logo uses the
    // tip's tag plus one.
    logo->setTag(kTipsLabelTag + 1);
    tipsView_->addSubview(logo);
    auto tip = View::create<Label>();
    tip->setTag(kTipsLabelTag);
    tip->setFont(Font::system(kTipsFontSize));
    tip->setTextColor(Color::white());
    tip->setTextAlignment(TextAlignment::Center);
    tip->setShadowColor(Color::grey(0, kTipsShadowAlpha));
    tip->setShadowOffset(QSizeF(kTipsShadowOffset, kTipsShadowOffset));
    tipsView_->addSubview(tip);
    addSubview(tipsView_);

    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget(owner(), [this](GestureRecognizer&) { toggleShowControl(); });
    addGestureRecognizer(tap);
    // Laid out now so the overlays have frames before anything is shown.
    layoutSubviews();

    // On a cellular or absent network nothing loads until the user taps Continue.
    if (asksBeforeLoading(url_)) {
        networkView_->setHidden(false);
        return;
    }
    initPlay();
}

void KYPlayerView::layoutSubviews() {
    const double w = bounds().width();
    const double h = bounds().height();
    posterView_->setFrame(bounds());
    if (playerLayer_) {
        playerLayer_->setFrame(bounds());
    }
    backButton_->setFrame(QRectF(kBackButtonX, kBackButtonY, kBackButtonSize, kBackButtonSize));
    videoControl_->setFrame(QRectF(0, h - kBarHeight, w, kBarHeight));
    tipsView_->setFrame(QRectF(0, (h - kTipsHeight) / 2, w, kTipsHeight));
    // Example with the 50-high band: the logo's centre sits at 15, ten above the band's middle,
    // and the tip label starts 5 below the logo, inset 10 on each side.
    if (auto logo = std::dynamic_pointer_cast<ImageView>(tipsView_->viewWithTag(kTipsLabelTag + 1))) {
        const QSizeF size = logo->image().size();
        logo->setFrame(QRectF(
            QPointF(w / 2, kTipsHeight / 2 - kTipsLogoRise) - QPointF(size.width() / 2, size.height() / 2), size));
        if (auto tip = tipsView_->viewWithTag(kTipsLabelTag)) {
            tip->setFrame(QRectF(kTipsLabelInset, logo->frame().bottom() + kTipsLabelGap, w - 2 * kTipsLabelInset,
                                 kTipsLabelHeight));
        }
    }
    networkView_->setFrame(bounds());
    if (auto warning = networkView_->viewWithTag(kWarningLabelTag)) {
        // The warning is centred 15 above the middle and the Continue button sits just under it.
        warning->setFrame(QRectF(w / 2 - kWarningLabelWidth / 2, h / 2 - kWarningLabelRise - kWarningLabelHeight / 2,
                                 kWarningLabelWidth, kWarningLabelHeight));
        if (auto button = networkView_->viewWithTag(kContinueButtonTag)) {
            button->setFrame(
                QRectF(w / 2 - kContinueWidth / 2, warning->frame().bottom(), kContinueWidth, kContinueHeight));
        }
    }
}

void KYPlayerView::setPoster(Poster poster) {
    poster_ = std::move(poster);
    if (const auto* url = std::get_if<QUrl>(&poster_)) {
        posterView_->setImageURL(*url);
    } else if (const auto* text = std::get_if<QString>(&poster_)) {
        posterView_->setImageURL(QUrl(*text));
    } else if (const auto* image = std::get_if<Image>(&poster_)) {
        posterView_->setImage(*image);
    } else {
        posterView_->setHidden(true);
        return;
    }
    posterView_->setHidden(false);
}

// Loading

void KYPlayerView::continuePlay() {
    networkView_->setHidden(true);
    initPlay();
}

void KYPlayerView::initPlay() {
    showTips(kLoadingTip);
    initNotification();
    // The player and its layer are made once and reused by reload; the layer goes just above the
    // poster, so the poster stays under the video.
    if (!player_) {
        player_ = Player::create();
        player_->setVolume(1.0);
        playerLayer_ = View::create<PlayerView>(bounds());
        playerLayer_->setVideoGravity(VideoGravity::ResizeAspect);
        playerLayer_->setUserInteractionEnabled(false);
        playerLayer_->setPlayer(player_);
        insertSubviewAbove(playerLayer_, posterView_.get());
        videoControl_->setDelegatePlayer(player_);
    }
    // Each call loads a fresh item from url_ and observes that item.
    player_->replaceCurrentItem(PlayerItem::create(url_));
    initKVO();
}

void KYPlayerView::reload() {
    tipsView_->setUserInteractionEnabled(false);
    if (retryTap_) {
        tipsView_->removeGestureRecognizer(retryTap_.get());
        retryTap_.reset();
    }
    removeKVO();
    removeNotification();
    // The old item's observers and the app observers are cleared before it is replaced, so its
    // late reports cannot reach the view. reload is reached only from the failure tap, after
    // initPlay has made player_.
    player_->replaceCurrentItem(nullptr);
    initPlay();
}

void KYPlayerView::initKVO() {
    const auto item = player_ ? player_->currentItem() : nullptr;
    if (!item) {
        return;
    }
    kvo_.push_back(item->observeStatus([this](PlayerItem::Status) { onLoadStatusChange(); }));
    kvo_.push_back(item->observePlaybackBufferEmpty([this](bool) { onPlaybackBufferEmpty(); }));
    kvo_.push_back(item->observePlaybackLikelyToKeepUp([this](bool) { onPlaybackLikelyToKeepUp(); }));
    // Only this view's own item ends it.
    kvo_.push_back(item->observeDidPlayToEnd([this] { playToEndTimeNotification(); }));
    // play() reads this flag to re-observe after onStop dropped the subscriptions.
    kvoInited_ = true;
}

void KYPlayerView::removeKVO() {
    kvo_.clear();
    kvoInited_ = false;
}

void KYPlayerView::initNotification() {
    // Dropping the old subscriptions first keeps one of each, however often loading runs.
    removeNotification();
    auto& app = ApplicationState::shared();
    notifications_.push_back(app.observeDidEnterBackground([this] { appDidEnterBackground(); }));
    notifications_.push_back(app.observeWillEnterForeground([this] { appDidEnterPlayground(); }));
}

void KYPlayerView::removeNotification() {
    notifications_.clear();
}

void KYPlayerView::onLoadStatusChange() {
    const auto item = player_->currentItem();
    switch (item->status()) {
    case PlayerItem::Status::ReadyToPlay:
        // The first ready status starts playback; a later one only hides the tips and updates the
        // state without calling the player's play.
        if (!loaded_) {
            prepareToPlay();
        } else {
            hideTips();
            onPlay();
        }
        break;
    case PlayerItem::Status::Failed:
        // A failure after the video has once loaded leaves the tips as they are.
        if (!loaded_) {
            showTips(kFailedTip);
            tipsView_->setUserInteractionEnabled(true);
            retryTap_ = std::make_shared<TapGestureRecognizer>();
            retryTap_->addTarget(owner(), [this](GestureRecognizer&) {
                // The band's own recogniser goes with the reload: not from
                // inside its own action.
                Scheduler::main().async(owner(), [this] { reload(); });
            });
            tipsView_->addGestureRecognizer(retryTap_);
        }
        break;
    case PlayerItem::Status::Unknown:
        break;
    }
}

void KYPlayerView::prepareToPlay() {
    loaded_ = true;
    // loaded_ also enables tapping the video to show or hide the bar.
    posterView_->setHidden(true);
    networkView_->setHidden(true);
    hideTips();
    videoControl_->setHidden(false);
    videoControl_->setPlaying(true);
    initControlViewHiddenTimer();
    play();
}

bool KYPlayerView::itemFailed() const {
    const auto item = player_ ? player_->currentItem() : nullptr;
    return item && item->status() == PlayerItem::Status::Failed;
}

// What is still said of a failed item changes nothing: the retry tip stays.
void KYPlayerView::onPlaybackBufferEmpty() {
    if (itemFailed()) {
        return;
    }
    isBuffering_ = true;
    showTips(kBufferingTip);
}

void KYPlayerView::onPlaybackLikelyToKeepUp() {
    if (itemFailed()) {
        return;
    }
    isBuffering_ = false;
    hideTips();
}

void KYPlayerView::playToEndTimeNotification() {
    onStop();
}

void KYPlayerView::appDidEnterBackground() {
    // Remembered so that returning to the foreground resumes only what was playing.
    isLastPlaying_ = isPlaying_;
    pause();
}

void KYPlayerView::appDidEnterPlayground() {
    if (isLastPlaying_) {
        play();
    }
}

// Playback

void KYPlayerView::play() {
    if (isPlaying_ || !player_) {
        return;
    }
    // After a stop the item's subscriptions are gone; they come back here, so the end event is
    // heard again.
    if (!kvoInited_) {
        initKVO();
    }
    player_->play();
    onPlay();
}

void KYPlayerView::pause() {
    if (!isPlaying_) {
        return;
    }
    player_->pause();
    onPause();
}

void KYPlayerView::stop() {
    if (!isPlaying_) {
        return;
    }
    player_->pause();
    onStop();
}

void KYPlayerView::onPlay() {
    isPlaying_ = true;
    videoControl_->setPlaying(true);
    handleScreenLightUpOrPutOut(true);
    initControlViewHiddenTimer();
    const auto keep = shared_from_this(); // alive while its observers hear it
    playingNotification().postFrom(this, {std::static_pointer_cast<KYPlayerView>(shared_from_this())});
}

void KYPlayerView::onPause() {
    isPlaying_ = false;
    videoControl_->setPlaying(false);
    handleScreenLightUpOrPutOut(false);
    removeControlHiddenTimer();
}

void KYPlayerView::onStop() {
    isPlaying_ = false;
    removeKVO();
    // Rewinds to the start and resets the slider and current time, so the next play begins at 0.
    player_->seekToTime(0);
    videoControl_->slider()->setValue(0);
    videoControl_->setPlaying(false);
    videoControl_->updateCurrentPlayBackTime(0);
    handleScreenLightUpOrPutOut(false);
    removeControlHiddenTimer();
}

void KYPlayerView::shutdown() {
    // Keeps showControlView's fade-in from re-arming the hide timer after shutdown.
    shutDown_ = true;
    if (player_) {
        player_->pause();
    }
    if (isPlaying_) {
        isPlaying_ = false;
        handleScreenLightUpOrPutOut(false);
    }
    removeKVO();
    removeNotification();
    removeControlHiddenTimer();
    videoControl_->destroy();
    // A copy, because removing a view changes subviews().
    for (const auto& view : std::vector<std::shared_ptr<View>>(subviews())) {
        view->removeFromSuperview();
    }
}

void KYPlayerView::handleScreenLightUpOrPutOut(bool keepAwake) {
    // True keeps the screen from dimming while playing; every stop path passes false.
    IdleTimer::shared().setDisabled(keepAwake);
}

// Controls

void KYPlayerView::togglePlay() {
    // Taps are ignored while buffering. The button is selected while paused, so it is flipped
    // first and then read: selected pauses, unselected plays.
    if (isBuffering_) {
        return;
    }
    const auto& button = videoControl_->playButton();
    button->setSelected(!button->isSelected());
    if (button->isSelected()) {
        pause();
    } else {
        play();
    }
}

void KYPlayerView::didSliderTouchDown() {
    removeControlHiddenTimer();
    videoControl_->didSliderTouchDown();
}

void KYPlayerView::didSliderDone() {
    if (isPlaying_) {
        // pause() marks the button as paused; it is set back at once because a finished seek below
        // plays again.
        pause();
        videoControl_->playButton()->setSelected(false);
    }
    // The seek lands on a whole second, as the label shows: 12.5 goes to 13.
    const double t = std::round(videoControl_->slider()->value()); // halves away from zero
    videoControl_->updateCurrentPlayBackTime(t);
    if (!player_) {
        return;
    }
    player_->seekToTime(t, guarded(owner(), [this](bool finished) {
                            if (finished) {
                                play();
                            } else {
                                hideTips();
                            }
                        }));
}

void KYPlayerView::fullOrReduction() {
    const auto& button = videoControl_->fullButton();
    button->setSelected(!button->isSelected());
    // The back button shows only in full screen.
    backButton_->setHidden(!button->isSelected());
    // The delegate may take this view out of its page, so the view is kept alive through the call.
    const auto keep = shared_from_this();
    if (auto delegate = delegate_.lock()) {
        // The page's controller presents full screen on true; the full-screen screen exits on
        // false.
        delegate->KYPlayerViewScreenRotate(button->isSelected());
    }
    if (button->isSelected()) {
        // Posted only on entering full screen.
        fullScreenNotification().postFrom(this, {std::static_pointer_cast<KYPlayerView>(shared_from_this())});
    }
}

void KYPlayerView::clickBackButton() {
    backButton_->setHidden(true);
    const auto keep = shared_from_this();
    if (auto delegate = delegate_.lock()) {
        delegate->KYPlayerViewExitFullScreen(*backButton_);
    }
}

void KYPlayerView::toggleShowControl() {
    // Before the first load the bar is hidden and taps do nothing.
    if (!loaded_) {
        return;
    }
    if (isBarHide_) {
        showControlView();
    } else {
        hideControlView();
    }
}

void KYPlayerView::initControlViewHiddenTimer() {
    removeControlHiddenTimer();
    // Re-armed on each play and each fade-in: three seconds without a touch hide the bar.
    hideBarTimer_ = Scheduler::main().scheduleAfter(
        kHideControlsSeconds, [this] { hideControlView(); }, RunLoopMode::Default);
}

void KYPlayerView::removeControlHiddenTimer() {
    hideBarTimer_.reset();
}

void KYPlayerView::hideControlView() {
    hideBarTimer_.reset();
    // The bar and back button fade to transparent but stay in the hierarchy.
    Animator::animate(kControlsFadeSeconds, [this] {
        videoControl_->setAlpha(0);
        backButton_->setAlpha(0);
    });
    isBarHide_ = true;
}

void KYPlayerView::showControlView() {
    removeControlHiddenTimer();
    Animator::animate(
        kControlsFadeSeconds,
        [this] {
            videoControl_->setAlpha(1);
            backButton_->setAlpha(1);
        },
        guarded(owner(), [this](bool) {
            // After shutdown the fade-in ends without starting a new hide timer.
            if (!shutDown_) {
                initControlViewHiddenTimer();
            }
        }));
    isBarHide_ = false;
}

// Tips

QString KYPlayerView::tipText() const {
    // Empty while the band is hidden, whatever text the label still holds.
    if (tipsView_->isHidden()) {
        return {};
    }
    const auto tip = std::dynamic_pointer_cast<Label>(tipsView_->viewWithTag(kTipsLabelTag));
    return tip ? tip->text() : QString();
}

void KYPlayerView::showTips(const QString& text) {
    if (auto tip = std::dynamic_pointer_cast<Label>(tipsView_->viewWithTag(kTipsLabelTag))) {
        tip->setText(text);
    }
    tipsView_->setHidden(false);
}

void KYPlayerView::hideTips() {
    tipsView_->setHidden(true);
}
