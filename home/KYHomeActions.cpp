// KYHomeController's reactions: taps on rows and buttons, the swipe
// actions of the day's tasks, the app-wide events it follows, and the
// first-use guide. Loading and the table's layout are in KYHomeController.cpp.

#include "home/KYHomeController.h"

#include "kit/KYAppEvents.h"
#include "kit/KYSchemeMap.h"
#include "platform/toolkit/controls/Button.h"
#include "kit/KYOutcome.h"
#include "kit/KYUserInfo.h"
#include "kit/UIColorKYAdditions.h"
#include "home/KYHomeGuide.h"
#include "tasks/KYAccompanyTaskController.h"
#include "tasks/KYJoinTaskModel.h"

#include "platform/foundation/Scheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/toolkit/controls/BadgeView.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/TextEngine.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/scroll/RefreshHeader.h"

#include <algorithm>

using namespace platform;

namespace {

// Sends the event name, read as Latin-1, to the shared analytics service; every tap handler below
// reports through it.
void report(const char* event) {
    Analytics::shared().event(QString::fromLatin1(event));
}

// The plain grey of an action that is not destructive.
const Color kNormalActionColor = Color::grey(0.78);

// True only for a male profile; every other gender value counts as not the father. That choice
// decides the assignment titles and the name shown in the notice below.
bool userIsFather() {
    return KYUserInfo::sharedUserInfo().gender() == KYGenderMale;
}

} // namespace

// Opening screens.

void KYHomeController::gotoCourseDetail(const std::shared_ptr<KYCourseModel>& course) {
    // A null course is ignored, so callers may pass a row's course without checking it.
    if (!course) {
        return;
    }
    // Every type other than a single class opens the series screen by course id alone; a single
    // class also needs its suite id to open its own page.
    if (course->courseType() != KYCourseTypeSingle) {
        KYSchemeMap::open(KYRoutes::ClassSeries{qint64(course->courseID())}, *this);
    } else {
        KYSchemeMap::open(KYRoutes::ClassInfo{qint64(course->courseID()), qint64(course->suiteID())}, *this);
    }
}

// Opens the plan list on the given tab: 0 from the week's add button and from an empty day, 1 from
// the collection's add button.
void KYHomeController::pushPlanList(int tab) {
    KYSchemeMap::open(KYRoutes::ClassList{tab}, *this);
}

void KYHomeController::clickAddButton() {
    pushPlanList(0);
    report("HOME_WEEK_ADD");
}

void KYHomeController::clickAddFavButton() {
    pushPlanList(1);
    report("HOME_COLLECTION_ADD");
}

void KYHomeController::clickBackTodayButton() {
    // The button hides before the calendar moves; the calendar's selection callback hides it as
    // well and reloads the table for today.
    returnToday()->setHidden(true);
    calendarView()->backToToday();
    report("HOME_WEEK_BACKTODAY");
}

void KYHomeController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    // Deselects first, so the row does not stay highlighted when the opened screen is closed.
    table.animateDeselectRowAtIndexPath(indexPath);
    switch (indexPath.section) {
    case TaskSection:
        // taskAt gives null for the placeholder row of an empty day, so that row reaches the
        // branch below. On today or a later day it opens the plan list; on a past day the tap does
        // nothing.
        if (const auto task = taskAt(indexPath)) {
            gotoCourseDetail(task);
            report("HOME_WEEK_CLICK");
        } else if (!calendarView()->isSelectedDatePass()) {
            pushPlanList(0);
            report("HOME_WEEK_NOADD");
        }
        return;
    case ExpertSection:
    case CollectionSection: {
        const auto* courses = coursesOfSection(indexPath.section);
        // Guards against a row past the end of the section's list, e.g. row 3 of a list now
        // holding two courses.
        if (!courses || indexPath.row >= int(courses->size())) {
            return;
        }
        const auto& course = (*courses)[size_t(indexPath.row)];
        gotoCourseDetail(course);
        if (indexPath.section == ExpertSection) {
            report("HOME_EXPERT_CLICK");
        } else {
            // Collection taps are reported by kind of course, while expert taps share one event.
            report(course->courseType() == KYCourseTypeSingle ? "HOME_COLLECTION_SINGLE" : "HOME_COLLECTION_SERIES");
        }
        return;
    }
    default:
        return;
    }
}

// Swipe actions.

std::shared_ptr<KYHomeParentsTaskModel> KYHomeController::taskAt(const IndexPath& indexPath) const {
    // Null for any other section, for a day with no loaded tasks and for an out-of-range row. That
    // includes row 0 of an empty day, which is the placeholder.
    const auto* tasks = currentDayTasks();
    if (indexPath.section != TaskSection || !tasks || indexPath.row < 0 || indexPath.row >= int(tasks->size())) {
        return nullptr;
    }
    return (*tasks)[size_t(indexPath.row)];
}

bool KYHomeController::canEditRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    // Only a real task that is not yet finished can be swiped; finished tasks and the placeholder
    // row show no actions.
    const auto task = taskAt(indexPath);
    return task && !task->finished();
}

std::vector<TableViewRowAction> KYHomeController::editActionsForRowAtIndexPath(TableView& table,
                                                                               const IndexPath& indexPath) {
    // Repeats the swipe check, so a stale index path yields no actions instead of a null task.
    if (!canEditRowAtIndexPath(table, indexPath)) {
        return {};
    }
    const auto task = taskAt(indexPath);
    const KYUserInfo& user = KYUserInfo::sharedUserInfo();
    const bool past = calendarView()->isSelectedDatePass();
    std::vector<TableViewRowAction> actions;
    // Reassigning is offered only for today or later, and only when a spouse is linked (non-zero
    // id). The default title asks to take the task; when the task is already the user's, the title
    // offers it to the other parent, chosen by the user's gender.
    if (!past && user.spouseUserID() != 0) {
        QString title = kAssignToSelfTitle;
        if (task->taskAssignedTo() == user.userID()) {
            title = userIsFather() ? kAssignToMumTitle : kAssignToDadTitle;
        }
        // Each handler holds only the path, not the task, and looks the task up again when tapped.
        actions.push_back(
            TableViewRowAction{title, UIColorKYAdditions::colorWithHex(kAssignActionColor),
                               guarded(owner(), [this](const IndexPath& path) { assignTaskToSpouse(path); })});
    }
    // Finishing is offered on past days and on today, not on future ones. A future day with no
    // spouse linked therefore gets an empty list and no buttons.
    if (past || isToday_) {
        actions.push_back(
            TableViewRowAction{kFinishTitle, kNormalActionColor,
                               guarded(owner(), [this](const IndexPath& path) { showFinishController(path); })});
    }
    return actions;
}

void KYHomeController::assignTaskToSpouse(const IndexPath& indexPath) {
    // Looked up again from the path, because the swipe action carries nothing else.
    const auto task = taskAt(indexPath);
    if (!task) {
        return;
    }
    const KYUserInfo& user = KYUserInfo::sharedUserInfo();
    // spouse is true when the task is currently the user's, so the request hands it to the spouse;
    // otherwise the request takes the task for the user.
    const bool spouse = task->taskAssignedTo() == user.userID();
    // Only a weak reference reaches the callbacks: a home answer arriving meanwhile replaces the
    // day lists, and the old task is then let go.
    const std::weak_ptr<KYHomeParentsTaskModel> weakTask = task;
    assignRequest_.send([&] {
        // Reported only when the request is actually built inside send's closure.
        report("HOME_WEEK_ASSIGN");
        return KYCourseModel::assignTaskWithID(task->taskID(), spouse, assignRequest_.done([this, spouse, weakTask] {
            // The father hands his task to the mother; anyone else
            // to the father.
            const bool toMother = spouse == userIsFather();
            // The name is always the new assignee. For a father handing over his own task, spouse
            // and userIsFather are both true, so the mother is named. For a mother taking a task
            // off her husband, both are false, which also names the mother.
            const QString name = toMother ? QStringLiteral("妈妈") : QStringLiteral("爸爸");
            // The local task and its row change only in the closure passed to show, not at the
            // moment the answer arrives.
            KYOutcome::success(kAssignedNotice.arg(name))
                .lasting(kAssignNoticeDuration)
                .show(*this, [this, spouse, weakTask] {
                    const auto task = weakTask.lock();
                    if (!task) {
                        return; // a home answer since has its own
                    }
                    const KYUserInfo& user = KYUserInfo::sharedUserInfo();
                    // Brings the local copy in line with the request: assigned by the user, and to
                    // the spouse's id when the task was the user's, the user's own id otherwise.
                    // Then only that row is redrawn.
                    task->setTaskAssignedBy(user.userID());
                    task->setTaskAssignedTo(spouse ? user.spouseUserID() : user.userID());
                    reloadRowOfTask(task);
                });
        }),
                                               assignRequest_.failed());
    });
}

void KYHomeController::showFinishController(const IndexPath& indexPath) {
    const auto task = taskAt(indexPath);
    if (!task) {
        return;
    }
    // Opens the mark-done screen for the task on the selected date; the task itself is marked
    // finished later, by the finish notification handled below.
    KYSchemeMap::open(KYRoutes::MarkTaskDone{task->taskID(), calendarView()->selectedDate()}, *this);
    report("HOME_WEEK_FINISH");
    const std::weak_ptr<KYHomeParentsTaskModel> weakTask = task;
    // After kFinishRowReloadDelay the row is redrawn if the task still exists and is still on the
    // selected day's list. A null lock is ignored by reloadRowOfTask.
    Scheduler::main().after(kFinishRowReloadDelay, owner(), [this, weakTask] { reloadRowOfTask(weakTask.lock()); });
}

// App-wide events.

void KYHomeController::observeAppEvents() {
    // Both start the pull-down, visible or not: the plan changed under it.
    lifetime().add(KYJoinTaskModel::joinTaskNotification().observe(
        [this](const KYJoinTaskNotificationModel&) { tableView()->refreshHeader()->beginRefreshing(); }));
    lifetime().add(KYAccompanyTaskController::taskDeletedNotification().observe(
        [this](const KYTaskDeletedNotificationModel&) { tableView()->refreshHeader()->beginRefreshing(); }));
    lifetime().add(
        KYClassInfoRecordModel::taskFinishNotification().observe([this](const KYClassInfoRecordModel::Pointer& record) {
            // A null record carries no task id and is skipped.
            if (record) {
                taskFinishNotification(*record);
            }
        }));
    // Collection changes name a suite and a course; only removals change this screen.
    lifetime().add(KYCourseModel::courseCollectionNotification().observe(
        [this](const KYCourseCollectionNotificationModel& change) { courseCollectionNotification(change); }));
    // Any change to the spouse id, linking or unlinking, goes to spouseChanged, since the header
    // layout and the swipe actions depend on it.
    lifetime().add(KYUserInfo::sharedUserInfo().spouseUserIDProperty().observe(
        [this](const quint64&, const quint64&) { spouseChanged(); }));
}

void KYHomeController::spouseChanged() {
    // A home answer under way brings the new spouse already.
    if (!loading()) {
        tableView()->refreshHeader()->beginRefreshing();
    }
}

void KYHomeController::courseCollectionNotification(const KYCourseCollectionNotificationModel& change) {
    // Only an un-collect event matters, and only when a collection list is loaded; adding a course
    // is ignored here.
    if (change.collect || !model_ || !model_->collectionCourse()) {
        return;
    }
    auto& courses = *model_->collectionCourse();
    // Matches on both suite and course id and skips null entries; only the first match is removed.
    const auto found = std::find_if(courses.begin(), courses.end(), [&](const KYHomeModel::Course& course) {
        return course && course->suiteID() == change.suiteID && course->courseID() == change.courseID;
    });
    if (found == courses.end()) {
        return;
    }
    courses.erase(found);
    reloadTable();
}

void KYHomeController::taskFinishNotification(const KYClassInfoRecordModel& record) {
    // A class done from its own page names no task.
    if (record.taskID() == 0) {
        return;
    }
    std::shared_ptr<KYHomeParentsTaskModel> done;
    // Every loaded day is searched, since the same task id may appear on more than one day. Each
    // copy is marked finished, and done keeps the last one found.
    for (auto& [text, day] : taskDict_) {
        if (!day) {
            continue;
        }
        bool matched = false;
        for (const auto& task : day->tasks()) {
            if (task && task->taskID() == record.taskID()) {
                task->setFinished(true);
                done = task;
                matched = true;
            }
        }
        const auto& tasks = day->tasks();
        // A day turns finished only when it held the task and all its tasks are now finished. A
        // null entry counts as unfinished and keeps the day open. No day is set back to unfinished
        // here.
        if (matched
            && std::all_of(tasks.begin(), tasks.end(), [](const auto& task) { return task && task->finished(); })) {
            day->setFinished(true);
        }
    }
    // Either parent may mark any task done: the count that drops is its
    // assignee's, the user's when the task is not among the loaded days.
    if (model_) {
        const KYUserInfo& user = KYUserInfo::sharedUserInfo();
        // The spouse's count drops only when a spouse is linked and the found task is assigned to
        // that spouse's id; otherwise the user's own count drops.
        const bool spouses = done && user.spouseUserID() != 0 && done->taskAssignedTo() == user.spouseUserID();
        const auto& figures = spouses ? model_->spouseHeaderModel() : model_->myHeaderModel();
        if (figures) {
            // Clamped at zero: 3 becomes 2, while 0 stays 0 instead of wrapping.
            figures->setUnfinished(figures->unfinished() > 0 ? figures->unfinished() - 1 : 0);
            // The header view is given the same model again so that it redraws the new count.
            if (headerView_) {
                if (spouses) {
                    headerView_->setHeaderPartModel(figures);
                } else {
                    headerView_->setHeaderSelfModel(figures);
                }
            }
        }
    }
    // The table shows the task as finished, and the calendar redraws each day's finished mark.
    reloadTable();
    calendarView()->reloadData();
}

// The first-use guide.

double KYHomeController::guideTasksTop() const {
    // Gives the guide the y at which the task area starts. That is 0 with no header, the bottom of
    // the invitation block when it sits inside the header (no spouse linked), and the header's
    // bottom otherwise.
    if (!headerView_) {
        return 0;
    }
    const bool spouse = KYUserInfo::sharedUserInfo().spouseUserID() != 0;
    if (!spouse && invitationView_ && invitationView_->superview() == headerView_) {
        return invitationView_->frame().bottom();
    }
    return headerView_->frame().bottom();
}

void KYHomeController::prepareForAnswer() {
    // Prepares the bold badge face ahead of time. The guide's images are prepared only while the
    // guide key is unset, the same empty-key test homeAnswered uses.
    TextEngine::prepare({Font::boldSystem(BadgeView::kFontSize)});
    if (UserDefaults::standard().stringForKey(kGuideKey).isEmpty()) {
        KYHomeGuide::prepareImages();
    }
}

void KYHomeController::initGuideMaskView() {
    // Without a key window nothing starts and the key stays unset, so the next fresh answer tries
    // again.
    Window* window = Window::keyWindow();
    if (!window) {
        return;
    }
    // One guide per controller. Its host reads the task top only when asked, so later header
    // changes are picked up, and it opens the push prompt through a guarded handler.
    if (!guide_) {
        guide_ = std::make_shared<KYHomeGuide>(
            KYHomeGuide::Host{[this] { return guideTasksTop(); },
                              guarded(owner(), [this] { KYSchemeMap::open(KYRoutes::PushPrompt{}, *this); })});
    }
    guide_->start(*window, KYUserInfo::sharedUserInfo().spouseUserID() != 0);
    // Stored as it starts: an interrupted guide is not shown again.
    UserDefaults::standard().setObject(Json(QStringLiteral("1")), kGuideKey);
}

void KYHomeController::viewDidLayoutSubviews() {
    // The base layout runs first, so the guide places itself against the final frames.
    KYTableViewController::viewDidLayoutSubviews();
    if (guide_) {
        guide_->placeAgain();
    }
}

void KYHomeController::scrollViewDidEndDecelerating(ScrollView& scrollView) {
    // Only the table's own scrolling is forwarded, together with the view's current height.
    if (guide_ && &scrollView == tableView().get()) {
        guide_->scrollViewDidEndDecelerating(scrollView, view()->bounds().height());
    }
}

void KYHomeController::scrollViewDidScroll(ScrollView&) {
    // Scrolling may bring the footer near, which builds the footer's buttons on demand.
    fillFooterIfNear();
}
