/*
 * Runs the join-a-series screen as one list whose rows live in dataArray_. viewDidLoad fills the
 * rows from the series first, then builds the header, which reads existSpouseTask_ to decide
 * whether to show the invite box. A day picked in the date sheet goes through setDate into
 * handleTaskList, which dates every row and enables the join button. Cells write assignee changes
 * back into their rows. clickJoinTask turns the rows into fresh KYJoinTaskModel items through
 * tasks() and hands them to sendJoin together with the join_ request and the join button.
 */
#include "tasks/KYJoinTaskController.h"

#include "accounts/KYFamilyWords.h"
#include "kit/KYOutcome.h"
#include "kit/KYSchemeMap.h"
#include "kit/KYUserInfo.h"
#include "kit/NSDateKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "tasks/KYJoinDateSheet.h"
#include "tasks/KYJoinInviteBox.h"
#include "tasks/KYJoinSend.h"
#include "tasks/KYJoinLook.h"
#include "tasks/KYTaskFlow.h"
#include "tasks/KYTooManyTasksAlert.h"

#include "platform/services/Analytics.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;
namespace Look = KYJoinLook::Series;

// Only keeps the series; rows, header and bar items are all built in viewDidLoad.
KYJoinTaskController::KYJoinTaskController(std::shared_ptr<KYSeriesCourseModel> model) : model_(std::move(model)) {}

KYJoinTaskController::~KYJoinTaskController() = default;

void KYJoinTaskController::present() {
    KYTaskFlow::present(shared_from_this());
}

// The other role is the gender opposite the user's. A class whose taskRole equals it gets the
// recommender text and sets existSpouseTask_. For example, a male user gives otherRole female, so
// a female-role class gets the recommender line. Every row starts assigned to the user and without
// a day.
void KYJoinTaskController::setDataArray(const KYSeriesRows& rows) {
    const KYUserInfo& user = KYUserInfo::sharedUserInfo();
    const KYGender otherRole = user.gender() == KYGenderMale ? KYGenderFemale : KYGenderMale;
    const QString otherWord = KYFamilyWords::otherParent(user.gender());
    dataArray_.clear();
    for (const auto& row : rows) {
        // Rows that are not KYCourseListItemModel fail the cast and are skipped, so dataArray_ can
        // be shorter than the series' rows.
        const auto item = std::dynamic_pointer_cast<KYCourseListItemModel>(row);
        if (!item) {
            continue; // the guide row is read, not planned
        }
        auto task = std::make_shared<KYJoinTaskListModel>();
        task->courseID = item->courseID();
        // The format takes the section first and the class name second.
        task->title = Look::kTitleFormat.arg(item->section(), item->title());
        task->duration = Look::kDurationFormat.arg(item->duration());
        task->assignedTo = user.userID();
        if (item->taskRole() == otherRole) {
            task->recommender = Look::kRecommenderFormat.arg(otherWord);
            existSpouseTask_ = true;
        } else {
            task->recommender = QStringLiteral("");
        }
        dataArray_.push_back(std::move(task));
    }
}

// Items are rebuilt on each call in list order, so the request body keeps the order of the rows.
// The suite key comes from the series' courseID, and setSuiteID writes nothing for a zero. A row
// without a day gets no schedule_date key.
std::vector<std::shared_ptr<KYJoinTaskModel>> KYJoinTaskController::tasks() const {
    std::vector<std::shared_ptr<KYJoinTaskModel>> tasks;
    tasks.reserve(dataArray_.size());
    for (const auto& row : dataArray_) {
        auto task = std::make_shared<KYJoinTaskModel>();
        task->setCourseID(row->courseID);
        task->setSuiteID(model_->courseID());
        task->setAssignedTo(row->assignedTo);
        if (row->date) {
            task->setScheduleDate(*row->date);
        }
        tasks.push_back(std::move(task));
    }
    return tasks;
}

const std::shared_ptr<View>& KYJoinTaskController::headView() {
    // Built once and cached, so the invite decision and the header height never change after the
    // first call.
    if (headView_) {
        return headView_;
    }
    const KYUserInfo& user = KYUserInfo::sharedUserInfo();
    // Decided once: linking the spouse later leaves an open screen as it is.
    const bool invite = user.spouseUserID() == 0 && existSpouseTask_;
    // The width starts at zero; only the height depends on the invite box, which is placed by
    // constraints below.
    headView_ = View::create(QRectF(0, 0, 0, invite ? Look::kHeaderWithInviteHeight : Look::kHeaderHeight));
    headView_->setBackgroundColor(colorWithHex(KYPalette::kWhite));
    auto label = View::create<Label>(
        QRectF(Look::kDayLabelLeft, Look::kDayLabelTop, Look::kDayLabelWidth, Look::kDayLabelHeight));
    label->setText(Look::kDayLabel);
    label->setFont(Font::system(KYJoinLook::kDayLabelFontSize));
    label->setTextColor(colorWithHex(KYJoinLook::kDayLabelColor));
    headView_->addSubview(label);
    dateButton_ = View::create<Button>();
    // The button's left edge follows the day label's right edge plus kDayButtonGap, so the label
    // must get its frame first.
    dateButton_->setFrame(QRectF(label->frame().right() + KYJoinLook::kDayButtonGap, Look::kDayButtonTop,
                                 Look::kDayButtonWidth, Look::kDayButtonHeight));
    dateButton_->setCornerRadius(KYJoinLook::kDayButtonRadius);
    dateButton_->setBorderWidth(KYJoinLook::kDayButtonBorder);
    dateButton_->setBorderColor(colorWithHex(KYJoinLook::kDayButtonColor));
    dateButton_->setTitle(Look::kDayButtonTitle);
    dateButton_->setTitleColor(colorWithHex(KYJoinLook::kDayButtonColor));
    dateButton_->titleLabel()->setFont(Font::system(KYJoinLook::kDayButtonFontSize));
    // The tap opens the date sheet; the day comes back through the calendar delegate methods.
    dateButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { chooseDate(); });
    headView_->addSubview(dateButton_);
    if (invite) {
        const QString other = KYFamilyWords::otherParent(user.gender());
        // The box's tap runs inviteClick through guarded with owner().
        inviteView_ = View::create<KYJoinInviteBox>(other, guarded(owner(), [this] { inviteClick(); }));
        inviteView_->setText(Look::kInviteFormat.arg(other));
        headView_->addSubview(inviteView_);
        // Across the header, an inset from either edge.
        Constraints::make(inviteView_, [](ConstraintMaker& make) {
            make.left().right().equalToSuperview().inset(KYJoinLook::Invite::kInset);
            make.top().equalToSuperview().offset(Look::kInviteTop);
            make.height().equalTo(KYJoinLook::Invite::kHeight);
        });
    }
    return headView_;
}

// Join stays disabled until a day is chosen; handleTaskList enables it.
void KYJoinTaskController::viewDidLoad() {
    KYTableViewController::viewDidLoad();
    setTitle(KYJoinLook::kTitle);
    // The keys and the mouse's back button do what this arrow does.
    const auto backItem = BarButtonItem::withImage(Image::named(KYJoinLook::kBackImage),
                                                   guarded(owner(), [this](BarButtonItem&) { back(); }));
    navigationItem().setLeftBarButtonItem(backItem);
    // The same bar item is also registered as the back arrow, so every back route runs back().
    setBackArrow(backItem);
    joinItem_ =
        BarButtonItem::withTitle(KYJoinLook::kJoinTitle, guarded(owner(), [this](BarButtonItem&) { clickJoinTask(); }));
    joinItem_->setEnabled(false);
    navigationItem().setRightBarButtonItem(joinItem_);
    // The rows first: the header asks whether any is for the other parent.
    setDataArray(model_->subCourses());
    tableView()->setRowHeight(Look::kRowHeight);
    // headView() must run after setDataArray, because it reads existSpouseTask_, which
    // setDataArray sets.
    tableView()->setTableHeaderView(headView());
}

void KYJoinTaskController::back() {
    KYTaskFlow::dismiss(*this);
}

// The sheet starts from the current day, if there is one. shared_from_this needs the controller to
// be owned by a shared_ptr, which present() requires anyway.
void KYJoinTaskController::chooseDate() {
    auto sheet = KYJoinDateSheet::make(date_);
    sheet->setDelegate(std::dynamic_pointer_cast<KYJoinTaskController>(shared_from_this()));
    // Without a navigation controller, no sheet is shown and the tap does nothing.
    if (const auto navigation = navigationController()) {
        navigation->presentViewController(sheet, true);
    }
}

// Needs dateButton_, which only headView creates, so this may run only after viewDidLoad. The day
// is stored before handleTaskList reads it.
void KYJoinTaskController::setDate(Date day) {
    dateButton_->setTitle(NSDateKYAdditions::dateFormat(day, KYJoinLook::kDayFormat));
    date_ = day;
    handleTaskList();
}

void KYJoinTaskController::valueChanged(KYCalendarPickerController&, const KYCalendarPickerValue& value) {
    // Only a Date in the picker's value is taken; any other alternative leaves the day unchanged.
    if (const auto* day = std::get_if<Date>(&value)) {
        setDate(*day);
    }
}

void KYJoinTaskController::cancelButtonDidClick(KYCalendarPickerController& sheet, Button&) {
    // Without a day from before, the day the wheel last showed stays.
    if (const auto& before = sheet.customData()) {
        setDate(*before);
    }
}

void KYJoinTaskController::handleTaskList() {
    // Row i gets the start day plus i times Look::kDay. With three rows, row 0 falls on the start
    // day, row 1 one step later and row 2 two steps later.
    if (date_) {
        for (size_t i = 0; i < dataArray_.size(); ++i) {
            dataArray_[i]->date = date_->addingTimeInterval(double(i) * Look::kDay);
        }
        // Reloads only when there are new dates to show; without a day the rows stay as they are.
        tableView()->reloadData();
    }
    // This keeps the join button's state tied to date_ on every call.
    joinItem_->setEnabled(date_.has_value());
}

void KYJoinTaskController::clickJoinTask() {
    // A second check beside the disabled button: without a day, no request is made.
    if (!date_) {
        return;
    }
    sendJoin(*this, join_, joinItem_, tasks());
}

void KYJoinTaskController::inviteClick() {
    // The invite route opens first, then the analytics event is logged.
    KYSchemeMap::open(KYRoutes::Invite{}, *this);
    Analytics::shared().event(KYJoinLook::kInviteEvent);
}

// KYJoinTaskCellDelegate:

void KYJoinTaskController::KYJoinTaskCellAssignedTo(KYJoinTaskCell&, quint64 userID, const IndexPath& indexPath) {
    // The negative check comes before the cast, because a negative row cast to size_t would wrap
    // to a huge index. Out-of-range rows are ignored.
    if (indexPath.row >= 0 && size_t(indexPath.row) < dataArray_.size()) {
        dataArray_[size_t(indexPath.row)]->assignedTo = userID;
    }
}

// TableViewDataSource:

int KYJoinTaskController::numberOfRowsInSection(TableView&, int) {
    // The section argument is ignored: every row sits in one section.
    return int(dataArray_.size());
}

std::shared_ptr<TableViewCell> KYJoinTaskController::cellForRowAtIndexPath(TableView& table,
                                                                           const IndexPath& indexPath) {
    auto cell = KYJoinTaskCell::cellWithTableView(table, indexPath);
    // The delegate is set on each reuse, so any cell's assignee change reaches this controller.
    // at() throws on a row past the end.
    cell->setDelegate(std::dynamic_pointer_cast<KYJoinTaskController>(shared_from_this()));
    cell->setModel(dataArray_.at(size_t(indexPath.row)));
    return cell;
}

// TableViewDelegate:

double KYJoinTaskController::heightForHeaderInSection(TableView&, int) {
    // The same height for every section's header and footer.
    return Look::kHiddenHeight;
}

double KYJoinTaskController::heightForFooterInSection(TableView&, int) {
    return Look::kHiddenHeight;
}
