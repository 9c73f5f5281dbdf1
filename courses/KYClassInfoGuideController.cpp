/*
 * Builds and runs a series' guide page as a grouped list: the header holds a title row and the
 * guide's structured content, and the footer holds a share button. loadData fetches the guide
 * model. On success the header and footer are built on their first call from that model, the list
 * reloads, and the first-use overlay shows if its key is not yet stored. On failure the page
 * leaves the stack, after an error notice when there is a message. Content taps go to the shared
 * players object, which is stopped when the page leaves or is destroyed. The overlay sits in the
 * key window, so each layout recomputes its place from the title row's on-screen frame.
 */
#include "courses/KYClassInfoGuideController.h"

#include "courses/KYClassGuideKeys.h"
#include "courses/KYClassInfoController.h"
#include "courses/KYClassPageLook.h"
#include "courses/KYClassPageViews.h"
#include "courses/KYSeriesCourseModel.h"
#include "courses/KYStructureTextModel.h"
#include "kit/KYOutcome.h"
#include "kit/UIImageKYAdditions.h"
#include "controls/KYPanel.h"

#include "platform/foundation/Scheduler.h"
#include "platform/services/Analytics.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/navigation/NavigationBar.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

#include <algorithm>

using namespace platform;
using namespace KYClassPageViews;
namespace Look = KYClassPageLook::Page;

namespace {
constexpr double kTitleRowHeight = 45;
constexpr double kButtonHeight = 30;
constexpr double kButtonExtra = 50;
constexpr double kTitleInset = 18;
constexpr double kTitleFontSize = 16;
constexpr double kBodyGap = 25;
constexpr double kFooterHeight = 150;
constexpr double kShareTop = 50;
constexpr double kNoticeDuration = 2.0;
constexpr double kRetryDelay = 0.05;
constexpr double kHighlightLeft = 33;
// The catalogue button's highlight at its resting place; placeUserGuide shifts it sideways so that
// its left edge follows the button.
constexpr QRectF kHighlight{0, 57, 80, 45};
} // namespace

KYClassInfoGuideController::KYClassInfoGuideController(qint64 classID, qint64 seriesID)
    : KYTableViewController(TableViewStyle::Grouped), classID_(classID), seriesID_(seriesID) {}

KYClassInfoGuideController::~KYClassInfoGuideController() {
    // Only the voice is stopped here; viewWillDisappear stops both voice and video.
    players_->stopAudio();
    // The overlay sits in the window, not in the page: it goes with it.
    if (userGuideView_) {
        userGuideView_->removeFromSuperview();
    }
}

// Views.

const std::shared_ptr<View>& KYClassInfoGuideController::titleView() {
    // Built once; the title is read from model_ at that moment, so a row built with no model keeps
    // an empty title.
    if (!titleView_) {
        titleView_ = View::create();
        auto button = View::create<Button>();
        // The tag is how layoutHeadView and placeUserGuide find the button again, since no member
        // holds it.
        button->setTag(kSectionButtonTag);
        const Image icon = Image::named(QString::fromLatin1(Look::kCatalogueImage));
        button->setImage(icon);
        const QString title = model_ ? model_->title() : QString();
        button->setTitle(title);
        button->titleLabel()->setFont(Font::system(kTitleFontSize));
        button->titleLabel()->setLineBreakMode(LineBreakMode::TruncatingTail);
        button->setTitleColor(hex(KYClassPageLook::kBodyText));
        button->setTitleEdgeInsets(EdgeInsets{0, kTitleInset, 0, 0});
        button->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { sectionClick(); });
        titleView_->addSubview(button);
        titleRule_ = rule(QRectF(), KYClassPageLook::kRule);
        titleView_->addSubview(titleRule_);
    }
    return titleView_;
}

const std::shared_ptr<View>& KYClassInfoGuideController::headView() {
    if (!headView_) {
        // Width at first build only; later width changes are handled by layoutHeadView from
        // viewDidLayoutSubviews.
        const double w = tableView()->bounds().width();
        headView_ = View::create();
        headView_->setBackgroundColor(hex(KYClassPageLook::kWhite));
        headView_->addSubview(titleView());
        // Made at the width it starts at: its pictures choose their
        // placeholders by the size they are first shown at.
        structureView_ = View::create<::KYStructureView>(QRectF(10, 0, w - 20, 0));
        // This page is the delegate, so content taps arrive at the KYStructureView overloads
        // below.
        structureView_->setDelegate(std::dynamic_pointer_cast<KYStructureViewDelegate>(shared_from_this()));
        // With no model the content is an empty list rather than absent.
        structureView_->setData(model_ ? model_->structureData() : KYStructureList());
        headView_->addSubview(structureView_);
        layoutHeadView(w);
    }
    return headView_;
}

void KYClassInfoGuideController::layoutHeadView(double w) {
    // The title row's button is as wide as its picture and title need, at
    // most the row's width, centred.
    titleView()->setFrame(QRectF(10, 0, w - 20, kTitleRowHeight));
    const auto button = std::static_pointer_cast<Button>(titleView()->viewWithTag(kSectionButtonTag));
    // Example: a 20-wide picture and a 100-wide title give 20 + 100 + 50 = 170. At w = 320 the row
    // is 300 wide, so b = 170 and the button starts at (300 - 170) / 2 = 65. A very long title is
    // capped at 300 and starts at 0.
    const double b = std::min(button->currentImage().size().width() + textWidth(button->currentTitle(), kTitleFontSize)
                                  + kButtonExtra,
                              w - 20);
    button->setFrame(QRectF((w - 20 - b) / 2, 0, b, kButtonHeight));
    titleRule_->setFrame(QRectF(0, kTitleRowHeight, w - 20, KYClassPageLook::kRuleWidth));
    // Title row bottom 45 plus the 25 gap puts the content's top at 70.
    const double top = titleView()->frame().bottom() + kBodyGap;
    structureView_->setFrame(QRectF(10, top, w - 20, structureView_->sizeThatFits(QSizeF(w - 20, 0)).height()));
    // The header ends exactly at the content's bottom. The list only takes a changed height when
    // the header is set on it again.
    headView_->setFrame(QRectF(0, 0, w, structureView_->frame().bottom()));
}

const std::shared_ptr<View>& KYClassInfoGuideController::footerView() {
    if (!footerView_) {
        // Only the height is fixed here; the share button is placed by constraints relative to
        // this view.
        footerView_ = View::create(QRectF(0, 0, 0, kFooterHeight));
        auto share = pictureAboveTitleButton(Look::kShareImage, kShareTitle);
        share->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { shareClick(); });
        footerView_->addSubview(share);
        const QSizeF size = pictureSize(Look::kShareImage);
        Constraints::make(share, [&](ConstraintMaker& make) {
            make.centerX().equalToSuperview();
            make.top().equalToSuperview().offset(kShareTop);
            // The button is as wide as its picture and as tall as picture, gap and one text line
            // together.
            make.size().equalTo(QSizeF(size.width(), size.height() + Look::kButtonTextGap + Look::kShareFontSize));
        });
    }
    return footerView_;
}

// Loading.

void KYClassInfoGuideController::viewDidLoad() {
    KYTableViewController::viewDidLoad();
    tableView()->setBackgroundColor(hex(KYClassPageLook::kWhite));
    // Called only here, so the page loads its model once per view load.
    loadData();
}

void KYClassInfoGuideController::viewDidLayoutSubviews() {
    KYTableViewController::viewDidLayoutSubviews();
    const double w = tableView()->bounds().width();
    // headView_ exists only after a successful load. Comparing widths keeps the relayout to passes
    // where the width actually changed.
    if (headView_ && headView_->frame().width() != w) {
        // The content's height follows the width: the list takes the header anew.
        layoutHeadView(w);
        tableView()->setTableHeaderView(headView_);
    }
    // A tapped overlay is out of the window, so it is no longer repositioned.
    if (userGuideView_ && userGuideView_->superview()) {
        placeUserGuide();
    }
}

void KYClassInfoGuideController::loadData() {
    request_.send([&] {
        return KYClassInfoGuideModel::queryWithCourseID(
            quint64(classID_), quint64(seriesID_), request_.done([this](std::shared_ptr<KYClassInfoGuideModel> model) {
                // The model is replaced before the header is asked for, so a first build reads the
                // loaded data.
                model_ = std::move(model);
                tableView()->setTableHeaderView(headView());
                tableView()->setTableFooterView(footerView());
                tableView()->reloadData();
                // The key is stored by handleUserGuideView, so the overlay shows on the first
                // loaded guide page only.
                if (!KYClassGuideKeys::isSet(KYClassGuideKeys::kAllClass)) {
                    handleUserGuideView();
                }
            }),
            request_.failed(KYOutcome::Kind::Nothing,
                            [this](const std::optional<QString>& message) { loadFailed(message); }));
    });
}

void KYClassInfoGuideController::loadFailed(const std::optional<QString>& message) {
    // No message means leaving at once. Otherwise the error shows for two seconds and the page
    // leaves after it.
    if (!message) {
        popPage();
        return;
    }
    KYOutcome::error(*message).lasting(kNoticeDuration).show(*this, [this] { popPage(); });
}

void KYClassInfoGuideController::popPage() {
    const auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    // The stack takes no change while a push or pop runs: once it has ended.
    if (navigation->isTransitioning()) {
        Scheduler::main().after(kRetryDelay, owner(), [this] { popPage(); });
        return;
    }
    const auto self = shared_from_this();
    // On top it pops with animation. Otherwise it is cut out of the stack without animation, and
    // the screens above it stay.
    if (navigation->topViewController() == self) {
        navigation->pop(true);
        return;
    }
    auto stack = navigation->viewControllers();
    std::erase(stack, self);
    navigation->setViewControllers(std::move(stack), false);
}

// The bar: white without its hairline while the page shows.

void KYClassInfoGuideController::viewWillAppear(bool animated) {
    KYTableViewController::viewWillAppear(animated);
    if (const auto navigation = navigationController()) {
        auto& bar = *navigation->navigationBar();
        // The current hairline is saved on each appearance so viewWillDisappear can put it back.
        shadowImage_ = bar.shadowImage();
        bar.setBackgroundImage(UIImageKYAdditions::createImageWithColor(hex(KYClassPageLook::kWhite)));
        bar.setShadowImage(Image());
    }
}

void KYClassInfoGuideController::viewWillDisappear(bool animated) {
    KYTableViewController::viewWillDisappear(animated);
    if (const auto navigation = navigationController()) {
        auto& bar = *navigation->navigationBar();
        // The background stays white on leaving; only the hairline is restored.
        bar.setBackgroundImage(UIImageKYAdditions::createImageWithColor(hex(KYClassPageLook::kWhite)));
        bar.setShadowImage(shadowImage_);
    }
    // Leaving stops both the voice and the video the content started.
    players_->stopAudio();
    players_->stopVideo();
}

double KYClassInfoGuideController::heightForHeaderInSection(TableView&, int) {
    return KYClassPageLook::kNothingHeight;
}

double KYClassInfoGuideController::heightForFooterInSection(TableView&, int) {
    return KYClassPageLook::kNothingHeight;
}

// Actions.

void KYClassInfoGuideController::sectionClick() {
    // The sheet lists the series and is told that the current class is a guide and which id it
    // has.
    auto sheet = ::KYClassSectionController::initWithSuiteID(quint64(seriesID_));
    sheet->setDelegate(std::dynamic_pointer_cast<KYClassSectionControllerDelegate>(shared_from_this()));
    sheet->setCurrentIsGuideCourse(true);
    sheet->setCurrentCourseID(quint64(classID_));
    ViewController::presentViewController(sheet, true);
    Analytics::shared().event(QStringLiteral("COURSEDETAIL_SECTION_CLICK"));
}

void KYClassInfoGuideController::shareClick() {
    // No model or no share data means the button does nothing.
    if (!model_ || !model_->shareData()) {
        return;
    }
    // The id is copied into the completion so the callback does not reach back into the page.
    const qint64 courseID = classID_;
    model_->shareData()->setCompletion([courseID](const std::shared_ptr<KYShareResultModel>&) {
        Analytics::shared().event(QStringLiteral("COURSEDETAIL_SHARE_SUCCESS"), Json::object({{"id", Json(courseID)}}));
    });
    // The shared panel is filled with this guide's share data, then presented over this page.
    KYPanel::sharedInstance()->shareAllWithModel(*model_->shareData());
    KYPanel::sharedInstance()->presentController(shared_from_this());
}

void KYClassInfoGuideController::KYClassSectionController(::KYClassSectionController&,
                                                          const std::shared_ptr<KYBaseModel>& picked) {
    // A guide item pushes a new guide page unless it is this same guide. A course item pushes a
    // class container in the same series. Any other item is ignored.
    if (const auto guide = std::dynamic_pointer_cast<KYGuideCourseListItemModel>(picked)) {
        if (qint64(guide->courseID()) != classID_) {
            pushViewController(std::make_shared<KYClassInfoGuideController>(qint64(guide->courseID()), seriesID_));
        }
        return;
    }
    if (const auto course = std::dynamic_pointer_cast<KYCourseListItemModel>(picked)) {
        pushViewController(std::make_shared<KYClassInfoController>(qint64(course->courseID()), seriesID_));
    }
}

// The first-use guide.

void KYClassInfoGuideController::handleUserGuideView() {
    auto* window = Window::keyWindow();
    // With no key window nothing shows and the key stays unset, so a later load tries again.
    if (!window) {
        return;
    }
    // The overlay is made once and reused; only its frame and place are redone.
    if (!userGuideView_) {
        userGuideView_ = View::create<KYMaskView>();
        // The page stays visible, dimmed, under the guide.
        userGuideView_->setBackgroundColor(Color::black().withAlpha(KYMaskView::kBackgroundAlpha));
        userGuideView_->setDelegate(std::dynamic_pointer_cast<KYMaskViewDelegate>(shared_from_this()));
        userGuideView_->imageView()->setImage(Image::named(QString::fromLatin1(Look::kCatalogueGuideImage)));
    }
    // Over the whole window.
    userGuideView_->setFrame(window->bounds());
    window->addSubview(userGuideView_);
    placeUserGuide();
    // Stored right after showing, so the overlay appears once across all guide pages.
    KYClassGuideKeys::store(KYClassGuideKeys::kAllClass, KYClassGuideKeys::kAllClass);
}

void KYClassInfoGuideController::placeUserGuide() {
    // The picture right under the title row, where the row is on the screen.
    const QRectF row = titleView()->convertRectTo(titleView()->bounds(), nullptr);
    userGuideView_->imageView()->setFrame(
        QRectF(QPointF(10, row.bottom()), userGuideView_->imageView()->image().size()));
    const double x = titleView()->viewWithTag(kSectionButtonTag)->frame().left();
    // Example: with the button's left edge at 65, the highlight moves by 65 - 33 = 32 and starts
    // at x 32.
    userGuideView_->moveShapeLayerWithRect(kHighlight.translated(x - kHighlightLeft, 0), Look::kHighlightRadius);
}

void KYClassInfoGuideController::KYMaskViewDidClick(KYMaskView& mask) {
    // The overlay is only taken out of the window; userGuideView_ keeps it, and the destructor
    // removes it if it is still there.
    mask.removeFromSuperview();
}

// Content taps.

void KYClassInfoGuideController::KYStructureView(::KYStructureView&, ::KYStructureLinkView&,
                                                 const std::shared_ptr<KYStructureTextModel>& model) {
    // Content taps are all forwarded to the players object, which plays one voice and one video at
    // a time.
    players_->linkTapped(shared_from_this(), model);
}

void KYClassInfoGuideController::KYStructureView(::KYStructureView&, ::KYStructureImageView&,
                                                 const std::vector<std::shared_ptr<KYPhotoBrowserModel>>& models,
                                                 quint64 selectedIndex) {
    players_->picturesTapped(*this, std::dynamic_pointer_cast<KYPhotoBrowserDelegate>(shared_from_this()), models,
                             selectedIndex);
}

void KYClassInfoGuideController::KYStructureView(::KYStructureView&, ::KYStructureAudioView& row,
                                                 const std::shared_ptr<KYStructureAudioModel>& model) {
    players_->voiceTapped(*this, row, model);
}

void KYClassInfoGuideController::KYStructureView(::KYStructureView&, ::KYStructureVideoView& row,
                                                 const std::shared_ptr<KYStructureVideoModel>& model) {
    players_->videoTapped(*this, row, model);
}

void KYClassInfoGuideController::KYPhotoBrowserAppear(KYPhotoBrowser&) {
    // Opening the photo browser stops any playing video.
    players_->stopVideo();
}
