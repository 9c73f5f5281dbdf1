// Task management in a real window against the app's own service and its
// seeded family, signed in as the father: paging both ways, opening and
// closing weeks, deleting and handing over, and the tabs.

#include "tasks/KYAccompanyTaskController.h"
#include "kit/KYRequest.h"

#include "accounts/KYAuthManager.h"
#include "courses/KYClassInfoController.h"
#include "kit/KYCommonData.h"
#include "kit/KYLoading.h"
#include "kit/KYUserInfo.h"
#include "kit/UIViewControllerKYHUD.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/TimeZone.h"
#include "platform/net/Reachability.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/scroll/RefreshFooter.h"
#include "platform/toolkit/scroll/RefreshHeader.h"
#include "platform/toolkit/text/Label.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "service/ServiceDays.h"
#include "service/store/ServiceStore.h"
#include "tasks/KYAccompanyTaskCell.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/ScreenFixture.h"
#include "tests/support/app/SignedInUser.h"
#include "controls/KYAlertController.h"
#include "controls/KYNoDataView.h"

#include <gtest/gtest.h>

#include <memory>

namespace ky_accompany_task_controller_test {

using platform::Json;
using platform::Scheduler;
using testing_support::waitUntil;
using Task = std::shared_ptr<KYAccompanyTaskModel>;

namespace {

// Seconds in a week, the spacing between the startTimeline values of neighbouring weeks.
constexpr quint64 kWeek = 7 * 86400;

// Runs task management signed in as the father, whose spouse is the mother; the screen is kept in
// a field so releaseScreens can drop it.
class KYAccompanyTaskControllerTest : public testing_support::ScreenFixture {
protected:
    void SetUp() override {
        // The app's days, as its start sets them.
        useAppDays();
        ASSERT_NO_FATAL_FAILURE(startService(QStringLiteral("task-screen")));
        ASSERT_NO_FATAL_FAILURE(signIn(AccountEndpoints::kFatherPhone));
        // The tests below depend on both: the assign button hands tasks to the mother, and the
        // second tab lists the spouse's tasks.
        ASSERT_EQ(KYUserInfo::sharedUserInfo().gender(), KYGenderMale);
        ASSERT_EQ(KYUserInfo::sharedUserInfo().spouseUserID(), AccountEndpoints::kMotherId);
    }
    void releaseScreens() override { screen.reset(); }

    // The screen on a navigation stack, its first page loaded.
    void show() {
        // A new screen becomes the root of a new stack and is waited on until its first page of
        // weeks has come, then given a second to lay out.
        screen = std::make_shared<KYAccompanyTaskController>();
        driver.window().setRootViewController(std::make_shared<platform::NavigationController>(screen));
        driver.window().layoutIfNeededNow();
        ASSERT_TRUE(waitUntil([&] { return !screen->myTasks().empty(); }));
        driver.advanceAndLayOut(1.0);
    }
    // Requests the service has taken on the task-list path; pulls compare this before and after to
    // know their own request went out.
    size_t asked() const { return service.requestsTo(KYRequest::path(api::taskList)).size(); }
    // Pulls the table of the current tab down, or up, and waits for the
    // answer, then lets a second go by.
    void pull(bool down) {
        answerPull(down);
        driver.advanceAndLayOut(1.0);
    }
    // Pulls and waits for the answer, no longer.
    void answerPull(bool down) {
        // The wait needs a new request as well as an idle component, so it cannot end on a
        // component that is idle only because its request has not started.
        const auto before = asked();
        auto table = screen->currentTableView();
        if (down) {
            table->refreshHeader()->beginRefreshing();
        } else {
            table->refreshFooter()->beginRefreshing();
        }
        ASSERT_TRUE(waitUntil([&] {
            // Both sides are cast to RefreshComponent so the conditional operator has one type.
            return asked() > before
                   && !(down ? static_cast<platform::RefreshComponent&>(*table->refreshHeader())
                             : static_cast<platform::RefreshComponent&>(*table->refreshFooter()))
                           .isRefreshing();
        }));
    }
    void selectTab(std::size_t index) {
        screen->segmentedView()->setSelectedIndex(index);
        driver.advanceAndLayOut(1.0);
    }
    // Empty when the current tab has no right bar item.
    QString barTitle() {
        const auto item = screen->navigationItem().rightBarButtonItem();
        return item ? item->title() : QString();
    }
    static std::vector<quint64> startsOf(const KYAccompanyTaskListModel::Weeks& weeks) {
        std::vector<quint64> starts;
        for (const auto& week : weeks) {
            starts.push_back(week->startTimeline);
        }
        return starts;
    }
    // The first pending task of a week that has not ended, with its place.
    std::optional<std::pair<platform::IndexPath, Task>> pendingTask(const KYAccompanyTaskListModel::Weeks& weeks) {
        // Scans sections, then rows, in order and returns the first task row that is neither
        // completed nor in a past week. Its (row, section) path matches the table because each
        // section lists its week's taskList. Returns nullopt when nothing is pending.
        for (std::size_t s = 0; s < weeks.size(); ++s) {
            for (std::size_t r = 0; r < weeks[s]->taskList.size(); ++r) {
                const auto* task = std::get_if<Task>(&weeks[s]->taskList[r]);
                if (task && !(*task)->completed && !(*task)->isPassWeek) {
                    return std::make_pair(platform::IndexPath::forRow(int(r), int(s)), *task);
                }
            }
        }
        return std::nullopt;
    }
    // Asked for through cellScrolledIntoView, so a row outside the visible part still yields its
    // cell.
    std::shared_ptr<KYAccompanyTaskCell> taskCellAt(const platform::IndexPath& path) {
        return std::dynamic_pointer_cast<KYAccompanyTaskCell>(
            driver.cellScrolledIntoView(*screen->currentTableView(), path));
    }
    // The alert up over the screen, wherever the stack presented it from.
    std::shared_ptr<KYAlertController> alertInPresentations() {
        // Follows presentedViewController from the root and returns the first alert found, or null
        // when none is up.
        std::shared_ptr<platform::ViewController> from = driver.window().rootViewController();
        while (from) {
            if (auto alert = std::dynamic_pointer_cast<KYAlertController>(from)) {
                return alert;
            }
            from = from->presentedViewController();
        }
        return nullptr;
    }
    // Taps the alert's own button of that title.
    void answerTaskAlert(const QString& title) {
        auto alert = alertInPresentations();
        ASSERT_TRUE(alert);
        // Searched only inside the alert's view, so a same-titled button elsewhere is not tapped.
        const auto button = driver.buttonTitled(title, alert->view());
        ASSERT_TRUE(button) << title.toStdString();
        driver.tap(*button);
        driver.advanceAndLayOut(1.0);
    }

    std::shared_ptr<KYAccompanyTaskController> screen;
};

} // namespace

TEST_F(KYAccompanyTaskControllerTest, PagesBothWaysAndOpensAndClosesWeeks) {
    show();
    // The first page holds this week and the next, with the current week open and the next closed.
    const quint64 thisWeek = quint64(service_days::weekStart(service.now()));
    EXPECT_EQ(startsOf(screen->myTasks()), (std::vector<quint64>{thisWeek, thisWeek + kWeek}));
    EXPECT_TRUE(screen->myTasks()[0]->expand) << "the current week opens";
    EXPECT_FALSE(screen->myTasks()[1]->expand);
    EXPECT_EQ(barTitle(), "编辑");
    auto table = screen->myTableView();
    // An open week has one table row per taskList entry, day rows included.
    const int rows = int(screen->myTasks()[0]->taskList.size());
    EXPECT_EQ(table->numberOfRowsInSection(0), rows);
    driver.snapshotPng(QStringLiteral("task-weeks-normal.png"));

    // Tapping the header closes the week to zero rows, and a second tap opens it again.
    auto header = table->headerViewForSection(0);
    ASSERT_TRUE(header);
    driver.tap(*header);
    driver.advanceAndLayOut(1.0);
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
    driver.tap(*table->headerViewForSection(0));
    driver.advanceAndLayOut(1.0);
    EXPECT_EQ(table->numberOfRowsInSection(0), rows);

    // Pulling up past next week hides the footer but not the header, and adds no week.
    pull(false); // nothing after next week
    EXPECT_TRUE(table->refreshFooter()->isHidden());
    EXPECT_FALSE(table->refreshHeader()->isHidden());
    EXPECT_EQ(screen->myTasks().size(), 2u);

    // A pull-down puts last week in front, and a second finds nothing earlier and hides the
    // header. The last request asked from last week's start, the earliest week loaded.
    pull(true);
    EXPECT_EQ(startsOf(screen->myTasks()), (std::vector<quint64>{thisWeek - kWeek, thisWeek, thisWeek + kWeek}));
    EXPECT_FALSE(table->refreshHeader()->isHidden());
    pull(true); // nothing before last week
    EXPECT_TRUE(table->refreshHeader()->isHidden());
    EXPECT_EQ(screen->myTasks().size(), 3u);
    const auto sent = service.requestsTo(KYRequest::path(api::taskList)).back();
    EXPECT_EQ(sent->formField("start_time_line"), QString::number(thisWeek - kWeek));

    // A day row opens nothing; a task row its class, but not in edit mode.
    const auto nav = screen->navigationController();
    // Section 1 is now this week; its row 0 is a day row, and selecting it pushes nothing.
    screen->didSelectRowAtIndexPath(*table, platform::IndexPath::forRow(0, 1));
    driver.advanceAndLayOut(1.0);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    screen->edit();
    driver.advanceAndLayOut(1.0);
    EXPECT_EQ(barTitle(), "完成");
    driver.snapshotPng(QStringLiteral("task-weeks-edit.png"));
    // Row 1 is a task row: in edit mode it pushes nothing, and after done() it pushes the class
    // page.
    screen->didSelectRowAtIndexPath(*table, platform::IndexPath::forRow(1, 1));
    driver.advanceAndLayOut(1.0);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    screen->done();
    screen->didSelectRowAtIndexPath(*table, platform::IndexPath::forRow(1, 1));
    driver.advanceAndLayOut(1.0);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<KYClassInfoController>(nav->topViewController()));
}

// A short plan pulled at both ends in a moment: each end says there is no
// more, and the parent sees that said once, not one notice over another.
TEST_F(KYAccompanyTaskControllerTest, BothEndsReachedAtOnceSayThereIsNoMoreOnce) {
    const QString noMore = QStringLiteral("没有更多任务了");
    show();
    // Reaching last week shows no notice, since that pull still found a week.
    pull(true); // last week
    ASSERT_TRUE(driver.notices().empty());
    auto table = screen->myTableView();
    // answerPull returns as soon as the answer lands, without the extra second, so both ends are
    // reached while the first notice is still up.
    answerPull(false);
    EXPECT_EQ(driver.notices(), std::vector<QString>{noMore});
    answerPull(true);
    EXPECT_TRUE(table->refreshFooter()->isHidden());
    EXPECT_TRUE(table->refreshHeader()->isHidden());
    // Still a single notice, which is gone once its default duration has passed.
    EXPECT_EQ(driver.notices(), std::vector<QString>{noMore});
    driver.advanceAndLayOut(UIViewControllerKYHUD::kDefaultDuration + 1);
    EXPECT_TRUE(driver.notices().empty());
}

TEST_F(KYAccompanyTaskControllerTest, DeletesOnlyTheConfirmedTaskAndAnnouncesIt) {
    show();
    // Edit mode is what shows each cell's delete button.
    screen->edit();
    driver.advanceAndLayOut(1.0);
    const auto found = pendingTask(screen->myTasks());
    ASSERT_TRUE(found);
    const auto [path, task] = *found;
    const quint64 taskID = task->taskID;
    ASSERT_TRUE(store->plan().task(taskID));
    auto week = screen->myTasks()[std::size_t(path.section)];
    const quint64 pendingBefore = week->uncompletedCount;
    // The week's row and pending counts are taken before deleting. onlyOfDay holds when the row
    // before is a day row and the row after is the end or another day row. For example, in [day,
    // task, day, task, task], deleting the task at 1 removes two rows, and deleting the task at 3
    // removes one.
    const auto rowsBefore = week->taskList.size();
    // Only task of its day: its day row goes with it.
    const bool onlyOfDay =
        std::holds_alternative<std::shared_ptr<KYAccompanyTaskDayModel>>(week->taskList[std::size_t(path.row) - 1])
        && (std::size_t(path.row) + 1 == week->taskList.size()
            || std::holds_alternative<std::shared_ptr<KYAccompanyTaskDayModel>>(
                week->taskList[std::size_t(path.row) + 1]));

    // Records the task id of each deletion the controller announces.
    std::vector<quint64> announced;
    auto note = KYAccompanyTaskController::taskDeletedNotification().observe(
        [&](const KYTaskDeletedNotificationModel& deleted) { announced.push_back(deleted.taskID); });
    auto cell = taskCellAt(path);
    ASSERT_TRUE(cell);
    driver.tap(*cell->deleteButton());
    driver.advanceAndLayOut(1.0);
    auto alert = alertInPresentations();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->headerLabel()->text(), "确定删除该任务？");
    EXPECT_EQ(alert->message(), "说好的要陪娃，怎么就食言了呢");
    // Two actions: the deleting one carries the Cancel style and the other the Default style.
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), "确定删除");
    EXPECT_EQ(alert->actions()[0]->style(), KYAlertActionStyle::Cancel);
    EXPECT_EQ(alert->actions()[1]->title(), "继续陪娃");
    EXPECT_EQ(alert->actions()[1]->style(), KYAlertActionStyle::Default);

    // A pull-down lands while the alert is up: the sections move.
    pull(true);
    // The pull-down put a week in front, so the same week object now sits one section later. The
    // confirmed delete must still hit the chosen task, not whatever the old index path points at.
    ASSERT_EQ(screen->myTasks()[std::size_t(path.section) + 1], week);
    answerTaskAlert(QStringLiteral("确定删除"));
    ASSERT_TRUE(waitUntil([&] { return !announced.empty(); }));
    driver.advanceAndLayOut(1.0);
    // Exactly one announcement, for that task, which is also gone from the store.
    EXPECT_EQ(announced, std::vector<quint64>{taskID});
    EXPECT_FALSE(store->plan().task(taskID)) << "gone from the store";
    EXPECT_EQ(week->taskList.size(), rowsBefore - (onlyOfDay ? 2 : 1));
    // The pending count stays what the service last sent and is not lowered on the client.
    EXPECT_EQ(week->uncompletedCount, pendingBefore) << "counts stay the service's";
    // The deleted task is no longer the week's first pending task.
    EXPECT_FALSE(pendingTask({week}) && pendingTask({week})->second == task);
    EXPECT_TRUE(driver.findByText<platform::Label>(QStringLiteral("已删除")));
}

TEST_F(KYAccompanyTaskControllerTest, HandsATaskToTheMotherWhoseTabReloads) {
    show();
    // The spouse tab is loaded once first, so its emptying after the hand-over can be seen.
    selectTab(1);
    ASSERT_TRUE(waitUntil([&] { return !screen->spouseTasks().empty(); }));
    selectTab(0);
    screen->edit();
    driver.advanceAndLayOut(1.0);
    const auto found = pendingTask(screen->myTasks());
    ASSERT_TRUE(found);
    const quint64 taskID = found->second->taskID;
    auto cell = taskCellAt(found->first);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->assignButton()->currentTitle(), "给妈妈");
    // Handing over empties the spouse tab's data. The store then names the mother as assignee, and
    // the spouse table's footer is hidden.
    driver.tap(*cell->assignButton());
    ASSERT_TRUE(waitUntil([&] { return screen->spouseTasks().empty(); }));
    driver.advanceAndLayOut(1.0);
    EXPECT_TRUE(driver.findByText<platform::Label>(QStringLiteral("已成功分配给妈妈")));
    EXPECT_EQ(store->plan().task(taskID)->assignedTo, AccountEndpoints::kMotherId);
    EXPECT_TRUE(screen->spouseTableView()->refreshFooter()->isHidden());

    // Entering the emptied tab loads it afresh; the task is the mother's now.
    const auto before = asked();
    // Entering the emptied tab sends a fresh task-list request, the first after before, for the
    // mother's user id, and her list holds the task.
    selectTab(1);
    ASSERT_TRUE(waitUntil([&] { return !screen->spouseTasks().empty(); }));
    EXPECT_EQ(service.requestsTo(KYRequest::path(api::taskList))[before]->formField("user_id"),
              QString::number(AccountEndpoints::kMotherId));
    bool listed = false;
    for (const auto& week : screen->spouseTasks()) {
        for (const auto& row : week->taskList) {
            const auto* task = std::get_if<Task>(&row);
            listed = listed || (task && (*task)->taskID == taskID);
        }
    }
    EXPECT_TRUE(listed);
    // The tab change also ended edit mode and restored the bar title.
    EXPECT_FALSE(screen->isEdit()) << "a tab change ends edit mode";
    EXPECT_EQ(barTitle(), "编辑");
}

TEST_F(KYAccompanyTaskControllerTest, WithoutASpouseTheSecondTabInvitesAndLinkingReturnsToTheFirst) {
    // With spouse id 0 set before the screen is made, the second tab has no bar item and no
    // pull-down header. Its no-data view sits inside the spouse table, inviting the parent in
    // place of a list.
    KYUserInfo::sharedUserInfo().setSpouseUserID(0);
    show();
    screen->edit();
    // Edit mode started on the first tab ends with the switch.
    selectTab(1);
    EXPECT_FALSE(screen->isEdit());
    EXPECT_EQ(barTitle(), QString());
    EXPECT_TRUE(screen->spouseTableView()->refreshHeader()->isHidden());
    auto empty = screen->spouseNoDataView();
    EXPECT_EQ(empty->superview().get(), screen->spouseTableView().get());
    EXPECT_EQ(empty->tips(), "暂无关联配偶账户\n邀请Ta加入陪伴计划吧~");
    EXPECT_EQ(empty->button()->currentTitle(), "邀请妈妈");
    EXPECT_TRUE(screen->spouseTasks().empty());

    // Linked meanwhile, as an answer from the service announces it.
    ASSERT_TRUE(KYUserInfo::sharedUserInfo().updateUserInfoWithDict(
        Json::object({{"couple_info", Json::object({{"id", qint64(AccountEndpoints::kMotherId)}})}})));
    ASSERT_EQ(KYUserInfo::sharedUserInfo().spouseUserID(), AccountEndpoints::kMotherId);
    // Once the linked spouse is known, the screen returns to the first tab, whose edit title is
    // back.
    driver.advanceAndLayOut(1.0);
    EXPECT_EQ(screen->segmentedView()->selectedIndex(), 0u);
    EXPECT_EQ(barTitle(), "编辑");
}

} // namespace ky_accompany_task_controller_test
