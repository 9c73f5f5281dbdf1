#pragma once

#include "kit/KYScreenRequest.h"
#include "kit/KYTableViewController.h"
#include "courses/KYClassInfoModel.h"
#include "courses/KYCourseModel.h"
#include "home/KYCalendarView.h"
#include "home/KYHomeHeaderView.h"
#include "home/KYHomeModel.h"
#include "platform/foundation/Lifetime.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class KYHomeGuide;

namespace platform {
class BadgeView;
class Button;
class ImageView;
} // namespace platform

// The home screen: the root of the signed-in user's navigation stack. Top
// to bottom: the week's figures of both parents (or an invitation to link
// the spouse), the week plan with the calendar strip and the selected
// day's tasks, the expert picks (today only) and the collected plans with
// their "more" and "add" buttons.
//
// It works from one answer, "/api/course/home", kept as the signed-in
// user's cache (KYHomeCache): a start with a cache shows it at once and
// reloads quietly; a start without one waits under the loading overlay.
// Other weeks of the strip are loaded once per home answer; a new home
// answer forgets them all. Main thread only.
class KYHomeController : public KYTableViewController, public KYCalendarViewDelegate, public KYCalendarViewDataSource {
public:
    enum Section { TaskSection = 0, ExpertSection = 1, CollectionSection = 2, SectionCount = 3 };

    static constexpr const char* kDayPattern = "yyyy-MM-dd";
    // Marks a week of taskSummary as loaded.
    static inline const QString kLoadedMark = QStringLiteral("1");
    static inline const QString kGuideKey = QStringLiteral("LUM_HOME_GUIDE");

    // Texts.
    static inline const QString kWeekPlanTitle = QStringLiteral("父母周计划");
    static inline const QString kReturnTodayTitle = QStringLiteral("返回今天");
    static inline const QString kExpertTitle = QStringLiteral("专家推荐");
    static inline const QString kCollectionTitle = QStringLiteral("收藏的计划");
    static inline const QString kMoreTitle = QStringLiteral("查看更多计划");
    static inline const QString kLoadingMoreTitle = QStringLiteral("载入中...");
    static inline const QString kAddFavTitle = QStringLiteral("+ 添加收藏");
    static inline const QString kInviteDadTitle = QStringLiteral("+ 邀请爸爸");
    static inline const QString kInviteMumTitle = QStringLiteral("+ 邀请妈妈");

    // Tags of the footer's two buttons.
    static constexpr int kMoreButtonTag = 100;
    static constexpr int kAddFavButtonTag = 101;

    KYHomeController();
    ~KYHomeController() override;
    // Routing: needs no parameters.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json& params);

    // Views, made on first use and kept (the header: until the next answer).
    std::shared_ptr<platform::ImageView> titleView();
    std::shared_ptr<platform::Button> rightBarButton();
    std::shared_ptr<platform::BadgeView> hub();
    std::shared_ptr<KYHomeHeaderView> headerView();
    // Laid out again from the model at every call: 140 high with the "more"
    // button when more collected plans exist, else 120 without it. The list
    // shows it without its buttons while it is more than kFooterLeadScreens
    // of the table's height below the visible part, and with them from the
    // moment it comes that near (a scroll, or rows going): they cost the
    // first frame a measurable part of its time and show nothing there.
    std::shared_ptr<platform::View> footView();
    static constexpr double kFooterLeadScreens = 1;
    std::shared_ptr<platform::View> invitationView();
    std::shared_ptr<platform::View> taskHeaderView();
    std::shared_ptr<platform::View> expertHeaderView();
    std::shared_ptr<platform::View> collectionHeaderView();
    std::shared_ptr<::KYCalendarView> calendarView();
    std::shared_ptr<platform::Button> returnToday();

    const std::shared_ptr<KYHomeModel>& model() const { return model_; }
    // Loaded weeks, by their Monday's day text.
    const std::map<QString, QString>& taskSummary() const { return taskSummary_; }
    // Loaded days, by day text.
    const KYHomeModel::TaskDays& taskDict() const { return taskDict_; }
    bool isToday() const { return isToday_; }
    // A home request is in flight.
    bool loading() const { return homeRequest_.isRunning(); }

    // Loading. Each kind of request runs once at a time: asked again while
    // it runs, it sends nothing more. Leaving the screen ends them all.
    // Shows the cached answer and reloads quietly, or hides the table and
    // loads under the overlay when there is none.
    void rebuildFromCache();
    // The pull-down action: a quiet reload.
    void refreshData();
    // Readies, in idle time, what a fresh answer brings that a home shown
    // from the cache has not drawn yet: the message badge's bold text
    // (its face, opened as the view loads, is shaped), and the guide's
    // pictures when the guide is still to come. The frame that shows the
    // answer then only lays out and paints.
    static void prepareForAnswer();
    // A home request; showOverlay: under the overlay, errors broadcast.
    void loadData(bool showOverlay);
    // Shows a home model: its days become the only loaded ones.
    void loadDataSuccess(const std::shared_ptr<KYHomeModel>& model);
    // The next page of collected plans (the footer's "more" button).
    void loadCollectionCourse();

    // The selected day's tasks; nothing when the day is not loaded.
    const KYHomeTaskDayModel::Tasks* currentDayTasks() const;
    // Reloads the row that shows this task now, if one does: found by the
    // task itself, so a change of the table in between never reloads
    // another row.
    void reloadRowOfTask(const std::shared_ptr<KYHomeParentsTaskModel>& task);

    // Actions of the screen's buttons and rows, each reporting its event
    // once the screen is on its way. The personal page and the invite
    // screen belong to the accounts and open by their view names.
    void gotoMe();
    void avatarClick() { gotoMe(); }
    // The plan list on its collected plans (tab 0).
    void clickAddButton();
    void clickBackTodayButton();
    void inviteSpouse();
    // The plan list on all plans (tab 1).
    void clickAddFavButton();
    // A series opens its page, a single class its class page.
    void gotoCourseDetail(const std::shared_ptr<KYCourseModel>& course);

    // Swipe actions of a task row. A hand-over goes to the spouse for the
    // user's own task, else to the user; the row shows it once the notice
    // has gone.
    void assignTaskToSpouse(const platform::IndexPath& indexPath);
    // The mark-done form for the row's task, on the selected day.
    void showFinishController(const platform::IndexPath& indexPath);
    static constexpr double kAssignNoticeDuration = 2.0;
    static constexpr double kFinishRowReloadDelay = 0.5;
    static constexpr quint32 kAssignActionColor = 0xFFD705;
    static inline const QString kAssignToSelfTitle = QStringLiteral("给自己");
    static inline const QString kAssignToMumTitle = QStringLiteral("给妈妈");
    static inline const QString kAssignToDadTitle = QStringLiteral("给爸爸");
    static inline const QString kFinishTitle = QStringLiteral("标记完成");
    static inline const QString kAssignedNotice = QStringLiteral("已成功分配给%1");

    // A finish record: the task and its day done, the assignee's pending
    // count one lower (never below 0).
    void taskFinishNotification(const KYClassInfoRecordModel& record);

    // The first-use guide, due after a successful answer until it has run.
    void initGuideMaskView();
    const std::shared_ptr<KYHomeGuide>& guide() const { return guide_; }

    // Heights.
    static double bannerRowHeight(double tableWidth);
    static constexpr double kTaskRowHeight = 90;
    static constexpr double kExpertRowHeight = 90;
    static constexpr double kClassRowHeight = 72;
    static constexpr double kTaskHeaderHeight = 132;
    static constexpr double kExpertHeaderHeight = 50;
    static constexpr double kCollectionHeaderHeight = 64;
    // What the table lays out for "nothing" (0 would mean its default).
    static constexpr double kNothingHeight = 0.01;
    static constexpr double kFooterWithMore = 140;
    static constexpr double kFooterWithoutMore = 120;

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // TableViewDataSource:
    int numberOfSections(platform::TableView& tableView) override;
    int numberOfRowsInSection(platform::TableView& tableView, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                   const platform::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

    // TableViewDelegate:
    void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    std::vector<platform::TableViewRowAction>
    editActionsForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;
    double heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    double heightForHeaderInSection(platform::TableView& tableView, int section) override;
    double heightForFooterInSection(platform::TableView& tableView, int section) override;
    std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView& tableView, int section) override;

    // KYCalendarViewDelegate:
    void KYCalendarView(::KYCalendarView& view, platform::Date selectedDay, bool isToday) override;
    void KYCalendarView(::KYCalendarView& view, const KYCalendarWeek& modelArray, bool todaySelected) override;
    // KYCalendarViewDataSource:
    bool taskExistInKYCalendarView(::KYCalendarView& view, platform::Date date) override;
    bool taskFinishedInKYCalendarView(::KYCalendarView& view, platform::Date date) override;

    static QString dayText(platform::Date date);

private:
    std::shared_ptr<KYHomeController> sharedSelf();
    const std::optional<KYHomeModel::Courses>& expertRows() const;
    // Picks are shown only with today selected.
    int expertRowCount() const;
    // The plans behind the rows of the expert or the collection section
    // (the expert ones whether or not today shows them); none for others.
    const KYHomeModel::Courses* coursesOfSection(int section) const;
    // What the home answer and its failure do alike.
    void homeEnded();
    void homeAnswered(const std::shared_ptr<KYHomeModel>& model, const platform::Json& answer);
    void homeFailed();
    void loadWeek(platform::Date monday, const QString& day);
    std::shared_ptr<platform::View> sectionHeader(const QString& title, double height);
    // The task a row of the week plan shows; null for the no-task row and
    // any other row.
    std::shared_ptr<KYHomeParentsTaskModel> taskAt(const platform::IndexPath& indexPath) const;
    void pushPlanList(int tab);
    void observeAppEvents();
    void courseCollectionNotification(const KYCourseCollectionNotificationModel& change);
    void spouseChanged();
    // Where the guide's parent-tasks step sits: the bottom of the header,
    // or of the invitation inside it.
    double guideTasksTop() const;
    // The footer as the list holds it: made and laid out, its buttons only
    // once fillFooter() has made them.
    std::shared_ptr<platform::View> footer();
    void fillFooter();
    void fillFooterIfNear();
    // Every reload of the list goes through here: fewer rows may bring the
    // footer near.
    void reloadTable();

    std::shared_ptr<platform::ImageView> titleView_;
    std::shared_ptr<platform::Button> rightBarButton_;
    std::shared_ptr<platform::BadgeView> hub_;
    std::shared_ptr<KYHomeHeaderView> headerView_;
    std::shared_ptr<platform::View> footView_;
    std::shared_ptr<platform::View> invitationView_;
    std::shared_ptr<platform::View> taskHeaderView_;
    std::shared_ptr<platform::View> expertHeaderView_;
    std::shared_ptr<platform::View> collectionHeaderView_;
    std::shared_ptr<::KYCalendarView> calendarView_;
    std::shared_ptr<platform::Button> returnToday_;
    std::shared_ptr<KYHomeModel> model_;
    std::map<QString, QString> taskSummary_;
    KYHomeModel::TaskDays taskDict_;
    bool isToday_ = true;

    // Requests in flight, one per purpose, ended with the screen: the home
    // answer, the next page of collected plans, and each week of the strip
    // by its Monday's day text.
    KYScreenRequest homeRequest_{*this};
    KYScreenRequest collectionRequest_{*this};
    KYScreenRequest assignRequest_{*this, KYScreenRequest::Overlay::Screen};
    std::shared_ptr<KYHomeGuide> guide_;
    std::map<QString, KYScreenRequest> weekRequests_;
    // Observers and the guarded actions of the views. Last, so it ends first.
};
