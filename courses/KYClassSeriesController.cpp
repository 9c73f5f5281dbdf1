/*
 * Shows one series of classes. The screen loads the series by id, then builds a header from the
 * model: a cover, collect and share buttons, a title, a tag strip, and a two-line summary that can
 * be opened. Below the header sit a section title and a mix of guide and class rows. A join button
 * is pinned below the list. The list stays hidden until the load succeeds. Every data-source
 * method reads model_, which is set only by loaded. A one-time pointer guide is laid over the
 * window the first time, recorded in user defaults.
 */
#include "courses/KYClassSeriesController.h"

#include "courses/KYClassInfoController.h"
#include "courses/KYClassInfoGuideController.h"
#include "courses/KYClassSeriesCell.h"
#include "courses/KYClassSeriesGuideCell.h"
#include "courses/KYClassSeriesLook.h"
#include "kit/KYOutcome.h"
#include "kit/KYSchemeMap.h"
#include "kit/NSDictionaryKYSafeObjectForKey.h"
#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "controls/KYLabel.h"
#include "controls/KYPanel.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/scroll/ScrollView.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/AttributedString.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

#include <algorithm>

using namespace platform;
using UIColorKYAdditions::colorWithHex;
namespace Look = KYClassSeriesLook;
namespace Header = KYClassSeriesLook::Header;

namespace {

// Used both by the summary label and by the two height measures, so the measured heights match
// what the label draws.
Font summaryFont() {
    return Font::system(Header::kSummaryFontSize);
}

// The cover's collect and share buttons: the picture centred at the top,
// straddling the cover's edge, and the title centred under it, wider than
// the button when it needs to be.
class StackedButton : public Button {
public:
    // Keeps the picture at its natural size, centred across the content and flush with its top,
    // whatever the button's frame.
    QRectF imageRectForContentRect(const QRectF& content) const override {
        const QSizeF size = currentImage().size();
        return QRectF(content.center().x() - size.width() / 2, content.top(), size.width(), size.height());
    }
    // The title gets a fixed kButtonTitleWidth centred under the picture, so a title wider than
    // the button spills past its sides instead of truncating.
    QRectF titleRectForContentRect(const QRectF& content) const override {
        const double top = content.top() + currentImage().size().height() + Header::kButtonTitleGap;
        return QRectF(content.center().x() - Header::kButtonTitleWidth / 2, top, Header::kButtonTitleWidth,
                      Header::kButtonTitleHeight);
    }
};

} // namespace

KYClassSeriesController::KYClassSeriesController(qint64 seriesID) : seriesID_(seriesID) {}

KYClassSeriesController::~KYClassSeriesController() {
    // The guide lies on the window, not in this screen's views.
    if (userGuideView_) {
        userGuideView_->removeFromSuperview();
    }
}

// An id of 0 yields nullptr, so no page is built for a series it cannot load.
std::shared_ptr<KYViewController> KYClassSeriesController::initWithParams(const Json& params) {
    const qint64 seriesID = NSDictionaryKYSafeObjectForKey::safeObjectForKey(params, QStringLiteral("id")).intValue();
    return seriesID == 0 ? nullptr : std::make_shared<KYClassSeriesController>(seriesID);
}

void KYClassSeriesController::viewDidLoad() {
    // The list is hidden until the model arrives, and its bottom is inset by kJoinHeight to leave
    // room for the join button that loaded adds by frame.
    KYTableViewController::viewDidLoad();
    setTitle(Look::kTitle);
    tableView()->setHidden(true);
    Constraints::remake(tableView(), [](ConstraintMaker& make) {
        make.top().left().right().equalToSuperview();
        make.bottom().equalToSuperview().offset(-Look::kJoinHeight);
    });
    loadData();
}

void KYClassSeriesController::viewWillLayoutSubviews() {
    KYTableViewController::viewWillLayoutSubviews();
    const QRectF bounds = view()->bounds();
    // The join button exists only after a load; it is pinned to the bottom edge at full width on
    // each layout pass.
    if (footButton_) {
        footButton_->setFrame(QRectF(0, bounds.height() - Look::kJoinHeight, bounds.width(), Look::kJoinHeight));
    }
    // The header is relaid only when the width changes, since every header frame derives from the
    // width.
    if (headView_ && headView_->frame().width() != bounds.width()) {
        // The summary wraps at the new width: the list takes the header anew.
        layoutHeadView(bounds.width());
        tableView()->setTableHeaderView(headView_);
    }
    // After the guide is tapped away it is no longer on the window, so it is not placed again.
    if (userGuideView_ && userGuideView_->superview()) {
        placeUserGuide();
    }
}

void KYClassSeriesController::loadData() {
    // On success loaded receives the model; a failure goes to the load helper's own failure
    // handling, and the list stays hidden.
    load_.send([&] {
        return KYSeriesCourseModel::querySeriesCourseWithID(
            quint64(seriesID_), load_.done([this](std::shared_ptr<KYSeriesCourseModel> model) { loaded(model); }),
            load_.failed());
    });
}

void KYClassSeriesController::loaded(std::shared_ptr<KYSeriesCourseModel> model) {
    // The model must be set first: the header builder and every table callback read model_.
    model_ = std::move(model);
    footButton_ = View::create<Button>();
    footButton_->setBackgroundColor(colorWithHex(Look::kJoinColor));
    footButton_->setTitle(Look::kJoinTitle);
    footButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { clickJoinButton(); });
    view()->addSubview(footButton_);
    view()->setNeedsLayout();
    tableView()->setHidden(false);
    // The header is installed before reloadData so the first reload already sits below it.
    tableView()->setTableHeaderView(headView());
    tableView()->reloadData();
    // An empty stored value for the guide key means the guide has never been shown.
    if (UserDefaults::standard().stringForKey(Look::kGuideKey).isEmpty()) {
        handleUserGuideView();
    }
}

// Measuring two one-character lines at the summary's width gives the height of exactly two lines,
// line spacing included, which is the closed height.
double KYClassSeriesController::closedSummaryHeight(double pageWidth) {
    // Two lines as this platform's fonts set them, spacing included.
    return NSStringKYAdditions::heightWithFont(QStringLiteral("一\n一"), summaryFont(),
                                               pageWidth - 2 * Header::kSummaryInset, Header::kSummaryLineSpacing);
}

// Needs model_; this is the height the whole summary takes at the page width.
double KYClassSeriesController::summaryHeight(double pageWidth) const {
    return NSStringKYAdditions::heightWithFont(model_->summary(), summaryFont(), pageWidth - 2 * Header::kSummaryInset,
                                               Header::kSummaryLineSpacing);
}

// Built once and cached. Before the model arrives it returns the still-empty pointer; the tag
// strip, summary and open button all depend on model data.
const std::shared_ptr<View>& KYClassSeriesController::headView() {
    if (headView_ || !model_) {
        return headView_;
    }
    headView_ = View::create();
    headView_->setBackgroundColor(colorWithHex(KYPalette::kWhite));

    imageView_ = View::create<ImageView>();
    imageView_->setContentMode(ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    imageView_->setImageURL(model_->picture(), Image::named(Header::kCoverPlaceholder));

    // The two buttons sit half over the cover's bottom edge, their titles
    // under their pictures.
    const auto buttonTitle = [](Button& button) {
        button.setTitleColor(colorWithHex(Header::kButtonTitleColor));
        button.titleLabel()->setFont(Font::system(Header::kButtonFontSize));
        button.titleLabel()->setTextAlignment(TextAlignment::Center);
    };
    const Image share = Image::named(Header::kShareImage);
    shareButton_ = View::create<StackedButton>();
    shareButton_->setImage(share);
    // Share uses the same picture when selected, so only the collect button visibly changes state.
    shareButton_->setImage(share, ControlState::Selected);
    shareButton_->setTitle(Header::kShareTitle);
    buttonTitle(*shareButton_);
    shareButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { clickShareButton(); });

    const Image collect = Image::named(Header::kCollectImage);
    collectButton_ = View::create<StackedButton>();
    collectButton_->setImage(collect);
    collectButton_->setImage(Image::named(Header::kCollectedImage), ControlState::Selected);
    collectButton_->setTitle(Header::kCollectTitle);
    collectButton_->setTitle(Header::kCollectedTitle, ControlState::Selected);
    buttonTitle(*collectButton_);
    // The collect button starts in the model's state; clickCollectionButton flips it from there.
    collectButton_->setSelected(model_->collected());
    collectButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { clickCollectionButton(); });

    headView_->addSubview(imageView_);
    headView_->addSubview(collectButton_);
    headView_->addSubview(shareButton_);

    titleBar_ = View::create();
    titleBar_->setBackgroundColor(colorWithHex(Header::kBarColor));
    headView_->addSubview(titleBar_);
    titleLabel_ = View::create<Label>();
    titleLabel_->setFont(Font::system(Header::kTitleFontSize));
    titleLabel_->setTextColor(colorWithHex(Header::kTitleColor));
    titleLabel_->setText(model_->title());
    headView_->addSubview(titleLabel_);

    const bool hasTags = model_->tags().has_value() && !model_->tags()->isEmpty();
    // With no tags the strip's content height is 0, and layoutHeadView then gives the strip no
    // height.
    const double tagHeight = hasTags ? Header::kTagHeight : 0;
    auto strip = View::create<ScrollView>();
    strip->setTag(Header::kTagStripTag);
    strip->setShowsHorizontalScrollIndicator(false);
    strip->setScrollsToTop(false);
    double x = Header::kTagFirstLeft;
    // Each tag is its text width plus kTagPadding, and the next tag starts kTagGap after it. With
    // padding p, gap g and text widths 30 and 40 from left L, the frames start at L and L + 30 + p
    // + g. The content width ends one gap past the last tag.
    for (const QString& tag : model_->tags().value_or(QStringList())) {
        auto label = View::create<Label>();
        label->setText(tag);
        label->setFont(Font::system(Header::kTagFontSize));
        label->setTextColor(colorWithHex(Header::kTagColor));
        label->setTextAlignment(TextAlignment::Center);
        label->setCornerRadius(Header::kTagRadius);
        label->setBorderWidth(Header::kTagBorder);
        label->setBorderColor(colorWithHex(Header::kTagColor));
        const double tagWidth = NSStringKYAdditions::widthWithFont(tag, label->font()) + Header::kTagPadding;
        label->setFrame(QRectF(x, 0, tagWidth, Header::kTagHeight));
        strip->addSubview(label);
        x = label->frame().right() + Header::kTagGap;
    }
    strip->setContentSize(QSizeF(x, tagHeight));
    tagStrip_ = strip;
    headView_->addSubview(strip);

    // The summary label and its open button are made together or not at all, which layoutHeadView
    // relies on when it checks only summaryLabel_.
    if (!model_->summary().isEmpty()) {
        summaryLabel_ = View::create<KYLabel>();
        summaryLabel_->setTag(Header::kSummaryTag);
        TextAttributes attributes;
        attributes.paragraph = ParagraphStyle{Header::kSummaryLineSpacing};
        summaryLabel_->setAttributedText(AttributedString(model_->summary(), attributes));
        summaryLabel_->setLineBreakMode(LineBreakMode::TruncatingTail);
        summaryLabel_->setTextColor(colorWithHex(Header::kSummaryColor));
        summaryLabel_->setFont(summaryFont());
        summaryLabel_->setNumberOfLines(Header::kSummaryClosedLines);
        summaryLabel_->setVerticalTextAlignment(KYVerticalTextAlignmentTop);
        headView_->addSubview(summaryLabel_);
        openButton_ = View::create<Button>();
        openButton_->setTag(Header::kOpenTag);
        openButton_->setImage(Image::named(Header::kOpenImage));
        openButton_->setImage(Image::named(Header::kCloseImage), ControlState::Selected);
        openButton_->setImageEdgeInsets(EdgeInsets{-2.5, 0, 0, 0});
        openButton_->setClipsToBounds(true);
        openButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { clickOpenButton(); });
        headView_->addSubview(openButton_);
    }
    gapView_ = View::create();
    gapView_->setTag(Header::kGapTag);
    gapView_->setBackgroundColor(colorWithHex(Header::kGapColor));
    headView_->addSubview(gapView_);
    // The first layout uses the list's current width; viewWillLayoutSubviews relays the header if
    // the width later differs.
    layoutHeadView(tableView()->bounds().width());
    return headView_;
}

void KYClassSeriesController::layoutHeadView(double width) {
    // The cover is two fifths of the width: 375 wide gives a 150-high cover, whose bottom every
    // later frame builds on.
    const double coverBottom = 2 * width / 5;
    imageView_->setFrame(QRectF(0, 0, width, coverBottom));
    const QSizeF shareSize = shareButton_->imageForState(ControlState::Normal).size();
    // The share picture's vertical centre sits on the cover's bottom edge, and kButtonTextRoom is
    // added below the picture for the title.
    shareButton_->setFrame(QRectF(width - shareSize.width() - Header::kButtonRight,
                                  coverBottom - shareSize.height() / 2, shareSize.width(),
                                  shareSize.height() + Header::kButtonTextRoom));
    collectButton_->setFrame(
        QRectF(shareButton_->frame().x() - Header::kCollectWidth - Header::kCollectGap, shareButton_->frame().y(),
               Header::kCollectWidth,
               collectButton_->imageForState(ControlState::Normal).size().height() + Header::kButtonTextRoom));
    titleBar_->setFrame(
        QRectF(Header::kBarLeft, coverBottom + Header::kBarBelowCover, Header::kBarWidth, Header::kBarHeight));
    titleLabel_->setFrame(QRectF(Header::kTitleLeft, coverBottom + Header::kTitleBelowCover,
                                 collectButton_->frame().x() - Header::kTitleRightGap, Header::kTitleHeight));
    const double tagHeight = tagStrip_->contentSize().height();
    // The strip is set one strip height below the bar's bottom; with no tags both are 0, so it
    // sits at the bar's bottom with no height.
    tagStrip_->setFrame(QRectF(0, titleBar_->frame().bottom() + tagHeight, width, tagHeight));

    double y = tagStrip_->frame().bottom() + Header::kSummaryGap;
    if (summaryLabel_) {
        // Closed to two lines at first; the arrow row is a little taller
        // until it is first used.
        const double s = summaryHeight(width);
        const double closed = closedSummaryHeight(width);
        const bool opened = openButton_->isSelected();
        // Open shows the full height. Closed after any tap shows the two-line height. Before any
        // tap it shows the smaller of the two: full 80 against closed 40 shows 40, and full 20
        // shows 20.
        const double shown = opened ? s : openUsed_ ? closed : std::min(s, closed);
        summaryLabel_->setFrame(QRectF(Header::kSummaryInset, y, width - 2 * Header::kSummaryInset, shown));
        const bool tall = s > closed;
        // A summary that fits in two lines gets a zero-high, untappable arrow row, so openUsed_
        // can only become true for a taller summary.
        const double openHeight = openUsed_ ? Header::kOpenHeight : tall ? Header::kOpenFirstHeight : 0;
        openButton_->setFrame(QRectF(0, summaryLabel_->frame().bottom(), width, openHeight));
        // kSummaryGap is added only when there is no arrow row, so the arrow row itself spaces the
        // gap view.
        y = openButton_->frame().bottom() + (tall || openUsed_ ? 0 : Header::kSummaryGap);
    }
    gapView_->setFrame(QRectF(0, y, width, Header::kGapHeight));
    // The header's height ends at the gap view, so any change above it changes the header's
    // height.
    headView_->setFrame(QRectF(0, 0, width, gapView_->frame().bottom()));
}

void KYClassSeriesController::clickOpenButton() {
    if (!openButton_ || !summaryLabel_) {
        return;
    }
    openButton_->setSelected(!openButton_->isSelected());
    openUsed_ = true;
    summaryLabel_->setNumberOfLines(openButton_->isSelected() ? 0 : Header::kSummaryClosedLines);
    layoutHeadView(headView_->frame().width());
    // Setting the same header again makes the list take its new height; the reload redraws the
    // rows below it.
    tableView()->setTableHeaderView(headView_);
    tableView()->reloadData();
}

void KYClassSeriesController::clickCollectionButton() {
    if (!model_) {
        return;
    }
    collect_.send([&] {
        // The state is read before the tap and the button flips at once. Success writes the flip
        // to the model; failure puts the button back. The notice follows the old state, so
        // un-collecting shows the uncollected notice.
        const bool collected = model_->collected();
        collectButton_->setSelected(!collected);
        Analytics::shared().event(Look::kCollectEvent);
        return KYCourseModel::courseWithCollected(
            !collected, model_->courseID(), 0, collect_.done([this, collected] {
                model_->setCollected(!collected);
                KYOutcome::success(collected ? Look::kUncollectedNotice : Look::kCollectedNotice).show(*this);
            }),
            collect_.failed(KYOutcome::Kind::Error, [this, collected](const std::optional<QString>&) {
                collectButton_->setSelected(collected);
            }));
    });
}

void KYClassSeriesController::clickShareButton() {
    // With no share data there is nothing to share, and the tap is ignored.
    if (!model_ || !model_->shareData()) {
        return;
    }
    const qint64 seriesID = seriesID_;
    // The completion logs the series id, copied here rather than read from this at completion
    // time.
    model_->shareData()->setCompletion([seriesID](const std::shared_ptr<KYShareResultModel>&) {
        Analytics::shared().event(Look::kShareSuccessEvent, Json::object({{QStringLiteral("id"), seriesID}}));
    });
    const auto panel = KYPanel::sharedInstance();
    panel->shareAllWithModel(*model_->shareData());
    panel->presentController(shared_from_this());
    Analytics::shared().event(Look::kShareEvent);
}

void KYClassSeriesController::clickJoinButton() {
    if (!model_) {
        return;
    }
    KYSchemeMap::open(KYRoutes::JoinSeries{model_}, *this);
    Analytics::shared().event(Look::kJoinEvent);
}

void KYClassSeriesController::handleUserGuideView() {
    // With no key window nothing is shown and the key is not stored, so the guide is tried again
    // on the next load.
    Window* const window = Window::keyWindow();
    if (!window) {
        return;
    }
    // Over the whole window, pointing at the join button.
    userGuideView_ = View::create<KYMaskView>(window->bounds());
    userGuideView_->setDelegate(std::dynamic_pointer_cast<KYClassSeriesController>(shared_from_this()));
    userGuideView_->imageView()->setImage(Image::named(QStringLiteral("image_guide_joinTask")));
    placeUserGuide();
    window->addSubview(userGuideView_);
    // The key is stored as soon as the guide is shown, so it appears only once, even if never
    // tapped.
    UserDefaults::standard().setObject(Json(Look::kGuideKey), Look::kGuideKey);
}

void KYClassSeriesController::placeUserGuide() {
    const QSizeF screen = userGuideView_->bounds().size();
    const QSizeF size = userGuideView_->imageView()->image().size();
    // The image is centred across the window with its bottom 10 above the join button's top. A
    // 667-high window, a 50-high button and a 100-high image give y = 507.
    userGuideView_->imageView()->setFrame(QRectF((screen.width() - size.width()) / 2,
                                                 screen.height() - Look::kJoinHeight - 10 - size.height(), size.width(),
                                                 size.height()));
}

// KYMaskViewDelegate:

void KYClassSeriesController::KYMaskViewDidClick(KYMaskView& mask) {
    // Only removed from the window; the destructor still calls removeFromSuperview on it.
    mask.removeFromSuperview();
}

// TableViewDataSource:

int KYClassSeriesController::numberOfRowsInSection(TableView&, int) {
    // Zero rows until loaded, which also keeps the other callbacks from reading model_ before it
    // exists.
    return model_ ? int(model_->subCourses().size()) : 0;
}

std::shared_ptr<TableViewCell> KYClassSeriesController::cellForRowAtIndexPath(TableView& table,
                                                                              const IndexPath& indexPath) {
    const auto& row = model_->subCourses().at(size_t(indexPath.row));
    // Guide rows get the guide cell; every other row is cast to a class item.
    if (const auto guide = std::dynamic_pointer_cast<KYGuideCourseListItemModel>(row)) {
        auto cell = KYClassSeriesGuideCell::cellWithTableView(table, indexPath);
        cell->setModel(guide);
        return cell;
    }
    auto cell = KYClassSeriesCell::cellWithTableView(table, indexPath);
    cell->setModel(std::dynamic_pointer_cast<KYCourseListItemModel>(row));
    // Only the last row hides its rule; it is reset on every reuse.
    cell->setHideBorderBottom(size_t(indexPath.row) + 1 == model_->subCourses().size());
    return cell;
}

// TableViewDelegate:

double KYClassSeriesController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    const auto& row = model_->subCourses().at(size_t(indexPath.row));
    // The row height follows the same guide-or-class test as the cell choice, so the two always
    // agree.
    return std::dynamic_pointer_cast<KYGuideCourseListItemModel>(row) ? Look::Row::kGuideHeight
                                                                      : Look::Row::kClassHeight;
}

double KYClassSeriesController::heightForHeaderInSection(TableView&, int) {
    return Look::Section::kHeight;
}

double KYClassSeriesController::heightForFooterInSection(TableView&, int) {
    // The footer height is the look's hidden height, so no visible footer shows under the section.
    return Look::kHiddenHeight;
}

// Made once and returned for every section header request.
const std::shared_ptr<View>& KYClassSeriesController::sectionView() {
    if (sectionView_) {
        return sectionView_;
    }
    sectionView_ = View::create(QRectF(0, 0, 0, Look::Section::kHeight));
    sectionView_->setBackgroundColor(colorWithHex(KYPalette::kWhite));
    auto bar = View::create(QRectF(Header::kBarLeft, Look::Section::kBarTop, Header::kBarWidth, Header::kBarHeight));
    bar->setBackgroundColor(colorWithHex(Header::kBarColor));
    auto label = View::create<Label>();
    label->setText(Look::Section::kTitle);
    label->setFont(Font::system(Header::kTitleFontSize));
    label->setTextColor(colorWithHex(Header::kTitleColor));
    label->setFrame(QRectF(Look::Section::kLabelLeft, Look::Section::kLabelTop,
                           NSStringKYAdditions::widthWithFont(Look::Section::kTitle, label->font()),
                           Look::Section::kLabelHeight));
    sectionView_->addSubview(bar);
    sectionView_->addSubview(label);
    return sectionView_;
}

std::shared_ptr<View> KYClassSeriesController::viewForHeaderInSection(TableView&, int) {
    return sectionView();
}

void KYClassSeriesController::didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    const auto& row = model_->subCourses().at(size_t(indexPath.row));
    if (const auto guide = std::dynamic_pointer_cast<KYGuideCourseListItemModel>(row)) {
        // A guide row opens the guide class page and a class row the class page; both pass the
        // series id. A row of neither type does nothing.
        pushViewController(std::make_shared<KYClassInfoGuideController>(qint64(guide->courseID()), seriesID_));
    } else if (const auto item = std::dynamic_pointer_cast<KYCourseListItemModel>(row)) {
        pushViewController(std::make_shared<KYClassInfoController>(qint64(item->courseID()), seriesID_));
    }
}
