/*
 * Shared base of the class pages: the bottom bar with join and mark-done buttons, the finish-count
 * header, the table of finish records, the collect, share and catalogue actions, and the first-use
 * guide overlays. Subclasses supply headView and collectButton; the base builds its own views
 * lazily on first access. New records arrive through the task-finish event observed from
 * viewDidLoad: a record for this class goes into the model, the header is set again, the table
 * reloads and the mark-done count is redrawn. The three overlays belong to the page but are added
 * to the key window, so both layout and destruction here reach them.
 */
#include "courses/KYClassInfoPageController.h"

#include "courses/KYClassFinishRecordCell.h"
#include "courses/KYClassGuideKeys.h"
#include "courses/KYClassInfoController.h"
#include "courses/KYClassInfoGuideController.h"
#include "courses/KYClassPageLook.h"
#include "courses/KYClassPageViews.h"
#include "courses/KYCourseModel.h"
#include "kit/KYOutcome.h"
#include "kit/KYSchemeMap.h"
#include "controls/KYPanel.h"

#include "platform/services/Analytics.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/text/AttributedString.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

#include <cassert>

using namespace platform;
using namespace KYClassPageViews;
namespace Look = KYClassPageLook::Page;

namespace {

// Event names are Latin-1; attributes default to an empty Json.
void report(const char* event, Json attributes = Json()) {
    Analytics::shared().event(QString::fromLatin1(event), attributes);
}

const char* overlayPicture(KYClassInfoPageController::Overlay which) {
    switch (which) {
    case KYClassInfoPageController::Overlay::Catalogue:
        return Look::kCatalogueGuideImage;
    case KYClassInfoPageController::Overlay::Join:
        return Look::kJoinGuideImage;
    case KYClassInfoPageController::Overlay::Finish:
        return Look::kFinishGuideImage;
    }
    // Reached only for a value outside the three enumerators.
    return Look::kJoinGuideImage;
}

} // namespace

KYClassInfoPageController::KYClassInfoPageController(std::shared_ptr<KYClassInfoModel> model)
    : model_(std::move(model)) {
    // Every method below dereferences model_ without checking it.
    assert(model_);
}

KYClassInfoPageController::~KYClassInfoPageController() {
    // The overlays sit in the window, not in the page: they go with it.
    for (const auto& mask : overlays_) {
        if (mask) {
            mask->removeFromSuperview();
        }
    }
}

std::shared_ptr<KYClassInfoPageController> KYClassInfoPageController::sharedPage() {
    return std::static_pointer_cast<KYClassInfoPageController>(shared_from_this());
}

void KYClassInfoPageController::viewDidLoad() {
    KYTableViewController::viewDidLoad();
    // Observing starts only when the view loads, so a page built but never shown takes no records;
    // the observer is tied to owner().
    taskFinish_ = KYClassInfoRecordModel::taskFinishNotification().observe(
        guarded(owner(), [this](const KYClassInfoRecordModel::Pointer& record) { taskFinishNotification(record); }));
}

void KYClassInfoPageController::viewDidLayoutSubviews() {
    KYTableViewController::viewDidLayoutSubviews();
    const QSizeF size = view()->bounds().size();
    // The bar is placed only while it is a direct subview of the page's view; placed anywhere
    // else, this step leaves it alone.
    if (footView_ && footView_->superview() == view()) {
        footView_->setFrame(QRectF(0, size.height() - Look::kBarHeight, size.width(), Look::kBarHeight));
    }
    // A guide shown over the window follows it too.
    for (int which = 0; which < 3; ++which) {
        if (const auto& mask = overlays_[which]; mask && mask->superview()) {
            placeOverlay(Overlay(which), *mask);
        }
    }
}

// The bottom bar.

const std::shared_ptr<View>& KYClassInfoPageController::footView() {
    // The join button keeps its own fixed frame at the bar's left; only the mark-done button is
    // constrained.
    if (!footView_) {
        footView_ = View::create(QRectF(0, 0, 0, Look::kBarHeight));
        footView_->addSubview(targetButton());
        footView_->addSubview(joinTaskButton());
        // Marking done takes the bar's width right of the join button.
        Constraints::make(targetButton(), [](ConstraintMaker& make) {
            make.left().equalToSuperview().offset(Look::kTargetX);
            make.top().right().bottom().equalToSuperview();
        });
    }
    return footView_;
}

const std::shared_ptr<Button>& KYClassInfoPageController::joinTaskButton() {
    if (!joinTaskButton_) {
        joinTaskButton_ = View::create<Button>();
        joinTaskButton_->setFrame(QRectF(0, 0, Look::kJoinWidth, Look::kBarHeight));
        joinTaskButton_->setBackgroundImage(Image::named(QString::fromLatin1(Look::kJoinImage)));
        joinTaskButton_->setTitle(kJoinTitle);
        joinTaskButton_->setTitleColor(hex(KYClassPageLook::kWhite));
        joinTaskButton_->titleLabel()->setFont(Font::system(Look::kButtonFontSize));
        joinTaskButton_->setTitleEdgeInsets(EdgeInsets{0, Look::kJoinTitleInset, 0, 0});
        joinTaskButton_->setAdjustsImageWhenHighlighted(false);
        joinTaskButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { clickJoinTaskButton(); });
    }
    return joinTaskButton_;
}

const std::shared_ptr<Button>& KYClassInfoPageController::targetButton() {
    if (!targetButton_) {
        targetButton_ = View::create<Button>();
        targetButton_->setBackgroundColor(hex(Look::kTargetColor));
        targetButton_->titleLabel()->setFont(Font::system(Look::kButtonFontSize));
        targetButton_->setAdjustsImageWhenHighlighted(false);
        targetButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { clickTargetButton(); });
        // Safe against recursion: targetButton_ is already assigned, so targetButton() inside
        // updateTargetButton returns it.
        updateTargetButton();
    }
    return targetButton_;
}

void KYClassInfoPageController::updateTargetButton() {
    const Color white = hex(KYClassPageLook::kWhite);
    AttributedString title(kTargetTitle,
                           TextAttributes{.font = Font::system(Look::kButtonFontSize), .foregroundColor = white});
    // The count shown is one more than the records: with 2 records the format gets 3.
    title.append(kTargetCountFormat.arg(recordCount() + 1),
                 TextAttributes{.font = Font::system(Look::kCountFontSize), .foregroundColor = white});
    targetButton()->setAttributedTitle(title);
}

const std::shared_ptr<View>& KYClassInfoPageController::finishView() {
    if (!finishView_) {
        finishView_ = View::create(QRectF(0, 0, 0, Look::kFinishHeight));
        finishView_->setBackgroundColor(hex(KYClassPageLook::kWhite));
        auto title = label(Look::kFinishTitleFontSize, KYClassPageLook::kBodyText);
        title->setTextAlignment(TextAlignment::Center);
        title->setTag(kFinishLabelTag);
        finishView_->addSubview(title);
        Constraints::make(title, [](ConstraintMaker& make) {
            make.centerX().equalToSuperview();
            make.top().equalToSuperview().offset(Look::kFinishTitleTop);
            make.width().equalTo(0.0);
            make.height().equalTo(Look::kFinishTitleFontSize);
        });
        // A rule either side of the title: ending 10 points before it, and
        // starting at its end.
        for (const int tag : {kFinishLeftRuleTag, kFinishRightRuleTag}) {
            auto line = rule(QRectF(), Look::kFinishRule);
            line->setTag(tag);
            finishView_->addSubview(line);
            Constraints::make(line, [&](ConstraintMaker& make) {
                if (tag == kFinishLeftRuleTag) {
                    make.left().equalTo(title->left()).offset(-55);
                } else {
                    make.left().equalTo(title->right());
                }
                make.top().equalToSuperview().offset(Look::kFinishRuleTop);
                make.size().equalTo(QSizeF(Look::kFinishRuleWidth, KYClassPageLook::kRuleWidth));
            });
        }
    }
    // The title is found by tag on each call and its text refreshed; the width constraint follows
    // the measured text so the rules follow the title. Example: text 120 wide in a 375-wide view
    // spans 127.5 to 247.5; the left rule starts at 72.5, the right at 247.5.
    auto title = std::static_pointer_cast<Label>(finishView_->viewWithTag(kFinishLabelTag));
    title->setText(kFinishFormat.arg(recordCount()));
    const double tw = textWidth(title->text(), Look::kFinishTitleFontSize);
    Constraints::update(title, [&](ConstraintMaker& make) { make.width().equalTo(tw); });
    return finishView_;
}

// Records.

void KYClassInfoPageController::taskFinishNotification(const KYClassInfoRecordModel::Pointer& record) {
    // Every page alive hears every record: a page takes only its own class's.
    if (!record || record->courseID() != model_->courseID()) {
        return;
    }
    // Inserting first means the header, the rows and the button count all read the new record.
    model_->insertRecord(record);
    tableView()->setTableHeaderView(headView());
    tableView()->reloadData();
    updateTargetButton();
}

int KYClassInfoPageController::numberOfRowsInSection(TableView&, int) {
    // Clamped so a huge count cannot overflow int.
    return int(std::min<quint64>(recordCount(), quint64(INT_MAX)));
}

std::shared_ptr<TableViewCell> KYClassInfoPageController::cellForRowAtIndexPath(TableView& tableView,
                                                                                const IndexPath& indexPath) {
    auto cell = KYClassFinishRecordCell::cellWithTableView(tableView, indexPath);
    const auto& records = *model_->records();
    // Each cell is told the total number of records; a row past the list gets a null model.
    cell->setCount(records.size());
    cell->setModel(size_t(indexPath.row) < records.size() ? records[size_t(indexPath.row)] : nullptr);
    return cell;
}

double KYClassInfoPageController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
    return KYClassPageLook::Record::kHeight;
}

double KYClassInfoPageController::heightForHeaderInSection(TableView&, int) {
    return KYClassPageLook::kNothingHeight;
}

double KYClassInfoPageController::heightForFooterInSection(TableView&, int) {
    return KYClassPageLook::kNothingHeight;
}

// Actions.

void KYClassInfoPageController::clickSectionButton() {
    // The catalogue sheet for this series, with this page as delegate and the current class
    // marked, presented with animation.
    auto sheet = ::KYClassSectionController::initWithSuiteID(model_->suiteID());
    sheet->setDelegate(std::static_pointer_cast<KYClassSectionControllerDelegate>(sharedPage()));
    sheet->setCurrentCourseID(model_->courseID());
    ViewController::presentViewController(sheet, true);
    report("COURSEDETAIL_SECTION_CLICK");
}

void KYClassInfoPageController::clickCollectionButton() {
    // A second tap while the change is on its way would send it again, and
    // a refusal of the copy would leave the button showing the wrong state:
    // the request refuses it.
    collectRequest_.send([&] {
        // The button flips before the request goes out; on success the model follows and a notice
        // shows, on refusal the button goes back. Example: not collected, so the button becomes
        // selected; if refused, it returns to unselected. refusalNotice_ picks a toast or an error
        // for the refusal.
        const bool collected = model_->isCollection();
        const auto button = collectButton();
        button->setSelected(!collected);
        report("COURSEDETAIL_COLLECT_CLICK");
        return KYCourseModel::courseWithCollected(
            !collected, model_->courseID(), model_->suiteID(), collectRequest_.done([this, collected] {
                model_->setIsCollection(!collected);
                KYOutcome::success(!collected ? kCollectedNotice : kUncollectedNotice).show(*this);
            }),
            collectRequest_.failed(
                refusalNotice_ == RefusalNotice::Toast ? KYOutcome::Kind::Toast : KYOutcome::Kind::Error,
                [button, collected](const std::optional<QString>&) { button->setSelected(collected); }));
    });
}

void KYClassInfoPageController::clickShareButton() {
    const auto& share = model_->shareData();
    if (!share) {
        return;
    }
    const quint64 courseID = model_->courseID();
    // Every attempt that reports back counts, whatever its outcome.
    share->setCompletion([courseID](const std::shared_ptr<KYShareResultModel>&) {
        report("COURSEDETAIL_SHARE_SUCCESS", Json::object({{"id", Json(qint64(courseID))}}));
    });
    KYPanel::sharedInstance()->shareAllWithModel(*share);
    KYPanel::sharedInstance()->presentController(shared_from_this());
}

void KYClassInfoPageController::clickJoinTaskButton() {
    // Joining passes the whole model; marking done passes only the course and suite ids.
    KYSchemeMap::open(KYRoutes::JoinOneClass{model_}, *this);
    report("COURSEDETAIL_ADDTASK_CLICK");
}

void KYClassInfoPageController::clickTargetButton() {
    KYSchemeMap::open(KYRoutes::MarkClassDone{model_->courseID(), model_->suiteID()}, *this);
    report("COURSEDETAIL_FINISH_CLICK");
}

// KYClassSectionControllerDelegate:

void KYClassInfoPageController::KYClassSectionController(::KYClassSectionController&,
                                                         const std::shared_ptr<KYBaseModel>& picked) {
    // A guide entry pushes a guide page for it; a course entry equal to the current class does
    // nothing; any other course has the container reload, and without a KYClassInfoController
    // parent nothing happens.
    if (const auto guide = std::dynamic_pointer_cast<KYGuideCourseListItemModel>(picked)) {
        pushViewController(
            std::make_shared<KYClassInfoGuideController>(qint64(guide->courseID()), qint64(model_->suiteID())));
        return;
    }
    const auto course = std::dynamic_pointer_cast<KYCourseListItemModel>(picked);
    if (!course || course->courseID() == model_->courseID()) {
        return;
    }
    if (auto container = std::dynamic_pointer_cast<KYClassInfoController>(parentViewController())) {
        // The container replaces this page: nothing of it may run after.
        container->refreshWithCouseID(course->courseID(), model_->suiteID());
    }
}

// The first-use guide.

std::shared_ptr<KYMaskView> KYClassInfoPageController::shownOverlay() const {
    // The first overlay on screen, in enumerator order, or null.
    for (const auto& mask : overlays_) {
        if (mask && mask->superview()) {
            return mask;
        }
    }
    return nullptr;
}

void KYClassInfoPageController::showOverlay(Overlay which) {
    // Each kind of overlay is made once and reused; without a key window it is not added, but its
    // picture is still placed.
    auto* window = Window::keyWindow();
    auto& mask = overlays_[int(which)];
    if (!mask) {
        mask = View::create<KYMaskView>();
        // The page stays visible, dimmed, under the guide.
        mask->setBackgroundColor(Color::black().withAlpha(KYMaskView::kBackgroundAlpha));
        // The page is the delegate, so taps reach KYMaskViewDidClick.
        mask->setDelegate(std::static_pointer_cast<KYMaskViewDelegate>(sharedPage()));
        mask->imageView()->setImage(Image::named(QString::fromLatin1(overlayPicture(which))));
    }
    // Over the whole window.
    if (window) {
        mask->setFrame(window->bounds());
        window->addSubview(mask);
    }
    placeOverlay(which, *mask);
}

void KYClassInfoPageController::placeOverlay(Overlay which, KYMaskView& mask) {
    const QSizeF screen = mask.bounds().size();
    const QSizeF size = mask.imageView()->image().size();
    // Example: a screen 667 high, a bar 50 high, a picture 100 high and a gap of 10 give top =
    // 507.
    const double top = screen.height() - Look::kBarHeight - size.height() - Look::kGuideGap;
    // The join guide sits at the left margin, the finish guide at the right; the catalogue guide
    // is placed by placeCatalogueOverlay.
    if (which == Overlay::Join) {
        mask.imageView()->setFrame(QRectF(QPointF(Look::kGuideMargin, top), size));
    } else if (which == Overlay::Finish) {
        mask.imageView()->setFrame(QRectF(QPointF(screen.width() - Look::kGuideMargin - size.width(), top), size));
    } else {
        placeCatalogueOverlay(mask);
    }
}

// Taps walk the chain catalogue, join, finish, skipping a step whose key is already set; the
// finish guide just closes. Example: neither key set, a catalogue tap shows join and stores its
// key; the join tap then shows finish.
void KYClassInfoPageController::KYMaskViewDidClick(KYMaskView& tapped) {
    using namespace KYClassGuideKeys;
    // The keys as they were before this tap changes anything.
    const bool joinSeen = isSet(kJoinTask);
    const bool finishSeen = isSet(kFinished);
    tapped.removeFromSuperview();
    // Which overlay was tapped is found by comparing addresses.
    if (&tapped == overlays_[int(Overlay::Catalogue)].get()) {
        if (!joinSeen) {
            showOverlay(Overlay::Join);
            store(kJoinTask, kJoinTask);
        } else if (!finishSeen) {
            showOverlay(Overlay::Finish);
            store(kFinished, kFinished);
        }
    } else if (&tapped == overlays_[int(Overlay::Join)].get()) {
        if (!finishSeen) {
            showOverlay(Overlay::Finish);
            store(kFinished, kFinished);
        }
    }
}
