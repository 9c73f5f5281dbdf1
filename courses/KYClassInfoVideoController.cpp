/*
 * Runs the page of a video class: a 16:9 cover image sits on top, and the list below it carries a
 * header built from the title block, the parents strip, the introduction and, when there are
 * records, the finish heading. Tapping the cover swaps in an embedded player as a child controller
 * inside the cover. Appearing, disappearing and the photo browser pause and resume that player
 * through the videoPlaying_ flag, which stopVideo writes and resumeVideo reads. Views are made on
 * first access and kept, so headView and viewDidLayoutSubviews can run again to re-place them at a
 * new width. Each load also picks at most one guide overlay to show.
 */
#include "courses/KYClassInfoVideoController.h"

#include "courses/KYClassGuideKeys.h"
#include "courses/KYClassInfoParentsTryView.h"
#include "courses/KYClassInfoTitleView.h"
#include "courses/KYClassPageLook.h"
#include "courses/KYClassPageViews.h"
#include "courses/KYStructureTextModel.h"
#include "kit/KYSchemeUrl.h"
#include "kit/NSURLKYAdditions.h"
#include "media/KYPhotoBrowserModel.h"
#include "media/KYPlayerController.h"
#include "media/KYPlayerView.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/navigation/NavigationController.h"

#include <algorithm>

using namespace platform;
using namespace KYClassPageViews;
namespace Look = KYClassPageLook::Page;

KYClassInfoVideoController::KYClassInfoVideoController(std::shared_ptr<KYClassInfoModel> model)
    : KYClassInfoPageController(std::move(model)) {}

KYClassInfoVideoController::~KYClassInfoVideoController() = default;

double KYClassInfoVideoController::coverHeight(double width) {
    // Keeps a 16:9 shape: a 375-wide page gives 375 * 9 / 16 = 210.9375.
    return width * 9 / 16;
}

// Views.

std::shared_ptr<View> KYClassInfoVideoController::headView() {
    // The blocks stacked at the list's width.
    const double w = tableView()->bounds().width();
    // The container and its three blocks are made only once; every later call just re-places them,
    // so this can be called again after a width change.
    if (!headView_) {
        headView_ = View::create(QRectF(0, 0, w, 0));
        headView_->addSubview(titleView());
        headView_->addSubview(parentsTryView());
        headView_->addSubview(introduceView());
    }
    // Each block starts at the previous block's bottom. The title takes its own measured height,
    // while the parents strip keeps the height it was made with and is only moved and widened.
    titleView()->setFrame(QRectF(0, 0, w, titleView()->viewHeight()));
    QRectF parents = parentsTryView()->frame();
    parents.moveTop(titleView()->frame().bottom());
    parents.setWidth(w);
    parentsTryView()->setFrame(parents);
    // The introduction is measured at width w with a 0 height hint, so its height comes from its
    // own layout, which is 0 when it has no section.
    introduceView()->setFrame(
        QRectF(0, parentsTryView()->frame().bottom(), w, introduceView()->sizeThatFits(QSizeF(w, 0)).height()));
    double bottom = introduceView()->frame().bottom();
    // The finish heading is stacked only when there are records; otherwise the header ends at the
    // introduction.
    if (recordCount() > 0) {
        const auto& heading = finishView();
        heading->setFrame(QRectF(0, bottom, w, Look::kFinishHeight));
        headView_->addSubview(heading);
        bottom = heading->frame().bottom();
    }
    // The container's height is set last, from the lowest block, so the list takes the whole stack
    // as its header.
    headView_->setFrame(QRectF(0, 0, w, bottom));
    return headView_;
}

// Hands the base page the title block's collect button, creating the title block if it does not
// exist yet.
std::shared_ptr<Button> KYClassInfoVideoController::collectButton() {
    return titleView()->collectionButton();
}

const std::shared_ptr<KYClassInfoTitleView>& KYClassInfoVideoController::titleView() {
    if (!titleView_) {
        titleView_ = View::create<KYClassInfoTitleView>();
        titleView_->setModel(model());
        const Owner owner = this->owner();
        // Taps on the section, collect and share buttons are routed back to this page's click
        // handlers.
        titleView_->sectionButton()->addTarget(owner, ControlEvent::TouchUpInside,
                                               [this](Control&) { clickSectionButton(); });
        titleView_->collectionButton()->addTarget(owner, ControlEvent::TouchUpInside,
                                                  [this](Control&) { clickCollectionButton(); });
        titleView_->shareButton()->addTarget(owner, ControlEvent::TouchUpInside,
                                             [this](Control&) { clickShareButton(); });
    }
    return titleView_;
}

const std::shared_ptr<KYClassInfoParentsTryView>& KYClassInfoVideoController::parentsTryView() {
    if (!parentsTryView_) {
        parentsTryView_ = View::create<KYClassInfoParentsTryView>(
            QRectF(0, 0, tableView()->bounds().width(), KYClassPageLook::ParentsTry::kHeight));
        parentsTryView_->setModel(model());
    }
    return parentsTryView_;
}

const std::shared_ptr<::KYClassIntroduceView>& KYClassInfoVideoController::introduceView() {
    if (!introduceView_) {
        // Made at the list's current width because the introduction builds its sections for the
        // width it starts at.
        introduceView_ = View::create<::KYClassIntroduceView>(model(), QRectF(0, 0, tableView()->bounds().width(), 0));
        // The page becomes the delegate of the introduction and, when it exists, of its expert
        // content view; the introduction keeps only a weak reference, and shared_from_this needs
        // the page to be owned by a shared_ptr already.
        const auto self = std::dynamic_pointer_cast<KYClassInfoVideoController>(shared_from_this());
        introduceView_->setDelegate(std::static_pointer_cast<KYClassIntroduceViewDelegate>(self));
        // The expert view is absent when the model has no expert items, so its delegate is set
        // only when it is there.
        if (const auto& expert = introduceView_->expertStructureView()) {
            expert->setDelegate(std::static_pointer_cast<KYStructureViewDelegate>(self));
        }
    }
    return introduceView_;
}

const std::shared_ptr<Button>& KYClassInfoVideoController::backButton() {
    if (!backButton_) {
        backButton_ = View::create<Button>();
        backButton_->setFrame(Look::kBackFrame);
        backButton_->setImage(Image::named(QString::fromLatin1(Look::kBackImage)));
        backButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { clickBackButton(); });
        setBackArrow(backButton_);
    }
    return backButton_;
}

const std::shared_ptr<ImageView>& KYClassInfoVideoController::videoCover() {
    if (!videoCover_) {
        // The cover shows the model's cover image letterboxed on black, and a tap on it builds the
        // player.
        videoCover_ = View::create<ImageView>();
        videoCover_->setBackgroundColor(Color::black());
        videoCover_->setContentMode(ContentMode::ScaleAspectFit);
        videoCover_->setImageURL(model()->videoCoverURL());
        videoCover_->setUserInteractionEnabled(true);
        auto tap = std::make_shared<TapGestureRecognizer>();
        tap->addTarget(owner(), [this](GestureRecognizer&) { addMediaController(); });
        videoCover_->addGestureRecognizer(tap);
        auto play = View::create<Button>();
        play->setBackgroundImage(Image::named(QString::fromLatin1(Look::kCoverPlayImage)));
        // The play badge ignores touches so that taps pass through to the cover's gesture.
        play->setUserInteractionEnabled(false);
        // The tag lets addMediaController find and hide the badge later.
        play->setTag(Look::kCoverPlayTag);
        videoCover_->addSubview(play);
        // In the middle of the cover, however large.
        Constraints::make(play, [](ConstraintMaker& make) {
            make.center().equalToSuperview();
            make.size().equalTo(QSizeF(Look::kCoverPlaySize, Look::kCoverPlaySize));
        });
    }
    return videoCover_;
}

// ViewController:

void KYClassInfoVideoController::viewDidLoad() {
    // The order of these steps matters: the header is set after the base setup, the cover is added
    // above the foot view, and the back button is added last so it sits above the cover and any
    // player inside it.
    KYClassInfoPageController::viewDidLoad();
    view()->addSubview(footView());
    tableView()->setTableHeaderView(headView());
    view()->addSubview(videoCover());
    // Under the cover and above the bar: placed as the page lays out.
    Constraints::removeAll(tableView());
    // Picks the guide overlay while the page loads.
    handleUserGuideView();
    view()->addSubview(backButton());
}

void KYClassInfoVideoController::viewDidLayoutSubviews() {
    KYClassInfoPageController::viewDidLayoutSubviews();
    const QSizeF size = view()->bounds().size();
    // Frames are set by hand. For example, a 375 × 667 page gives a cover 210.9375 high, and the
    // list runs from there to the bar: 667 − 210.9375 − kBarHeight high, clamped at 0 on very
    // short pages.
    const double v = coverHeight(size.width());
    videoCover()->setFrame(QRectF(0, 0, size.width(), v));
    tableView()->setFrame(QRectF(0, v, size.width(), std::max(0.0, size.height() - v - Look::kBarHeight)));
    // Comparing the widths avoids handing the list its header again on every layout pass.
    if (headView_ && headView_->frame().width() != tableView()->bounds().width()) {
        // The blocks' heights follow the width: the list takes the header anew.
        tableView()->setTableHeaderView(headView());
    }
    // The player follows the cover's bounds only while its view is still inside the cover; with
    // any other superview its frame is left alone.
    if (playController_ && playController_->view()->superview() == videoCover()) {
        playController_->view()->setFrame(videoCover()->bounds());
    }
}

void KYClassInfoVideoController::viewDidAppear(bool animated) {
    KYClassInfoPageController::viewDidAppear(animated);
    // The status bar stays hidden while the page shows and comes back once the page has fully
    // gone; prefersStatusBarHidden reads this flag.
    statusBarHidden_ = true;
    // Resumes only if stopVideo found the player playing when the page was left.
    resumeVideo();
}

void KYClassInfoVideoController::viewWillDisappear(bool animated) {
    KYClassInfoPageController::viewWillDisappear(animated);
    // Pausing here records whether the video was playing, for resumeVideo to use on the way back.
    stopVideo();
}

void KYClassInfoVideoController::viewDidDisappear(bool animated) {
    KYClassInfoPageController::viewDidDisappear(animated);
    statusBarHidden_ = false;
}

// The player.

void KYClassInfoVideoController::addMediaController() {
    // There is at most one player: later taps on the cover do nothing.
    if (playController_) {
        return;
    }
    const auto cover = videoCover();
    if (const auto play = cover->viewWithTag(Look::kCoverPlayTag)) {
        play->setHidden(true);
    }
    // The cover's own image is cleared so that only the player shows; the player's view gets the
    // cover URL as its poster instead.
    cover->setImage(Image());
    playController_ = std::make_shared<KYPlayerController>(model()->videoURL());
    playController_->view()->setFrame(cover->bounds());
    playController_->setTargetView(cover);
    playController_->playerView()->setPoster(model()->videoCoverURL());
    // Child-controller order: add the child, add its view into the cover, then tell it that it
    // moved to this parent.
    addChildViewController(playController_);
    cover->addSubview(playController_->view());
    playController_->didMoveToParentViewController(this);
}

void KYClassInfoVideoController::stopVideo() {
    // Records the state before pausing; with no player the flag becomes false.
    videoPlaying_ = playController_ && playController_->playerView()->isPlaying();
    if (playController_) {
        playController_->playerView()->pause();
    }
}

void KYClassInfoVideoController::resumeVideo() {
    if (videoPlaying_ && playController_) {
        playController_->playerView()->play();
    }
}

void KYClassInfoVideoController::clickBackButton() {
    // The player is detached in the reverse of addMediaController's order and released before the
    // page is popped.
    if (playController_) {
        playController_->willMoveToParentViewController(nullptr);
        playController_->view()->removeFromSuperview();
        playController_->removeFromParentViewController();
        playController_.reset();
    }
    // Without a navigation controller the player is still torn down, but nothing is popped.
    if (const auto navigation = navigationController()) {
        navigation->pop(true);
    }
}

// The first-use guide.

void KYClassInfoVideoController::handleUserGuideView() {
    using namespace KYClassGuideKeys;
    // Only the first guide whose key is not yet set is shown, so a load shows at most one guide,
    // in the order catalogue, join, finish. Once all three keys are set, nothing is shown.
    if (!isSet(kAllClass)) {
        showOverlay(Overlay::Catalogue);
        store(kAllClass, kShownAtLoad);
    } else if (!isSet(kJoinTask)) {
        showOverlay(Overlay::Join);
        store(kJoinTask, kShownAtLoad);
    } else if (!isSet(kFinished)) {
        showOverlay(Overlay::Finish);
        store(kFinished, kShownAtLoad);
    }
}

void KYClassInfoVideoController::placeCatalogueOverlay(KYMaskView& mask) {
    // The catalogue guide's picture and highlight sit below the cover, so both are offset by the
    // cover's height at the page's width; the picture keeps its image's natural size.
    const double v = coverHeight(view()->bounds().width());
    const QSizeF size = mask.imageView()->image().size();
    mask.imageView()->setFrame(QRectF(QPointF(Look::kCatalogueGuideX, v + Look::kCatalogueGuideTop), size));
    mask.moveShapeLayerWithRect(
        QRectF(QPointF(Look::kCatalogueGuideX, v + Look::kCatalogueHighlightTop), Look::kCatalogueHighlightSize),
        Look::kHighlightRadius);
}

// Content taps.

void KYClassInfoVideoController::KYClassIntroduceView(
    ::KYClassIntroduceView&, ImageView& tapped, const std::shared_ptr<KYClassInfoDetailImageModel>& model,
    const std::vector<std::shared_ptr<KYClassInfoDetailImageModel>>& models,
    const std::vector<std::shared_ptr<ImageView>>& imageViews) {
    // Builds one browser entry per photo, pairing models and views by position and stopping at the
    // shorter list; a null photo model gets an empty UUID.
    std::vector<std::shared_ptr<KYPhotoBrowserModel>> entries;
    quint64 index = 0;
    for (size_t i = 0; i < models.size() && i < imageViews.size(); ++i) {
        const QString uuid = models[i] ? models[i]->UUID() : QString();
        entries.push_back(KYPhotoBrowserModel::photoWithImage(
            tapped.image(), NSURLKYAdditions::imageURLWithUUID(uuid, KYPhotoBrowserModel::kImageSizeCode).toString(),
            imageViews[i]));
        // The browser opens at the tapped model's position, matched by pointer. It opens at 0 if
        // nothing matches, and at the last position if the same model appears twice.
        if (models[i] == model) {
            index = i;
        }
    }
    presentBrowser(std::move(entries), index);
}

void KYClassInfoVideoController::KYStructureView(::KYStructureView&, ::KYStructureLinkView&,
                                                 const std::shared_ptr<KYStructureTextModel>& model) {
    // Null link models are ignored; the link is opened through KYSchemeUrl with this page passed
    // along.
    if (model) {
        KYSchemeUrl::sharedInstance().openSchemeUrl(model->link(), shared_from_this());
    }
}

void KYClassInfoVideoController::KYStructureView(::KYStructureView&, ::KYStructureImageView&,
                                                 const std::vector<std::shared_ptr<KYPhotoBrowserModel>>& models,
                                                 quint64 selectedIndex) {
    presentBrowser(models, selectedIndex);
}

void KYClassInfoVideoController::presentBrowser(std::vector<std::shared_ptr<KYPhotoBrowserModel>> models,
                                                quint64 index) {
    // With no entries, nothing is presented.
    if (models.empty()) {
        return;
    }
    auto browser = KYPhotoBrowser::initWithModelArray(std::move(models), index);
    // The page is the browser's delegate so that the video pauses while the browser shows and
    // resumes after.
    browser->setDelegate(std::dynamic_pointer_cast<KYPhotoBrowserDelegate>(shared_from_this()));
    ViewController::presentViewController(browser, true);
}

void KYClassInfoVideoController::KYPhotoBrowserAppear(KYPhotoBrowser&) {
    // Pauses the video and records whether it was playing.
    stopVideo();
}

void KYClassInfoVideoController::KYPhotoBrowserDisappear(KYPhotoBrowser&) {
    // Plays again only if it was playing when the browser appeared.
    resumeVideo();
}
