/*
 * Runs a two-tab screen of the user's own accompaniment tasks and the spouse's, where each entry
 * in tabs_ holds one tab's weeks, table, empty view and two paging requests. The segmented view
 * gets its titles and pages through two adapters that forward to this controller, and switching
 * tabs loads a tab's first page when its week list is empty. loadDataWithNext sends a request
 * whose answer reaches weeksLoaded or weeksFailed, which merge weeks at the right end or show the
 * empty view. Cell and header callbacks drive expanding, deleting and handing over, which edit the
 * shared week models in place and then reload that tab's table.
 */
#include "tasks/KYAccompanyTaskController.h"

#include "courses/KYCourseModel.h"
#include "kit/KYOutcome.h"
#include "kit/KYSchemeMap.h"
#include "kit/KYUserInfo.h"
#include "kit/UIColorKYAdditions.h"
#include "tasks/KYAccompanyTaskDayCell.h"
#include "controls/KYAlertAction.h"
#include "controls/KYAlertController.h"
#include "controls/KYNoDataView.h"
#include "controls/UIViewControllerKYPullRefresh.h"

#include "platform/services/Analytics.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/scroll/RefreshFooter.h"
#include "platform/toolkit/scroll/RefreshHeader.h"

#include <algorithm>
#include <cassert>

using namespace platform;

namespace {

// Indices into tabs_ and into the segmented view's segments; selectedTab and tabOf map anything
// that is not the first tab to kSpouse.
constexpr std::size_t kMine = 0;
constexpr std::size_t kSpouse = 1;
// The status and navigation bars above the screen's view, and the room
// the empty view leaves below itself.
// The empty view leaves this much of the screen free at its bottom.
constexpr double kNoDataBottomRoom = 80;
constexpr const char* kAccompanyMum = "icon_accompany_mum";
constexpr const char* kAccompanyDad = "icon_accompany_dad";

// Reads the shared user info on every call, so titles and empty views made later follow its
// current gender.
bool userIsFather() {
    return KYUserInfo::sharedUserInfo().gender() == KYGenderMale;
}

// The other parent's word: a father gets kMother, anyone else gets kFather.
QString spouseWord() {
    return userIsFather() ? KYAccompanyTaskController::kMother : KYAccompanyTaskController::kFather;
}

QString userWord() {
    return userIsFather() ? KYAccompanyTaskController::kFather : KYAccompanyTaskController::kMother;
}

// A spouse user id of 0 counts as no linked spouse.
bool spouseLinked() {
    return KYUserInfo::sharedUserInfo().spouseUserID() != 0;
}

// Sends one named analytics event with no parameters.
void report(const char* event) {
    Analytics::shared().event(QString::fromLatin1(event));
}

// The screen's side of the segmented view, held by the screen.
class SegmentPages : public KYSegmentedViewDataSource {
public:
    // Holds only a reference; the controller keeps this adapter in segmentPages_.
    explicit SegmentPages(KYAccompanyTaskController& screen) : screen_(screen) {}
    std::vector<QString> sectionTitlesInKYSegmentedView(::KYSegmentedView&) override { return screen_.sectionTitles(); }
    std::shared_ptr<View> KYSegmentedView(::KYSegmentedView&, std::size_t index) override {
        return screen_.pageForSegment(index);
    }

private:
    KYAccompanyTaskController& screen_;
};

class SegmentEvents : public KYSegmentedViewDelegate {
public:
    explicit SegmentEvents(KYAccompanyTaskController& screen) : screen_(screen) {}
    // The first index is ignored: only the tab being left matters, so edit mode can be dropped on
    // its table.
    void KYSegmentedView(::KYSegmentedView&, std::size_t, std::size_t fromIndex) override {
        screen_.segmentWillChange(fromIndex);
    }
    void KYSegmentedView(::KYSegmentedView&, std::size_t segmentDidChange) override {
        screen_.segmentDidChange(segmentDidChange);
    }

private:
    KYAccompanyTaskController& screen_;
};

} // namespace

// A function-local static, built on the first call and shared by every screen.
const Event<KYTaskDeletedNotificationModel>& KYAccompanyTaskController::taskDeletedNotification() {
    static const Event<KYTaskDeletedNotificationModel> event{kTaskDeletedNotification};
    return event;
}

KYAccompanyTaskController::KYAccompanyTaskController() {
    setTitle(kTitle);
}

KYAccompanyTaskController::~KYAccompanyTaskController() = default;

// Ignores params and always returns a new screen.
std::shared_ptr<KYViewController> KYAccompanyTaskController::initWithParams(const Json&) {
    return std::make_shared<KYAccompanyTaskController>();
}

// Gives an empty pointer when no shared_ptr owns the screen; tables, cells and headers receive
// this screen through it as data source and delegate.
std::shared_ptr<KYAccompanyTaskController> KYAccompanyTaskController::sharedSelf() {
    return std::static_pointer_cast<KYAccompanyTaskController>(weak_from_this().lock());
}

// ViewController:

void KYAccompanyTaskController::viewDidLoad() {
    KYViewController::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    view()->addSubview(segmentedView());
    // On any change of the linked spouse id, selection returns to the own tab, so the spouse tab
    // is entered again through segmentDidChange with the new link state.
    lifetime().add(KYUserInfo::sharedUserInfo().spouseUserIDProperty().observe(
        [this](const quint64&, const quint64&) { segmentedView()->setSelectedIndex(kMine); }));
    // Loads the first page of whichever tab selectedTab reports.
    loadDataWithNext(true);
}

void KYAccompanyTaskController::viewDidLayoutSubviews() {
    KYViewController::viewDidLayoutSubviews();
    // Empty views are made with the frame of the moment, so they are resized on every layout
    // together with the segmented view.
    segmentedView()->setFrame(view()->bounds());
    for (const Tab& tab : tabs_) {
        if (tab.noData) {
            tab.noData->setFrame(noDataFrame());
        }
    }
}

QRectF KYAccompanyTaskController::noDataFrame() {
    const QSizeF screen = view()->bounds().size();
    // Example: a 600-high screen gives a 520-high empty view; a screen under 80 high gives height
    // 0.
    return QRectF(0, 0, screen.width(), std::max(0.0, screen.height() - kNoDataBottomRoom));
}

// Views.

std::shared_ptr<::KYSegmentedView> KYAccompanyTaskController::segmentedView() {
    // Made on first call with the bounds of that moment; viewDidLayoutSubviews resizes it
    // afterwards.
    if (!segmentedView_) {
        segmentedView_ = ::KYSegmentedView::create(view()->bounds());
        // The view holds them weakly and goes with the screen.
        segmentPages_ = std::make_shared<SegmentPages>(*this);
        segmentEvents_ = std::make_shared<SegmentEvents>(*this);
        segmentedView_->setDelegate(segmentEvents_);
        segmentedView_->setDataSource(segmentPages_);
    }
    return segmentedView_;
}

std::shared_ptr<TableView> KYAccompanyTaskController::makeTable() {
    auto table = View::create<TableView>(QRectF(), TableViewStyle::Grouped);
    table->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    table->setBackgroundColor(Color::white());
    // Weeks are long and scrolled through fast: rows ready before they show.
    table->setPrefetchesRows(true);
    // Both tables share this one controller as data source and delegate; tabOf tells them apart by
    // address.
    const auto self = sharedSelf();
    table->setDataSource(self);
    table->setDelegate(self);
    // Pulling down calls loadPrev for earlier weeks; pulling up calls loadNext for later ones.
    UIViewControllerKYPullRefresh::initPullRefreshWithScrollView(
        *this, *table, owner(), UIViewControllerKYPullRefresh::RefreshingAction{[this] { loadPrev(); }},
        UIViewControllerKYPullRefresh::PageAction{[this] { loadNext(); }});
    return table;
}

std::shared_ptr<TableView> KYAccompanyTaskController::myTableView() {
    // Made on first request, from the segmented view's page query or from currentTableView.
    if (!tabs_[kMine].table) {
        tabs_[kMine].table = makeTable();
    }
    return tabs_[kMine].table;
}

std::shared_ptr<TableView> KYAccompanyTaskController::spouseTableView() {
    if (!tabs_[kSpouse].table) {
        tabs_[kSpouse].table = makeTable();
    }
    return tabs_[kSpouse].table;
}

std::shared_ptr<TableView> KYAccompanyTaskController::currentTableView() {
    // The spouse table is returned only when the segmented view exists and a non-zero segment is
    // selected.
    return selectedTab() == kSpouse ? spouseTableView() : myTableView();
}

std::shared_ptr<KYNoDataView> KYAccompanyTaskController::makeNoDataView(std::size_t tab) {
    auto view = View::create<KYNoDataView>(noDataFrame());
    const Owner owner = this->owner();
    // The own tab, or the spouse tab with a linked spouse, gets the "no tasks" form whose button
    // opens the plan list; an unlinked spouse tab gets the invite form.
    if (tab == kMine || spouseLinked()) {
        view->setTips(tab == kMine ? kNoTasks : kNoSpouseTasks);
        view->setButtonTitle(kAddTask, Image(), guarded(owner, [this] { openPlanList(); }));
    } else {
        view->setTips(kNoSpouse);
        // A father sees the mum picture and the invite-mum button, and a mother sees the dad ones.
        view->setImage(Image::named(QString::fromLatin1(userIsFather() ? kAccompanyMum : kAccompanyDad)));
        view->setButtonTitle(userIsFather() ? kInviteMum : kInviteDad, Image(),
                             guarded(owner, [this] { openInvite(); }));
    }
    return view;
}

std::shared_ptr<KYNoDataView> KYAccompanyTaskController::myNoDataView() {
    if (!tabs_[kMine].noData) {
        tabs_[kMine].noData = makeNoDataView(kMine);
    }
    return tabs_[kMine].noData;
}

std::shared_ptr<KYNoDataView> KYAccompanyTaskController::spouseNoDataView() {
    Tab& tab = tabs_[kSpouse];
    // The view asks what the spouse's state asks: a spouse linked or
    // unlinked since it was made gets the other form.
    if (tab.noData && tab.noDataForSpouse != spouseLinked()) {
        tab.noData->removeFromSuperview();
        tab.noData.reset();
    }
    if (!tab.noData) {
        // Records the link state the view is made for, so the next call can compare. Example: made
        // while unlinked (false), then the spouse links (true), so the old invite view is removed
        // and an add-task view is built.
        tab.noDataForSpouse = spouseLinked();
        tab.noData = makeNoDataView(kSpouse);
    }
    return tab.noData;
}

void KYAccompanyTaskController::openPlanList() {
    KYSchemeMap::open(KYRoutes::ClassList{}, *this);
}

void KYAccompanyTaskController::openInvite() {
    KYSchemeMap::open(KYRoutes::Invite{}, *this);
}

std::size_t KYAccompanyTaskController::selectedTab() {
    // With no segmented view yet the own tab counts as selected; any non-zero index means the
    // spouse tab.
    return segmentedView_ && segmentedView_->selectedIndex() != 0 ? kSpouse : kMine;
}

std::size_t KYAccompanyTaskController::tabOf(const TableView& tableView) const {
    // Compares addresses: any table other than the own tab's table is treated as the spouse's.
    return &tableView == tabs_[kMine].table.get() ? kMine : kSpouse;
}

bool KYAccompanyTaskController::loading() const {
    // True while any of the four paging requests, two per tab, is running.
    return std::any_of(tabs_.begin(), tabs_.end(),
                       [](const Tab& tab) { return tab.nextRequest.isRunning() || tab.prevRequest.isRunning(); });
}

// The bar button.

void KYAccompanyTaskController::initRightBarButton(bool editable) {
    const Owner owner = this->owner();
    // editable shows kEdit, whose tap calls edit(); otherwise kDone, whose tap calls done().
    // isEdit_ is the inverse, because showing "edit" means not editing.
    navigationItem().setRightBarButtonItem(
        editable ? BarButtonItem::withTitle(kEdit, guarded(owner, [this](BarButtonItem&) { edit(); }))
                 : BarButtonItem::withTitle(kDone, guarded(owner, [this](BarButtonItem&) { done(); })));
    isEdit_ = !editable;
}

// Reloads so that cellForRowAtIndexPath passes the new isEdit_ to every visible cell.
void KYAccompanyTaskController::edit() {
    initRightBarButton(false);
    currentTableView()->reloadData();
}

void KYAccompanyTaskController::done() {
    initRightBarButton(true);
    currentTableView()->reloadData();
}

// Loading.

void KYAccompanyTaskController::loadDataWithNext(bool next) {
    // The tab is fixed when the call is made, and the answers carry tabIndex, so they land in that
    // tab even after the user switches tabs.
    const std::size_t tabIndex = selectedTab();
    Tab& tab = tabs_[tabIndex];
    // A request under way refuses the pull: its answer serves it too.
    KYScreenRequest& request = next ? tab.nextRequest : tab.prevRequest;
    // Only a next load on an empty tab counts as first; pulling down on an empty tab does not.
    const bool first = next && tab.weeks.empty();
    // Only the first page keeps the person waiting; later ones show in the
    // list's header or footer.
    request.send(first ? KYScreenRequest::Overlay::Screen : KYScreenRequest::Overlay::None, [&] {
        // Both bounds at 0 ask for the first page. Example: weeks running from start 100 to end
        // 300 send (0, 300) for next and (100, 0) for previous.
        quint64 start = 0;
        quint64 end = 0;
        if (!tab.weeks.empty()) {
            if (next) {
                end = tab.weeks.back()->endTimeline;
            } else {
                start = tab.weeks.front()->startTimeline;
            }
        }
        // tabIndex goes out as the type, 0 for the user's own tasks and 1 for the spouse's,
        // matching kMine and kSpouse.
        return KYAccompanyTaskListModel::queryTasksWithType(
            qint64(tabIndex), start, end, request.done([this, tabIndex, next, first](Weeks weeks) {
                weeksLoaded(tabIndex, next, first, std::move(weeks));
            }),
            request.failedWith(KYOutcome::Kind::Nothing,
                               [this, tabIndex, next, first](const KYRequest::Failure& failure) {
                                   weeksFailed(tabIndex, next, first, failure.code, failure.message);
                               }));
    });
}

// Both pull controls are hidden so that the empty view stands alone in the table.
void KYAccompanyTaskController::showNoData(std::size_t tabIndex) {
    const auto& table = tabs_[tabIndex].table;
    if (table->refreshHeader()) {
        table->refreshHeader()->setHidden(true);
    }
    if (table->refreshFooter()) {
        table->refreshFooter()->setHidden(true);
    }
    table->addSubview(tabIndex == kMine ? myNoDataView() : spouseNoDataView());
}

void KYAccompanyTaskController::weeksLoaded(std::size_t tabIndex, bool next, bool first, Weeks weeks) {
    Tab& tab = tabs_[tabIndex];
    const auto& table = tab.table;
    // The footer belongs to next loads and the header to previous ones; either may be null.
    RefreshComponent* control = next ? static_cast<RefreshComponent*>(table->refreshFooter().get())
                                     : static_cast<RefreshComponent*>(table->refreshHeader().get());
    // After the first page the edit button appears even when nothing came back, and no pull
    // control is spinning, so none is ended.
    if (first) {
        initRightBarButton(true);
    } else if (control) {
        control->endRefreshing();
    }
    // A non-empty answer removes the empty view, then appends for next or prepends for previous.
    // Example: holding [W2, W3], a previous answer [W0, W1] gives [W0, W1, W2, W3].
    if (!weeks.empty()) {
        if (tab.noData) {
            tab.noData->removeFromSuperview();
        }
        tab.weeks.insert(next ? tab.weeks.end() : tab.weeks.begin(), weeks.begin(), weeks.end());
        table->reloadData();
    } else if (tab.weeks.empty()) {
        showNoData(tabIndex);
    }
    // An empty answer hides that direction's control so it cannot be pulled again; a non-empty
    // answer shows it.
    if (control) {
        control->setHidden(weeks.empty());
    }
}

void KYAccompanyTaskController::weeksFailed(std::size_t tabIndex, bool next, bool first, int code,
                                            const std::optional<QString>& message) {
    Tab& tab = tabs_[tabIndex];
    const auto& table = tab.table;
    RefreshComponent* control = next ? static_cast<RefreshComponent*>(table->refreshFooter().get())
                                     : static_cast<RefreshComponent*>(table->refreshHeader().get());
    // Only later pages have a spinning pull control to stop.
    if (!first && control) {
        control->endRefreshing();
    }
    // This code marks the end of the list: the first page of an empty tab shows the empty view,
    // and the control is hidden. Other codes leave it visible so the pull can be tried again.
    if (code == KYAccompanyTaskListModel::kNoMoreWeeksCode) {
        if (first && tab.weeks.empty()) {
            showNoData(tabIndex);
        }
        if (control) {
            control->setHidden(true);
        }
    }
    // The message is toasted only for later pages.
    if (message && !first) {
        KYOutcome::toast(*message).show(*this);
    }
}

// Segments.

std::vector<QString> KYAccompanyTaskController::sectionTitles() {
    // The second title is built with spouseWord; for a father it is kSpouseTabFormat filled with
    // kMother.
    return {kMyTab, kSpouseTabFormat.arg(spouseWord())};
}

std::shared_ptr<View> KYAccompanyTaskController::pageForSegment(std::size_t index) {
    // Any index other than kMine gives the spouse table.
    return index == kMine ? std::static_pointer_cast<View>(myTableView()) : spouseTableView();
}

void KYAccompanyTaskController::segmentWillChange(std::size_t fromIndex) {
    // Leaving a tab while editing clears isEdit_ and reloads the tab being left so its cells drop
    // edit controls; segmentDidChange then resets the bar button.
    if (isEdit_) {
        isEdit_ = false;
        (fromIndex == kSpouse ? spouseTableView() : myTableView())->reloadData();
    }
}

void KYAccompanyTaskController::segmentDidChange(std::size_t segmentDidChange) {
    // The own tab gets the edit button back and loads its first page only when it holds no weeks.
    if (segmentDidChange == kMine) {
        initRightBarButton(true);
        if (tabs_[kMine].weeks.empty()) {
            loadDataWithNext(true);
        }
        return;
    }
    // Indices beyond the two tabs are ignored.
    if (segmentDidChange != kSpouse) {
        return;
    }
    const auto table = spouseTableView();
    // With no linked spouse there is no bar button, the header is hidden so it cannot be pulled,
    // and the invite form is shown.
    if (!spouseLinked()) {
        navigationItem().setRightBarButtonItem(nullptr);
        if (table->refreshHeader()) {
            table->refreshHeader()->setHidden(true);
        }
        table->addSubview(spouseNoDataView());
        return;
    }
    initRightBarButton(true);
    // A spouse tab that already holds weeks stays as it is; otherwise any earlier empty view is
    // removed and the header restored before the first load.
    if (!tabs_[kSpouse].weeks.empty()) {
        return;
    }
    spouseNoDataView()->removeFromSuperview();
    if (table->refreshHeader()) {
        table->refreshHeader()->setHidden(false);
    }
    loadDataWithNext(true);
}

// TableViewDataSource:

int KYAccompanyTaskController::numberOfSections(TableView& tableView) {
    // One section per week.
    return int(tabs_[tabOf(tableView)].weeks.size());
}

int KYAccompanyTaskController::numberOfRowsInSection(TableView& tableView, int section) {
    const Weeks& weeks = tabs_[tabOf(tableView)].weeks;
    if (section < 0 || std::size_t(section) >= weeks.size()) {
        return 0;
    }
    const auto& week = weeks[std::size_t(section)];
    // A collapsed week shows only its header, and an out-of-range section gets 0 rows.
    return week->expand ? int(week->taskList.size()) : 0;
}

std::shared_ptr<TableViewCell> KYAccompanyTaskController::cellForRowAtIndexPath(TableView& tableView,
                                                                                const IndexPath& indexPath) {
    const std::size_t tab = tabOf(tableView);
    // Each row holds either a day model or a task model; at() throws on an index outside the list.
    const auto& row = tabs_[tab].weeks.at(std::size_t(indexPath.section))->taskList.at(std::size_t(indexPath.row));
    if (const auto* day = std::get_if<std::shared_ptr<KYAccompanyTaskDayModel>>(&row)) {
        auto cell = KYAccompanyTaskDayCell::cellWithTableView(tableView);
        cell->setModel(*day);
        return cell;
    }
    const auto& task = std::get<std::shared_ptr<KYAccompanyTaskModel>>(row);
    // A parent who planned a task for himself is not named on it.
    if (task->assignedBy == task->assignedTo) {
        // Clears the shared model itself, so the change stays in the week list.
        task->iconName.clear();
        task->distributor.clear();
    }
    auto cell = KYAccompanyTaskCell::cellWithTableView(tableView);
    // The cell reports delete and hand-over taps back to this screen with its index path; setList
    // tells it which tab it belongs to.
    cell->setDelegate(sharedSelf());
    cell->setIndexPath(indexPath);
    cell->setIsEdit(isEdit_);
    cell->setList(tab == kMine ? KYAccompanyTaskList::Mine : KYAccompanyTaskList::Spouse);
    cell->setModel(task);
    return cell;
}

// TableViewDelegate:

double KYAccompanyTaskController::heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    const auto& row =
        tabs_[tabOf(tableView)].weeks.at(std::size_t(indexPath.section))->taskList.at(std::size_t(indexPath.row));
    // Day rows get kDayRowHeight and task rows get kTaskRowHeight.
    return std::holds_alternative<std::shared_ptr<KYAccompanyTaskDayModel>>(row) ? kDayRowHeight : kTaskRowHeight;
}

double KYAccompanyTaskController::heightForHeaderInSection(TableView&, int) {
    return kHeaderHeight;
}

double KYAccompanyTaskController::heightForFooterInSection(TableView&, int) {
    // kNothingHeight keeps each section's footer collapsed.
    return kNothingHeight;
}

std::shared_ptr<View> KYAccompanyTaskController::viewForHeaderInSection(TableView& tableView, int section) {
    // A new header is made on each call; its section index lets a tap find the week.
    auto header = View::create<KYAccompanyTaskHeaderView>();
    header->setDelegate(sharedSelf());
    header->setSection(section);
    header->setModel(tabs_[tabOf(tableView)].weeks.at(std::size_t(section)));
    return header;
}

void KYAccompanyTaskController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    // Taps do nothing in edit mode; day rows and paths out of range give no task.
    if (isEdit_) {
        return;
    }
    const Found found = taskAt(tabOf(tableView), indexPath);
    if (!found.task) {
        return;
    }
    KYSchemeMap::open(KYRoutes::ClassInfo{qint64(found.task->courseID), qint64(found.task->suiteID)}, *this);
}

// KYAccompanyTaskHeaderViewDelegate:

void KYAccompanyTaskController::KYAccompanyTaskHeaderViewDidClick(KYAccompanyTaskHeaderView&, qint64 section) {
    // The header does not say which table it sits in, so the selected tab's weeks are used; expand
    // is toggled and the table reloaded.
    const Weeks& weeks = tabs_[selectedTab()].weeks;
    if (section < 0 || std::size_t(section) >= weeks.size()) {
        return;
    }
    weeks[std::size_t(section)]->expand = !weeks[std::size_t(section)]->expand;
    currentTableView()->reloadData();
}

// Deleting and handing over.

KYAccompanyTaskController::Found KYAccompanyTaskController::taskAt(std::size_t tab, const IndexPath& indexPath) const {
    // Gives an empty Found for a path out of range or for a day row.
    const Weeks& weeks = tabs_[tab].weeks;
    if (indexPath.section < 0 || std::size_t(indexPath.section) >= weeks.size()) {
        return {};
    }
    const auto& week = weeks[std::size_t(indexPath.section)];
    if (indexPath.row < 0 || std::size_t(indexPath.row) >= week->taskList.size()) {
        return {};
    }
    const auto* task = std::get_if<std::shared_ptr<KYAccompanyTaskModel>>(&week->taskList[std::size_t(indexPath.row)]);
    return task ? Found{week, *task} : Found{};
}

bool KYAccompanyTaskController::stillListed(std::size_t tab, const Found& found) const {
    const Weeks& weeks = tabs_[tab].weeks;
    // Identity checks: the week must still be in the tab's list and the task still in that week,
    // because a reload or emptyTab may have dropped them while the alert was open.
    if (!found.week || std::find(weeks.begin(), weeks.end(), found.week) == weeks.end()) {
        return false;
    }
    const auto& rows = found.week->taskList;
    return std::any_of(rows.begin(), rows.end(), [&](const KYAccompanyTaskListModel::Row& row) {
        const auto* task = std::get_if<std::shared_ptr<KYAccompanyTaskModel>>(&row);
        return task && *task == found.task;
    });
}

void KYAccompanyTaskController::KYAccompanyTaskCellDeleteButtonDidClick(KYAccompanyTaskCell&, Button&,
                                                                        const IndexPath& indexPath) {
    // Uses the selected tab, since only the visible table's cells can be tapped.
    const std::size_t tab = selectedTab();
    const Found found = taskAt(tab, indexPath);
    if (!found.task) {
        return;
    }
    auto alert = KYAlertController::alertControllerWithTitle(kDeleteTitle, KYAlertControllerStyle::Alert);
    alert->setMessage(kDeleteMessage);
    // Bound to the task itself: the list may move under the open alert.
    alert->addAction(KYAlertAction::actionWithTitle(
        kConfirmDelete, KYAlertActionStyle::Cancel,
        guarded(owner(), [this, tab, found](KYAlertAction&) { deleteTask(tab, found); })));
    // Keeping the task needs no handler: the alert just closes.
    alert->addAction(KYAlertAction::actionWithTitle(kKeepTask, KYAlertActionStyle::Default));
    presentViewController(alert, true);
    // Reported when the alert opens, not on confirmation.
    report("ME_ACCOMPANYTASK_DELETE");
}

void KYAccompanyTaskController::deleteTask(std::size_t tab, const Found& found) {
    // A confirmation for a task that is no longer listed does nothing.
    if (!stillListed(tab, found)) {
        return;
    }
    // The done handler captures copies of tab, found and taskID, so the answer does not rely on
    // this call's locals.
    const quint64 taskID = found.task->taskID;
    actionRequest_.send([&] {
        return KYCourseModel::deleteTaskWithID(taskID, actionRequest_.done([this, tab, found, taskID] {
            // Removes the task, and its day row when the task was alone, from the same week
            // object, then reloads, toasts and posts the id.
            deleteTaskWithListModel(*found.week, found.task);
            tabs_[tab].table->reloadData();
            KYOutcome::success(kDeleted).show(*this);
            taskDeletedNotification().post(KYTaskDeletedNotificationModel{taskID});
        }),
                                               actionRequest_.failed());
    });
}

void KYAccompanyTaskController::KYAccompanyTaskCellAssignButtonDidClick(KYAccompanyTaskCell&, Button&,
                                                                        const IndexPath& indexPath) {
    const std::size_t tab = selectedTab();
    const Found found = taskAt(tab, indexPath);
    if (!found.task) {
        return;
    }
    // From the own tab the task goes to the spouse; from the spouse tab it comes back to the user.
    const bool toSpouse = tab == kMine;
    actionRequest_.send([&] {
        report("ME_ACCOMPANYTASK_ASSIGN");
        return KYCourseModel::assignTaskWithID(
            found.task->taskID, toSpouse, actionRequest_.done([this, tab, found, toSpouse] {
                // The receiving tab is cleared so that segmentDidChange loads it again and shows
                // the handed task.
                emptyTab(tab == kMine ? kSpouse : kMine);
                deleteTaskWithListModel(*found.week, found.task);
                tabs_[tab].table->reloadData();
                // The toast names the receiver: the spouse's word when the task goes to the
                // spouse, the user's own word otherwise.
                KYOutcome::success(kAssignedFormat.arg(toSpouse ? spouseWord() : userWord())).show(*this);
            }),
            actionRequest_.failed());
    });
}

void KYAccompanyTaskController::emptyTab(std::size_t tabIndex) {
    Tab& tab = tabs_[tabIndex];
    // Answers to pages asked of the list being emptied would join a list
    // that no longer holds what they followed: they are dropped.
    tab.nextRequest.cancel();
    tab.prevRequest.cancel();
    // With no weeks, the next load of this tab counts as first.
    tab.weeks.clear();
    // Makes the table if it does not exist yet.
    const auto table = tabIndex == kMine ? myTableView() : spouseTableView();
    if (table->refreshHeader()) {
        table->refreshHeader()->endRefreshing();
    }
    if (table->refreshFooter()) {
        table->refreshFooter()->endRefreshing();
        // The footer is hidden and the header left as it was.
        table->refreshFooter()->setHidden(true);
    }
    table->reloadData();
}

void KYAccompanyTaskController::deleteTaskWithListModel(KYAccompanyTaskListModel& week,
                                                        const std::shared_ptr<KYAccompanyTaskModel>& model) {
    // Works on a copy and assigns it back only at the end, so a missing task leaves the week
    // untouched.
    KYAccompanyTaskListModel::Rows rows = week.taskList;
    const auto isTask = [&model](const KYAccompanyTaskListModel::Row& row) {
        const auto* task = std::get_if<std::shared_ptr<KYAccompanyTaskModel>>(&row);
        return task && *task == model;
    };
    const auto found = std::find_if(rows.begin(), rows.end(), isTask);
    if (found == rows.end()) {
        return;
    }
    const auto isDay = [](const KYAccompanyTaskListModel::Row& row) {
        return std::holds_alternative<std::shared_ptr<KYAccompanyTaskDayModel>>(row);
    };
    const std::size_t i = std::size_t(found - rows.begin());
    // Example: rows [D1, T1, D2, T2, T3]. Removing T1 (i = 1), its neighbours D1 and D2 are both
    // days, so D1 goes too, giving [D2, T2, T3]. Removing T2 (i = 3), T3 follows, so D2 stays.
    const bool prevIsDay = i >= 1 && isDay(rows[i - 1]);
    const bool nextIsDayOrNothing = i + 1 >= rows.size() || isDay(rows[i + 1]);
    rows.erase(rows.begin() + std::ptrdiff_t(i));
    if (prevIsDay && nextIsDayOrNothing) {
        // After the first erase, index i - 1 still points at the day row.
        rows.erase(rows.begin() + std::ptrdiff_t(i - 1));
    }
    week.taskList = std::move(rows);
}
