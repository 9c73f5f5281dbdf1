// Joining end to end on the local service, as the sample parents would:
// the mother, from home, opens a series in the plan list and joins it from
// next Monday with its classes alternating between her and the father;
// back home, a pull-down and the strip turned to that week show them on
// their days. The father, signed in on the same store, finds his in task
// management. On the day the mother already holds nine tasks one more
// class joins, and the next join there leads to the ten-task alert without
// storing anything. A class page's join button opens the add-one-class
// screen the task layer registers.

#include "courses/KYClassGuideKeys.h"
#include "courses/KYClassInfoController.h"
#include "courses/KYClassInfoPageController.h"
#include "courses/KYClassListController.h"
#include "courses/KYClassListModel.h"
#include "courses/KYClassSeriesController.h"
#include "home/KYCalendarView.h"
#include "home/KYHomeCache.h"
#include "home/KYHomeController.h"
#include "home/KYHomeModel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/controls/DatePicker.h"
#include "platform/toolkit/scroll/RefreshFooter.h"
#include "platform/toolkit/scroll/RefreshHeader.h"
#include "platform/toolkit/scroll/TableView.h"
#include "service/sample/SampleBusyDay.h"
#include "service/ServiceDays.h"
#include "tasks/KYAccompanyTaskController.h"
#include "tasks/KYJoinLook.h"
#include "tasks/KYJoinOneTaskController.h"
#include "tasks/KYJoinTaskController.h"
#include "tests/home/HomeScreenFixture.h"
#include "tests/tasks/JoinFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace join_against_the_local_store_test {

using platform::Date;
using platform::IndexPath;
using testing_support::waitUntil;
using namespace join_tests;

namespace {

// The sample family's two account ids, the values the plan's assignee fields are compared with
// below.
constexpr quint64 kMother = AccountEndpoints::kMotherId;
constexpr quint64 kFather = AccountEndpoints::kFatherId;

// Adds the steps the parents take on home and in the plan list; both tests work in the fixture's
// window, whose SetUp has already signed the mother in.
class JoinAgainstTheLocalStoreTest : public JoinFixture {
protected:
    // The stack the parent moves in, home at its root.
    std::shared_ptr<platform::NavigationController> stack() const {
        // The window's root cast to a navigation controller, or null if the root is anything else;
        // the first test swaps the fixture's root for a stack holding home.
        return std::dynamic_pointer_cast<platform::NavigationController>(driver.window().rootViewController());
    }
    // Opens the plan list's series of that name, paging the list on until
    // it shows.
    void openSeriesFromPlanList(const QString& name) {
        // The plan list's table shows expertCourses in section 0 and courses in section 1, the
        // order the scan below reads them in.
        const auto list = std::make_shared<KYClassListController>(1);
        stack()->push(list, false);
        driver.advanceAndLayOut(1);
        const auto table = list->moreClassTable();
        // At most ten pages: each pass waits for the expert courses and an idle footer, then scans
        // both sections for the title and taps the matching row. A failing gtest assertion here
        // leaves only this helper, so the caller's next ASSERT on the pushed page is what stops
        // the test.
        for (int pages = 0; pages < 10; ++pages) {
            ASSERT_TRUE(waitUntil(
                [&] { return list->expertCourses().has_value() && !table->refreshFooter()->isRefreshing(); }));
            driver.advanceAndLayOut(1);
            for (int section : {0, 1}) {
                const KYClassListModel::List& rows = section == 0 ? *list->expertCourses() : list->courses();
                for (std::size_t row = 0; row < rows.size(); ++row) {
                    if (rows[row]->title() == name) {
                        driver.tapRow(*table, IndexPath::forRow(int(row), section));
                        driver.advanceAndLayOut(1);
                        return;
                    }
                }
            }
            // A hidden footer means the list has no page left, so the title is not in it;
            // otherwise the next page is asked for and the loop waits again.
            ASSERT_FALSE(table->refreshFooter()->isHidden()) << "not in the plan list";
            table->refreshFooter()->beginRefreshing();
        }
        FAIL() << "not in the plan list";
    }
    // Pulls home's table down and waits for the answer.
    void pullHomeDown(KYHomeController& home) {
        auto& table = *home.tableView();
        // Drags 260 points down from 200 above the table's centre; the header must be refreshing
        // right after, so a drag too short to trigger it fails here and not in the wait.
        const QPointF top = driver.centerOf(table) - QPointF(0, 200);
        driver.drag(top, top + QPointF(0, 260), 12, 0.6);
        ASSERT_TRUE(table.refreshHeader()->isRefreshing());
        // Waits on both flags, since home's loading can end before its header has finished.
        ASSERT_TRUE(waitUntil([&] { return !home.loading() && !table.refreshHeader()->isRefreshing(); }));
        driver.advanceAndLayOut(1);
    }
    // Counts the plan's tasks in the store directly; the busy-day steps compare only differences
    // of this count.
    qint64 taskCount() { return courses->store()->plan().tasks(1, 0, qint64(4e9)).size(); }
};

} // namespace

TEST_F(JoinAgainstTheLocalStoreTest, TheMotherJoinsASeriesAndAClassAndTheTenthTaskIsTheLast) {
    // The join guide key set as shown and the home guide marked seen, so no first-use guide lies
    // over the screens the test taps.
    platform::UserDefaults::standard().setObject(platform::Json("shown"), QStringLiteral("LUM_GUIDE_JOINTASK"));
    testing_support::markHomeGuideSeen();
    // Home's cache is removed before home is made, so its first load comes from the local service.
    KYHomeCache::remove();
    const auto home = std::make_shared<KYHomeController>();
    driver.window().setRootViewController(std::make_shared<platform::NavigationController>(home));
    ASSERT_TRUE(waitUntil([&] { return !home->loading(); }));
    driver.advanceAndLayOut(1);

    openSeriesFromPlanList(QStringLiteral("动起来！亲子运动示范课"));
    const auto page = std::dynamic_pointer_cast<KYClassSeriesController>(stack()->topViewController());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->model() != nullptr; }));
    driver.advanceAndLayOut(1);
    driver.tap(*page->footButton());
    driver.advanceAndLayOut(1);
    // The foot button makes the root present the join stack, topped by the join screen with one
    // row per class of the series: four here, the courses 201 to 204 checked on home.
    const auto join = std::dynamic_pointer_cast<KYJoinTaskController>(joinStack()->topViewController());
    ASSERT_TRUE(join);
    ASSERT_EQ(join->dataArray().size(), 4u);

    // From next Monday, on the sheet.
    const qint64 monday = service_days::weekStart(kServerNow) + 7 * service_days::kDay;
    // monday is the start of the service's current week plus seven days, so the start of next
    // week, the date every later check looks for.
    driver.tap(*join->dateButton());
    driver.advanceAndLayOut(1);
    const auto sheet = presentedOverJoin<KYCalendarPickerController>();
    ASSERT_TRUE(sheet);
    // An hour past the start, so the picked date lies inside that day and not on its edge.
    sheet->datePicker()->setDate(Date::fromTimeIntervalSince1970(double(monday) + 3600));
    // The sheet is told of the change as the picker's own event would tell it, then its confirm
    // button closes it.
    sheet->valueChanged(*sheet->datePicker());
    driver.tap(*driver.buttonTitled(QStringLiteral("完成")));
    driver.advanceAndLayOut(1);
    // Every second class to the father.
    for (int row : {1, 3}) {
        // The second and fourth class have their right button tapped, which the expectations below
        // show hands them to the father.
        const auto cell = std::dynamic_pointer_cast<KYJoinTaskCell>(
            join->tableView()->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
        ASSERT_TRUE(cell);
        driver.tap(*cell->rightButton());
    }
    // Joining shows the joined text as a heads-up; three seconds later the join stack is
    // dismissed, so joinStack() is null.
    join->joinItem()->trigger();
    ASSERT_TRUE(waitUntil([&] { return !driver.headsUpTexts().empty(); }));
    EXPECT_EQ(driver.headsUpTexts().front(), KYJoinLook::kJoinedText);
    driver.advanceAndLayOut(3);
    EXPECT_FALSE(joinStack());

    // Back home, a pull-down and the strip turned to next week show them.
    stack()->popToRoot(false);
    driver.advanceAndLayOut(1);
    // Home reloads on the pull-down, and turnWeek with true moves the strip one week on.
    pullHomeDown(*home);
    home_screen::turnWeek(driver, *home, true);
    const auto strip = home->calendarView();
    ASSERT_TRUE(waitUntil([&] { return home->taskSummary().size() == 2 && !home->loading(); }));
    driver.advanceAndLayOut(1);
    // The strip's first day must be the joined Monday, compared through dayText so the hour does
    // not count.
    ASSERT_EQ(KYHomeController::dayText(strip->currentWeekDates().front()->date()),
              KYHomeController::dayText(Date::fromTimeIntervalSince1970(double(monday))));
    // Course id to assignee: the first and third classes stay with the mother, the second and
    // fourth go to the father.
    const std::map<quint64, quint64> expected = {{201, kMother}, {202, kFather}, {203, kMother}, {204, kFather}};
    std::map<quint64, quint64> shown;
    // Days without a taskDict entry are skipped and other courses ignored; every day holding one
    // of the four must carry the task mark. Comparing maps catches a missing class as well as one
    // under the wrong parent.
    for (const auto& day : strip->currentWeekDates()) {
        const auto found = home->taskDict().find(KYHomeController::dayText(day->date()));
        if (found == home->taskDict().end()) {
            continue;
        }
        for (const auto& planned : found->second->tasks()) {
            if (expected.count(planned->courseID())) {
                shown[planned->courseID()] = planned->taskAssignedTo();
                EXPECT_TRUE(day->hasTask()) << "unmarked day " << KYHomeController::dayText(day->date()).toStdString();
            }
        }
    }
    EXPECT_EQ(shown, expected);

    // The father, on the same store, finds his in task management.
    signInAfresh(AccountEndpoints::kFatherPhone);
    // The father now signed in against the same store, so the tasks written above are what he
    // sees.
    const auto tasks = std::make_shared<KYAccompanyTaskController>();
    driver.window().setRootViewController(std::make_shared<platform::NavigationController>(tasks));
    ASSERT_TRUE(waitUntil([&] { return !tasks->myTasks().empty(); }));
    driver.advanceAndLayOut(1);
    const auto table = tasks->myTableView();
    // The section whose week starts at the joined Monday, or -1 while it is not loaded.
    const auto weekAt = [&]() -> int {
        for (std::size_t s = 0; s < tasks->myTasks().size(); ++s) {
            if (tasks->myTasks()[s]->startTimeline == quint64(monday)) {
                return int(s);
            }
        }
        return -1;
    };
    // Pages forward at most four times while that week is missing and the footer shows; each wait
    // ends when a week is added or the footer stops, the latter meaning no more weeks.
    for (int pages = 0; weekAt() < 0 && pages < 4 && !table->refreshFooter()->isHidden(); ++pages) {
        const auto weeks = tasks->myTasks().size();
        table->refreshFooter()->beginRefreshing();
        ASSERT_TRUE(
            waitUntil([&] { return tasks->myTasks().size() > weeks || !table->refreshFooter()->isRefreshing(); }));
        driver.advanceAndLayOut(1);
    }
    const int section = weekAt();
    ASSERT_GE(section, 0) << "next week is not in task management";
    const auto week = tasks->myTasks()[std::size_t(section)];
    // A closed week shows no rows, so its header is tapped to open it before the count is checked
    // against taskList.
    if (table->numberOfRowsInSection(section) == 0) {
        driver.tap(*table->headerViewForSection(section)); // opens the week
        driver.advanceAndLayOut(1);
    }
    EXPECT_EQ(table->numberOfRowsInSection(section), int(week->taskList.size()));
    std::map<quint64, quint64> his;
    // taskList mixes day rows and task rows; only task rows of the four courses are collected, and
    // only the father's two may appear in his list.
    for (const auto& row : week->taskList) {
        if (const auto* task = std::get_if<std::shared_ptr<KYAccompanyTaskModel>>(&row)) {
            if (expected.count((*task)->courseID)) {
                his[(*task)->courseID] = (*task)->assignedTo;
            }
        }
    }
    EXPECT_EQ(his, (std::map<quint64, quint64>{{202, kFather}, {204, kFather}}));

    // The busy day: the tenth joins, the eleventh leads to the alert.
    signInAfresh(AccountEndpoints::kMotherPhone);
    // The mother again, on the service's busy day where she holds nine tasks, an hour in as with
    // the Monday.
    const Date busy = Date::fromTimeIntervalSince1970(double(sampleBusyDay(kServerNow)) + 3600);
    // Each call loads class 101 of suite 1, presents a new one-class screen, picks the busy day on
    // its sheet, taps the image view and triggers join.
    const auto addOne = [&] {
        const auto model = classFromService(101, 1);
        EXPECT_TRUE(model);
        const auto screen = std::make_shared<KYJoinOneTaskController>(model);
        screen->present();
        driver.advanceAndLayOut(1);
        driver.tap(*screen->taskButton());
        driver.advanceAndLayOut(1);
        const auto daySheet = presentedOverJoin<KYCalendarPickerController>();
        EXPECT_TRUE(daySheet);
        daySheet->datePicker()->setDate(busy);
        daySheet->valueChanged(*daySheet->datePicker());
        driver.tap(*driver.buttonTitled(QStringLiteral("完成")));
        driver.advanceAndLayOut(1);
        driver.tap(*screen->myImageView());
        screen->joinItem()->trigger();
        return screen;
    };
    // The first join must add exactly one task, the tenth of that day.
    const qint64 before = taskCount();
    addOne();
    ASSERT_TRUE(waitUntil([&] { return !driver.headsUpTexts().empty(); }));
    driver.advanceAndLayOut(3);
    EXPECT_FALSE(joinStack());
    EXPECT_EQ(taskCount(), before + 1);
    // The second must bring the alert over the join stack and store nothing.
    addOne();
    ASSERT_TRUE(waitUntil([&] { return presentedOverJoin<KYAlertController>() != nullptr; }));
    EXPECT_EQ(taskCount(), before + 1) << "nothing of the refused request is stored";
}

TEST_F(JoinAgainstTheLocalStoreTest, AClassPagesJoinButtonOpensTheAddOneClassScreen) {
    // The first-use guides, which would cover the page, seen already.
    for (const QString& key : {KYClassGuideKeys::kAllClass, KYClassGuideKeys::kJoinTask, KYClassGuideKeys::kFinished}) {
        // Each guide key set to its own name, marking all three as seen.
        platform::UserDefaults::standard().setObject(platform::Json(key), key);
    }
    // Pushed on the fixture's own root stack; the page exists only once the class has loaded.
    const auto info = std::make_shared<KYClassInfoController>(101, 1);
    stack()->push(info, false);
    ASSERT_TRUE(waitUntil([&] { return info->page() != nullptr; }));
    driver.advanceAndLayOut(1);
    const auto page = std::dynamic_pointer_cast<KYClassInfoPageController>(info->page());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->joinTaskButton()->currentTitle(), KYClassInfoPageController::kJoinTitle);
    // The tap must make the root present the join stack topped by the one-class screen that
    // registerTaskScreens registered in SetUp.
    driver.tap(*page->joinTaskButton());
    driver.advanceAndLayOut(1);
    ASSERT_TRUE(joinStack());
    EXPECT_TRUE(std::dynamic_pointer_cast<KYJoinOneTaskController>(joinStack()->topViewController()));
}

} // namespace join_against_the_local_store_test
