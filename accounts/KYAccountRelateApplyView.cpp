/*
 * Builds the card for an incoming link request: a background image filling the view, the sender's
 * avatar, a speech bubble with a pointer, and the accept and refuse buttons. The constructor
 * creates every subview from the model once. layoutSubviews then stacks them top to bottom, each
 * placed from the bottom of the one above. The bubble's height comes from its wrapped greeting.
 * The controller reaches the buttons through their accessors to wire them.
 */
#include "accounts/KYAccountRelateApplyView.h"

#include "kit/KYGender.h"
#include "kit/NSStringKYAdditions.h"
#include "kit/NSURLKYAdditions.h"
#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

#include <QTransform>

#include <algorithm>

using namespace platform;
using UIColorKYAdditions::colorWithHex;

QString KYAccountRelateApplyView::greeting(qint64 senderGender) {
    return kGreetingFormat.arg(senderGender == KYGenderMale ? QStringLiteral("老婆") : QStringLiteral("老公"));
}

KYAccountRelateApplyView::KYAccountRelateApplyView(const QRectF& frame,
                                                   std::shared_ptr<KYAccountRelateApplyModel> model)
    : View(frame), model_(std::move(model)) {
    bgView_ = View::create<ImageView>();
    bgView_->setImage(Image::named(QStringLiteral("image_account_relate_bg")));
    bgView_->setContentMode(ContentMode::ScaleAspectFill);
    bgView_->setClipsToBounds(true);
    addSubview(bgView_);

    avatarView_ = View::create<ImageView>();
    // Half of the 79-point size rounds the avatar into a circle.
    avatarView_->setCornerRadius(kAvatarSize / 2);
    avatarView_->setClipsToBounds(true);
    avatarView_->setContentMode(ContentMode::ScaleAspectFill);
    avatarView_->setBorderWidth(kAvatarBorderWidth);
    avatarView_->setBorderColor(colorWithHex(kAvatarBorderColor));
    avatarView_->setImageURL(NSURLKYAdditions::imageURLWithUUID(model_->avatar(), 0),
                             Image::named(QStringLiteral("image_user_avatar")));
    addSubview(avatarView_);

    // The pointer goes first, so the bubble covers its lower half.
    pointerView_ = View::create();
    // The pointer and the bubble share one fill and border colour, so the pointer's covered half
    // blends into the bubble.
    pointerView_->setBackgroundColor(colorWithHex(kBubbleColor));
    pointerView_->setBorderColor(colorWithHex(kBubbleLineColor));
    pointerView_->setBorderWidth(0.5);
    pointerView_->setCornerRadius(kPointerCornerRadius);
    addSubview(pointerView_);

    tipsView_ = View::create();
    tipsView_->setBackgroundColor(colorWithHex(kBubbleColor));
    tipsView_->setBorderColor(colorWithHex(kBubbleLineColor));
    tipsView_->setBorderWidth(0.5);
    tipsView_->setCornerRadius(kBubbleCornerRadius);
    addSubview(tipsView_);

    tipsLabel_ = View::create<Label>();
    tipsLabel_->setFont(Font::system(kTextFontSize));
    tipsLabel_->setTextColor(colorWithHex(kTextColor));
    tipsLabel_->setNumberOfLines(0);
    tipsLabel_->setText(greeting(model_->gender()));
    tipsView_->addSubview(tipsLabel_);

    acceptButton_ = View::create<KYButton>();
    acceptButton_->setTitle(kAcceptTitle);
    addSubview(acceptButton_);
    refuseButton_ = View::create<KYButton>();
    refuseButton_->setButtonStyle(KYButtonStyleLargeOutlined);
    refuseButton_->setTitle(kRefuseTitle);
    addSubview(refuseButton_);
}

KYAccountRelateApplyView::~KYAccountRelateApplyView() = default;

void KYAccountRelateApplyView::layoutSubviews() {
    View::layoutSubviews();
    const double width = bounds().width();
    bgView_->setFrame(bounds());
    // Example: a view 480 high puts the avatar's top at 30; one 568 high puts it at 55.
    const double avatarTop = bounds().height() <= kShortScreen ? kShortAvatarTop : kAvatarTop;
    avatarView_->setFrame(QRectF((width - kAvatarSize) / 2, avatarTop, kAvatarSize, kAvatarSize));

    // Example: at width 375 the bubble is min(355, 320) = 320 wide and the text wraps at 270. At
    // width 320 the bubble is 300 wide and the text 250.
    const double bubbleWidth = std::min(width - kBubbleMargin, kBubbleMaxWidth);
    const double textWidth = bubbleWidth - 2 * kBubblePadding;
    const double textHeight =
        NSStringKYAdditions::heightWithFont(tipsLabel_->text(), Font::system(kTextFontSize), textWidth);
    const double bubbleTop = avatarTop + kAvatarSize + kBubbleGap;
    const QRectF bubble((width - bubbleWidth) / 2, bubbleTop, bubbleWidth, textHeight + 2 * kBubblePadding);
    tipsView_->setFrame(bubble);
    tipsLabel_->setFrame(QRectF(kBubblePadding, kBubblePadding, textWidth, textHeight));
    // A square turned by 45 degrees whose upper half shows above the bubble.
    pointerView_->setTransform(QTransform());
    // The square's top sits 5 above the bubble and 25 in from its left edge.
    pointerView_->setFrame(QRectF(bubble.x() + kPointerX, bubble.y() + kPointerY, kPointerSize, kPointerSize));
    pointerView_->setTransform(QTransform().rotate(45));

    // The two buttons and three equal gaps split the width. Example: at 375 each gap is (375 −
    // 260) / 3 ≈ 38.3, so accept starts at 38.3 and refuse at 206.7.
    const double gap = (width - 2 * kButtonWidth) / 3;
    const double buttonTop = bubble.bottom() + kButtonGap;
    acceptButton_->setFrame(QRectF(gap, buttonTop, kButtonWidth, kButtonHeight));
    refuseButton_->setFrame(QRectF(gap * 2 + kButtonWidth, buttonTop, kButtonWidth, kButtonHeight));
}
