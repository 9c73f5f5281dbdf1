#include "shell/KYAPNSController.h"

#include "shell/KYAPNS.h"
#include "shell/KYAPNSControllerAnimationController.h"
#include "kit/KYAppEvents.h"
#include "kit/UIColorKYAdditions.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/text/Label.h"

using platform::Color;
using UIColorKYAdditions::colorWithHex;

namespace {

// An image view at its picture's own size, centred in a row of the pop
// view's width, its top at `y`.
std::shared_ptr<platform::ImageView> centredImageView(const QString& name, double y) {
    auto imageView = std::make_shared<platform::ImageView>(platform::Image::named(name));
    const QSizeF size = imageView->image().size();
    imageView->setFrame(QRectF((KYAPNSController::kPopWidth - size.width()) / 2, y, size.width(), size.height()));
    return imageView;
}

} // namespace

std::shared_ptr<KYAPNSController> KYAPNSController::create() {
    auto prompt = std::make_shared<KYAPNSController>();
    prompt->setModalPresentationStyle(platform::ModalPresentationStyle::Custom);
    // The link is weak: the prompt is its own delegate without owning itself.
    prompt->setTransitioningDelegate(prompt);
    return prompt;
}

KYAPNSController::KYAPNSController() = default;

KYAPNSController::~KYAPNSController() = default;

const std::shared_ptr<platform::View>& KYAPNSController::popView() {
    if (!popView_) {
        buildPopView();
    }
    return popView_;
}

const std::shared_ptr<platform::View>& KYAPNSController::cardView() {
    popView();
    return cardView_;
}

const std::shared_ptr<platform::Button>& KYAPNSController::openButton() {
    popView();
    return openButton_;
}

void KYAPNSController::buildPopView() {
    popView_ = platform::View::create();
    cardView_ = platform::View::create();
    cardView_->setBackgroundColor(Color::white());
    cardView_->setClipsToBounds(true);
    cardView_->setCornerRadius(kCardCornerRadius);

    // The card's parts are placed in the card, top to bottom; the top
    // picture belongs to the pop view and may reach down over the card.
    topImageView_ = centredImageView(kTopImageName, 0);
    const double labelTop = topImageView_->frame().bottom() + kLabelSpacing - kCardTop;

    messageLabel_ = std::make_shared<platform::Label>(QRectF(0, labelTop, kPopWidth, kLabelHeight));
    messageLabel_->setText(kMessage);
    messageLabel_->setFont(platform::Font::system(kLabelFontSize));
    messageLabel_->setTextColor(colorWithHex(kLabelColor));
    messageLabel_->setTextAlignment(platform::TextAlignment::Center);

    featureImageView_ = centredImageView(kFeatureImageName, messageLabel_->frame().bottom() + kFeatureSpacing);

    openButton_ = std::make_shared<platform::Button>();
    openButton_->setFrame(QRectF(0, featureImageView_->frame().bottom() + kButtonSpacing, kPopWidth, kButtonHeight));
    openButton_->setTitle(kButtonTitle);
    openButton_->setTitleColor(colorWithHex(kButtonTitleColor));
    openButton_->titleLabel()->setFont(platform::Font::system(kButtonFontSize));
    openButton_->setBackgroundColor(colorWithHex(kButtonColor));
    openButton_->addTarget(owner(), platform::ControlEvent::TouchUpInside, [this](platform::Control&) { openAPNS(); });

    // The button's bottom is the card's, so the rounded corners clip it.
    const double cardHeight = openButton_->frame().bottom();
    cardView_->setFrame(QRectF(0, kCardTop, kPopWidth, cardHeight));
    cardView_->addSubview(messageLabel_);
    cardView_->addSubview(featureImageView_);
    cardView_->addSubview(openButton_);

    // Waiting just above the screen until it drops in.
    const double popHeight = kCardTop + cardHeight;
    popView_->setFrame(QRectF(0, -popHeight, kPopWidth, popHeight));
    popView_->addSubview(cardView_);
    popView_->addSubview(topImageView_);
}

void KYAPNSController::openAPNS() {
    // What follows waits for the prompt to be gone, so the registration
    // (and whatever the app shows for it) does not run under the card.
    dismissViewController(true, [] {
        KYAPNS::inited(true);
        KYAppEvents::pushAccepted().post({});
    });
}

QRectF KYAPNSController::popFrame(const QSizeF& screen, PopPlace place) const {
    const double height = popView_->frame().height();
    const double top = place == PopPlace::Shown  ? (screen.height() - height) / 2
                       : place == PopPlace::Gone ? -screen.height()
                                                 : -height;
    return QRectF((screen.width() - kPopWidth) / 2, top, kPopWidth, height);
}

// ViewController:

void KYAPNSController::viewDidLayoutSubviews() {
    KYViewController::viewDidLayoutSubviews();
    // In the middle of the screen once presented; a drop under way already
    // has its end as the card's frame.
    const PopPlace place = isBeingDismissed()           ? PopPlace::Gone
                           : presentingViewController() ? PopPlace::Shown
                                                        : PopPlace::Waiting;
    popView()->setFrame(popFrame(view()->bounds().size(), place));
}

void KYAPNSController::viewDidLoad() {
    KYViewController::viewDidLoad();
    view()->setBackgroundColor(Color::black().withAlpha(kDimAlpha));
    view()->addSubview(popView());
}

// ViewControllerTransitioning:

std::shared_ptr<platform::AnimatedTransitioning>
KYAPNSController::animationControllerForPresented(platform::ViewController&, platform::ViewController&) {
    return std::make_shared<KYAPNSControllerAnimationController>(KYAPNSControllerAnimationController::Presenting);
}

std::shared_ptr<platform::AnimatedTransitioning>
KYAPNSController::animationControllerForDismissed(platform::ViewController&) {
    return std::make_shared<KYAPNSControllerAnimationController>(KYAPNSControllerAnimationController::Dismissing);
}
