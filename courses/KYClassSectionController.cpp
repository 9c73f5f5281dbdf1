/*
 * Shows a suite's catalogue as a card over the opener, with one table row per guide or class, and
 * reports the row picked through its delegate. The factory sets a custom presentation in which the
 * sheet is its own transition delegate, and each slide gets a fresh animation controller.
 * viewDidLoad attaches the table and starts the load; success reloads the rows, failure closes the
 * sheet. closing_ lets only the first close or pick act, and dismissWhenShown_ holds back a close
 * that comes while the card is still sliding in.
 */
#include "courses/KYClassSectionController.h"

#include "courses/KYClassPageLook.h"
#include "courses/KYClassPageViews.h"
#include "courses/KYClassSectionCell.h"
#include "courses/KYClassSectionControllerAnimationController.h"
#include "kit/KYOutcome.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/text/Label.h"

#include <cassert>

using namespace platform;
using namespace KYClassPageViews;
namespace Look = KYClassPageLook::Catalogue;

// The constructor alone leaves the default presentation; only this factory sets the custom style
// and transition delegate.
std::shared_ptr<KYClassSectionController> KYClassSectionController::initWithSuiteID(quint64 suiteID) {
    auto sheet = std::make_shared<KYClassSectionController>(suiteID);
    sheet->setModalPresentationStyle(ModalPresentationStyle::Custom);
    sheet->setTransitioningDelegate(std::static_pointer_cast<ViewControllerTransitioning>(sheet));
    return sheet;
}

KYClassSectionController::KYClassSectionController(quint64 suiteID) : suiteID_(suiteID) {
    setIsNeedLogin(false);
}

KYClassSectionController::~KYClassSectionController() = default;

// Made on first use; its frame is set again in viewDidLayoutSubviews.
const std::shared_ptr<TableView>& KYClassSectionController::tableView() {
    if (!tableView_) {
        tableView_ = View::create<TableView>(QRectF(0, 0, Look::kCardWidth, Look::kCardHeight), TableViewStyle::Plain);
        tableView_->setBackgroundColor(hex(KYClassPageLook::kWhite));
        tableView_->setCornerRadius(Look::kCardCornerRadius);
        tableView_->setClipsToBounds(true);
        tableView_->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    }
    return tableView_;
}

const std::shared_ptr<View>& KYClassSectionController::headerView() {
    if (!headerView_) {
        headerView_ = View::create(QRectF(0, 0, Look::kCardWidth, Look::kHeaderHeight));
        headerView_->setBackgroundColor(hex(KYClassPageLook::kWhite));
        auto title = label(Look::kTitleFontSize, KYClassPageLook::kBodyText,
                           QRectF(0, 0, Look::kCardWidth, Look::kHeaderHeight));
        title->setTextAlignment(TextAlignment::Center);
        title->setText(kTitle);
        headerView_->addSubview(title);
        headerView_->addSubview(closeButton());
        // Starts at y 45, the header's bottom edge.
        headerView_->addSubview(rule(QRectF(0, Look::kHeaderHeight, Look::kCardWidth, KYClassPageLook::kRuleWidth),
                                     KYClassPageLook::kRule));
    }
    return headerView_;
}

const std::shared_ptr<Button>& KYClassSectionController::closeButton() {
    if (!closeButton_) {
        closeButton_ = View::create<Button>();
        closeButton_->setFrame(QRectF(Look::kCardWidth - Look::kCloseSize, 0, Look::kCloseSize, Look::kCloseSize));
        closeButton_->setImage(Image::named(QString::fromLatin1(Look::kCloseImage)));
        // Goes through dismissController, so a tap during a pick or a second tap does nothing.
        closeButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { dismissController(); });
    }
    return closeButton_;
}

void KYClassSectionController::dismissController() {
    if (closing_) {
        return;
    }
    closing_ = true;
    // A dismissal is refused while the sheet is still coming in (a load
    // can fail that fast): it leaves as soon as it has arrived.
    if (isBeingPresented()) {
        dismissWhenShown_ = true;
        return;
    }
    // Reached only once per sheet, since closing_ is now set.
    dismissViewController(true);
}

void KYClassSectionController::viewDidAppear(bool animated) {
    KYViewController::viewDidAppear(animated);
    // std::exchange clears the flag, so a later appearance will not dismiss again.
    if (std::exchange(dismissWhenShown_, false)) {
        dismissViewController(true);
    }
}

// ViewController:

void KYClassSectionController::viewDidLoad() {
    KYViewController::viewDidLoad();
    // Fully transparent, so around the card the opener stays visible.
    view()->setBackgroundColor(Color::black().withAlpha(0));
    tableView()->setDataSource(std::dynamic_pointer_cast<TableViewDataSource>(shared_from_this()));
    tableView()->setDelegate(std::dynamic_pointer_cast<TableViewDelegate>(shared_from_this()));
    view()->addSubview(tableView());
    // After the data source and delegate are set, so the reload in the success callback reaches
    // this table.
    loadData();
}

// With 375 by 667 bounds: x = (375 - 280) / 2 = 47.5; Shown puts the top at (667 - 420) / 2 =
// 123.5, Below at 667, just out of view.
QRectF KYClassSectionController::cardFrame(const QRectF& bounds, CardPlace place) {
    const double top = place == CardPlace::Shown ? (bounds.height() - Look::kCardHeight) / 2 : bounds.height();
    return QRectF((bounds.width() - Look::kCardWidth) / 2, top, Look::kCardWidth, Look::kCardHeight);
}

void KYClassSectionController::viewDidLayoutSubviews() {
    KYViewController::viewDidLayoutSubviews();
    // Where the card comes to rest, or has gone: a slide under way already
    // has that as its end.
    tableView()->setFrame(cardFrame(view()->bounds(), isBeingDismissed() ? CardPlace::Below : CardPlace::Shown));
}

void KYClassSectionController::loadData() {
    // The success callback swaps in the rows and reloads; a failure goes to loadFailed with its
    // message, if any.
    request_.send([&] {
        return KYClassSectionModel::queryWithSuiteID(
            suiteID_, request_.done([this](KYSeriesRows rows) {
                courses_ = std::move(rows);
                tableView()->reloadData();
            }),
            request_.failed(KYOutcome::Kind::Nothing,
                            [this](const std::optional<QString>& message) { loadFailed(message); }));
    });
}

void KYClassSectionController::loadFailed(const std::optional<QString>& message) {
    // A transport failure carries no message and closes the sheet at once; a refusal shows its
    // message for kNoticeDuration, then closes.
    if (!message) {
        dismissController();
        return;
    }
    KYOutcome::error(*message).lasting(Look::kNoticeDuration).show(*this, [this] { dismissController(); });
}

// ViewControllerTransitioning:

std::shared_ptr<AnimatedTransitioning> KYClassSectionController::animationControllerForPresented(ViewController&,
                                                                                                 ViewController&) {
    // A new animation controller for each transition, told which direction to run.
    return std::make_shared<KYClassSectionControllerAnimationController>(
        KYClassSectionControllerAnimationController::Presenting);
}

std::shared_ptr<AnimatedTransitioning> KYClassSectionController::animationControllerForDismissed(ViewController&) {
    return std::make_shared<KYClassSectionControllerAnimationController>(
        KYClassSectionControllerAnimationController::Dismissing);
}

// TableViewDataSource:

int KYClassSectionController::numberOfRowsInSection(TableView&, int) {
    // No rows before the load arrives; the count is capped at INT_MAX to fit the table's int.
    return courses_ ? int(std::min<size_t>(courses_->size(), size_t(INT_MAX))) : 0;
}

std::shared_ptr<TableViewCell> KYClassSectionController::cellForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    assert(courses_ && size_t(indexPath.row) < courses_->size());
    const auto& row = (*courses_)[size_t(indexPath.row)];
    // A row is shaded only when it is of the opener's kind and has its id:
    // a guide and a class with equal ids are never confused.
    if (auto guide = std::dynamic_pointer_cast<KYGuideCourseListItemModel>(row)) {
        auto cell = View::create<KYClassSectionGuideCell>();
        cell->setModel(guide);
        cell->setCurrent(currentIsGuideCourse_ && guide->courseID() == currentCourseID_);
        return cell;
    }
    auto cell = View::create<KYClassSectionCell>();
    auto course = std::dynamic_pointer_cast<KYCourseListItemModel>(row);
    cell->setModel(course);
    // A row that is neither kind casts to null, and its cell shows empty texts and is never
    // shaded.
    cell->setCurrent(!currentIsGuideCourse_ && course && course->courseID() == currentCourseID_);
    return cell;
}

// TableViewDelegate:

double KYClassSectionController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    // Bounds-checked, so a height asked before the rows arrive gets the class height.
    const bool guide = courses_ && size_t(indexPath.row) < courses_->size()
                       && std::dynamic_pointer_cast<KYGuideCourseListItemModel>((*courses_)[size_t(indexPath.row)]);
    return guide ? Look::kGuideRowHeight : Look::kClassRowHeight;
}

double KYClassSectionController::heightForHeaderInSection(TableView&, int) {
    return Look::kHeaderHeight;
}

double KYClassSectionController::heightForFooterInSection(TableView&, int) {
    // A near-zero footer, since 0 would give the table's default height.
    return KYClassPageLook::kNothingHeight;
}

std::shared_ptr<View> KYClassSectionController::viewForHeaderInSection(TableView&, int) {
    return headerView();
}

void KYClassSectionController::didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    // An out-of-range row, a missing list or a sheet already closing ignores the tap.
    if (closing_ || !courses_ || size_t(indexPath.row) >= courses_->size()) {
        return;
    }
    closing_ = true;
    // The shared pointer is taken now, so the pick outlives any later change of courses_.
    const std::shared_ptr<KYBaseModel> picked = (*courses_)[size_t(indexPath.row)];
    // Not from inside the table's selection callback: the sheet goes first,
    // and the opener hears of the pick only once it has left the screen.
    Scheduler::main().async(owner(), [this, picked] {
        // Holds the sheet alive until the dismissal's completion has told the delegate.
        auto keep = shared_from_this();
        dismissViewController(true, [keep, picked] {
            auto* sheet = static_cast<KYClassSectionController*>(keep.get());
            if (const auto delegate = sheet->delegate()) {
                delegate->KYClassSectionController(*sheet, picked);
            }
        });
    });
}
