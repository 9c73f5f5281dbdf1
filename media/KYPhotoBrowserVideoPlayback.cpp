/*
 * Runs the video side of one photo browser page, from a stored or remote video to playback with a
 * control bar. modelDidChange shows the bar when the video is already playable. initVideo then
 * chooses what to do: play the cached file, follow a download that is already running, or show a
 * play button whose tap starts the download into the video cache. playVideoWithPath gives the file
 * to a player whose view sits over the poster. The item's ready and ended events call mediaReady
 * and playbackFinished, a one-second repeating timer moves the time text and the bar, and a pan on
 * the bar seeks once hitThumb has armed it. The views are built lazily, kept as members and found
 * again by tag; resetPlayer and stopPlayer take everything down for reuse.
 */
#include "media/KYPhotoBrowserVideoPlayback.h"

#include "media/KYFanProgressBar.h"
#include "media/KYPhotoBrowserCell.h"
#include "media/KYPhotoBrowserDownloader.h"

#include "kit/UIColorKYAdditions.h"

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Timer.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerView.h"
#include "platform/net/HttpClient.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/gestures/PanGestureRecognizer.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/text/Label.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kPlayButtonImage = QStringLiteral("button_video_play");
const QString kVideoPauseImage = QStringLiteral("icon_player_pause");
const QString kVideoPlayImage = QStringLiteral("icon_player_play");
const QString kVideoLoadErrorImage = QStringLiteral("image_photoBrowser_loadError");
// The text both time labels start with, and the text the elapsed label returns to on reset.
const QString kZeroTime = QStringLiteral("00:00");

// Builds a one-line centred label in the time font and colour, showing "00:00". The elapsed and
// duration labels both come from here and are told apart only by their tag.
std::shared_ptr<platform::Label> timeLabel(const QRectF& frame, int tag) {
    auto label = platform::View::create<platform::Label>(frame);
    label->setTag(tag);
    label->setFont(platform::Font::system(KYPhotoBrowserVideoPlayback::kTimeFontSize));
    label->setTextColor(UIColorKYAdditions::colorWithHex(KYPhotoBrowserVideoPlayback::kTimeColor));
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setNumberOfLines(1);
    label->setText(kZeroTime);
    return label;
}

} // namespace

// Keeps a plain reference to the page, so the page must outlive this object.
KYPhotoBrowserVideoPlayback::KYPhotoBrowserVideoPlayback(KYPhotoBrowserCell& cell) : cell_(cell) {}

// The player can be shared through player(), so dropping this object's reference may not stop it.
// stopPlayer pauses it, empties it and ends the pending blocks and observations that capture this.
KYPhotoBrowserVideoPlayback::~KYPhotoBrowserVideoPlayback() {
    stopPlayer();
}

// Negative input clamps to 0, and minutes are not capped at 60. For example, 75.5 rounds to 76 and
// gives "01:16", while 3725 gives "62:05".
QString KYPhotoBrowserVideoPlayback::timeText(double seconds) {
    const auto whole = std::llround(std::max(seconds, 0.0));
    return QStringLiteral("%1:%2").arg(whole / 60, 2, 10, QLatin1Char('0')).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// Built once and centred in the scroll view's frame at that moment; layoutInPage centres it again
// when the page changes size. Its tap target is tied to this object's lifetime, so the tap stops
// once the object is gone.
const std::shared_ptr<platform::Button>& KYPhotoBrowserVideoPlayback::playButton() {
    if (!playButton_) {
        const platform::Image image = platform::Image::named(kPlayButtonImage);
        playButton_ = platform::View::create<platform::Button>();
        playButton_->setImage(image);
        const QSizeF area = cell_.scrollView()->frame().size();
        playButton_->setFrame(QRectF((area.width() - image.size().width()) / 2,
                                     (area.height() - image.size().height()) / 2, image.size().width(),
                                     image.size().height()));
        playButton_->addTarget(lifetime().owner(), platform::ControlEvent::TouchUpInside,
                               [this](platform::Control&) { playButtonClick(); });
    }
    return playButton_;
}

// Built once, with touches off until mediaReady turns them on. Every child keeps a tag, so the
// other methods find it through panelView.
const std::shared_ptr<platform::View>& KYPhotoBrowserVideoPlayback::controlPanel() {
    if (controlPanel_) {
        return controlPanel_;
    }
    // Along the bottom of the page, as wide as it.
    const QRectF page = cell_.pageFrame();
    const double W = page.width();
    controlPanel_ =
        platform::View::create(QRectF(page.left(), page.bottom() - kControlBarHeight, W, kControlBarHeight));
    controlPanel_->setBackgroundColor(platform::Color::clear());
    controlPanel_->setUserInteractionEnabled(false);

    // The pause icon's size sets the toggle's size and the row height (icon height + 10) that the
    // time labels and the track share.
    const QSizeF B = platform::Image::named(kVideoPauseImage).size();
    auto toggle = platform::View::create<platform::Button>();
    // The toggle starts on the pause image because the panel first shows while playback begins.
    toggle->setFrame(QRectF(0, 15, B.width() + 20, B.height() + 10));
    toggle->setTag(kPlayTag);
    toggle->setImage(platform::Image::named(kVideoPauseImage));
    toggle->setImageEdgeInsets(platform::EdgeInsets{0, 5, 0, 0});
    toggle->addTarget(lifetime().owner(), platform::ControlEvent::TouchUpInside,
                      [this](platform::Control&) { togglePlay(); });
    controlPanel_->addSubview(toggle);

    const double rowHeight = B.height() + 10;
    auto elapsed = timeLabel(QRectF(toggle->frame().right(), 15, kTimeLabelWidth, rowHeight), kElapsedTag);
    controlPanel_->addSubview(elapsed);

    const double trackX = elapsed->frame().right() + 5;
    // These starting frames fill the width. For W = 375 and a 20-point-wide icon: the toggle is 40
    // wide, the elapsed label ends at 88, and the track runs from 93 with width 375 − 88 − 20 − 48
    // = 219. The duration label then sits at 317–365, which leaves 10 at the right, the same
    // layout the constraints below hold.
    auto track = platform::View::create(
        QRectF(trackX, rowHeight * 0.5 + 15 - 0.5, W - elapsed->frame().right() - 10 - 10 - kTimeLabelWidth, 0.5));
    track->setTag(kTrackTag);
    track->setBackgroundColor(platform::Color::white());
    controlPanel_->addSubview(track);

    // Covers the part of the track not yet played: it starts at x 0 at full width, and
    // updateVideoProgressAtTime moves its left edge to the playback position.
    auto remaining = platform::View::create(QRectF(QPointF(), track->bounds().size()));
    remaining->setTag(kRemainingTag);
    remaining->setBackgroundColor(UIColorKYAdditions::colorWithHex(kTimeColor));
    track->addSubview(remaining);

    auto thumb = platform::View::create<platform::Button>();
    // The thumb is a child of the remaining view, so it moves with that view's left edge. The
    // offset of −kThumbSize/2 centres it on that edge, and −19.5 centres its 40-point square on
    // the half-point line.
    thumb->setFrame(QRectF(-kThumbSize / 2, -19.5, kThumbSize, kThumbSize));
    thumb->setTag(kThumbTag);
    thumb->setBackgroundColor(platform::Color::clear());
    // The small white dot is only drawn and takes no touches. The larger clear button around it is
    // what hitThumb tests.
    auto dot = platform::View::create(
        QRectF((kThumbSize - kThumbDotSize) / 2, (kThumbSize - kThumbDotSize) / 2, kThumbDotSize, kThumbDotSize));
    dot->setBackgroundColor(platform::Color::white());
    dot->setCornerRadius(kThumbDotSize / 2);
    dot->setClipsToBounds(true);
    dot->setUserInteractionEnabled(false);
    thumb->addSubview(dot);
    remaining->addSubview(thumb);

    auto duration = timeLabel(QRectF(track->frame().right() + 5, 15, kTimeLabelWidth, rowHeight), kDurationTag);
    controlPanel_->addSubview(duration);
    // The track takes what the times leave of the page's width.
    platform::Constraints::make(duration, [&](platform::ConstraintMaker& make) {
        make.right().equalToSuperview().offset(-10);
        make.top().equalToSuperview().offset(15);
        make.size().equalTo(QSizeF(kTimeLabelWidth, rowHeight));
    });
    platform::Constraints::make(track, [&](platform::ConstraintMaker& make) {
        make.left().equalTo(elapsed->right()).offset(5);
        make.right().equalTo(duration->left()).offset(-5);
        make.top().equalToSuperview().offset(rowHeight * 0.5 + 15 - 0.5);
        make.height().equalTo(0.5);
    });

    // Covers the whole panel with one finger. dragVideoProgress only seeks after hitThumb has set
    // dragEnable_, so a drag that starts off the thumb only tells the delegate.
    auto pan = std::make_shared<platform::PanGestureRecognizer>();
    pan->setMinimumNumberOfTouches(1);
    pan->setMaximumNumberOfTouches(1);
    pan->addTarget(lifetime().owner(), [this](platform::GestureRecognizer& recognizer) {
        dragVideoProgress(static_cast<platform::PanGestureRecognizer&>(recognizer));
    });
    controlPanel_->addGestureRecognizer(pan);
    return controlPanel_;
}

// Uses the page frame for both views; playButton() first centred the button in the scroll view's
// frame instead.
void KYPhotoBrowserVideoPlayback::layoutInPage() {
    const QRectF page = cell_.pageFrame();
    if (controlPanel_) {
        controlPanel_->setFrame(
            QRectF(page.left(), page.bottom() - kControlBarHeight, page.width(), kControlBarHeight));
    }
    if (playButton_) {
        const QSizeF size = playButton_->currentImage().size();
        playButton_->setFrame(QRectF((page.width() - size.width()) / 2, (page.height() - size.height()) / 2,
                                     size.width(), size.height()));
    }
}

// Calls controlPanel(), so a lookup builds the panel if it does not exist yet.
std::shared_ptr<platform::View> KYPhotoBrowserVideoPlayback::panelView(int tag) {
    return controlPanel()->viewWithTag(tag);
}

// Clearing the identifier makes the stillMine check in downloadVideoWithPath fail for any earlier
// callbacks. The bar is added here only for a video that can play now; otherwise playVideoWithPath
// adds it later.
void KYPhotoBrowserVideoPlayback::modelDidChange() {
    // Reports of another medium's download are not this page's any more.
    downloadingIdentifier_.clear();
    const auto& model = cell_.model();
    if (model && model->mediaType() == KYPhotoBrowserMediaTypeVideo && !model->videoPlayableURL().isEmpty()) {
        cell_.contentView()->addSubview(controlPanel());
    }
}

// The player and its view are made once and reused for every medium this page shows. The view
// joins the scroll view only in playVideoWithPath.
void KYPhotoBrowserVideoPlayback::ensurePlayer() {
    if (player_) {
        return;
    }
    player_ = platform::Player::create();
    playerView_ = platform::View::create<platform::PlayerView>();
    playerView_->setBackgroundColor(platform::Color::clear());
    playerView_->setVideoGravity(platform::VideoGravity::ResizeAspect);
    playerView_->setPlayer(player_);
    // Touches on the picture close the page as on a photo.
    playerView_->setUserInteractionEnabled(false);
}

bool KYPhotoBrowserVideoPlayback::isPlaying() const {
    return player_ && player_->currentItem() && player_->rate() > 0;
}

// Returns 0 without an item or for a non-finite length. updateVideoProgressAtTime treats 0 as
// nothing to draw.
double KYPhotoBrowserVideoPlayback::duration() const {
    if (!player_ || !player_->currentItem()) {
        return 0;
    }
    const double d = player_->currentItem()->duration();
    return std::isfinite(d) ? d : 0;
}

// Checks the options in order: a playable file plays unless an item is already there; a page
// already loading does nothing; a download the shared loader is already running for this address
// is followed again, so its progress shows; otherwise the play button is offered.
void KYPhotoBrowserVideoPlayback::initVideo() {
    const auto& model = cell_.model();
    if (!model || model->mediaType() != KYPhotoBrowserMediaTypeVideo || model->videoUrl().isEmpty()) {
        return;
    }
    const QUrl playable = model->videoPlayableURL();
    if (!playable.isEmpty()) {
        if (player_ && player_->currentItem()) {
            return; // already loading or playing
        }
        playVideoWithPath(playable);
        return;
    }
    if (cell_.isLoading_) {
        return;
    }
    if (KYPhotoBrowserDownloader::defaultLoader().isDownloading(QUrl(model->videoUrl()))) {
        downloadVideoWithPath(model->videoUrl());
        return;
    }
    playButton()->setHidden(false);
    cell_.scrollView()->addSubview(playButton());
}

// Hides the button before starting, so it cannot be tapped a second time during the download.
void KYPhotoBrowserVideoPlayback::playButtonClick() {
    playButton()->setHidden(true);
    if (cell_.model()) {
        downloadVideoWithPath(cell_.model()->videoUrl());
    }
}

void KYPhotoBrowserVideoPlayback::downloadVideoWithPath(const QString& address) {
    const auto& model = cell_.model();
    if (!model) {
        return;
    }
    cell_.isLoading_ = true;
    cell_.progressBar()->setProgress(0);
    cell_.progressBar()->setHidden(false);
    downloadingIdentifier_ = model->videoIdentifier();
    const QString identifier = downloadingIdentifier_;
    // The page is held weakly, and this object is captured raw. Both are used only after stillMine
    // has confirmed that the page still exists and still waits for this video.
    const std::weak_ptr<platform::View> weak = cell_.weak_from_this();
    // Both blocks ask whether the page still shows this video: a page
    // reused for another medium ignores them.
    const auto stillMine = [this, weak, identifier] { return weak.lock() && downloadingIdentifier_ == identifier; };
    KYPhotoBrowserDownloader::defaultLoader().downloadWithUrl(
        QUrl(address), KYPhotoBrowserModel::videoURLWithIdentifier(identifier),
        [this, stillMine](double fraction) {
            if (stillMine() && !cell_.isDismissing_) {
                cell_.progressBar()->setProgress(fraction * 100);
            }
        },
        [this, stillMine, weak](const platform::net::HttpResponse&, const QUrl& file,
                                const std::optional<platform::Error>& error) {
            if (!stillMine()) {
                return;
            }
            // Keeps the page alive for the rest of the callback. The loading state is cleared even
            // for a page that is being dismissed, but such a page gets no view changes.
            const auto keep = weak.lock();
            downloadingIdentifier_.clear();
            cell_.isLoading_ = false;
            if (cell_.isDismissing_) {
                return;
            }
            cell_.progressBar()->setHidden(true);
            if (error) {
                // On failure, the error picture goes through the page's normal image path instead
                // of playing.
                cell_.loadImageCallback(platform::Image::named(kVideoLoadErrorImage));
                return;
            }
            playVideoWithPath(file);
        });
}

// Adds the bar and puts the player view over the poster's frame. The observations are stored in
// members, so a new item replaces the old item's observations. Both callbacks ignore events once
// resetPlayer has taken the player view out.
void KYPhotoBrowserVideoPlayback::playVideoWithPath(const QUrl& url) {
    ensurePlayer();
    cell_.contentView()->addSubview(controlPanel());
    cell_.scrollView()->addSubview(playerView_);
    playerView_->setFrame(cell_.imageView()->frame());
    auto item = platform::PlayerItem::create(url);
    itemStatus_ = item->observeStatus([this](platform::PlayerItem::Status status) {
        if (status == platform::PlayerItem::Status::ReadyToPlay && playerView_->superview()) {
            mediaReady();
        }
    });
    itemEnded_ = item->observeDidPlayToEnd([this] {
        if (playerView_->superview()) {
            playbackFinished();
        }
    });
    player_->replaceCurrentItem(item);
    // Playback is asked for at once; the poster, the timer and the duration wait for mediaReady
    // when the item is ready.
    player_->play();
}

// The poster stays for kPosterHideDelay after readiness, then hides. The bar now takes touches,
// the timer starts, and the duration label gets its text.
void KYPhotoBrowserVideoPlayback::mediaReady() {
    posterHide_ =
        platform::Scheduler::main().scheduleAfter(kPosterHideDelay, [this] { cell_.imageView()->setHidden(true); });
    controlPanel()->setUserInteractionEnabled(true);
    startPlayerTimer();
    if (auto label = std::dynamic_pointer_cast<platform::Label>(panelView(kDurationTag))) {
        label->setText(timeText(duration()));
    }
}

// After kEndResetDelay, the bar returns to the start with the play icon, and the player is paused
// and sought to 0, so togglePlay replays from the beginning.
void KYPhotoBrowserVideoPlayback::playbackFinished() {
    stopPlayerTimer();
    endReset_ = platform::Scheduler::main().scheduleAfter(kEndResetDelay, [this] {
        updatePlayButtonState(true);
        if (auto remaining = panelView(kRemainingTag)) {
            platform::Animator::removeAllAnimations(*remaining);
        }
        updateVideoProgressAtTime(0, false);
        if (player_) {
            player_->pause();
            player_->seekToTime(0);
        }
    });
}

// The icon shows the action a tap will take: pausing shows the play image, and playing shows the
// pause image.
void KYPhotoBrowserVideoPlayback::togglePlay() {
    if (!player_) {
        return;
    }
    if (isPlaying()) {
        updatePlayButtonState(true);
        player_->pause();
        stopPlayerTimer();
    } else {
        updatePlayButtonState(false);
        player_->play();
        startPlayerTimer();
    }
}

void KYPhotoBrowserVideoPlayback::updatePlayButtonState(bool paused) {
    if (auto button = std::dynamic_pointer_cast<platform::Button>(panelView(kPlayTag))) {
        button->setImage(platform::Image::named(paused ? kVideoPlayImage : kVideoPauseImage));
    }
}

// Stops any previous timer first so only one is ever running. Firing it at once updates the bar
// now instead of a second later.
void KYPhotoBrowserVideoPlayback::startPlayerTimer() {
    stopPlayerTimer();
    // Common mode: the bar moves on while the user scrolls or drags.
    playerTimer_ = platform::Timer::scheduled(
        kTimerInterval, true, lifetime().owner(), [this](platform::Timer&) { videoPlaying(); },
        platform::RunLoopMode::Common);
    playerTimer_->fire();
}

void KYPhotoBrowserVideoPlayback::stopPlayerTimer() {
    if (playerTimer_ && playerTimer_->isValid()) {
        playerTimer_->invalidate();
    }
    playerTimer_.reset();
}

void KYPhotoBrowserVideoPlayback::videoPlaying() {
    if (player_) {
        updateVideoProgressAtTime(player_->currentTime(), true);
    }
}

// A non-finite time counts as 0, and a time past the duration is held at the duration.
void KYPhotoBrowserVideoPlayback::updateVideoProgressAtTime(double seconds, bool animated) {
    double t = std::isfinite(seconds) ? seconds : 0;
    const double d = duration();
    if (d <= 0) {
        return;
    }
    t = std::min(t, d);
    if (auto label = std::dynamic_pointer_cast<platform::Label>(panelView(kElapsedTag))) {
        label->setText(timeText(t));
    }
    const auto track = panelView(kTrackTag);
    const auto remaining = panelView(kRemainingTag);
    const double width = track->bounds().width();
    // Animated, the bar glides to where playback will be a second later.
    const double x = width * std::min(animated ? t + 1 : t, d) / d;
    // Animated ticks never move the bar backwards or redo a move already made. Seeks and resets
    // use the non-animated path.
    if (animated && remaining->frame().x() >= x) {
        return;
    }
    const QRectF frame(x, remaining->frame().y(), width - x, remaining->frame().height());
    if (animated) {
        platform::AnimationOptions options;
        options.duration = kTimerInterval;
        options.curve = platform::AnimationCurve::Linear;
        options.allowUserInteraction = true;
        platform::Animator::animate(options, [&] { remaining->setFrame(frame); });
    } else {
        // Drops any glide still running, so the new position is not overwritten by an old
        // animation.
        platform::Animator::removeAllAnimations(*remaining);
        platform::Animator::performWithoutAnimation([&] { remaining->setFrame(frame); });
    }
}

// Puts the bar back to its first state: off the page, taking no touches, on the pause icon, full
// width and showing "00:00". The duration label keeps its text until the next mediaReady.
void KYPhotoBrowserVideoPlayback::resetPlayer() {
    if (playerView_) {
        playerView_->removeFromSuperview();
    }
    if (controlPanel_) {
        controlPanel_->removeFromSuperview();
        controlPanel_->setUserInteractionEnabled(false);
        updatePlayButtonState(false);
        if (auto remaining = panelView(kRemainingTag)) {
            platform::Animator::removeAllAnimations(*remaining);
            platform::Animator::performWithoutAnimation(
                [&] { remaining->setFrame(QRectF(QPointF(), panelView(kTrackTag)->bounds().size())); });
        }
        if (auto label = std::dynamic_pointer_cast<platform::Label>(panelView(kElapsedTag))) {
            label->setText(kZeroTime);
        }
    }
    if (playButton_) {
        playButton_->removeFromSuperview();
    }
    stopPlayer();
}

// Dropping the subscriptions cancels the poster-hide and end-reset blocks and the item
// observations. The player and its view are kept for reuse.
void KYPhotoBrowserVideoPlayback::stopPlayer() {
    posterHide_.reset();
    endReset_.reset();
    itemStatus_.reset();
    itemEnded_.reset();
    if (player_ && player_->currentItem()) {
        player_->pause();
        player_->replaceCurrentItem(nullptr);
    }
    stopPlayerTimer();
}

// Answers only while the bar is on a superview and not hidden. A hit sets dragEnable_ as a side
// effect, which arms the pan that follows; the point is converted from the given page.
std::shared_ptr<platform::View> KYPhotoBrowserVideoPlayback::hitThumb(KYPhotoBrowserCell& cell, const QPointF& point) {
    if (!controlPanel_ || !controlPanel_->superview() || controlPanel_->isHidden()) {
        return nullptr;
    }
    const auto thumb = panelView(kThumbTag);
    const QPointF local = thumb->convertPointFrom(point, &cell);
    if (!thumb->bounds().contains(local)) {
        return nullptr;
    }
    dragEnable_ = true;
    return thumb;
}

void KYPhotoBrowserVideoPlayback::dragVideoProgress(platform::PanGestureRecognizer& pan) {
    using State = platform::GestureRecognizer::State;
    const State state = pan.state();
    // The delegate hears every begin and end of a pan on the panel, armed or not.
    if (auto d = cell_.delegate()) {
        if (state == State::Began) {
            d->KYPhotoBrowserCellMoviePlayerControlPanelTouchChange(cell_, false);
        } else if (state == State::Ended || state == State::Cancelled) {
            d->KYPhotoBrowserCellMoviePlayerControlPanelTouchChange(cell_, true);
        }
    }
    if (state == State::Began && dragEnable_) {
        updatePlayButtonState(false);
        if (player_) {
            player_->pause();
        }
        stopPlayerTimer();
    }
    if (!dragEnable_ || !player_) {
        return;
    }
    const auto track = panelView(kTrackTag);
    const double width = track->bounds().width();
    // Maps the finger's x on the track to a time; only negative x is clamped here, and
    // updateVideoProgressAtTime caps the top. For a track 200 wide, a duration of 60 and the
    // finger at x 50, t = 15.
    const double t = width > 0 ? std::max(pan.locationInView(track.get()).x(), 0.0) / width * duration() : 0;
    if (state == State::Began || state == State::Changed) {
        player_->seekToTime(t);
        updateVideoProgressAtTime(t, false);
    } else if (state == State::Ended || state == State::Cancelled) {
        // Disarms the drag, resumes playback, seeks to the release point and restarts the timer.
        dragEnable_ = false;
        player_->play();
        player_->seekToTime(t);
        startPlayerTimer();
    }
}
