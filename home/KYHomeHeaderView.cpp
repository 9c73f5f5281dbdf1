/*
 * Lays out the home header with the user's panel and, when a spouse is linked, the spouse's panel
 * behind it. configUI reads the shared user info once: the gender picks the titles and avatar
 * border colours, and a nonzero spouse ID adds the second panel with its bar, title, block and the
 * line. placePanels sets every frame from the bounds, the slide_ state and whether the user's
 * figures have arrived; layoutSubviews and setHeaderSelfModel call it. Swipes and taps on either
 * panel run leftAnimation or rightAnimation. These fade parts and change slide_ in one animation,
 * then hand touches to the front avatar once the animation ends.
 */
#include "home/KYHomeHeaderView.h"

#include "kit/KYUserInfo.h"
#include "kit/UIColorKYAdditions.h"
#include "home/KYHomeLook.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/gestures/SwipeGestureRecognizer.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;
namespace Look = KYHomeLook::Header;

namespace {

bool spouseLinked() {
    // A spouse ID of 0 means no spouse is linked.
    return KYUserInfo::sharedUserInfo().spouseUserID() != 0;
}

std::shared_ptr<View> accentBar() {
    auto bar = View::create(QRectF(Look::kBarX, Look::kBarY, Look::kBarWidth, Look::kBarHeight));
    bar->setBackgroundColor(colorWithHex(Look::kAccentColor));
    return bar;
}

std::shared_ptr<Label> panelTitle(const QString& text) {
    auto label = View::create<Label>(QRectF(Look::kTitleX, Look::kTitleY, Look::kTitleWidth, Look::kTitleHeight));
    label->setFont(Font::system(Look::kTitleFontSize));
    label->setTextColor(colorWithHex(Look::kTitleColor));
    label->setText(text);
    return label;
}

std::shared_ptr<View> panel(const QRectF& frame) {
    auto view = View::create(frame);
    view->setBackgroundColor(colorWithHex(Look::kPanelColor));
    return view;
}

// A block whose panel is at the back shows only the avatar and the
// unfinished count, in the strip.
void setBackFigures(KYHomeHeaderInfoView& block, double alpha) {
    // Only time and times fade; the avatar and the unfinished count stay visible in every
    // position.
    block.timeLabel()->setAlpha(alpha);
    block.timesLabel()->setAlpha(alpha);
}

// The full block of the panel in front: the avatar over the three figures.
void placeFrontBlock(KYHomeHeaderInfoView& block, double panelWidth, double height) {
    // Centred in the panel: a 335-wide panel and a 225-wide block put the block at x 55.
    block.setFrame(QRectF((panelWidth - Look::kBlockWidth) / 2, Look::kBlockY, Look::kBlockWidth, height));
    // Resets the avatar and unfinished frames, which placeBackBlock and the strip layout change;
    // nothing here moves the time and times labels.
    block.avatarButton()->setFrame(QRectF(Look::kAvatarX, 0, Look::kAvatarSize, Look::kAvatarSize));
    block.unfinishLabel()->setFrame(
        KYHomeHeaderInfoView::figureFrame(2 * Look::kFigureWidth, Look::kFigureY, Look::kFigureWidth));
}

// The block of the panel at the back: its avatar and the unfinished count
// in the strip.
void placeBackBlock(KYHomeHeaderInfoView& block, double height) {
    block.setFrame(QRectF(0, Look::kBlockY, Look::kBackBlockWidth, height));
    block.avatarButton()->setFrame(QRectF(Look::kBackAvatarX, 0, Look::kBackAvatarSize, Look::kBackAvatarSize));
    block.unfinishLabel()->setFrame(
        KYHomeHeaderInfoView::figureFrame(Look::kBackAvatarX, Look::kBackFigureY, Look::kBackFigureWidth));
}

// Which avatar takes touches, and its round shape at its size.
void setFront(KYHomeHeaderInfoView& block, bool front, double avatarSize) {
    block.avatarButton()->setUserInteractionEnabled(front);
    // The corner radius follows the size, so the avatar stays round after each resize.
    block.avatarButton()->setCornerRadius(avatarSize / 2);
}

} // namespace

KYHomeHeaderView::KYHomeHeaderView(const QRectF& frame) : View(frame) {
    configUI();
}

KYHomeHeaderView::~KYHomeHeaderView() = default;

void KYHomeHeaderView::configUI() {
    // Clipping hides the part of a panel that slides beyond the header's edges.
    setClipsToBounds(true);
    const bool mother = KYUserInfo::sharedUserInfo().gender() == KYGenderFemale;
    const bool father = KYUserInfo::sharedUserInfo().gender() == KYGenderMale;
    // Blue for the father, pink for the mother; a user who gave no role
    // reads the father's title and gets the mother's border.
    const quint32 ownBorder = father ? KYHomeLook::kFatherColor : KYHomeLook::kMotherColor;
    const quint32 spouseBorder = father ? KYHomeLook::kMotherColor : KYHomeLook::kFatherColor;
    const bool withSpouse = spouseLinked();

    // The spouse's panel is added first, so the user's panel, added later, lies over it and casts
    // its shadow on it.
    if (withSpouse) {
        parterView_ = panel(QRectF());
        target2_ = accentBar();
        // The spouse's bar and title start invisible; only leftAnimation fades them in.
        target2_->setAlpha(0);
        titleLabel2_ = panelTitle(mother ? kFatherTitle : kMotherTitle);
        titleLabel2_->setAlpha(0);
        partInfoView_ = View::create<KYHomeHeaderInfoView>(QRectF());
        partInfoView_->avatarButton()->setBorderColor(colorWithHex(spouseBorder));
        // The back avatar starts small and takes no touches, and its time and times are hidden.
        setFront(*partInfoView_, false, Look::kBackAvatarSize);
        setBackFigures(*partInfoView_, 0);
        parterView_->addSubview(target2_);
        parterView_->addSubview(titleLabel2_);
        parterView_->addSubview(partInfoView_);
        addRecognizers(*parterView_);
        addSubview(parterView_);
    }

    selfView_ = panel(QRectF());
    selfView_->setShadow(Shadow{.color = colorWithHex(Look::kShadowColor, Look::kShadowAlpha),
                                .offset = QSizeF(Look::kShadowOffsetX, 0),
                                .opacity = Look::kShadowOpacity});
    target_ = accentBar();
    titleLabel_ = panelTitle(mother ? kMotherTitle : kFatherTitle);
    selfInfoView_ = View::create<KYHomeHeaderInfoView>(QRectF());
    selfInfoView_->avatarButton()->setBorderColor(colorWithHex(ownBorder));
    selfView_->addSubview(target_);
    selfView_->addSubview(titleLabel_);
    selfView_->addSubview(selfInfoView_);
    if (withSpouse) {
        // line_ exists only with a spouse, and placePanels touches it only on the two-panel path.
        line_ = View::create();
        line_->setBackgroundColor(colorWithHex(Look::kAccentColor));
        selfView_->addSubview(line_);
    }
    addRecognizers(*selfView_);
    addSubview(selfView_);
    placePanels();
}

void KYHomeHeaderView::placePanels() {
    const double width = bounds().width();
    const double height = bounds().height();
    if (!parterView_) {
        // One panel, as tall as the header once it shows figures.
        selfView_->setFrame(QRectF(0, 0, width, headerSelfModel_ ? height : Look::kPanelHeight));
        placeFrontBlock(*selfInfoView_, width, Look::kBlockHeight);
        return;
    }
    // For example, a header 375 wide with a 40-point strip gives panels 335 wide, and the spouse's
    // panel at x 335 shows only its 40-point strip.
    const double panelWidth = width - Look::kStripWidth;
    line_->setFrame(QRectF(0, Look::kLineY, panelWidth, Look::kLineHeight));
    switch (slide_) {
    case Slide::None:
        // The spouse's panel waits behind the user's, only its strip showing.
        selfView_->setFrame(QRectF(0, 0, panelWidth, headerSelfModel_ ? height : Look::kPanelHeight));
        placeFrontBlock(*selfInfoView_, panelWidth, Look::kBlockHeight);
        parterView_->setFrame(QRectF(panelWidth, 0, panelWidth, Look::kPanelHeight));
        placeBackBlock(*partInfoView_, Look::kBlockHeight);
        break;
    case Slide::SpouseInFront:
        // Only the user's panel's right strip stays on screen, at the left edge.
        selfView_->setFrame(QRectF(2 * Look::kStripWidth - width, 0, panelWidth, height));
        selfInfoView_->setFrame(
            QRectF(width - 2 * Look::kStripWidth, Look::kBlockY, Look::kBackBlockWidth, Look::kSlidBlockHeight));
        selfInfoView_->avatarButton()->setFrame(
            QRectF(Look::kStripAvatarX, 0, Look::kStripAvatarSize, Look::kStripAvatarSize));
        selfInfoView_->unfinishLabel()->setFrame(
            KYHomeHeaderInfoView::figureFrame(0, Look::kStripFigureY, Look::kBackBlockWidth));
        // The spouse's panel then starts after the user's strip and runs to the header's right
        // edge.
        parterView_->setFrame(QRectF(Look::kStripWidth, 0, panelWidth, height));
        placeFrontBlock(*partInfoView_, panelWidth, Look::kBlockHeight);
        break;
    case Slide::UserInFront:
        selfView_->setFrame(QRectF(0, 0, panelWidth, height));
        placeFrontBlock(*selfInfoView_, panelWidth, Look::kSlidBlockHeight);
        // Once the user's panel is back in front, the spouse's panel narrows to the strip width
        // rather than keeping a full panel's width.
        parterView_->setFrame(QRectF(panelWidth, 0, Look::kStripWidth, height));
        placeBackBlock(*partInfoView_, Look::kSlidBlockHeight);
        break;
    }
}

// Any change of bounds re-places every panel for the current slide.
void KYHomeHeaderView::layoutSubviews() {
    View::layoutSubviews();
    placePanels();
}

void KYHomeHeaderView::addRecognizers(View& panel) {
    // Each panel gets a left and a right swipe recognizer plus one tap recognizer; all of them
    // call back into this header.
    for (const int direction : {SwipeGestureRecognizer::Left, SwipeGestureRecognizer::Right}) {
        auto swipe = std::make_shared<SwipeGestureRecognizer>();
        swipe->setDirection(direction);
        swipe->addTarget(owner(), [this](GestureRecognizer& recognizer) {
            swipeGesture(static_cast<SwipeGestureRecognizer&>(recognizer));
        });
        panel.addGestureRecognizer(swipe);
    }
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget(
        owner(), [this](GestureRecognizer& recognizer) { tapGesture(static_cast<TapGestureRecognizer&>(recognizer)); });
    panel.addGestureRecognizer(tap);
}

// MARK: - Figures

void KYHomeHeaderView::setHeaderSelfModel(const std::shared_ptr<KYHomeHeaderModel>& model) {
    // The model is stored before placePanels, which reads it to choose the user's panel height.
    headerSelfModel_ = model;
    handleModelData();
    // Stretched to the header's height where it lies: new figures (a task
    // done while the spouse's panel is in front) leave the spouse's panel
    // in front.
    placePanels();
}

void KYHomeHeaderView::handleModelData() {
    // A null model leaves the previous figures on show.
    if (headerSelfModel_) {
        selfInfoView_->showModel(*headerSelfModel_);
    }
}

void KYHomeHeaderView::setHeaderPartModel(const std::shared_ptr<KYHomeHeaderModel>& model) {
    headerPartModel_ = model;
    // Without a spouse panel, or with a null model, the model is only stored.
    if (partInfoView_ && model) {
        partInfoView_->showModel(*model);
    }
}

void KYHomeHeaderView::updateMyAvatar() {
    // Changes only the avatar; the figures keep their values.
    selfInfoView_->avatarButton()->setImageURL(KYUserInfo::sharedUserInfo().userAvatar(), ControlState::Normal,
                                               Image::named(Look::kAvatarPlaceholder));
}

// MARK: - Sliding

bool KYHomeHeaderView::canSlide() const {
    // Needs a spouse linked now and a spouse panel built in configUI. If a spouse is linked after
    // configUI, there is no panel, so the header never slides.
    return spouseLinked() && parterView_;
}

void KYHomeHeaderView::leftAnimation() {
    if (!canSlide()) {
        return;
    }
    // The fades, the slide_ change and the new frames from placePanels all run inside one
    // animation block, so they move together.
    Animator::animate(
        Look::kSlideDuration,
        [&] {
            setBackFigures(*selfInfoView_, 0);
            target2_->setAlpha(1);
            titleLabel2_->setAlpha(1);
            setBackFigures(*partInfoView_, 1);
            slide_ = Slide::SpouseInFront;
            placePanels();
        },
        guarded(owner(), [this](bool) {
            setFront(*selfInfoView_, false, Look::kStripAvatarSize);
            setFront(*partInfoView_, true, Look::kAvatarSize);
        }));
}

void KYHomeHeaderView::rightAnimation() {
    if (!canSlide()) {
        return;
    }
    Animator::animate(
        Look::kSlideDuration,
        [&] {
            setBackFigures(*selfInfoView_, 1);
            target2_->setAlpha(0);
            titleLabel2_->setAlpha(0);
            setBackFigures(*partInfoView_, 0);
            slide_ = Slide::UserInFront;
            placePanels();
        },
        guarded(owner(), [this](bool) {
            setFront(*selfInfoView_, true, Look::kAvatarSize);
            // The spouse's avatar goes back to the small back size and stops taking touches.
            setFront(*partInfoView_, false, Look::kBackAvatarSize);
        }));
}

void KYHomeHeaderView::swipeGesture(SwipeGestureRecognizer& recognizer) {
    // Swipes in any other direction are ignored.
    if (recognizer.direction() == SwipeGestureRecognizer::Left) {
        leftAnimation();
    } else if (recognizer.direction() == SwipeGestureRecognizer::Right) {
        rightAnimation();
    }
}

void KYHomeHeaderView::tapGesture(TapGestureRecognizer& recognizer) {
    const auto panel = recognizer.view();
    // A tap slides forward only the panel whose avatar takes no touches, which is the one at the
    // back; a tap on the front panel does nothing here.
    if (panel && panel == selfView_) {
        if (!selfInfoView_->avatarButton()->isUserInteractionEnabled()) {
            rightAnimation();
        }
    } else if (panel && panel == parterView_) {
        if (!partInfoView_->avatarButton()->isUserInteractionEnabled()) {
            leftAnimation();
        }
    }
}
