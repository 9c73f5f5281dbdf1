/*
 * Builds and drives the player's control bar: configUI makes the buttons, the two time labels and
 * the slider once, and layoutSubviews places them left to right. setPlaying is what the player
 * view calls. Its first call reads the item's duration into duration_ and into the slider's
 * maximum. Each call with true restarts a poll that reads the player's current time into the left
 * label and the slider every kProgressSeconds. The player is held weakly, so each read locks it
 * first and falls back to 0 when the player or its item is gone. Touching the slider stops the
 * poll, and while dragging the left label shows the dragged time.
 */
#include "media/KYPlayerControl.h"

#include "kit/KYPalette.h"
#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "media/KYPlayerLook.h"
#include "platform/foundation/Scheduler.h"
#include "platform/media/Player.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/Slider.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/text/Label.h"

#include <cmath>

using namespace platform;
using namespace KYPlayerLook;
using NSStringKYAdditions::widthWithFont;
using UIColorKYAdditions::colorWithHex;

namespace {

// Non-finite input (NaN, or an infinite duration) counts as 0 so it is never cast to an integer;
// 2.5 gives 3, 2.4 gives 2.
double roundedSeconds(double seconds) {
    return std::isfinite(seconds) ? std::round(seconds) : 0; // halves away from zero
}

// Both time labels share this look and start at "00:00".
std::shared_ptr<Label> timeLabel() {
    auto label = View::create<Label>();
    label->setFont(Font::system(kTimeFontSize));
    label->setTextColor(colorWithHex(KYPalette::kWhite));
    label->setTextAlignment(TextAlignment::Center);
    label->setText(KYPlayerControl::timeText(0));
    return label;
}

} // namespace

// The frame's x and height are ignored: the bar starts at x 0 with the fixed bar height, and the
// owner view moves it in its own layout.
KYPlayerControl::KYPlayerControl(const QRectF& frame) : Control(QRectF(0, frame.y(), frame.width(), kBarHeight)) {
    configUI();
}

KYPlayerControl::~KYPlayerControl() = default;

// Negative input is clamped to 0 before the cast. Example: 125.4 rounds to 125, m is 2, and since
// s < 600 the minutes get one leading zero, giving "02:05"; 3725 gives m 62 and "62:05".
QString KYPlayerControl::timeText(double seconds) {
    const auto s = static_cast<unsigned long>(std::max(0.0, roundedSeconds(seconds)));
    const unsigned long m = s / 60;
    const QString minutes = s < 600 ? QStringLiteral("0%1").arg(m) : QString::number(m);
    return QStringLiteral("%1:%2").arg(minutes).arg(s % 60, 2, 10, QLatin1Char('0'));
}

void KYPlayerControl::configUI() {
    setBackgroundColor(colorWithHex(kBarBackground, kBarAlpha));
    // Both time labels take this width, measured in a font one point larger than theirs, so the
    // layout does not shift as the digits change.
    maxTimeWidth_ = widthWithFont(kWidestTime, Font::system(kTimeMeasureFontSize));

    playButton_ = View::create<Button>();
    playButton_->setImage(Image::named(QString::fromLatin1(kPauseImage)));
    // Selected means paused: the normal image is pause, the selected one is play.
    playButton_->setImage(Image::named(QString::fromLatin1(kPlayImage)), ControlState::Selected);
    addSubview(playButton_);

    fullButton_ = View::create<Button>();
    fullButton_->setImage(Image::named(QString::fromLatin1(kFullImage)));
    fullButton_->setImage(Image::named(QString::fromLatin1(kReductionImage)), ControlState::Selected);
    addSubview(fullButton_);

    currentLabel_ = timeLabel();
    addSubview(currentLabel_);
    durationLabel_ = timeLabel();
    addSubview(durationLabel_);

    slider_ = View::create<Slider>();
    slider_->setMinimumTrackTintColor(colorWithHex(KYPalette::kAccent));
    slider_->setMaximumTrackTintColor(colorWithHex(kTrackColor));
    slider_->setThumbImage(Image::named(QString::fromLatin1(kSliderThumb)));
    // The slider's own value changes only update the label; the owner view adds the touch-down and
    // release actions.
    slider_->addTarget(owner(), ControlEvent::ValueChanged, [this](Control&) { didSliderValueChanged(); });
    addSubview(slider_);
    layoutSubviews();
}

// Example at width 375: the buttons take 0–35 and 340–375, each label takes maxTimeWidth_ inside
// them, and the slider fills the rest with an 8-point gap on each side; its width is clamped to 0
// when the bar is too narrow.
void KYPlayerControl::layoutSubviews() {
    const double w = bounds().width();
    playButton_->setFrame(QRectF(0, 0, kBarHeight, kBarHeight));
    fullButton_->setFrame(QRectF(w - kBarHeight, 0, kBarHeight, kBarHeight));
    currentLabel_->setFrame(QRectF(playButton_->frame().right(), 0, maxTimeWidth_, kBarHeight));
    durationLabel_->setFrame(QRectF(fullButton_->frame().left() - maxTimeWidth_, 0, maxTimeWidth_, kBarHeight));
    const double left = currentLabel_->frame().right() + kSliderGap;
    const double right = durationLabel_->frame().left() - kSliderGap;
    slider_->setFrame(QRectF(left, 0, std::max(0.0, right - left), kBarHeight));
}

void KYPlayerControl::setPlaying(bool playing) {
    playing_ = playing;
    playButton_->setSelected(!playing);
    const auto player = player_.lock();
    const auto item = player ? player->currentItem() : nullptr;
    // The duration is read only on the first call; later calls keep duration_ as it is.
    if (!inited_) {
        setDuration(item ? item->duration() : 0);
        inited_ = true;
    }
    currentLabel_->setText(timeText(item ? player->currentTime() : 0));
    // Stopping first leaves a single pending poll, however often this is called.
    stopProgress();
    if (playing) {
        updateProgress();
    }
}

void KYPlayerControl::setDuration(double seconds) {
    duration_ = seconds;
    slider_->setMaximumValue(roundedSeconds(seconds));
    updateDuration(seconds, *durationLabel_);
}

void KYPlayerControl::updateDuration(double seconds, Label& label) {
    label.setText(timeText(seconds));
}

void KYPlayerControl::updateProgress() {
    const auto player = player_.lock();
    // Without a player or a current item the time reads 0.
    const double t = player && player->currentItem() ? player->currentTime() : 0;
    updatePlayBackTime(t);
    // Reschedules itself until the time reaches the duration; with a duration of 0 it updates once
    // and stops.
    if (duration_ - t > 0) {
        progress_ = Scheduler::main().scheduleAfter(kProgressSeconds, [this] { updateProgress(); });
    }
}

void KYPlayerControl::stopProgress() {
    progress_.reset();
}

void KYPlayerControl::updatePlayBackTime(double seconds) {
    updateDuration(seconds, *currentLabel_);
    slider_->setValue(seconds);
}

// Used after the user seeks: the poll stops so it cannot overwrite the chosen time before the seek
// lands.
void KYPlayerControl::updateCurrentPlayBackTime(double seconds) {
    stopProgress();
    updateDuration(seconds, *currentLabel_);
}

void KYPlayerControl::didSliderTouchDown() {
    stopProgress();
}

void KYPlayerControl::didSliderValueChanged() {
    // The slider's maximum is the rounded duration, so its value is already in seconds.
    updateDuration(slider_->value(), *currentLabel_);
}

void KYPlayerControl::destroy() {
    stopProgress();
    // Iterates over a copy because removing a view changes subviews().
    for (const auto& view : std::vector<std::shared_ptr<View>>(subviews())) {
        view->removeFromSuperview();
    }
}
