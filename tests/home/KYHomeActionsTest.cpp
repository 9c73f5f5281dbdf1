// The home screen's reactions in a real window against the app's own
// service: what each row and button opens, the swipe actions of the day's
// tasks and what they do, the app-wide events it follows, and the
// first-use guide.

#include "accounts/KYAuthManager.h"
#include "accounts/KYInviteController.h"
#include "accounts/KYMeController.h"
#include "api/KYEndpoints.h"
#include "courses/KYClassInfoController.h"
#include "courses/KYClassInfoModel.h"
#include "courses/KYClassListController.h"
#include "courses/KYClassSeriesController.h"
#include "courses/KYCourseModel.h"
#include "kit/KYAppEvents.h"
#include "kit/KYCommonData.h"
#include "kit/KYLoading.h"
#include "kit/KYRequest.h"
#include "kit/KYUserInfo.h"
#include "home/KYCalendarView.h"
#include "home/KYHomeCache.h"
#include "home/KYHomeController.h"
#include "home/KYHomeGuide.h"
#include "home/KYHomeHeaderInfoView.h"
#include "home/KYHomeParentCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/testing/RecordingAnalytics.h"
#include "platform/toolkit/controls/BadgeView.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/scroll/RefreshHeader.h"
#include "platform/toolkit/text/Label.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"
#include "shell/AppScreens.h"
#include "shell/KYAPNS.h"
#include "shell/KYAPNSController.h"
#include "tasks/KYAccompanyTaskController.h"
#include "tasks/KYJoinTaskModel.h"
#include "tasks/KYTargetFinishedController.h"
#include "tests/home/HomeScreenFixture.h"
#include "tests/home/HomeViewsFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/SignedInUser.h"
#include "controls/KYButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace ky_home_actions_test {

using home_screen::kHomePath;
using platform::IndexPath;
using platform::Json;
using platform::Scheduler;
using testing_support::waitUntil;

namespace {

// The sample family's parents as the local service knows them; the mother is the signed-in user in
// every test here.
constexpr quint64 kMother = AccountEndpoints::kMotherId;
constexpr quint64 kFather = AccountEndpoints::kFatherId;
// Seconds in a day; day keys and offsets are built from the server timestamp in seconds.
constexpr double kDay = 86400;

// One task of a made-up day.
struct Task {
    // Written into the item as "id"; 0 stands for a class done without a task.
    quint64 id;
    // Sent as "assigned_by"; "to" is sent as "assigned_to".
    quint64 by;
    quint64 to;
    // Sent as task_status "finished" when set, otherwise "pending".
    bool finished = false;
};

// The home screen shown through a navigation stack that the test holds, with analytics recorded so
// each action's event can be checked.
class KYHomeActionsTest : public home_screen::HomeScreenFixture {
protected:
    void SetUp() override {
        // Screens are registered before the fixture signs in and before any screen is shown, so
        // that rows and buttons can open them.
        registerAppScreens();
        HomeScreenFixture::SetUp();
        // The recorder becomes the shared analytics sink; events() drains it.
        platform::Analytics::setShared(analytics);
    }
    void releaseScreens() override {
        // The test holds the stack besides the window, so it must let it go before the fixture
        // releases the home screen.
        navigation.reset();
        HomeScreenFixture::releaseScreens();
    }

    void showAtRest() {
        navigation = show();
        homeAtRest();
    }
    // The answer in, and what it started run out.
    void homeAtRest() {
        // The screen must have its answer before any check reads the model or the table.
        ASSERT_TRUE(waitUntil([&] { return !home->loading(); }));
        // One second of scheduler time lets what the answer started, such as animations and
        // timers, run out before the window is laid out.
        driver.advanceAndLayOut(1.0);
    }
    // Answers the home request with `answer` from now on, and reloads.
    void answerHomeWith(const Json& answer) {
        // Replaces the home route for the rest of the test, so every later home request, including
        // ones started by app events, gets this same answer.
        service.route(kHomePath, [answer](const LocalService::Request&) {
            LocalService::Answer reply;
            reply.body = answer.dump();
            reply.contentType = "application/json";
            return reply;
        });
        // Asks the screen itself to reload, so the new answer goes through its normal path.
        home->refreshData();
        homeAtRest();
    }

    // A task item of the service's answer, to make days of.
    Json taskItem(const Task& task) {
        // The template is taken once, from the first non-empty day of the service's own answer,
        // and cached, so each made-up item keeps every field the service gives and only "task" is
        // replaced.
        if (!templateItem.isObject()) {
            const Json days = freshAnswer()["task_courses"];
            for (const QString& key : days.keys()) {
                const Json list = days[key]["courses"];
                if (list.isArray() && list.size() > 0) {
                    templateItem = list.at(0);
                    break;
                }
            }
        }
        Json item = templateItem;
        // Replaces the whole task object, so the template's own task fields are not carried over.
        item.set("task", Json::object({{"id", task.id},
                                       {"assigned_by", task.by},
                                       {"assigned_to", task.to},
                                       {"task_status", QString::fromLatin1(task.finished ? "finished" : "pending")}}));
        return item;
    }
    // A home answer with the mother's record as `gender` says, a linked
    // father or none, and days at these offsets from today.
    Json madeUpAnswer(const QString& gender, bool spouse, const std::map<int, std::vector<Task>>& days,
                      quint64 minePending = 3, quint64 matePending = 2) {
        // Starts from the real answer, so the recommendations and collected plans stay as the
        // service has them.
        Json answer = freshAnswer();
        Json user = answer["user_info"];
        user.set("gender", gender);
        // The record is merged into the user's: an empty spouse unlinks.
        user.set("couple_info", spouse ? Json::object({{"id", kFather}}) : Json::object());
        answer.set("user_info", user);
        Json map = Json::object();
        // Server time, the clock the strip also takes its today from, so offset 0 lands on the
        // strip's today.
        const double now = KYCommonData::serverTimestamp();
        for (const auto& [offset, tasks] : days) {
            Json list = Json::array();
            for (const Task& task : tasks) {
                list.append(taskItem(task));
            }
            // Each key is the decimal seconds of now plus the offset in days; offset -1 gives now
            // − 86400.
            map.set(QString::number(qint64(now + offset * kDay)),
                    Json::object({{"has_completed", false}, {"courses", list}}));
        }
        answer.set("task_courses", map);
        const auto figures = [](quint64 pending) {
            return Json::object({{"consumed_minutes", 40}, {"accompany_times", 2}, {"pending_tasks_count", pending}});
        };
        // mine and mate pending counts default to 3 and 2; the finish test passes 1 and 1.
        answer.set("task_statistic", Json::object({{"mine", figures(minePending)}, {"mate", figures(matePending)}}));
        return answer;
    }

    // Selects the day `offset` days from today on the strip (this week).
    void selectDay(int offset) {
        auto& table = *home->tableView();
        // Scrolled to the very top, past the inset, so the strip is on screen and can be tapped.
        table.setContentOffset(QPointF(0, -table.contentInset().top));
        driver.window().layoutIfNeededNow();
        const auto strip = home->calendarView();
        const QString wanted = KYHomeController::dayText(
            platform::Date::fromTimeIntervalSince1970(KYCommonData::serverTimestamp() + offset * kDay));
        // The wanted day must be one of the seven days the strip shows; a day outside this week
        // fails the test.
        for (int i = 0; i < KYCalendarContentView::kDayCount; ++i) {
            if (KYHomeController::dayText(strip->currentWeekDates()[size_t(i)]->date()) == wanted) {
                // Day buttons are tagged kFirstDayTag + column.
                driver.tap(*strip->currentWeek()->viewWithTag(KYCalendarContentView::kFirstDayTag + i));
                driver.advance(1.0);
                driver.window().layoutIfNeededNow();
                return;
            }
        }
        FAIL() << "the day is not in this week";
    }

    // Where a row is in the window, scrolled into view.
    QRectF rowFrame(const IndexPath& path) {
        auto& table = *home->tableView();
        // Scrolled to the middle first, so the row is fully inside the window before its frame is
        // read.
        table.scrollToRowAtIndexPath(path, platform::TableViewScrollPosition::Middle);
        driver.window().layoutIfNeededNow();
        // Converted to window coordinates, the space the driver's touches use.
        return table.convertRectTo(table.rectForRowAtIndexPath(path), nullptr);
    }
    void swipeRow(const IndexPath& path) {
        const QRectF row = rowFrame(path);
        // A 200-point drag to the left, starting 35 points in from the row's right edge.
        driver.drag(QPointF(row.right() - 35, row.center().y()), QPointF(row.right() - 235, row.center().y()));
        driver.advance(1.0);
    }
    // The open row's action buttons, from the right edge.
    std::vector<std::shared_ptr<platform::Button>> actionButtons() const {
        const QStringList titles = {KYHomeController::kAssignToSelfTitle, KYHomeController::kAssignToMumTitle,
                                    KYHomeController::kAssignToDadTitle, KYHomeController::kFinishTitle};
        std::vector<std::shared_ptr<platform::Button>> buttons;
        for (const auto& view : driver.findAll([&](const platform::View& v) {
                 const auto* button = dynamic_cast<const platform::Button*>(&v);
                 // Only buttons in a window count, so action buttons of rows that have closed are
                 // left out.
                 return button && titles.contains(button->currentTitle()) && v.window();
             })) {
            buttons.push_back(std::static_pointer_cast<platform::Button>(view));
        }
        // Ordered by right edge, largest first: front() is the rightmost button and back() the
        // leftmost.
        std::sort(buttons.begin(), buttons.end(), [](const auto& a, const auto& b) {
            return a->convertRectTo(a->bounds(), nullptr).right() > b->convertRectTo(b->bounds(), nullptr).right();
        });
        return buttons;
    }
    QStringList actionTitles() const {
        QStringList titles;
        for (const auto& button : actionButtons()) {
            titles << button->currentTitle();
        }
        return titles;
    }
    std::shared_ptr<KYHomeParentCell> taskCell(int row) {
        // Scrolls the task row into view; null when the cell there is not a parent cell.
        return std::dynamic_pointer_cast<KYHomeParentCell>(
            driver.cellScrolledIntoView(*home->tableView(), IndexPath::forRow(row, KYHomeController::TaskSection)));
    }
    void backToRoot() {
        // A presented screen is dismissed first, then the stack is popped, both without animation.
        if (navigation->presentedViewController()) {
            navigation->dismissViewController(false);
        }
        navigation->popToRoot(false);
        driver.advance(1.0);
        driver.window().layoutIfNeededNow();
    }
    QStringList events() {
        QStringList names;
        // take() empties the recorder, so a bare call to events() throws away what came before.
        for (const auto& call : analytics->take()) {
            if (call.method == QLatin1String("event")) {
                names << call.name;
            }
        }
        return names;
    }
    // Posts a finish record for today, assigned to the mother, just as a class page would; the id
    // names the task it finished.
    void postRecord(quint64 taskID) {
        auto record = std::make_shared<KYClassInfoRecordModel>();
        record->initWithJSON(Json::object({{"id", taskID},
                                           {"schedule_date", qint64(KYCommonData::serverTimestamp())},
                                           {"consumed_minutes", 30},
                                           {"assigned_to", kMother}}));
        KYClassInfoRecordModel::taskFinishNotification().post(record);
        driver.window().layoutIfNeededNow();
    }

    std::shared_ptr<platform::RecordingAnalytics> analytics = std::make_shared<platform::RecordingAnalytics>();
    std::shared_ptr<platform::NavigationController> navigation;
    Json templateItem;
};

template <class Screen>
bool isTop(const std::shared_ptr<platform::NavigationController>& navigation) {
    // True only when exactly one screen is pushed above the home screen and it is of type Screen.
    return navigation->viewControllers().size() == 2
           && std::dynamic_pointer_cast<Screen>(navigation->viewControllers().back());
}

} // namespace

TEST_F(KYHomeActionsTest, EachRowAndButtonOpensItsScreenWithItsEvent) {
    showAtRest();
    // A made-up day with a single class and an empty tomorrow; the expert
    // picks and collected plans as the service has them.
    Json answer = madeUpAnswer("female", false, {{0, {{501, kMother, kMother}}}, {1, {}}});
    answerHomeWith(answer);
    const auto& model = *home->model();
    ASSERT_TRUE(model.recommendCourse() && !model.recommendCourse()->empty());
    ASSERT_TRUE(model.collectionCourse() && !model.collectionCourse()->empty());
    // Task 501, the single task of the made-up today.
    const auto task = home->currentDayTasks()->front();
    const auto pick = model.recommendCourse()->front();
    // Index of the first collected single class; with none, find_if gives the end and the index
    // equals the size, which the asserts below reject; series is found the same way for any other
    // type.
    const int single = int(std::find_if(model.collectionCourse()->begin(), model.collectionCourse()->end(),
                                        [](const auto& c) { return c->courseType() == KYCourseTypeSingle; })
                           - model.collectionCourse()->begin());
    const int series = int(std::find_if(model.collectionCourse()->begin(), model.collectionCourse()->end(),
                                        [](const auto& c) { return c->courseType() != KYCourseTypeSingle; })
                           - model.collectionCourse()->begin());
    ASSERT_LT(single, int(model.collectionCourse()->size()));
    ASSERT_LT(series, int(model.collectionCourse()->size()));

    // A single class must open a class page with class id = courseID and series id = suiteID; any
    // other type a series page whose series id is the courseID.
    const auto opensCourse = [&](const std::shared_ptr<KYCourseModel>& course) {
        return [this, course] {
            if (course->courseType() == KYCourseTypeSingle) {
                const auto page =
                    std::dynamic_pointer_cast<KYClassInfoController>(navigation->viewControllers().back());
                return page && page->classID() == qint64(course->courseID())
                       && page->seriesID() == qint64(course->suiteID());
            }
            const auto page = std::dynamic_pointer_cast<KYClassSeriesController>(navigation->viewControllers().back());
            return page && page->seriesID() == qint64(course->courseID());
        };
    };
    // Tab 0 is taken by the week add and the empty future row, tab 1 by the add-favourite button;
    // no other screen may be stacked in between.
    const auto opensPlanList = [&](qint64 tab) {
        return [this, tab] {
            const auto list = std::dynamic_pointer_cast<KYClassListController>(navigation->viewControllers().back());
            return navigation->viewControllers().size() == 2 && list && list->type() == tab;
        };
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<bool()> opened;
        QString event;
    };
    // Scrolls the table so that the view's top sits 100 points below the table's top, clamped
    // between −inset and the last offset: a view whose top is at 50 gives −50, or −inset if that
    // is lower.
    const auto tapView = [this](const std::function<std::shared_ptr<platform::View>()>& view) {
        return [this, view] {
            const auto target = view();
            ASSERT_TRUE(target);
            // Scrolled so that the view sits in the upper part of the table.
            auto& table = *home->tableView();
            const QRectF frame = target->convertRectTo(target->bounds(), &table);
            const double end =
                std::max(0.0, table.contentSize().height() - table.bounds().height() + table.contentInset().bottom);
            table.setContentOffset(QPointF(0, std::clamp(frame.top() - 100, -table.contentInset().top, end)));
            driver.window().layoutIfNeededNow();
            driver.tap(*target);
        };
    };
    const Case cases[] = {
        {"me button", [&] { driver.tap(*home->rightBarButton()); }, [&] { return isTop<KYMeController>(navigation); },
         "HOME_NAV_ME"},
        {"own avatar", tapView([&] { return home->headerView()->selfInfoView()->avatarButton(); }),
         [&] { return isTop<KYMeController>(navigation); }, "HOME_NAV_ME"},
        {"invite", tapView([&] {
             return driver.find([](const platform::View& v) {
                 const auto* b = dynamic_cast<const KYButton*>(&v);
                 return b && b->currentTitle() == KYHomeController::kInviteDadTitle;
             });
         }),
         [&] { return isTop<KYInviteController>(navigation); }, "HOME_HEADER_INVITE"},
        {"week add", tapView([&] {
             return driver.find([](const platform::View& v) {
                 const auto* b = dynamic_cast<const platform::Button*>(&v);
                 // The week add button is found only by a frame 40 wide at top 17.
                 return b && b->frame().width() == 40 && b->frame().top() == 17;
             });
         }),
         opensPlanList(0), "HOME_WEEK_ADD"},
        {"add favourite", tapView([&] { return home->footView()->viewWithTag(KYHomeController::kAddFavButtonTag); }),
         opensPlanList(1), "HOME_COLLECTION_ADD"},
        {"task row", [&] { driver.tapRow(*home->tableView(), IndexPath::forRow(0, KYHomeController::TaskSection)); },
         opensCourse(task), "HOME_WEEK_CLICK"},
        {"expert pick",
         [&] { driver.tapRow(*home->tableView(), IndexPath::forRow(0, KYHomeController::ExpertSection)); },
         opensCourse(pick), "HOME_EXPERT_CLICK"},
        {"collected class",
         [&] { driver.tapRow(*home->tableView(), IndexPath::forRow(single, KYHomeController::CollectionSection)); },
         opensCourse(model.collectionCourse()->at(size_t(single))), "HOME_COLLECTION_SINGLE"},
        {"collected series",
         [&] { driver.tapRow(*home->tableView(), IndexPath::forRow(series, KYHomeController::CollectionSection)); },
         opensCourse(model.collectionCourse()->at(size_t(series))), "HOME_COLLECTION_SERIES"},
        {"tomorrow's empty row",
         [&] {
             selectDay(1);
             driver.tapRow(*home->tableView(), IndexPath::forRow(0, KYHomeController::TaskSection));
         },
         opensPlanList(0), "HOME_WEEK_NOADD"},
    };
    // Each case starts from today with events drained, acts, gets one second to open its screen,
    // must record exactly its own event, and goes back to the root.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The empty tomorrow case leaves tomorrow selected, so every case first goes back to
        // today.
        home->calendarView()->backToToday();
        driver.window().layoutIfNeededNow();
        events();
        c.act();
        driver.advance(1.0);
        EXPECT_TRUE(c.opened());
        EXPECT_EQ(events(), QStringList{c.event});
        backToRoot();
        // Stops the loop if a case left a screen on the stack, since the next case would check the
        // wrong top.
        ASSERT_EQ(navigation->viewControllers().size(), 1u);
    }

    // A past day's empty row opens nothing; "返回今天" brings today back.
    answer = madeUpAnswer("female", false, {{0, {{501, kMother, kMother}}}, {-1, {}}});
    answerHomeWith(answer);
    selectDay(-1);
    // With yesterday selected, the return-to-today control shows.
    ASSERT_FALSE(home->returnToday()->isHidden());
    events();
    driver.tapRow(*home->tableView(), IndexPath::forRow(0, KYHomeController::TaskSection));
    driver.advance(1.0);
    // A past day's empty row pushes nothing and records no event.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_TRUE(events().isEmpty());
    driver.tap(*home->returnToday());
    driver.window().layoutIfNeededNow();
    EXPECT_TRUE(home->isToday());
    EXPECT_TRUE(home->returnToday()->isHidden());
    // Today's single task, 501, is back in the list.
    EXPECT_EQ(home->currentDayTasks()->size(), 1u);
    EXPECT_EQ(events(), QStringList{QStringLiteral("HOME_WEEK_BACKTODAY")});
}

TEST_F(KYHomeActionsTest, ASwipeOffersTheActionsOfItsDayRoleAndSpouse) {
    showAtRest();
    const QString mum = KYHomeController::kAssignToMumTitle;
    const QString dad = KYHomeController::kAssignToDadTitle;
    const QString self = KYHomeController::kAssignToSelfTitle;
    const QString done = KYHomeController::kFinishTitle;
    struct Case {
        const char* what;
        QString gender;
        bool spouse;
        int day;
        Task task;
        QStringList titles; // from the right edge
    };
    // Yesterday allows finishing only; a task of today that is the reader's own adds a hand-over
    // to the other parent, dad unless the reader's gender is "male"; the spouse's task is offered
    // back to the reader; tomorrow allows hand-overs only; without a spouse or with the task done,
    // fewer or no actions.
    const Case cases[] = {
        {"yesterday", "female", true, -1, {601, kMother, kMother}, {done}},
        {"today, the mother's own", "female", true, 0, {602, kMother, kMother}, {dad, done}},
        {"today, the father's own", "male", true, 0, {603, kMother, kMother}, {mum, done}},
        {"today, gender not given", "", true, 0, {604, kMother, kMother}, {dad, done}},
        {"today, the spouse's task", "male", true, 0, {605, kMother, kFather}, {self, done}},
        {"today without a spouse", "female", false, 0, {606, kMother, kMother}, {done}},
        {"tomorrow", "female", true, 1, {607, kFather, kMother}, {dad}},
        {"tomorrow without a spouse", "female", false, 1, {608, kMother, kMother}, {}},
        {"a finished task", "female", true, 0, {609, kMother, kMother, true}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a one-day answer of its own, with its gender and spouse.
        answerHomeWith(madeUpAnswer(c.gender, c.spouse, {{c.day, {c.task}}}));
        if (c.day != 0) {
            selectDay(c.day);
        }
        swipeRow(IndexPath::forRow(0, KYHomeController::TaskSection));
        EXPECT_EQ(actionTitles(), c.titles);
        // A row counts as swiped open only when it has at least one action.
        const auto open = home->tableView()->indexPathForSwipedRow();
        EXPECT_EQ(open.has_value(), !c.titles.isEmpty());
        for (const auto& button : actionButtons()) {
            const bool assign = button->currentTitle() != done;
            // Alpha is masked off; hand-overs use kAssignActionColor, and finishing uses grey
            // 0xC7C7C7.
            EXPECT_EQ(button->backgroundColor().qcolor().rgb() & 0xFFFFFFu,
                      assign ? KYHomeController::kAssignActionColor : 0xC7C7C7u)
                << button->currentTitle().toStdString();
        }
        if (c.titles == QStringList{mum, done}) {
            driver.snapshotPng(QStringLiteral("HomeActions.openRow.png"));
        }
        // The next answer reloads the table, which closes the row.
    }

    // Not the row of a day without tasks, nor the picks or the plans.
    answerHomeWith(madeUpAnswer("female", true, {{0, {}}}));
    for (const int section : {0, 1, 2}) {
        swipeRow(IndexPath::forRow(0, section));
        EXPECT_FALSE(home->tableView()->indexPathForSwipedRow()) << section;
        EXPECT_TRUE(actionTitles().isEmpty()) << section;
    }
}

TEST_F(KYHomeActionsTest, AHandOverBySwipeIsStoredAndShowsOnTheRowWhenTheNoticeHasGone) {
    showAtRest();
    // A later day of this week with a pending task of the mother's own.
    const auto strip = home->calendarView();
    int offset = 0;
    std::shared_ptr<KYHomeParentsTaskModel> task;
    // Looks at days 1 to 3 after today and stops at the first pending task assigned to the mother.
    for (int i = 1; i < 4 && !task; ++i) {
        const QString day = KYHomeController::dayText(
            platform::Date::fromTimeIntervalSince1970(KYCommonData::serverTimestamp() + i * kDay));
        // taskDict is keyed by day text as dayText gives it; a day that is missing has no tasks.
        const auto found = home->taskDict().find(day);
        if (found == home->taskDict().end()) {
            continue;
        }
        for (const auto& candidate : found->second->tasks()) {
            if (!candidate->finished() && candidate->taskAssignedTo() == kMother) {
                task = candidate;
                offset = i;
                break;
            }
        }
    }
    ASSERT_TRUE(task) << "the seeded plan has a pending task of the mother's later this week";
    selectDay(offset);
    const auto* tasks = home->currentDayTasks();
    // The row is found by pointer identity within the selected day's list.
    const int row = int(std::find(tasks->begin(), tasks->end(), task) - tasks->begin());
    const IndexPath path = IndexPath::forRow(row, KYHomeController::TaskSection);
    swipeRow(path);
    // A later day offers no finish, only the hand-over to dad.
    ASSERT_EQ(actionTitles(), QStringList{KYHomeController::kAssignToDadTitle});
    events();
    // front() is the rightmost, and here the only, button.
    driver.tap(*actionButtons().front());
    // The notice names the new assignee; the test waits until it is on screen.
    ASSERT_TRUE(waitUntil([&] {
        return bool(driver.findByText<platform::Label>(KYHomeController::kAssignedNotice.arg(QStringLiteral("爸爸"))));
    }));
    EXPECT_EQ(events(), QStringList{QStringLiteral("HOME_WEEK_ASSIGN")});
    // The service's store already holds the father while the notice is still showing.
    EXPECT_EQ(store->plan().task(task->taskID())->assignedTo, kFather);
    // The row waits for the notice.
    EXPECT_EQ(taskCell(row)->rightTopLabel()->text(), QStringLiteral("妈妈任务"));
    // Just before the notice's time ends, the model still names the mother.
    driver.advance(KYHomeController::kAssignNoticeDuration - 0.1);
    EXPECT_EQ(task->taskAssignedTo(), kMother);
    // Once it has faded out.
    driver.advance(1.0);
    driver.window().layoutIfNeededNow();
    // After the fade, the model and the row's labels name the father as assignee and the mother as
    // assigner.
    EXPECT_EQ(task->taskAssignedTo(), kFather);
    EXPECT_EQ(task->taskAssignedBy(), kMother);
    EXPECT_EQ(taskCell(row)->rightTopLabel()->text(), QStringLiteral("爸爸任务"));
    EXPECT_EQ(taskCell(row)->rightLabel()->text(), QStringLiteral("由妈妈分配"));

    // A refusal leaves the task alone and says why.
    const auto refused = std::make_shared<int>(0);
    // From here the assign endpoint answers with an error envelope and a message; refused counts
    // its calls.
    service.route(KYRequest::path(api::assignTask), [refused](const LocalService::Request&) {
        ++*refused;
        return LocalService::envelope(200203, QStringLiteral("任务不存在"));
    });
    // Three seconds let the first notice go before the next swipe.
    driver.advance(3.0);
    swipeRow(path);
    // The task is now the spouse's, so the offer is to take it back.
    ASSERT_EQ(actionTitles(), QStringList{KYHomeController::kAssignToSelfTitle});
    driver.tap(*actionButtons().front());
    ASSERT_TRUE(
        waitUntil([&] { return *refused == 1 && driver.findByText<platform::Label>(QStringLiteral("任务不存在")); }));
    driver.advance(3.0);
    // After the refusal, still the father's.
    EXPECT_EQ(task->taskAssignedTo(), kFather);
}

TEST_F(KYHomeActionsTest, AFinishRecordMarksItsTaskAndDayAndLowersItsAssigneesCountToZeroAtMost) {
    showAtRest();
    // Today: one task of each parent's and one already done; tomorrow a
    // day without tasks, yesterday a class done without a task (id 0).
    answerHomeWith(madeUpAnswer("female", true,
                                {{0, {{701, kMother, kMother}, {702, kMother, kFather}, {703, kFather, kMother, true}}},
                                 {1, {}},
                                 {-1, {{0, kMother, kMother}}}},
                                1, 1));
    // Pending counts are 1 for each parent, the last two arguments of madeUpAnswer.
    const auto strip = home->calendarView();
    const auto today = platform::Date::fromTimeIntervalSince1970(KYCommonData::serverTimestamp());
    const auto tomorrow = platform::Date::fromTimeIntervalSince1970(KYCommonData::serverTimestamp() + kDay);
    const auto yesterday = platform::Date::fromTimeIntervalSince1970(KYCommonData::serverTimestamp() - kDay);
    // The header labels of the mother's and the father's pending counts.
    const auto mine = home->headerView()->selfInfoView()->unfinishLabel();
    const auto mate = home->headerView()->partInfoView()->unfinishLabel();
    // Home requests so far; the records below must not add any.
    const size_t requests = requestCount(kHomePath);

    // A class finished on its page names no task: nothing changes.
    postRecord(0);
    // Id 0 matches nothing, not even yesterday's task whose own id is 0, so the mother's count
    // stays 1.
    EXPECT_EQ(home->model()->myHeaderModel()->unfinished(), 1u);
    EXPECT_FALSE(home->taskDict().at(KYHomeController::dayText(yesterday))->tasks().front()->finished());
    EXPECT_FALSE(home->taskFinishedInKYCalendarView(*strip, yesterday));
    // Tomorrow has no tasks, so it is not finished.
    EXPECT_FALSE(home->taskFinishedInKYCalendarView(*strip, tomorrow));

    postRecord(701);
    // Task 701, the mother's own: her count falls from 1 to 0 and the row shows its finish view.
    EXPECT_TRUE(home->currentDayTasks()->at(0)->finished());
    EXPECT_EQ(home->model()->myHeaderModel()->unfinishedString(), QStringLiteral("0个"));
    EXPECT_EQ(mine->text(), KYHomeHeaderInfoView::kUnfinishedFormat.arg(QStringLiteral("0个")));
    // 702 is still pending, so today is not yet finished.
    EXPECT_FALSE(home->taskFinishedInKYCalendarView(*strip, today));
    EXPECT_TRUE(taskCell(0)->finishView() && !taskCell(0)->finishView()->isHidden());
    // Again: the count stays at 0.
    postRecord(701);
    EXPECT_EQ(home->model()->myHeaderModel()->unfinishedString(), QStringLiteral("0个"));

    // The father's task done by either parent lowers his count, and the
    // day is complete: the strip shows it without asking anyone.
    postRecord(702);
    // The record names the mother as assignee, yet the father's count falls: the count follows the
    // task's own assignee.
    EXPECT_EQ(home->model()->spouseHeaderModel()->unfinishedString(), QStringLiteral("0个"));
    EXPECT_EQ(mate->text(), KYHomeHeaderInfoView::kUnfinishedFormat.arg(QStringLiteral("0个")));
    // Hers stays at 0.
    EXPECT_EQ(home->model()->myHeaderModel()->unfinished(), 0u);
    EXPECT_TRUE(home->taskFinishedInKYCalendarView(*strip, today));
    EXPECT_FALSE(home->taskFinishedInKYCalendarView(*strip, tomorrow)) << "a day without tasks is never done";
    // Runs all queued work, so a reload started by the records would show up as a request.
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(requestCount(kHomePath), requests);
}

TEST_F(KYHomeActionsTest, MarkDoneOpensTheFormAndItsRowReloadFindsItsTaskAfterARefreshInBetween) {
    showAtRest();
    answerHomeWith(madeUpAnswer("female", true, {{0, {{801, kMother, kMother}, {802, kMother, kMother}}}}));
    // Row 1 is task 802.
    swipeRow(IndexPath::forRow(1, KYHomeController::TaskSection));
    // The finish button is the leftmost, last in right-edge order.
    ASSERT_EQ(actionTitles().back(), KYHomeController::kFinishTitle);
    events();
    driver.tap(*actionButtons().back());
    EXPECT_EQ(events(), QStringList{QStringLiteral("HOME_WEEK_FINISH")});
    // A refresh lands before the reload: today now has a single task.
    service.route(kHomePath, [answer = madeUpAnswer("female", true, {{0, {{803, kMother, kMother}}}})](
                                 const LocalService::Request&) {
        LocalService::Answer reply;
        reply.body = answer.dump();
        reply.contentType = "application/json";
        return reply;
    });
    home->refreshData();
    ASSERT_TRUE(waitUntil([&] { return !home->loading(); }));
    // The row reload the finish tap scheduled fires after this delay, by which time the table has
    // been refreshed.
    driver.advance(KYHomeController::kFinishRowReloadDelay);
    driver.window().layoutIfNeededNow();
    ASSERT_EQ(home->tableView()->numberOfRowsInSection(KYHomeController::TaskSection), 1);
    // The reload found the refreshed list's one task.
    EXPECT_EQ(taskCell(0)->model()->taskID(), 803u);

    // The form, for the task and the selected day, on a stack of its own.
    driver.advance(1.0);
    // The form is presented, not pushed, inside a navigation controller of its own.
    const auto stack = std::dynamic_pointer_cast<platform::NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(stack);
    const auto form = std::dynamic_pointer_cast<KYTargetFinishedController>(stack->viewControllers().front());
    ASSERT_TRUE(form);
    // 802, the task that was swiped, even though the table now holds only 803.
    EXPECT_EQ(form->taskID(), 802u);
    ASSERT_TRUE(form->date());
    EXPECT_EQ(KYHomeController::dayText(*form->date()), KYHomeController::dayText(home->calendarView()->todayDate()));
}

TEST_F(KYHomeActionsTest, TheScreenFollowsTheAppsEventsVisibleOrNot) {
    showAtRest();
    // Something on top: the home screen is not visible.
    navigation->push(std::make_shared<platform::ViewController>(), false);
    driver.window().layoutIfNeededNow();
    const std::function<void()> posts[] = {
        [] { KYJoinTaskModel::joinTaskNotification().post({}); },
        [] { KYAccompanyTaskController::taskDeletedNotification().post(KYTaskDeletedNotificationModel{42}); },
    };
    for (const auto& post : posts) {
        const size_t before = requestCount(kHomePath);
        post();
        // Each post starts the pull-down header at once, with another screen on top.
        EXPECT_TRUE(home->tableView()->refreshHeader()->isRefreshing());
        driver.advance(0.5);
        // Exactly one home request per post.
        ASSERT_TRUE(waitUntil([&] { return requestCount(kHomePath) == before + 1 && !home->loading(); }));
        driver.advance(1.0);
        // One more second brings no second request.
        EXPECT_EQ(requestCount(kHomePath), before + 1);
        EXPECT_FALSE(home->tableView()->refreshHeader()->isRefreshing());
    }
    backToRoot();

    // An uncollect removes the plan; a collect adds nothing until the next
    // answer.
    const auto& plans = *home->model()->collectionCourse();
    // The count and the plan are read before any post; plan is the last collected plan.
    const size_t count = plans.size();
    const auto plan = plans.back();
    KYCourseCollectionNotificationModel change;
    change.collect = true;
    change.courseID = 99999;
    // A collect of an unknown course adds nothing locally.
    KYCourseModel::courseCollectionNotification().post(change);
    EXPECT_EQ(home->model()->collectionCourse()->size(), count);
    change.collect = false;
    change.courseID = plan->courseID();
    change.suiteID = plan->suiteID() + 1; // another series: not this plan
    // Same course but another suite: not removed, since a plan is matched on both ids.
    KYCourseModel::courseCollectionNotification().post(change);
    EXPECT_EQ(home->model()->collectionCourse()->size(), count);
    change.suiteID = plan->suiteID();
    // Both ids match: the plan leaves the model and, after layout, the table.
    KYCourseModel::courseCollectionNotification().post(change);
    driver.window().layoutIfNeededNow();
    EXPECT_EQ(home->model()->collectionCourse()->size(), count - 1);
    EXPECT_EQ(home->tableView()->numberOfRowsInSection(KYHomeController::CollectionSection), int(count - 1));

    // Messages read clear the badge; a new avatar shows in the header.
    ASSERT_GT(home->hub()->value(), 0);
    // The seeded mother has unread messages; the read event brings the badge to 0.
    KYAppEvents::messagesRead().post({});
    EXPECT_EQ(home->hub()->value(), 0);
    // 90 by 70, so the bitmap's size alone shows which picture the button holds.
    const QByteArray png = home_views::pngOf(QSize(90, 70), QColor("#8EC5FC"), QColor("#E0C3FC"));
    service.route(QStringLiteral("img/new-avatar"), [png](const LocalService::Request&) {
        LocalService::Answer answer;
        answer.body = png;
        answer.contentType = "image/png";
        return answer;
    });
    // Only the avatar is updated in the stored user; the header must pick the change up by itself.
    KYUserInfo::sharedUserInfo().updateUserInfoWithDict(
        Json::object({{"avatar", service.baseUrl() + QStringLiteral("/img/new-avatar")}}));
    const auto avatar = home->headerView()->selfInfoView()->avatarButton();
    EXPECT_TRUE(testing_support::waitUntilWithBackground(
        [&] { return avatar->imageForState(platform::ControlState::Normal).bitmap().size() == QSize(90, 70); }));
}

TEST_F(KYHomeActionsTest, TheGuideWalksThroughItsStepsAndAsksForPushesOnlyUntilAccepted) {
    struct Case {
        const char* what;
        bool spouse;
        bool promptAccepted;
        QStringList steps;
    };
    // The service's mother has a spouse; the second case's answer has none.
    const Case cases[] = {
        {"with a spouse, prompt accepted before", true, true, {KYHomeGuide::kTasksStep}},
        {"without a spouse", false, false, {KYHomeGuide::kInviteStep, KYHomeGuide::kTasksStep}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With the key gone, the guide shows again on the next showAtRest.
        platform::UserDefaults::standard().removeObjectForKey(KYHomeController::kGuideKey);
        // "1" marks the push prompt as accepted before; a null value clears it.
        platform::UserDefaults::standard().setObject(c.promptAccepted ? Json(QStringLiteral("1")) : Json(),
                                                     KYAPNS::kInitedKey);
        if (!c.spouse) {
            // This answer has no spouse, which adds the invite step.
            service.route(kHomePath, [answer = madeUpAnswer("female", false, {{0, {{901, kMother, kMother}}}})](
                                         const LocalService::Request&) {
                LocalService::Answer reply;
                reply.body = answer.dump();
                reply.contentType = "application/json";
                return reply;
            });
            // The cache is removed, so the screen starts from this answer and not from a cached
            // one with a spouse.
            KYHomeCache::remove();
        }
        // The second case shows a new home screen and stack, which replace the first case's.
        showAtRest();
        const auto guide = home->guide();
        ASSERT_TRUE(guide);
        const auto mask = guide->guideMaskView();
        // The mask is laid over the whole window, not over the home screen.
        EXPECT_EQ(mask->superview().get(), &driver.window());
        // The key is set as soon as the guide shows, before any step is tapped.
        EXPECT_EQ(platform::UserDefaults::standard().stringForKey(KYHomeController::kGuideKey), QStringLiteral("1"));
        for (const QString& step : c.steps) {
            EXPECT_EQ(guide->step(), step);
            EXPECT_FALSE(mask->isHidden());
            driver.snapshotPng(QStringLiteral("HomeGuide.step%1%2.png").arg(step, c.spouse ? "" : ".invite"));
            // A tap anywhere on the mask moves on to the next step.
            driver.tapAt(QPointF(30, 30));
            driver.advance(1.0);
        }
        // Waiting for the list's end, the prompt asked for once.
        EXPECT_EQ(guide->step(), KYHomeGuide::kCollectStep);
        EXPECT_TRUE(mask->isHidden());
        const auto prompt = navigation->visibleViewController();
        // The push prompt shows only when kInitedKey was not set.
        EXPECT_EQ(bool(std::dynamic_pointer_cast<KYAPNSController>(prompt)), !c.promptAccepted);
        if (prompt != home) {
            navigation->dismissViewController(false);
            driver.advance(1.0);
            ASSERT_EQ(navigation->visibleViewController(), home);
        }
        // A scroll that stops short of the end shows nothing...
        auto& table = *home->tableView();
        const QPointF middle = driver.centerOf(table);
        // Whatever reload the new spouse started has ended.
        homeAtRest();
        const double top = table.contentOffset().y();
        driver.drag(middle, middle - QPointF(0, 80));
        driver.advance(5.0);
        // The scroll moved, so a hidden mask here shows that stopping short of the end is not
        // enough.
        ASSERT_GT(table.contentOffset().y(), top);
        EXPECT_TRUE(mask->isHidden());
        // ...one that comes to rest at the very end shows the last step.
        for (int i = 0; i < 8 && mask->isHidden(); ++i) {
            driver.swipe(middle + QPointF(0, 200), middle - QPointF(0, 200));
            driver.advance(5.0);
        }
        EXPECT_FALSE(mask->isHidden());
        driver.snapshotPng(QStringLiteral("HomeGuide.step3%1.png").arg(c.spouse ? "" : ".invite"));
        driver.tapAt(QPointF(30, 30));
        // Tapping the last step takes the mask off the window.
        EXPECT_FALSE(mask->superview());
        // Never again on this installation.
        home->refreshData();
        homeAtRest();
        EXPECT_FALSE(mask->superview());
    }
}

TEST_F(KYHomeActionsTest, APlanChangedUnderAnotherScreenLeavesTheListAtItsTopWithThePullDownHeaderAway) {
    showAtRest();
    auto& table = *home->tableView();
    const auto& header = table.refreshHeader();
    struct Case {
        const char* what;
        double scrolledTo;
        std::function<void()> post;
    };
    const Case cases[] = {
        {"a join, the list at its top", 0, [] { KYJoinTaskModel::joinTaskNotification().post({}); }},
        {"a join, the list scrolled", 400, [] { KYJoinTaskModel::joinTaskNotification().post({}); }},
        {"a deletion, the list scrolled", 400,
         [] { KYAccompanyTaskController::taskDeletedNotification().post(KYTaskDeletedNotificationModel{42}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list is scrolled to this offset before the other screen covers it.
        table.setContentOffset(QPointF(0, c.scrolledTo));
        navigation->push(std::make_shared<platform::ViewController>(), true);
        driver.advance(1.0);
        driver.window().layoutIfNeededNow();
        const size_t before = requestCount(kHomePath);
        c.post();
        // The post starts the pull-down header even though the home screen is covered.
        EXPECT_TRUE(header->isRefreshing());
        // A quick answer: the reload ends before the list has taken one
        // frame's step toward the header.
        ASSERT_TRUE(waitUntil([&] { return requestCount(kHomePath) == before + 1 && !home->loading(); }));
        // The header is idle again before the home screen shows.
        EXPECT_FALSE(header->isRefreshing());
        navigation->pop(true);
        driver.advance(1.0);
        driver.window().layoutIfNeededNow();

        // Whatever offset the list had, it is back at its top with no inset left by the header.
        EXPECT_EQ(table.contentInset().top, 0);
        EXPECT_EQ(table.contentOffset().y(), 0);
        const QRectF list = table.convertRectTo(table.bounds(), nullptr);
        // The refresh header must sit at or above the list's top edge, out of sight.
        EXPECT_LE(header->convertRectTo(header->bounds(), nullptr).bottom(), list.top())
            << "the pull-down header shows";
        EXPECT_EQ(home->headerView()->convertRectTo(home->headerView()->bounds(), nullptr).top(), list.top())
            << "the list's first view is not right under the bar";
    }
}

} // namespace ky_home_actions_test
