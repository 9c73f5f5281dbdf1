/*
 * Builds an empty-list placeholder: a picture, a wrapping text and an optional button, stacked
 * from the top as subviews. The constructor makes the picture and the text once. Every setter
 * stores its value, hands it to its subview and calls updateFrame, which works out all frames
 * again from the current bounds, the stored text and picture, and the button's title. The button
 * and its handler exist only once setButtonTitle or button() has been called.
 */
#include "controls/KYNoDataView.h"

#include "kit/KYPalette.h"
#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"

#include <algorithm>

using platform::ControlEvent;
using platform::Font;
using platform::Image;
using platform::View;

KYNoDataView::KYNoDataView(const QRectF& frame)
    : View(frame), tips_(kDefaultTips.toString()), image_(Image::named(kDefaultImageName.toString())) {
    // configUI ends in updateFrame, so the first frames follow the frame given here. With the
    // empty default frame the width is 0 and the picture is centred about x = 0.
    configUI();
}

KYNoDataView::~KYNoDataView() = default;

void KYNoDataView::configUI() {
    headImageView_ = View::create<platform::ImageView>();
    headImageView_->setContentMode(platform::ContentMode::ScaleAspectFit);
    headImageView_->setImage(image_);
    addSubview(headImageView_);
    tipsLabel_ = View::create<platform::Label>();
    tipsLabel_->setFont(Font::system(kTipsFontSize));
    tipsLabel_->setTextColor(UIColorKYAdditions::colorWithHex(KYPalette::kAccent));
    tipsLabel_->setTextAlignment(platform::TextAlignment::Center);
    tipsLabel_->setNumberOfLines(0);
    tipsLabel_->setAdjustsFontSizeToFitWidth(true);
    tipsLabel_->setText(tips_);
    addSubview(tipsLabel_);
    updateFrame();
}

const std::shared_ptr<KYButton>& KYNoDataView::button() {
    // A tap reaches buttonClick, which runs whatever handler_ holds at the moment of the tap, so
    // setHandler can swap the action later.
    if (!button_) {
        button_ = View::create<KYButton>();
        button_->setButtonStyle(KYButtonStyleMediumFilled);
        button_->addTarget(owner(), ControlEvent::TouchUpInside, [this](platform::Control&) { buttonClick(); });
    }
    return button_;
}

void KYNoDataView::setTips(const QString& tips) {
    tips_ = tips;
    tipsLabel_->setText(tips);
    updateFrame();
}

void KYNoDataView::setImage(const Image& image) {
    image_ = image;
    headImageView_->setImage(image);
    updateFrame();
}

void KYNoDataView::setButtonTitle(const QString& title, const Image& image, std::function<void()> handler) {
    addSubview(button());
    // The title is set before updateFrame because the button's width is measured from it.
    button_->setTitle(title);
    button_->setImage(image);
    handler_ = std::move(handler);
    updateFrame();
}

void KYNoDataView::buttonClick() {
    if (handler_) {
        auto handler = handler_; // it may replace itself, or drop this view
        handler();
    }
}

double KYNoDataView::heightWithText(const QString& text) {
    // Counts the parts of the text between line breaks, empty parts included: "" gives 1 part (20
    // points), "a\nb" gives 2 (40), and a trailing break adds a part, so "a\n" is also 40.
    // Wrapping caused by the width is not counted.
    return double(text.split(QLatin1Char('\n')).size()) * kLineHeight;
}

void KYNoDataView::updateFrame() {
    const double width = bounds().width();
    const double textHeight = heightWithText(tips_);
    QSizeF buttonSize(0, 0);
    // A button with an empty title, or no button at all, gets a zero size, so it sits collapsed
    // under the text.
    const QString title = button_ ? button_->titleForState(platform::ControlState::Normal) : QString();
    if (!title.isEmpty()) {
        buttonSize =
            QSizeF(std::max(NSStringKYAdditions::widthWithFont(title, Font::system(kButtonFontSize)), kButtonMinWidth),
                   kButtonHeight);
    }
    const QSizeF imageSize = image_.size();
    // The picture keeps its natural size and is centred, so a picture wider than the view gets a
    // negative x. Example: a width of 375 and a 120×100 picture give (127.5, 75, 120, 100).
    headImageView_->setFrame(QRectF((width - imageSize.width()) / 2, kImageTop, imageSize.width(), imageSize.height()));
    const QRectF imageFrame = headImageView_->frame();
    // In that example the text starts 30 below the picture at 205, and one line ends at 225, so a
    // button goes at 235.
    tipsLabel_->setFrame(QRectF(0, imageFrame.bottom() + kTipsGap, width, textHeight));
    if (button_) {
        button_->setFrame(QRectF((width - buttonSize.width()) / 2, tipsLabel_->frame().bottom() + kButtonGap,
                                 buttonSize.width(), buttonSize.height()));
    }
}
