/*
 * Builds the page for an image-and-text class as a list whose only content is a tall header. The
 * header stacks a title block, the structured content, a collect-and-share row, the parents' try
 * view and, when there are records, a finish heading, all at the list's width. The page draws its
 * own top bar with a back button and fits the list between that bar and the footer. The model,
 * record count, footer, finish view, overlays and tap actions come from KYClassInfoPageController;
 * this code supplies the views and their layout and forwards content taps to the shared players.
 * headView() recomputes every frame on each call, so calling it again after a width change
 * restacks the blocks.
 */
#include "courses/KYClassInfoImageController.h"

#include "courses/KYClassGuideKeys.h"
#include "courses/KYClassInfoImageTitleView.h"
#include "courses/KYClassInfoParentsTryView.h"
#include "courses/KYClassInfoTitleView.h"
#include "courses/KYClassPageLook.h"
#include "courses/KYClassPageViews.h"
#include "courses/KYStructureTextModel.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/navigation/NavigationController.h"

using namespace platform;
using namespace KYClassPageViews;
namespace Look = KYClassPageLook::Page;

namespace {
// The title block, down to its closing rule; the body starts under it.
constexpr double kTitleHeight = 73.5;
constexpr double kBodyTop = 45 + 40;
constexpr double kBodyInset = 10;
constexpr double kButtonsRowHeight = 105;
constexpr double kButtonsTop = 25;
constexpr double kCollectWidth = 45;
constexpr double kButtonsSpan = 155;
constexpr double kShareGap = 65;
} // namespace

KYClassInfoImageController::KYClassInfoImageController(std::shared_ptr<KYClassInfoModel> model)
    : KYClassInfoPageController(std::move(model)) {
    // Refusals raised by the base page show as a toast on this page.
    setRefusalNotice(RefusalNotice::Toast);
}

KYClassInfoImageController::~KYClassInfoImageController() {
    // Only the voice is stopped here; viewDidDisappear stops both voice and video.
    players_->stopAudio();
}

// Views.

const std::shared_ptr<KYClassInfoImageTitleView>& KYClassInfoImageController::titleView() {
    if (!titleView_) {
        // Made once at the list's width when first asked; headView resets its frame on every call.
        titleView_ = View::create<KYClassInfoImageTitleView>(QRectF(0, 0, tableView()->bounds().width(), kTitleHeight));
        titleView_->setModel(model());
        titleView_->sectionButton()->addTarget(owner(), ControlEvent::TouchUpInside,
                                               [this](Control&) { clickSectionButton(); });
    }
    return titleView_;
}

const std::shared_ptr<::KYStructureView>& KYClassInfoImageController::structureView() {
    if (!structureView_) {
        // Inset 10 on both sides and placed under the title block; its height stays 0 until
        // headView sizes it.
        structureView_ = View::create<::KYStructureView>(
            QRectF(kBodyInset, kBodyTop, tableView()->bounds().width() - 2 * kBodyInset, 0));
        structureView_->setDelegate(std::dynamic_pointer_cast<KYStructureViewDelegate>(shared_from_this()));
        // Missing content gives an empty list.
        structureView_->setData(model()->structureData().value_or(KYStructureList()));
    }
    return structureView_;
}

const std::shared_ptr<Button>& KYClassInfoImageController::collectionButton() {
    if (!collectionButton_) {
        collectionButton_ = pictureAboveTitleButton(Look::kCollectImage, KYClassInfoTitleView::kCollectTitle);
        // The selected state shows the collected picture and title; the model's collection flag
        // chooses the first state.
        collectionButton_->setImage(Image::named(QString::fromLatin1(Look::kCollectedImage)), ControlState::Selected);
        collectionButton_->setTitle(KYClassInfoTitleView::kCollectedTitle, ControlState::Selected);
        collectionButton_->setSelected(model()->isCollection());
        collectionButton_->addTarget(owner(), ControlEvent::TouchUpInside,
                                     [this](Control&) { clickCollectionButton(); });
    }
    return collectionButton_;
}

const std::shared_ptr<Button>& KYClassInfoImageController::shareButton() {
    if (!shareButton_) {
        shareButton_ = pictureAboveTitleButton(Look::kShareImage, KYClassInfoTitleView::kShareTitle);
        shareButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { clickShareButton(); });
    }
    return shareButton_;
}

const std::shared_ptr<KYClassInfoParentsTryView>& KYClassInfoImageController::parentsView() {
    if (!parentsView_) {
        parentsView_ = View::create<KYClassInfoParentsTryView>(
            QRectF(0, headViewHeight_, tableView()->bounds().width(), KYClassPageLook::ParentsTry::kHeight));
    }
    return parentsView_;
}

// Example at w = 375 with content 600 tall: the title covers 0 to 73.5 and the content runs from
// 85 to 685. The buttons row runs from 685 to 790, with collect at (375 - 155) / 2 = 110 and share
// at 110 + 45 + 65 = 220. The parents' view starts at 790, and the finish heading follows it when
// there are records.
std::shared_ptr<View> KYClassInfoImageController::headView() {
    // The blocks stacked at the list's width.
    const double w = tableView()->bounds().width();
    if (!headView_) {
        headView_ = View::create(QRectF(0, 0, w, 0));
        headView_->setBackgroundColor(hex(KYClassPageLook::kWhite));
        headView_->addSubview(titleView());
        headView_->addSubview(structureView());
        collectAndShareView_ = View::create();
        collectAndShareView_->addSubview(collectionButton());
        collectAndShareView_->addSubview(shareButton());
        buttonsRule_ = rule(QRectF(), KYClassPageLook::kRule);
        collectAndShareView_->addSubview(buttonsRule_);
        headView_->addSubview(collectAndShareView_);
        headView_->addSubview(parentsView());
    }
    titleView()->setFrame(QRectF(0, 0, w, kTitleHeight));
    const double bodyWidth = w - 2 * kBodyInset;
    structureView()->setFrame(
        QRectF(kBodyInset, kBodyTop, bodyWidth, structureView()->sizeThatFits(QSizeF(bodyWidth, 0)).height()));
    // headViewHeight_ is the running bottom of the stack; each block starts where the one before
    // ended.
    headViewHeight_ = structureView()->frame().bottom();
    collectAndShareView_->setFrame(QRectF(0, headViewHeight_, w, kButtonsRowHeight));
    const QSizeF collect = pictureSize(Look::kCollectImage);
    collectionButton()->setFrame(QRectF((w - kButtonsSpan) / 2, kButtonsTop, kCollectWidth,
                                        collect.height() + Look::kButtonTextGap + Look::kShareFontSize));
    const QSizeF share = pictureSize(Look::kShareImage);
    shareButton()->setFrame(QRectF(collectionButton()->frame().right() + kShareGap, kButtonsTop, share.width(),
                                   share.height() + Look::kButtonTextGap + Look::kShareFontSize));
    buttonsRule_->setFrame(QRectF(10, kButtonsRowHeight, w - 10, KYClassPageLook::kRuleWidth));
    headViewHeight_ = collectAndShareView_->frame().bottom();
    QRectF parents = parentsView()->frame();
    parents.moveTop(headViewHeight_);
    parents.setWidth(w);
    parentsView()->setFrame(parents);
    parentsView()->setModel(model());
    headViewHeight_ = parentsView()->frame().bottom();
    // The finish heading is stacked only when the class has records.
    if (recordCount() > 0) {
        const auto& heading = finishView();
        heading->setFrame(QRectF(0, headViewHeight_, w, Look::kFinishHeight));
        headView_->addSubview(heading);
        headViewHeight_ = heading->frame().bottom();
    }
    // The header takes the stack's total height; the list uses it only when the header is set
    // again.
    headView_->setFrame(QRectF(0, 0, w, headViewHeight_));
    return headView_;
}

const std::shared_ptr<View>& KYClassInfoImageController::navgationView() {
    // The page's own top bar, since the container hides the navigation bar while it shows.
    if (!navgationView_) {
        navgationView_ = View::create();
        navgationView_->setBackgroundColor(hex(KYClassPageLook::kWhite));
        navgationView_->addSubview(backButton());
    }
    return navgationView_;
}

const std::shared_ptr<Button>& KYClassInfoImageController::backButton() {
    if (!backButton_) {
        backButton_ = View::create<Button>();
        backButton_->setFrame(Look::kOwnBackFrame);
        backButton_->setImage(Image::named(QString::fromLatin1(Look::kOwnBackImage)));
        backButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { clickBackButton(); });
        setBackArrow(backButton_);
    }
    return backButton_;
}

// ViewController:

void KYClassInfoImageController::viewDidLoad() {
    KYClassInfoPageController::viewDidLoad();
    tableView()->setBackgroundColor(hex(KYClassPageLook::kWhite));
    view()->addSubview(navgationView());
    Constraints::make(navgationView(), [](ConstraintMaker& make) {
        make.top().left().right().equalToSuperview();
        make.height().equalTo(Look::kOwnBarHeight);
    });
    view()->addSubview(footView());
    // The header is built only after the bar and footer are in the view, and the list's width
    // comes from the view at this point.
    tableView()->setTableHeaderView(headView());
    // The page is the list's header: at rest, what lies within a screen of
    // the shown part is painted ahead, so a drag from there only blends it.
    tableView()->setPrefetchesRows(true);
    // The list sits between the page's own bar and the footer.
    Constraints::remake(tableView(), [&](ConstraintMaker& make) {
        make.top().equalToSuperview().offset(Look::kOwnBarHeight);
        make.left().right().equalToSuperview();
        make.bottom().equalToSuperview().offset(-Look::kBarHeight);
    });
    // Overlays are chosen once per view load, after the page is laid out.
    handleuserGuideView();
}

void KYClassInfoImageController::viewDidLayoutSubviews() {
    // The width the header was last built at, read before the base layout can change the list.
    const double listWidth = headView_ ? headView_->frame().width() : 0;
    KYClassInfoPageController::viewDidLayoutSubviews();
    // A rebuild happens only when the list's width differs from the width the header was built at.
    if (headView_ && tableView()->bounds().width() != listWidth) {
        // The content's height follows the width: the list takes the header anew.
        tableView()->setTableHeaderView(headView());
    }
}

void KYClassInfoImageController::viewDidDisappear(bool animated) {
    KYClassInfoPageController::viewDidDisappear(animated);
    // Stopping happens after disappearance, not before.
    players_->stopAudio();
    players_->stopVideo();
}

void KYClassInfoImageController::clickBackButton() {
    players_->stopVideo();
    // Pops the top of the stack, which is the container while this page shows in it.
    if (const auto navigation = navigationController()) {
        navigation->pop(true);
    }
}

void KYClassInfoImageController::handleuserGuideView() {
    using namespace KYClassGuideKeys;
    // The join overlay comes first; the finish overlay shows only once the join key is set. At
    // most one overlay shows per load.
    if (!isSet(kJoinTask)) {
        showOverlay(Overlay::Join);
        store(kJoinTask, kShownAtLoad);
    } else if (!isSet(kFinished)) {
        showOverlay(Overlay::Finish);
        store(kFinished, kShownAtLoad);
    }
}

// KYStructureViewDelegate:

void KYClassInfoImageController::KYStructureView(::KYStructureView&, ::KYStructureLinkView&,
                                                 const std::shared_ptr<KYStructureTextModel>& model) {
    // Content taps are forwarded to the players object.
    players_->linkTapped(shared_from_this(), model);
}

void KYClassInfoImageController::KYStructureView(::KYStructureView&, ::KYStructureImageView&,
                                                 const std::vector<std::shared_ptr<KYPhotoBrowserModel>>& models,
                                                 quint64 selectedIndex) {
    players_->picturesTapped(*this, std::dynamic_pointer_cast<KYPhotoBrowserDelegate>(shared_from_this()), models,
                             selectedIndex);
}

void KYClassInfoImageController::KYStructureView(::KYStructureView&, ::KYStructureAudioView& row,
                                                 const std::shared_ptr<KYStructureAudioModel>& model) {
    players_->voiceTapped(*this, row, model);
}

void KYClassInfoImageController::KYStructureView(::KYStructureView&, ::KYStructureVideoView& row,
                                                 const std::shared_ptr<KYStructureVideoModel>& model) {
    players_->videoTapped(*this, row, model);
}

// KYPhotoBrowserDelegate:

void KYClassInfoImageController::KYPhotoBrowserAppear(KYPhotoBrowser&) {
    // Opening the photo browser stops any playing video.
    players_->stopVideo();
}
