/*
 * Draws a voice row and reports taps on it. The constructor builds the icon, spinner, two labels
 * and a covering button. setModel and setSecond fill the labels, and every text or size change
 * reruns layoutRow, which places each part by hand from the current bounds. setStatus switches
 * between spinner, animated waves and the resting icon. The row reports taps to a weakly held
 * delegate and plays nothing itself.
 */
#include "courses/KYStructureAudioView.h"

#include "courses/KYStructureLook.h"
#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "platform/foundation/Numbers.h"
#include "platform/toolkit/controls/ActivityIndicatorView.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/text/Label.h"

#include <cmath>
#include <vector>

using namespace KYStructureLook;

namespace {

platform::Image restingIcon() {
    return platform::Image::named(QString::fromLatin1(kVoiceIcon));
}

// The frames are loaded anew on each call, in the order of kVoicePlayingFrames, which is the order
// they animate in.
std::vector<platform::Image> playingFrames() {
    std::vector<platform::Image> frames;
    for (const char* name : kVoicePlayingFrames) {
        frames.push_back(platform::Image::named(QString::fromLatin1(name)));
    }
    return frames;
}

std::shared_ptr<platform::Label> rowLabel(quint32 color) {
    auto label = platform::View::create<platform::Label>();
    label->setFont(platform::Font::system(kVoiceLabelFontSize));
    label->setTextColor(UIColorKYAdditions::colorWithHex(color));
    return label;
}

} // namespace

KYStructureAudioView::KYStructureAudioView(const QRectF& frame)
    : View(QRectF(frame.x(), frame.y(), frame.width(), kVoiceRowHeight)) {
    setBackgroundColor(UIColorKYAdditions::colorWithHex(kVoiceRowBackground));
    icon_ = View::create<platform::ImageView>(restingIcon());
    addSubview(icon_);
    indicator_ = View::create<platform::ActivityIndicatorView>(platform::ActivityIndicatorView::Style::Gray);
    indicator_->setFrame(QRectF(kVoiceIndicatorX, kVoiceIndicatorY, kVoiceIndicatorSize, kVoiceIndicatorSize));
    indicator_->setHidden(true);
    addSubview(indicator_);
    titleLabel_ = rowLabel(kVoiceTitleColor);
    addSubview(titleLabel_);
    timeLabel_ = rowLabel(kVoiceTimeColor);
    addSubview(timeLabel_);
    voiceButton_ = View::create<platform::Button>(platform::ButtonType::Custom);
    voiceButton_->setBackgroundColor(platform::Color::clear());
    // A release anywhere on the row ends in click, because layoutRow frames this button to the
    // whole row.
    voiceButton_->addTarget(owner(), platform::ControlEvent::TouchUpInside, [this](platform::Control&) { click(); });
    // The button is added last, so it lies above the icon and labels.
    addSubview(voiceButton_);
    layoutRow();
}

KYStructureAudioView::~KYStructureAudioView() = default;

void KYStructureAudioView::setModel(std::shared_ptr<KYStructureAudioModel> model) {
    model_ = std::move(model);
    titleLabel_->setText(model_ ? model_->resourceName() : QString());
    // A null model shows no title and a length of 0, which timeText turns into no text.
    setSecond(model_ ? double(model_->second()) : 0);
    layoutRow();
}

void KYStructureAudioView::setStatus(qint64 status) {
    status_ = status;
    switch (status) {
    case KYStructureAudioStatusLoading:
        icon_->setHidden(true);
        indicator_->setHidden(false);
        indicator_->startAnimating();
        break;
    case KYStructureAudioStatusPlaying:
        indicator_->stopAnimating();
        indicator_->setHidden(true);
        icon_->setHidden(false);
        // The frames are set before startAnimating, and the cycle runs through them once every
        // kVoicePlayingDuration.
        icon_->setAnimationImages(playingFrames());
        icon_->setAnimationDuration(kVoicePlayingDuration);
        icon_->startAnimating();
        break;
    default:
        indicator_->stopAnimating();
        indicator_->setHidden(true);
        icon_->setHidden(false);
        // Idle and any unknown status land here: the frames are cleared and the still resting icon
        // comes back.
        icon_->setAnimationImages({});
        icon_->setImage(restingIcon());
        break;
    }
}

QString KYStructureAudioView::timeText(double seconds) {
    // Rounded to the nearest second; a negative or unreadable length is none.
    const qint64 whole = std::isnan(seconds) ? 0 : platform::clampedInteger<qint64>(std::round(seconds));
    if (whole <= 0) {
        return QString();
    }
    // Minutes are not capped into hours. For example, 75.4 rounds to 75 and reads 1:15, 3725 reads
    // 62:05, and 0.4 rounds to 0 and gives no text.
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

void KYStructureAudioView::setSecond(double second) {
    second_ = second;
    timeLabel_->setText(timeText(second));
    layoutRow();
}

// Any offered width is accepted, but the height is always the fixed row height.
QSizeF KYStructureAudioView::sizeThatFits(const QSizeF& size) const {
    return QSizeF(size.width(), kVoiceRowHeight);
}

void KYStructureAudioView::sizeDidChange(const QSizeF& oldSize) {
    layoutRow();
}

void KYStructureAudioView::layoutRow() {
    const QSizeF size = bounds().size();
    // The icon is placed and centred by the resting icon's size, whichever image it shows at the
    // moment.
    const QSizeF iconSize = restingIcon().size();
    icon_->setFrame(
        QRectF(kVoiceIconLeft, (size.height() - iconSize.height()) / 2, iconSize.width(), iconSize.height()));
    const platform::Font font = platform::Font::system(kVoiceLabelFontSize);
    const double timeWidth = NSStringKYAdditions::widthWithFont(timeLabel_->text(), font);
    // The time label is exactly as wide as its text and hugs the right margin.
    timeLabel_->setFrame(
        QRectF(size.width() - kVoiceTimeRightMargin - timeWidth, kVoiceLabelY, timeWidth, kVoiceLabelHeight));
    const double titleX = kVoiceIconLeft + iconSize.width() + kVoiceTitleGap;
    // The title takes what is left. Say the row is 375 wide, the icon 20, the time 30, the gaps 10
    // and the margins 15: the title gets 375 - 20 - 30 - 20 - 15 - 15 = 275.
    const double titleWidth =
        size.width() - iconSize.width() - timeWidth - 2 * kVoiceTitleGap - kVoiceIconLeft - kVoiceTimeRightMargin;
    // The width is clamped at 0 so that a narrow row never gives a negative frame.
    titleLabel_->setFrame(QRectF(titleX, kVoiceLabelY, std::max(0.0, titleWidth), kVoiceLabelHeight));
    voiceButton_->setFrame(QRectF(QPointF(0, 0), size));
}

void KYStructureAudioView::click() {
    // The delegate is held weakly; once it is gone, taps are dropped.
    if (auto delegate = delegate_.lock()) {
        delegate->KYStructureAudioView(*this, model_);
    }
}
