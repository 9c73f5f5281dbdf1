/*
 * Builds one parent's header block: an avatar button and three two-line figure labels. Each part
 * is created lazily by its getter, so configUI uses the getters to add the parts, and the header
 * later uses them to move the parts. figureFrame grows a figure's box to the measured height of
 * two lines, and figureLabel keeps each divider inside the original box. showModel fills the
 * avatar and the three texts, each a grey caption over a dark value.
 */
#include "home/KYHomeHeaderInfoView.h"

#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "home/KYHomeLook.h"
#include "home/KYHomeModel.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/text/AttributedString.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

#include <algorithm>
#include <cmath>

using namespace platform;
using UIColorKYAdditions::colorWithHex;
namespace Look = KYHomeLook::Header;

namespace {

// Labels always have two lines, caption above value, centred in the frame given by figureFrame.
std::shared_ptr<Label> figureLabel(const QRectF& frame, bool divided) {
    auto label = View::create<Label>(frame);
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(2);
    if (divided) {
        // On the label's right edge, so it fades and moves with it; placed
        // in the label's box of 40, wherever the grown frame starts.
        const double boxTop = (frame.height() - Look::kFigureHeight) / 2;
        auto divider =
            View::create(QRectF(Look::kDividerX, boxTop + Look::kDividerY, Look::kDividerWidth, Look::kDividerHeight));
        divider->setBackgroundColor(colorWithHex(Look::kDividerColor));
        label->addSubview(divider);
    }
    return label;
}

// "时间\n45分钟": the caption grey, the value dark, centred on two lines.
AttributedString figureText(const QString& format, const QString& value, int captionLength) {
    const Font font = Font::system(Look::kFigureFontSize);
    // The whole string first takes the value colour, the font, the line spacing and centring; the
    // caption range is then recoloured over it.
    AttributedString text(format.arg(value),
                          TextAttributes{.font = font,
                                         .foregroundColor = colorWithHex(Look::kValueColor),
                                         .paragraph = ParagraphStyle{.lineSpacing = Look::kFigureLineSpacing,
                                                                     .alignment = TextAlignment::Center}});
    // The caption is the text before the newline, and format.arg puts the value after it, so the
    // first captionLength characters are the caption: 2 for "时间" and "次数", 3 for "未完成".
    text.addAttributes(TextAttributes{.foregroundColor = colorWithHex(Look::kCaptionColor)}, 0, captionLength);
    return text;
}

} // namespace

QRectF KYHomeHeaderInfoView::figureFrame(double x, double y, double width) {
    // A caption and a value, one line each, in the figures' font.
    static const double twoLines = NSStringKYAdditions::heightWithFont(
        QStringLiteral("时间\n0"), Font::system(Look::kFigureFontSize), Look::kFigureWidth, Look::kFigureLineSpacing);
    // Never smaller than the box: a measure of 37.2 rounds up to 38 and the height stays at
    // kFigureHeight; a measure of 45.3 gives 46.
    const double height = std::max(Look::kFigureHeight, std::ceil(twoLines));
    // Grows evenly: with a height of 46 against 40, the frame starts 3 points above y, so its
    // centre stays at the box's centre.
    return QRectF(x, y - (height - Look::kFigureHeight) / 2, width, height);
}

KYHomeHeaderInfoView::KYHomeHeaderInfoView(const QRectF& frame) : View(frame) {
    configUI();
}

KYHomeHeaderInfoView::~KYHomeHeaderInfoView() = default;

void KYHomeHeaderInfoView::configUI() {
    // Each getter builds its view on its first call, so these calls both create the parts and add
    // them.
    addSubview(avatarButton());
    addSubview(timeLabel());
    addSubview(timesLabel());
    addSubview(unfinishLabel());
}

const std::shared_ptr<Button>& KYHomeHeaderInfoView::avatarButton() {
    if (!avatarButton_) {
        avatarButton_ = View::create<Button>();
        avatarButton_->setFrame(QRectF(Look::kAvatarX, 0, Look::kAvatarSize, Look::kAvatarSize));
        // Half the size makes the button a circle, and clipsToBounds crops the picture and its
        // background to it.
        avatarButton_->setCornerRadius(Look::kAvatarSize / 2);
        avatarButton_->setClipsToBounds(true);
        avatarButton_->setBackgroundColor(colorWithHex(Look::kAvatarBackground));
        avatarButton_->setBorderWidth(Look::kAvatarBorderWidth);
        // The picture fills the whole circle.
        avatarButton_->setContentHorizontalAlignment(ContentHorizontalAlignment::Fill);
        avatarButton_->setContentVerticalAlignment(ContentVerticalAlignment::Fill);
        avatarButton_->imageView()->setContentMode(ContentMode::ScaleAspectFill);
        avatarButton_->setAdjustsImageWhenHighlighted(false);
    }
    return avatarButton_;
}

const std::shared_ptr<Label>& KYHomeHeaderInfoView::timeLabel() {
    if (!timeLabel_) {
        // The figures sit side by side at x 0, one and two kFigureWidth; only the first two get a
        // divider on their right edge.
        timeLabel_ = figureLabel(figureFrame(0, Look::kFigureY, Look::kFigureWidth), true);
    }
    return timeLabel_;
}

const std::shared_ptr<Label>& KYHomeHeaderInfoView::timesLabel() {
    if (!timesLabel_) {
        timesLabel_ = figureLabel(figureFrame(Look::kFigureWidth, Look::kFigureY, Look::kFigureWidth), true);
    }
    return timesLabel_;
}

const std::shared_ptr<Label>& KYHomeHeaderInfoView::unfinishLabel() {
    if (!unfinishLabel_) {
        unfinishLabel_ = figureLabel(figureFrame(2 * Look::kFigureWidth, Look::kFigureY, Look::kFigureWidth), false);
    }
    return unfinishLabel_;
}

void KYHomeHeaderInfoView::showModel(const KYHomeHeaderModel& model) {
    avatarButton()->setImageURL(model.avatar(), ControlState::Normal, Image::named(Look::kAvatarPlaceholder));
    // The caption lengths 2, 2 and 3 match the captions in kTimeFormat, kTimesFormat and
    // kUnfinishedFormat.
    timeLabel()->setAttributedText(figureText(kTimeFormat, model.timeString(), 2));
    timesLabel()->setAttributedText(figureText(kTimesFormat, model.timesString(), 2));
    unfinishLabel()->setAttributedText(figureText(kUnfinishedFormat, model.unfinishedString(), 3));
}
