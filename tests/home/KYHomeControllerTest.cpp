// The home screen in a real window against the app's own service and its
// seeded family: the signed-in mother's cache, the quiet and the covered
// start, the days and weeks of the strip, the footer, pull-down refresh and
// the pages of collected plans.

#include "accounts/KYAuthManager.h"
#include "api/KYEndpoints.h"
#include "courses/KYCourseModel.h"
#include "kit/KYCommonData.h"
#include "kit/KYLoading.h"
#include "kit/KYLocalDataManager.h"
#include "kit/KYRequest.h"
#include "kit/KYUserInfo.h"
#include "home/KYCalendarView.h"
#include "home/KYHomeCache.h"
#include "home/KYHomeController.h"
#include "home/KYHomeParentCell.h"
#include "home/KYHomeParentNoDataCell.h"
#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/net/Reachability.h"
#include "platform/toolkit/controls/BadgeView.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/scroll/RefreshHeader.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"
#include "shell/AppScreens.h"
#include "shell/KYTabBarController.h"
#include "tests/home/HomeScreenFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/SignedInUser.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <memory>

namespace ky_home_controller_test {

using home_screen::kHomePath;
using home_screen::turnWeek;
using platform::Json;
using platform::Scheduler;
using testing_support::waitUntil;

namespace {

const QString kWeekPath = KYRequest::path(api::weeklyTasks);
const QString kListPath = KYRequest::path(api::courseList);

class KYHomeControllerTest : public home_screen::HomeScreenFixture {
protected:
    // Reads whatever footer the table holds right now, so a test sees the one that loadDataSuccess
    // or scrolling last left in place.
    double footerHeight() const { return home->tableView()->tableFooterView()->frame().height(); }
    // Seven more series collected: thirteen in all, ten to a page.
    void collectSevenMoreSeries() {
        // Series are collected one at a time. Each pass waits for its own callback before the next
        // request, so done never carries a stale answer, and a failure is reported with its series
        // number.
        for (quint64 series : {2, 4, 6, 7, 8, 9, 10}) {
            // Stays empty until a callback runs: true from the success callback, false from the
            // failure callback.
            std::optional<bool> done;
            auto task = KYCourseModel::courseWithCollected(
                true, series, 0, [&] { done = true; }, [&](const std::optional<QString>&) { done = false; });
            // An ASSERT inside this void helper only returns from the helper, so callers wrap it
            // in ASSERT_NO_FATAL_FAILURE to stop the test as well.
            ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
            ASSERT_TRUE(*done) << series;
        }
    }
};

} // namespace

TEST_F(KYHomeControllerTest, WithoutACacheTheTableWaitsUnderTheOverlayAndTheAnswerIsSavedWithoutTheCount) {
    show();
    EXPECT_TRUE(home->tableView()->isHidden());
    EXPECT_TRUE(overlayShown());
    EXPECT_TRUE(home->loading());
    waitForHome();
    EXPECT_FALSE(home->tableView()->isHidden());
    EXPECT_FALSE(overlayShown());
    ASSERT_TRUE(home->model());
    // The badge shows the message count of the answer that has just arrived.
    EXPECT_EQ(home->hub()->value(), int(home->model()->systemMessageCount()));
    EXPECT_GT(home->hub()->value(), 0) << "the seeded mother has unread messages";

    const Json cached = KYLocalDataManager::jsonDictionaryWithFileName(KYHomeCache::kFileName);
    ASSERT_TRUE(cached.isObject());
    // The count is left out of the file, which matches the cached start in the next test showing a
    // badge of 0 until the service answers.
    EXPECT_FALSE(cached.contains(KYHomeCache::kMessageCountKey));
    // Every other top-level field of the answer is expected in the file.
    for (const char* key : {"code", "msg", "user_info", "task_statistic", "task_courses", "recommend_courses",
                            "collection_courses", "has_more"}) {
        EXPECT_TRUE(cached.contains(QString::fromLatin1(key))) << key;
    }
    // Only the owner may read it.
    platform::BackgroundWriter::shared().waitUntilIdle();
    const QFileInfo file(KYLocalDataManager::filePathWithStr(KYHomeCache::kFileName));
    ASSERT_TRUE(file.exists());
    const auto group = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup;
    const auto others = QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Masking with all group and other bits must leave nothing. A file that its group could read
    // fails here even if the owner bits are right.
    EXPECT_EQ(file.permissions() & (group | others), QFileDevice::Permissions());
    EXPECT_TRUE(file.permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

TEST_F(KYHomeControllerTest, WithTheUsersCacheTheScreenShowsAtOnceWithNoBadgeThenLoadsQuietly) {
    Json answer = freshAnswer();
    ASSERT_TRUE(answer.isObject());
    // A cache that differs from what the service says now: no picks.
    answer.set("recommend_courses", Json::array());
    ASSERT_TRUE(KYHomeCache::save(answer));
    // Seeding called the service, so its requests are cleared and requestCount below counts only
    // what the screen sends.
    service.clearRequests();

    show();
    // The cache is drawn at once, with no overlay and no pull-down spinner. Yet loading() is true
    // because the quiet request is already out.
    EXPECT_FALSE(home->tableView()->isHidden());
    EXPECT_FALSE(overlayShown());
    EXPECT_FALSE(home->tableView()->refreshHeader()->isRefreshing());
    ASSERT_TRUE(home->model());
    // The badge is 0 because the cache carries no message count.
    EXPECT_EQ(home->hub()->value(), 0);
    // No picks rows comes from the emptied recommend_courses, which shows the table is drawn from
    // the cache and not from the service.
    EXPECT_EQ(home->tableView()->numberOfRowsInSection(KYHomeController::ExpertSection), 0);
    EXPECT_TRUE(home->loading());

    waitForHome();
    // Exactly one home request: a cached start does not ask twice.
    EXPECT_EQ(requestCount(kHomePath), 1u);
    EXPECT_GT(home->hub()->value(), 0);
    EXPECT_GT(home->tableView()->numberOfRowsInSection(KYHomeController::ExpertSection), 0);
}

TEST_F(KYHomeControllerTest, ACacheWrittenForAnotherUserIsNeitherShownNorKeptAndSignOutRemovesTheCache) {
    Json answer = freshAnswer();
    Json other = answer["user_info"];
    // The father's id makes the answer belong to someone other than the signed-in mother.
    other.set("id", Json(quint64(AccountEndpoints::kFatherId)));
    answer.set("user_info", other);
    // Not even written for the wrong user.
    EXPECT_FALSE(KYHomeCache::save(answer));
    // A file left behind by another user is dropped unread.
    ASSERT_TRUE(KYLocalDataManager::saveJsonDictionary(answer, KYHomeCache::kFileName));
    // Kept to show that the stale file does not overwrite the signed-in user's name.
    const QString before = KYUserInfo::sharedUserInfo().userName();

    show();
    // The table stays hidden under the overlay, so the start behaves as if there were no cache at
    // all.
    EXPECT_TRUE(home->tableView()->isHidden());
    EXPECT_TRUE(overlayShown());
    EXPECT_EQ(KYUserInfo::sharedUserInfo().userID(), quint64(AccountEndpoints::kMotherId));
    EXPECT_EQ(KYUserInfo::sharedUserInfo().userName(), before);
    waitForHome();
    // The fresh answer, which is the mother's own, is written in place of the dropped file.
    EXPECT_TRUE(KYLocalDataManager::jsonDictionaryWithFileName(KYHomeCache::kFileName).isObject());

    // Resetting the shared user info is the sign-out path, and the cache file has to go with it.
    KYUserInfo::sharedUserInfo().reset();
    EXPECT_FALSE(platform::files::exists(KYLocalDataManager::filePathWithStr(KYHomeCache::kFileName)));
}

TEST_F(KYHomeControllerTest, ARefusedHomeAnswerShowsTheTableAndTheMessage) {
    // Every home request gets an envelope with a non-success code and a message.
    service.route(kHomePath, [](const LocalService::Request&) {
        return LocalService::envelope(300001, QStringLiteral("首页暂时打不开"));
    });
    show();
    waitForHome();
    EXPECT_FALSE(home->tableView()->isHidden());
    EXPECT_FALSE(overlayShown());
    // A refused answer sets no model, yet the table is shown and the overlay removed.
    EXPECT_FALSE(home->model());
    EXPECT_TRUE(driver.findByText<platform::Label>(QStringLiteral("首页暂时打不开")));
    // A refused answer is never written to the cache.
    EXPECT_FALSE(KYLocalDataManager::jsonDictionaryWithFileName(KYHomeCache::kFileName).isObject());
}

TEST_F(KYHomeControllerTest, APastDayHidesThePicksAndTheirHeaderAndTodayBringsThemBack) {
    show();
    waitForHome();
    auto& table = *home->tableView();
    const auto strip = home->calendarView();
    ASSERT_GT(table.numberOfRowsInSection(KYHomeController::ExpertSection), 0);
    EXPECT_TRUE(table.headerViewForSection(KYHomeController::ExpertSection));
    // The manual clock starts on a Thursday: Monday lies before today.
    const auto monday = strip->currentWeek()->viewWithTag(KYCalendarContentView::kFirstDayTag);
    ASSERT_TRUE(monday);
    // Layout is forced after each tap so that row counts and header rects reflect the new
    // selection.
    driver.tap(*monday);
    driver.window().layoutIfNeededNow();
    EXPECT_TRUE(strip->isSelectedDatePass());
    EXPECT_FALSE(home->isToday());
    EXPECT_FALSE(home->returnToday()->isHidden());
    EXPECT_EQ(table.numberOfRowsInSection(KYHomeController::ExpertSection), 0);
    // Checked as under one point rather than as exactly zero, since the header rect collapses but
    // may not measure exactly 0.
    EXPECT_LT(table.rectForHeaderInSection(KYHomeController::ExpertSection).height(), 1.0);
    EXPECT_FALSE(table.headerViewForSection(KYHomeController::ExpertSection));

    // The today label is found by its text and tapped, as a user would do to return.
    const auto today = driver.findByText<platform::Label>(KYCalendarModel::kTodayText);
    ASSERT_TRUE(today);
    driver.tap(*today);
    driver.window().layoutIfNeededNow();
    EXPECT_TRUE(home->isToday());
    EXPECT_GT(table.numberOfRowsInSection(KYHomeController::ExpertSection), 0);
    // The header comes back at exactly kExpertHeaderHeight.
    EXPECT_DOUBLE_EQ(table.rectForHeaderInSection(KYHomeController::ExpertSection).height(),
                     KYHomeController::kExpertHeaderHeight);
}

TEST_F(KYHomeControllerTest, ADayWithoutTasksShowsOneNinetyPointRowThatSaysSo) {
    show();
    waitForHome();
    // Every test starts on the manual clock's own day (1 January 2026 in
    // China), whatever the date is, and the plan is seeded around it
    // leaving every third day free: this week has free days.
    const auto strip = home->calendarView();
    // Walks the strip's days in order and stops at the first day with no entry in taskDict or with
    // an empty task list.
    for (int i = 0; i < KYCalendarContentView::kDayCount; ++i) {
        const auto& day = strip->currentWeekDates()[size_t(i)];
        // taskDict is keyed by dayText of a date. A day missing from it counts as free, the same
        // as a day with an empty list.
        const auto* tasks = home->taskDict().count(KYHomeController::dayText(day->date()))
                                ? &home->taskDict().at(KYHomeController::dayText(day->date()))->tasks()
                                : nullptr;
        if (tasks && !tasks->empty()) {
            continue;
        }
        // Day views carry consecutive tags from kFirstDayTag, so day i is found at kFirstDayTag +
        // i.
        driver.tap(*strip->currentWeek()->viewWithTag(KYCalendarContentView::kFirstDayTag + i));
        driver.window().layoutIfNeededNow();
        auto& table = *home->tableView();
        // A free day still has one row, which is the placeholder.
        ASSERT_EQ(table.numberOfRowsInSection(KYHomeController::TaskSection), 1);
        const platform::IndexPath first = platform::IndexPath::forRow(0, KYHomeController::TaskSection);
        EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath(first).height(), KYHomeController::kTaskRowHeight);
        // The row is scrolled into view so that cellForRowAtIndexPath returns a live cell and not
        // null for an offscreen row.
        table.scrollToRowAtIndexPath(first, platform::TableViewScrollPosition::Middle);
        driver.window().layoutIfNeededNow();
        EXPECT_TRUE(std::dynamic_pointer_cast<KYHomeParentNoDataCell>(table.cellForRowAtIndexPath(first)));
        return;
    }
    // Reached only if every day of this week has tasks.
    FAIL() << "no free day this week";
}

TEST_F(KYHomeControllerTest, AWeekIsAskedOncePerHomeAnswerAndALaterHomeAnswerDropsItsDays) {
    show();
    waitForHome();
    const size_t homeDays = home->taskDict().size();
    ASSERT_GT(homeDays, 0u);
    // The home answer brings a single week summary.
    EXPECT_EQ(home->taskSummary().size(), 1u);

    turnWeek(driver, *home, true);
    // Turning to a week that is not loaded shows the overlay while the week request runs.
    EXPECT_TRUE(overlayShown());
    ASSERT_TRUE(waitUntil([&] { return home->taskSummary().size() == 2; }));
    EXPECT_FALSE(overlayShown());
    ASSERT_EQ(requestCount(kWeekPath), 1u);
    // The week is stored under the current_date that the controller sent with its request.
    const QString nextMonday = service.requestsTo(kWeekPath).front()->formField(QStringLiteral("current_date"));
    EXPECT_TRUE(home->taskSummary().count(nextMonday));
    EXPECT_GT(home->taskDict().size(), homeDays);
    const size_t bothWeeks = home->taskDict().size();
    // The days of next week filled by the week answer, kept so the test can check later that they
    // are dropped.
    QStringList nextWeekDays;
    for (const auto& day : home->calendarView()->currentWeekDates()) {
        if (home->taskDict().count(KYHomeController::dayText(day->date()))) {
            nextWeekDays << KYHomeController::dayText(day->date());
        }
    }
    ASSERT_FALSE(nextWeekDays.isEmpty()) << "the seeded plan runs into next week";

    // Back and forth: both weeks are loaded already.
    turnWeek(driver, *home, false);
    turnWeek(driver, *home, true);
    // Any request a turn might queue has run by now, so a count that stays at 1 means no new
    // request was sent.
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(requestCount(kWeekPath), 1u);
    EXPECT_EQ(home->taskDict().size(), bothWeeks);

    // A home answer after the week's answer forgets the week and its days...
    home->refreshData();
    waitForHome();
    // Only the home answer's days and its one summary remain.
    EXPECT_EQ(home->taskDict().size(), homeDays);
    EXPECT_EQ(home->taskSummary().size(), 1u);
    for (const QString& day : nextWeekDays) {
        EXPECT_FALSE(home->taskDict().count(day)) << day.toStdString();
    }
    // ...which the strip, back on this week, asks again on the next turn.
    turnWeek(driver, *home, true);
    ASSERT_TRUE(waitUntil([&] { return home->taskSummary().size() == 2; }));
    // A second week request: the dropped week is asked for again.
    EXPECT_EQ(requestCount(kWeekPath), 2u);
}

TEST_F(KYHomeControllerTest, ARefusedWeekShowsItsMessageAndIsAskedAgainTheNextTime) {
    show();
    waitForHome();
    int asked = 0;
    // The week route is replaced after the home answer, so only week requests are refused, and
    // asked counts them.
    service.route(kWeekPath, [&asked](const LocalService::Request&) {
        ++asked;
        return LocalService::envelope(300002, QStringLiteral("这一周暂时看不了"));
    });
    turnWeek(driver, *home, true);
    // Waits until the request has been made and the overlay has gone.
    ASSERT_TRUE(waitUntil([&] { return asked == 1 && !overlayShown(); }));
    Scheduler::main().runUntilIdle();
    EXPECT_TRUE(driver.findByText<platform::Label>(QStringLiteral("这一周暂时看不了")));
    // Still one summary: a refused week is not stored, which is why the next turn asks again.
    EXPECT_EQ(home->taskSummary().size(), 1u);
    // The strip's date on the refused week, compared after turning away and back.
    const double shown = home->calendarView()->currentDate().timeIntervalSince1970();
    // The notice holds the touches over its band until it has gone.
    driver.advance(3.0);
    turnWeek(driver, *home, false);
    // Turning back moves the strip to an earlier date, so the touch reached the strip once the
    // notice had gone.
    EXPECT_LT(home->calendarView()->currentDate().timeIntervalSince1970(), shown);
    turnWeek(driver, *home, true);
    EXPECT_DOUBLE_EQ(home->calendarView()->currentDate().timeIntervalSince1970(), shown);
    // The second visit to the same week sends a second request.
    EXPECT_TRUE(waitUntil([&] { return asked == 2; }));
}

TEST_F(KYHomeControllerTest, TheScreenGoesWithItsStackEvenWithRequestsInFlight) {
    show();
    waitForHome();
    // A home refresh and a week request are both left in flight.
    home->refreshData();
    turnWeek(driver, *home, true);
    ASSERT_TRUE(home->loading());
    // Only a weak pointer is kept, so the test can see whether the controller is freed.
    const std::weak_ptr<KYHomeController> weak = home;
    home.reset();
    // Replacing the window's root takes the screen out of the window, along with the fixture's
    // pointer dropped just above.
    driver.window().setRootViewController(std::make_shared<platform::ViewController>());
    driver.window().layoutIfNeededNow();
    // Runs the queued work, including any answers that have arrived, before checking.
    Scheduler::main().runUntilIdle();
    EXPECT_TRUE(weak.expired());
    // Any answer still on its way finds nobody: a later request through the
    // same client is answered after them.
    EXPECT_TRUE(freshAnswer().isObject());
    Scheduler::main().runUntilIdle();
    EXPECT_TRUE(weak.expired());
}

TEST_F(KYHomeControllerTest, TheFooterIsAHundredAndFortyHighWithMorePlansAndAHundredAndTwentyWithout) {
    show();
    waitForHome();
    struct Case {
        bool more;
        double height;
        double moreButtonHeight;
    };
    // Without more plans the footer is 120 high with a more button 0 high. With more plans it is
    // 140 high with a more button 20 high. The add button sits 30 below the more button, so its
    // top is at 30 or 50, and it is always 35 high.
    for (const Case c : {Case{false, 120, 0}, Case{true, 140, 20}}) {
        // A copy of the live model, so the more flag is the only thing that differs between the
        // two cases.
        auto model = std::make_shared<KYHomeModel>();
        *model = *home->model();
        model->setMoreCollectionCourse(c.more);
        // Handed straight to loadDataSuccess with no request, the same as a fresh answer would be.
        home->loadDataSuccess(model);
        driver.window().layoutIfNeededNow();
        EXPECT_DOUBLE_EQ(footerHeight(), c.height) << c.more;
        const auto more = home->footView()->viewWithTag(KYHomeController::kMoreButtonTag);
        const auto add = home->footView()->viewWithTag(KYHomeController::kAddFavButtonTag);
        EXPECT_DOUBLE_EQ(more->frame().height(), c.moreButtonHeight);
        EXPECT_DOUBLE_EQ(add->frame().top(), c.moreButtonHeight + 30);
        EXPECT_DOUBLE_EQ(add->frame().height(), 35);
    }
}

TEST_F(KYHomeControllerTest, TheFooterGetsItsButtonsOnlyAsTheListComesNearIt) {
    ASSERT_NO_FATAL_FAILURE(collectSevenMoreSeries());
    show();
    waitForHome();
    const auto footer = home->tableView()->tableFooterView();
    ASSERT_NE(footer, nullptr);
    // Right after loading, the footer is far below the visible rows and has no buttons yet, but it
    // already has its full height.
    EXPECT_EQ(footer->viewWithTag(KYHomeController::kMoreButtonTag), nullptr) << "screens below the visible rows";
    EXPECT_DOUBLE_EQ(footerHeight(), KYHomeController::kFooterWithMore);

    // Row 9 is the last of the first page of ten collected plans, so scrolling to it brings the
    // footer near.
    home->tableView()->scrollToRowAtIndexPath(platform::IndexPath::forRow(9, KYHomeController::CollectionSection),
                                              platform::TableViewScrollPosition::Top);
    driver.window().layoutIfNeededNow();
    const auto more = footer->viewWithTag(KYHomeController::kMoreButtonTag);
    const auto add = footer->viewWithTag(KYHomeController::kAddFavButtonTag);
    ASSERT_NE(more, nullptr);
    ASSERT_NE(add, nullptr);
    // The buttons were added to the same footer object and not to a new one.
    EXPECT_EQ(home->footView(), footer) << "the same footer, now whole";
    EXPECT_DOUBLE_EQ(more->frame().height(), 20);
    // 50 is the more button's 20 plus the 30 gap.
    EXPECT_DOUBLE_EQ(add->frame().top(), 50);
    EXPECT_EQ(std::static_pointer_cast<platform::Button>(more)->titleForState(platform::ControlState::Normal),
              KYHomeController::kMoreTitle);
}

TEST_F(KYHomeControllerTest, PullingTheTableDownReloadsQuietly) {
    show();
    waitForHome();
    service.clearRequests();
    auto& table = *home->tableView();
    // Starts 200 above the table's centre and drags 260 down in 12 steps over 0.6 seconds. The
    // test expects this to start the header refreshing.
    const QPointF top = driver.centerOf(table) - QPointF(0, 200);
    driver.drag(top, top + QPointF(0, 260), 12, 0.6);
    EXPECT_TRUE(table.refreshHeader()->isRefreshing());
    EXPECT_TRUE(home->loading());
    // A pull refresh never raises the overlay.
    EXPECT_FALSE(overlayShown());
    waitForHome();
    // One more second of the manual clock gives the header time to finish ending its refresh.
    driver.advance(1.0);
    EXPECT_EQ(requestCount(kHomePath), 1u);
    EXPECT_FALSE(table.refreshHeader()->isRefreshing());
}

TEST_F(KYHomeControllerTest, TheMoreButtonPagesTheCollectedPlansUntilTheLast) {
    ASSERT_NO_FATAL_FAILURE(collectSevenMoreSeries());
    show();
    waitForHome();
    // The first page holds ten of the thirteen collected plans and flags that more remain.
    ASSERT_EQ(home->model()->collectionCourse()->size(), 10u);
    EXPECT_TRUE(home->model()->moreCollectionCourse());
    EXPECT_DOUBLE_EQ(footerHeight(), KYHomeController::kFooterWithMore);

    auto more =
        std::static_pointer_cast<platform::Button>(home->footView()->viewWithTag(KYHomeController::kMoreButtonTag));
    // Scrolled first so that the footer has its buttons before the tap.
    home->tableView()->scrollToRowAtIndexPath(platform::IndexPath::forRow(9, KYHomeController::CollectionSection),
                                              platform::TableViewScrollPosition::Top);
    driver.window().layoutIfNeededNow();
    driver.tap(*more);
    // While the page loads, the button is disabled and shows the loading title. Its being enabled
    // again is what marks the answer as handled.
    EXPECT_FALSE(more->isEnabled());
    EXPECT_EQ(more->currentTitle(), KYHomeController::kLoadingMoreTitle);
    ASSERT_TRUE(waitUntil([&] { return more->isEnabled(); }));
    ASSERT_EQ(requestCount(kListPath), 1u);
    // The second page is asked for with page=2.
    EXPECT_EQ(service.requestsTo(kListPath).front()->formField(QStringLiteral("page")), QStringLiteral("2"));
    // All thirteen are now loaded and no more remain, so the footer shrinks to its height without
    // the more button.
    EXPECT_EQ(home->model()->collectionCourse()->size(), 13u);
    EXPECT_FALSE(home->model()->moreCollectionCourse());
    EXPECT_DOUBLE_EQ(footerHeight(), KYHomeController::kFooterWithoutMore);
    EXPECT_EQ(home->tableView()->numberOfRowsInSection(KYHomeController::CollectionSection), 13);
}

TEST_F(KYHomeControllerTest, ARowReloadAfterTheTableChangedTouchesOnlyTheRowOfItsTask) {
    show();
    waitForHome();
    const auto* tasks = home->currentDayTasks();
    ASSERT_TRUE(tasks && !tasks->empty()) << "the seeded plan has tasks today";
    // The last of today's tasks, whose row index may lie past the row count of another day.
    const auto task = tasks->back();
    // Another day selected: the task is no longer on the table, and its
    // old row may be past the end of the new day's rows.
    driver.tap(*home->calendarView()->currentWeek()->viewWithTag(KYCalendarContentView::kFirstDayTag));
    driver.window().layoutIfNeededNow();
    // Reloading the row of a task that is not shown must neither change the row count nor place
    // the task in any row.
    const int rows = home->tableView()->numberOfRowsInSection(KYHomeController::TaskSection);
    home->reloadRowOfTask(task);
    driver.window().layoutIfNeededNow();
    EXPECT_EQ(home->tableView()->numberOfRowsInSection(KYHomeController::TaskSection), rows);
    for (int row = 0; row < rows; ++row) {
        const auto cell = std::dynamic_pointer_cast<KYHomeParentCell>(
            home->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(row, KYHomeController::TaskSection)));
        EXPECT_TRUE(!cell || cell->model() != task) << row;
    }
    // Back on its day, the reload reaches the row that shows it.
    home->calendarView()->backToToday();
    driver.window().layoutIfNeededNow();
    home->reloadRowOfTask(task);
    driver.window().layoutIfNeededNow();
    // The task was the last of today's list, so it belongs to the last row.
    const int last = home->tableView()->numberOfRowsInSection(KYHomeController::TaskSection) - 1;
    // Scrolled into view so that the last row has a live cell to inspect.
    home->tableView()->scrollToRowAtIndexPath(platform::IndexPath::forRow(last, KYHomeController::TaskSection),
                                              platform::TableViewScrollPosition::Middle);
    driver.window().layoutIfNeededNow();
    const auto cell = std::dynamic_pointer_cast<KYHomeParentCell>(
        home->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(last, KYHomeController::TaskSection)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->model(), task);
}

// The app as a person meets it: the root container over the local service,
// the sample mother signed in, her home screen drawn.
TEST_F(KYHomeControllerTest, TheSignedInSampleMotherSeesHerWeekTodaysTasksPicksAndCollectedPlans) {
    // Registers the app's screens before the tab container is built.
    registerAppScreens();
    // Sets the signed-in state through KYAuthManager before the container exists.
    KYAuthManager::setFromAuth();
    auto container = std::make_shared<KYTabBarController>();
    driver.window().setRootViewController(container);
    driver.window().layoutIfNeededNow();
    ASSERT_TRUE(container->navigation());
    // The home screen is taken from the container's navigation stack, not shown by the fixture.
    home = std::dynamic_pointer_cast<KYHomeController>(container->navigation()->viewControllers().front());
    ASSERT_TRUE(home);
    waitForHome();
    ASSERT_TRUE(home->model());
    EXPECT_GT(home->tableView()->numberOfRowsInSection(KYHomeController::ExpertSection), 0);
    EXPECT_GT(home->tableView()->numberOfRowsInSection(KYHomeController::CollectionSection), 0);
    ASSERT_TRUE(home->currentDayTasks() && !home->currentDayTasks()->empty());
    EXPECT_TRUE(driver.findByText<platform::Label>(KYHomeController::kWeekPlanTitle));
    EXPECT_TRUE(driver.findByText<platform::Label>(KYCalendarModel::kTodayText));
    // The pictures, then the picture of the screen, and one further down.
    const auto picturesLoaded = [&] {
        driver.window().layoutIfNeededNow();
        for (const auto& view : driver.findAllByType<platform::ImageView>()) {
            if (view->isLoadingImage()) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(waitUntil(picturesLoaded));
    driver.snapshotPng(QStringLiteral("HomeScreen.top.png"));
    home->tableView()->scrollToRowAtIndexPath(platform::IndexPath::forRow(0, KYHomeController::ExpertSection),
                                              platform::TableViewScrollPosition::Top);
    EXPECT_TRUE(waitUntil(picturesLoaded));
    driver.snapshotPng(QStringLiteral("HomeScreen.picks.png"));
    // The end of the list, with the footer's "add" button.
    auto& table = *home->tableView();
    // This offset puts the bottom of the content, with the bottom inset included, at the bottom of
    // the visible bounds.
    table.setContentOffset(
        QPointF(0, table.contentSize().height() - table.bounds().height() + table.contentInset().bottom));
    EXPECT_TRUE(waitUntil(picturesLoaded));
    const auto add = home->footView()->viewWithTag(KYHomeController::kAddFavButtonTag);
    // The add button's rect, converted into the table's coordinates, lies within what is visible.
    EXPECT_TRUE(table.bounds().contains(add->convertRectTo(add->bounds(), &table)));
    driver.snapshotPng(QStringLiteral("HomeScreen.collected.png"));
}

} // namespace ky_home_controller_test
