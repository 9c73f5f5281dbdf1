#pragma once

#include "kit/KYScreenRequest.h"
#include "kit/KYViewController.h"
#include "tasks/KYAccompanyTaskCell.h"
#include "tasks/KYAccompanyTaskHeaderView.h"
#include "tasks/KYAccompanyTaskListModel.h"
#include "controls/KYSegmentedView.h"

#include "platform/foundation/Event.h"
#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/scroll/TableView.h"

#include <array>
#include <memory>

class KYNoDataView;

// What "TaskDeletedNotification" carries: the deleted task's id, under
// "id" of its user info.
struct KYTaskDeletedNotificationModel {
    quint64 taskID = 0;
    platform::Json userInfo() const { return platform::Json::object({{QStringLiteral("id"), taskID}}); }
};

// "亲子任务管理": the user's own tasks and the spouse's in two tabs, each a
// list of weeks (sections that open and close) of day rows and task rows,
// paged by time line both ways: pulling down loads the weeks before the
// first one shown, pulling up those after the last. In edit mode a pending
// task of a week not yet over can be deleted, after a confirmation bound
// to that task, or handed to the other parent. Main thread only.
class KYAccompanyTaskController : public KYViewController,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate,
                                  public KYAccompanyTaskHeaderViewDelegate,
                                  public KYAccompanyTaskCellDelegate {
public:
    using Weeks = KYAccompanyTaskListModel::Weeks;

    static inline const QString kTitle = QStringLiteral("亲子任务管理");
    static inline const QString kMyTab = QStringLiteral("我的任务");
    static inline const QString kSpouseTabFormat = QStringLiteral("%1任务");
    static inline const QString kFather = QStringLiteral("爸爸");
    static inline const QString kMother = QStringLiteral("妈妈");
    static inline const QString kEdit = QStringLiteral("编辑");
    static inline const QString kDone = QStringLiteral("完成");
    static inline const QString kDeleteTitle = QStringLiteral("确定删除该任务？");
    static inline const QString kDeleteMessage = QStringLiteral("说好的要陪娃，怎么就食言了呢");
    static inline const QString kConfirmDelete = QStringLiteral("确定删除");
    static inline const QString kKeepTask = QStringLiteral("继续陪娃");
    static inline const QString kDeleted = QStringLiteral("已删除");
    static inline const QString kAssignedFormat = QStringLiteral("已成功分配给%1");
    static inline const QString kNoTasks = QStringLiteral("暂无任务，来添加一个吧~");
    static inline const QString kNoSpouseTasks = QStringLiteral("暂无任务，为Ta添加一个吧~");
    static inline const QString kAddTask = QStringLiteral("+ 添加任务");
    static inline const QString kNoSpouse = QStringLiteral("暂无关联配偶账户\n邀请Ta加入陪伴计划吧~");
    static inline const QString kInviteMum = QStringLiteral("邀请妈妈");
    static inline const QString kInviteDad = QStringLiteral("邀请爸爸");

    static constexpr double kDayRowHeight = 40;
    static constexpr double kTaskRowHeight = 90;
    static constexpr double kHeaderHeight = 55;
    // What the table lays out for "nothing" (0 would mean its default).
    static constexpr double kNothingHeight = 0.01;

    static inline const QString kTaskDeletedNotification = QStringLiteral("TaskDeletedNotification");
    static const platform::Event<KYTaskDeletedNotificationModel>& taskDeletedNotification();

    KYAccompanyTaskController();
    ~KYAccompanyTaskController() override;
    // Routing: needs no parameters and always opens.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json& params);

    // Made on first use.
    std::shared_ptr<::KYSegmentedView> segmentedView();
    std::shared_ptr<platform::TableView> myTableView();
    std::shared_ptr<platform::TableView> spouseTableView();
    std::shared_ptr<KYNoDataView> myNoDataView();
    std::shared_ptr<KYNoDataView> spouseNoDataView();
    const Weeks& myTasks() const { return tabs_[0].weeks; }
    const Weeks& spouseTasks() const { return tabs_[1].weeks; }
    // The table of the selected tab.
    std::shared_ptr<platform::TableView> currentTableView();
    bool isEdit() const { return isEdit_; }
    // A page of either tab is being asked for.
    bool loading() const;

    // Loading: the first page or the weeks after the last one (next), or
    // the weeks before the first one. One request per tab and direction.
    void loadDataWithNext(bool next);
    void loadPrev() { loadDataWithNext(false); }
    void loadNext() { loadDataWithNext(true); }
    // "编辑" (editable) or "完成" on the right, and the mode to match.
    void initRightBarButton(bool editable);
    void edit();
    void done();

    // Takes the row out of the week's list, with its day row when it was
    // the day's only task. A row not in the week changes nothing.
    static void deleteTaskWithListModel(KYAccompanyTaskListModel& week,
                                        const std::shared_ptr<KYAccompanyTaskModel>& model);

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // What the segmented view asks and tells (through two small adapters:
    // its data source and delegate share a method's name and arguments).
    // "我的任务" and the spouse's tasks by role.
    std::vector<QString> sectionTitles();
    std::shared_ptr<platform::View> pageForSegment(std::size_t index);
    // Leaves edit mode before the tab changes.
    void segmentWillChange(std::size_t fromIndex);
    void segmentDidChange(std::size_t index);

    // TableViewDataSource:
    int numberOfSections(platform::TableView& tableView) override;
    int numberOfRowsInSection(platform::TableView& tableView, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                   const platform::IndexPath& indexPath) override;
    // TableViewDelegate:
    double heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    double heightForHeaderInSection(platform::TableView& tableView, int section) override;
    double heightForFooterInSection(platform::TableView& tableView, int section) override;
    std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

    // KYAccompanyTaskHeaderViewDelegate:
    void KYAccompanyTaskHeaderViewDidClick(KYAccompanyTaskHeaderView& header, qint64 section) override;
    // KYAccompanyTaskCellDelegate:
    void KYAccompanyTaskCellDeleteButtonDidClick(KYAccompanyTaskCell& cell, platform::Button& button,
                                                 const platform::IndexPath& indexPath) override;
    void KYAccompanyTaskCellAssignButtonDidClick(KYAccompanyTaskCell& cell, platform::Button& button,
                                                 const platform::IndexPath& indexPath) override;

private:
    QRectF noDataFrame();
    // One tab's list, table, empty view and paging requests.
    struct Tab {
        Weeks weeks;
        std::shared_ptr<platform::TableView> table;
        std::shared_ptr<KYNoDataView> noData;
        bool noDataForSpouse = false; // the form the spouse tab's empty view was made in
        KYScreenRequest nextRequest;
        KYScreenRequest prevRequest;

        explicit Tab(platform::ViewController& screen) : nextRequest(screen), prevRequest(screen) {}
    };
    // A task row found by its place: its week and the row itself.
    struct Found {
        std::shared_ptr<KYAccompanyTaskListModel> week;
        std::shared_ptr<KYAccompanyTaskModel> task;
    };

    std::shared_ptr<KYAccompanyTaskController> sharedSelf();
    std::size_t selectedTab();
    std::size_t tabOf(const platform::TableView& tableView) const;
    std::shared_ptr<platform::TableView> makeTable();
    std::shared_ptr<KYNoDataView> makeNoDataView(std::size_t tab);
    Found taskAt(std::size_t tab, const platform::IndexPath& indexPath) const;
    bool stillListed(std::size_t tab, const Found& found) const;
    void showNoData(std::size_t tab);
    void weeksLoaded(std::size_t tab, bool next, bool first, Weeks weeks);
    void weeksFailed(std::size_t tab, bool next, bool first, int code, const std::optional<QString>& message);
    void deleteTask(std::size_t tab, const Found& found);
    void emptyTab(std::size_t tab);
    void openPlanList();
    void openInvite();

    std::shared_ptr<::KYSegmentedView> segmentedView_;
    std::shared_ptr<KYSegmentedViewDataSource> segmentPages_;
    std::shared_ptr<KYSegmentedViewDelegate> segmentEvents_;
    std::array<Tab, 2> tabs_{Tab(*this), Tab(*this)};
    bool isEdit_ = false;
    // The delete or hand-over under way; one at a time.
    KYScreenRequest actionRequest_{*this, KYScreenRequest::Overlay::Screen};
    // Observers and the guarded actions of the views. Last, so it ends first.
};
