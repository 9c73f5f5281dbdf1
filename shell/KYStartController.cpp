/*
 * Runs the first-run intro. Lazily built views (the player, the slogan pager, the dots and the
 * button) are added in viewDidLoad and placed by layoutPages on each layout pass. Scrolling the
 * pager moves the lit dot through currentPage_, which layoutPages also uses to keep the current
 * slogan in view when the width changes. The clip is attached only by startVideo and loops through
 * playbackFinished; open pauses it, stores the seen mark and replaces the window's root.
 */
#include "shell/KYStartController.h"

#include "accounts/KYAuthManager.h"
#include "kit/UIColorKYAdditions.h"
#include "controls/KYButton.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerView.h"
#include "platform/toolkit/controls/Control.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

#include <QFileInfo>
#include <QtDebug>
#include <QUrl>

#include <algorithm>
#include <cmath>

using UIColorKYAdditions::colorWithHex;

// The number of slogans sets the page count, the dot count and the pager's content width.
KYStartController::KYStartController()
    : textArray_{QStringLiteral("专家打造高效有趣的亲子计划"), QStringLiteral("父母协同定制陪伴任务"),
                 QStringLiteral("全程记录你的陪伴数据")} {}

KYStartController::~KYStartController() = default;

const std::shared_ptr<platform::PlayerViewController>& KYStartController::playerController() {
    if (!playerController_) {
        playerController_ = std::make_shared<platform::PlayerViewController>();
        playerController_->setVideoGravity(platform::VideoGravity::ResizeAspectFill);
        const auto& video = playerController_->view();
        video->setClipsToBounds(true);
        // The clear background lets the white view show through while no player is set.
        video->setBackgroundColor(platform::Color::clear());
    }
    return playerController_;
}

const std::shared_ptr<platform::ScrollView>& KYStartController::footerView() {
    if (!footerView_) {
        footerView_ = std::make_shared<platform::ScrollView>();
        footerView_->setBackgroundColor(platform::Color::clear());
        footerView_->setPagingEnabled(true);
        footerView_->setShowsHorizontalScrollIndicator(false);
        footerView_->setBounces(false);
        // The aliasing shared_ptr shares the controller's ownership, so the controller must
        // already be held by a shared_ptr when this first runs, or shared_from_this throws.
        footerView_->setDelegate(std::shared_ptr<platform::ScrollViewDelegate>(
            shared_from_this(), static_cast<platform::ScrollViewDelegate*>(this)));
        // Each page gets exactly one label, and layoutPages relies on it being the page's first
        // subview.
        for (std::size_t i = 0; i < textArray_.size(); ++i) {
            auto page = std::make_shared<platform::View>();
            auto label = std::make_shared<platform::Label>();
            label->setFont(platform::Font::system(kSloganFontSize));
            label->setTextColor(colorWithHex(kSloganColor));
            label->setTextAlignment(platform::TextAlignment::Center);
            label->setText(textArray_[i]);
            page->addSubview(label);
            footerView_->addSubview(page);
        }
    }
    return footerView_;
}

const std::shared_ptr<platform::View>& KYStartController::pageView() {
    if (!pageView_) {
        pageView_ = std::make_shared<platform::View>();
        for (std::size_t i = 0; i < textArray_.size(); ++i) {
            auto dot = std::make_shared<platform::View>();
            dot->setCornerRadius(kDotSize / 2);
            dot->setBorderWidth(kDotBorderWidth);
            dot->setClipsToBounds(true);
            dot->setTag(kDotTagBase + int(i));
            pageView_->addSubview(dot);
            // pageView_ is already assigned here, so lightDot can find each dot; only dot 0 is
            // lit, matching currentPage_ starting at 0.
            lightDot(i, i == 0);
        }
    }
    return pageView_;
}

const std::shared_ptr<KYButton>& KYStartController::joinButton() {
    if (!joinButton_) {
        joinButton_ = std::make_shared<KYButton>();
        joinButton_->setTitle(kJoinTitle);
        joinButton_->addTarget(owner(), platform::ControlEvent::TouchUpInside, [this](platform::Control&) { open(); });
    }
    return joinButton_;
}

void KYStartController::viewDidLoad() {
    KYViewController::viewDidLoad();
    view()->setBackgroundColor(colorWithHex(KYPalette::kWhite));
    // The video's place, empty (and so white) until startVideo().
    addChildViewController(playerController());
    view()->addSubview(playerController()->view());
    // Containment order: add the child, add its view, then tell it it has moved.
    playerController()->didMoveToParentViewController(this);
    view()->addSubview(footerView());
    view()->addSubview(pageView());
    view()->addSubview(joinButton());
    // Frames are set here so the views are placed before the first layout pass.
    layoutPages();
}

void KYStartController::viewDidLayoutSubviews() {
    KYViewController::viewDidLayoutSubviews();
    layoutPages();
}

void KYStartController::layoutPages() {
    // The video above the footer; the footer's slogans a page each, swiped
    // across the whole screen; the dots and the button over the footer.
    const QRectF bounds = view()->bounds();
    const double width = bounds.width();
    const double footerTop = bounds.height() - kFooterHeight;
    playerController()->view()->setFrame(QRectF(0, 0, width, footerTop));

    const auto& footer = footerView();
    // The old width is read before setFrame changes it, so a width change can be detected below.
    const double oldWidth = footer->bounds().width();
    // The pager covers the whole screen so a swipe anywhere pages, but its pages are drawn only in
    // the footer strip.
    footer->setFrame(bounds);
    // For example, a width of 375 gives content of 1125 by 135.
    footer->setContentSize(QSizeF(double(textArray_.size()) * width, kFooterHeight));
    const auto& pages = footer->subviews();
    for (std::size_t i = 0; i < pages.size() && i < textArray_.size(); ++i) {
        pages[i]->setFrame(QRectF(double(i) * width, footerTop, width, kFooterHeight));
        pages[i]->subviews().front()->setFrame(QRectF(0, kSloganTop, width, kSloganHeight));
    }
    // For example, on page 2 a width change from 375 to 414 sets the offset to 828.
    if (width != oldWidth) {
        // Pages of a new width: the slogan shown stays in view.
        footer->setContentOffset(QPointF(double(currentPage_) * width, 0));
    }

    pageView()->setFrame(QRectF(0, footerTop + kDotRowTop, width, kDotSize));
    const double n = double(textArray_.size());
    // For example, 3 dots on a width of 375 start at (375 − 24 − 20) / 2 = 165.5, so they sit at
    // 165.5, 183.5 and 201.5.
    const double left = (width - kDotSize * n - kDotSpacing * (n - 1)) / 2;
    for (std::size_t i = 0; i < textArray_.size(); ++i) {
        if (const auto dot = pageView_->viewWithTag(kDotTagBase + int(i))) {
            dot->setFrame(QRectF(left + (kDotSize + kDotSpacing) * double(i), 0, kDotSize, kDotSize));
        }
    }
    // For example, a width of 375 puts the button's left edge at 142.5.
    joinButton()->setFrame(QRectF((width - kButtonWidth) / 2, footerTop + kButtonTop, kButtonWidth, kButtonHeight));
}

void KYStartController::startVideo() {
    if (videoStarted_) {
        return;
    }
    // The flag is set before the file check, so a missing clip is not looked for again.
    videoStarted_ = true;
    const QString file = platform::Image::resourceRoot() + '/' + kVideoResource;
    // Without a clip there is nothing to play: no player, and no media
    // module loaded for nothing.
    if (!QFileInfo(file).isFile()) {
        return;
    }
    auto item = platform::PlayerItem::create(QUrl::fromLocalFile(file));
    auto player = platform::Player::create(item);
    playerController()->setPlayer(player);
    player->play();
    // Both observers capture this, and videoLifetime_ ends them when the controller is destroyed.
    videoLifetime_.add(item->observeDidPlayToEnd([this] { playbackFinished(); }));
    videoLifetime_.add(item->observeStatus([this](platform::PlayerItem::Status status) {
        if (status == platform::PlayerItem::Status::Failed) {
            videoFailed();
        }
    }));
}

void KYStartController::videoFailed() {
    // Whatever picture came before the failure would stay frozen: the video
    // goes, and the slogans stay over white.
    playerController()->view()->setHidden(true);
}

void KYStartController::playbackFinished() {
    // There is no player when no clip was found.
    const auto player = playerController()->player();
    if (!player) {
        return;
    }
    player->seekToTime(0);
    player->play();
}

void KYStartController::scrollViewDidScroll(platform::ScrollView& scrollView) {
    if (&scrollView != footerView_.get() || textArray_.empty()) {
        return;
    }
    const double width = view()->bounds().width();
    if (width <= 0) {
        return;
    }
    // The page whose half-way line the middle of the screen has passed;
    // an offset set from code may lie outside the pages.
    const double position = std::floor((scrollView.contentOffset().x() + width / 2) / width);
    // textArray_ was checked non-empty above, so size − 1 cannot wrap.
    const std::size_t page = std::size_t(std::clamp(position, 0.0, double(textArray_.size() - 1)));
    if (page == currentPage_) {
        return;
    }
    // The old dot is cleared before the new one is lit; when they are the same page, the early
    // return above skips both.
    lightDot(currentPage_, false);
    lightDot(page, true);
    currentPage_ = page;
}

void KYStartController::lightDot(std::size_t page, bool lit) {
    // This does not build pageView_: before the dots exist, the call does nothing.
    const auto dot = pageView_ ? pageView_->viewWithTag(kDotTagBase + int(page)) : nullptr;
    if (!dot) {
        return;
    }
    dot->setBorderColor(colorWithHex(lit ? kLitDotColor : kUnlitDotBorderColor));
    dot->setBackgroundColor(colorWithHex(lit ? kLitDotColor : kUnlitDotColor));
}

void KYStartController::open() {
    // This reads playerController_ directly, so no player controller is created just to pause it.
    if (const auto player = playerController_ ? playerController_->player() : nullptr) {
        player->pause();
    }
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject(platform::Json(kInitedValue), KYAuthManager::kStartInitedKey);
    // Kept in memory all the same; the next write tries the disk again.
    if (const auto saved = defaults.synchronize(); !saved.ok()) {
        qWarning("intro: the seen mark is not on disk yet: %s", qPrintable(saved.error().message));
    }
    // Without a key window the root is left unchanged, though the mark is already stored.
    if (platform::Window* window = platform::Window::keyWindow()) {
        window->setRootViewController(KYAuthManager::rootViewController());
    }
}
