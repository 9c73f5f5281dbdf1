// One parent's copy of the app in the two parents' walk: this test program
// run again with the parent's own data, cache, config and runtime folders,
// driving its own headless window against the service program. Each run is
// one start of the app doing one step of the walk (see TwoParentsWalk.h);
// what a step leaves (the sign-in, the settings) is there at the next
// start, as on the parent's own machine. ParentApp never runs by itself:
// ctest leaves it out.

#include "tests/home/TwoParentsWalk.h"

#include "accounts/KYAccountRelateApplyController.h"
#include "accounts/KYAccountRelateController.h"
#include "accounts/KYAuthManager.h"
#include "accounts/KYBabyIdentityController.h"
#include "accounts/KYInviteController.h"
#include "accounts/KYLoginController.h"
#include "accounts/KYLoginView.h"
#include "accounts/KYMeController.h"
#include "accounts/KYMessageCenterController.h"
#include "accounts/KYMessageCenterModel.h"
#include "accounts/KYParentIdentityController.h"
#include "courses/KYClassListController.h"
#include "courses/KYClassListModel.h"
#include "courses/KYClassSeriesController.h"
#include "kit/KYCommonData.h"
#include "kit/KYLoading.h"
#include "kit/KYUserInfo.h"
#include "home/KYCalendarView.h"
#include "home/KYHomeController.h"
#include "home/KYHomeHeaderInfoView.h"
#include "home/KYHomeHeaderView.h"
#include "home/KYHomeModel.h"
#include "media/KYPhotoPicker.h"
#include "media/KYPhotoPickerImageHandlerController.h"
#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/HeadsUpView.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/scroll/CollectionView.h"
#include "platform/toolkit/scroll/RefreshFooter.h"
#include "platform/toolkit/scroll/RefreshHeader.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/text/TextField.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "shell/AppScreens.h"
#include "shell/KYTabBarController.h"
#include "tasks/KYAccompanyTaskController.h"
#include "tasks/KYEditFeelingController.h"
#include "tasks/KYEditFinishedController.h"
#include "tasks/KYJoinTaskController.h"
#include "tasks/KYTargetFinishedController.h"
#include "tests/platform/toolkit/TextInputTestSupport.h"
#include "tests/service/ServiceProgramProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/SignedInUser.h"
#include "controls/KYButton.h"
#include "controls/KYCalendarPickerController.h"
#include "controls/KYTextField.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdio>
#include <memory>

namespace parent_app_steps {

using namespace two_parents;
using platform::IndexPath;
using platform::NavigationController;
using testing_support::UiDriver;
using testing_support::waitUntil;

namespace {

// The app's own zone, which its start sets before anything shows a day.
constexpr int kAppZoneSeconds = 8 * 3600;
// A copy's waits for the program and its own screens: generous, the
// machine may be loaded and every copy runs under the sanitizers.
constexpr int kStepWaitMilliseconds = 120000;
// A push's own transition length plus a small margin, so advancing the clock by it lets a push or
// a pop run all the way to its end before the next check looks at the screens.
constexpr double kPush = NavigationController::kTransitionDuration + 0.02;
// The series the mother joins, one of its four classes a day.
const QString kSeriesName = QStringLiteral("动起来！亲子运动示范课");
// The mother's photo library holds one picture: the one she picks.
const QString kLibraryFolder = QStringLiteral("/Pictures");

// An unset variable gives an empty string, which SetUp takes as the sign that this copy was not
// started by the walk.
QString env(const char* name) {
    return qEnvironmentVariable(name);
}

// Flushed at once, so a reader of this process's output sees the line while the copy is still
// running, as signUp needs when it prints its request for a code and then waits for the code file.
void say(const QByteArray& prefix, const QString& value) {
    std::printf("%s%s\n", prefix.constData(), qPrintable(value));
    std::fflush(stdout);
}

// Every wait in a step shares the one long limit; it returns false on timeout, and the callers
// that check it turn that into an assertion failure.
bool wait(const std::function<bool()>& done) {
    return waitUntil(done, kStepWaitMilliseconds);
}

// gtest builds a fresh fixture for each start, so nothing carries from step to step except what
// the app itself saved in the copy's folders. The home helpers all go through the home field, so
// showHome must run before any of them.
class ParentApp : public ::testing::Test {
protected:
    // The XDG folders are set first, ahead of the first use of Settings and UserDefaults below, so
    // that everything this start reads and writes belongs to this parent's copy.
    void SetUp() override {
        folder = env(kHomeVariable);
        // A fatal failure in SetUp makes gtest skip the test body, so a stray run of ParentApp
        // stops here.
        ASSERT_FALSE(folder.isEmpty()) << "run by TwoParentsOnOneServiceProgram only";
        // Its own folders, as its person would start it.
        qputenv("XDG_DATA_HOME", (folder + "/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (folder + "/cache").toUtf8());
        qputenv("XDG_CONFIG_HOME", (folder + "/config").toUtf8());
        qputenv("XDG_RUNTIME_DIR", (folder + "/runtime").toUtf8());
        // A fixed offset of 8 × 3600 = 28800 seconds, set before anything computes a day, so the
        // strip's today and KYHomeController::dayText agree from start to end.
        platform::TimeZone::setDefaultZone(platform::TimeZone::fixed(kAppZoneSeconds));
        auto& settings = platform::Settings::shared();
        const QString service = env(kServiceVariable);
        // Every request, picture URL and key points at the service program whose address the walk
        // passes in; pictures are looked for under the service's pictures folder.
        settings.set("service_base_url", service);
        settings.set("image_base_url", service + CourseEndpoints::kPicturesFolder);
        settings.set("service_key", QString::fromLatin1(service_program::kAccessKey));
        settings.set(KYAuthManager::kClientSecretSetting, service_program::kClientSecret);
        // The photo library is rooted in this copy's own folder, so the picker in finishToday
        // offers only what the walk placed there.
        settings.set(platform::PhotoLibrary::kRootSetting, folder + kLibraryFolder);
        // As the app's start does for a service that wants its key.
        platform::net::HttpClient::shared().setOriginHeaders(
            QUrl(service), {{LocalService::kAccessKeyHeader, service_program::kAccessKey}});
        // Reachability is fixed by hand to reachable over WiFi, so code that checks it sees a
        // network whatever the machine's own state is.
        platform::net::Reachability::shared().setStatusForTesting(
            platform::net::Reachability::Status::ReachableViaWiFi);
        // The intro video and home's first-use guide were seen at the
        // parent's first start; the join screen's guide too.
        platform::UserDefaults::standard().setBool(true, KYAuthManager::kStartInitedKey);
        platform::UserDefaults::standard().setObject(platform::Json("shown"), QStringLiteral("LUM_GUIDE_JOINTASK"));
        testing_support::markHomeGuideSeen();
        // Screens are registered and the auth manager installed before start() asks KYAuthManager
        // for its root.
        registerAppScreens();
        KYAuthManager::install();
        // The day is the program's: learn the clock's skew first.
        KYCommonData::shareInstance().queryInitInfo();
        // queryInitInfo answers asynchronously; a non-zero offset is taken as the sign that its
        // reply has come. Days picked later depend on this offset.
        ASSERT_TRUE(wait([] { return KYCommonData::shareInstance().serverTimestampOffset() != 0; }));
    }
    void TearDown() override {
        // Replacing the root releases the step's screens before the fixture's own home pointer is
        // dropped.
        driver.window().setRootViewController(std::make_shared<platform::ViewController>());
        KYLoading::hideLoading();
        home.reset();
        // Running the main scheduler until it is idle lets work queued by those releases finish.
        // Waiting for the background writer then makes sure what this step saved is on disk before
        // the process ends, so the next start finds it.
        platform::Scheduler::main().runUntilIdle();
        platform::BackgroundWriter::shared().waitUntilIdle();
    }

    // --- Moving around ------------------------------------------------------

    // The root a start of the app shows.
    void start() {
        // KYAuthManager decides the root: the sign-in screen on a first start, the tab bar once
        // signed in. One layout pass and 0.01 s of clock give the first frame.
        driver.window().setRootViewController(KYAuthManager::rootViewController());
        driver.window().layoutIfNeededNow();
        driver.advance(0.01);
    }
    // The screen in front: the last one presented, or the top of its stack.
    std::shared_ptr<platform::ViewController> front() const {
        // It follows the chain of presented screens to the last one, then unwraps a tab bar to its
        // navigation stack's top, or a bare stack to its top. Example: a tab bar with nothing
        // presented and no push yields the stack's root, home.
        auto screen = driver.window().rootViewController();
        while (screen && screen->presentedViewController()) {
            screen = screen->presentedViewController();
        }
        if (const auto tabs = std::dynamic_pointer_cast<KYTabBarController>(screen)) {
            return tabs->navigation()->topViewController();
        }
        if (const auto stack = std::dynamic_pointer_cast<NavigationController>(screen)) {
            return stack->topViewController();
        }
        return screen;
    }
    // Waits, letting animations run, until the screen in front is a T.
    template <class T>
    std::shared_ptr<T> waitForFront() {
        // It polls, advancing the clock 0.05 s per check. On timeout found stays null and is
        // returned as null, which callers assert on.
        std::shared_ptr<T> found;
        wait([&] {
            driver.advanceAndLayOut(0.05);
            found = std::dynamic_pointer_cast<T>(front());
            return found != nullptr;
        });
        // Its push or presentation runs to its end.
        driver.advanceAndLayOut(std::max(kPush, platform::ViewController::kPresentDuration + 0.02));
        return found;
    }
    // The first button titled so that is not hidden itself.
    std::shared_ptr<platform::Button> unhiddenButtonTitled(const QString& title) const {
        // Only the button's own hidden flag is checked, not its ancestors'. When nothing matches
        // the result is null, and driver.find's search order decides which button counts as first.
        return std::dynamic_pointer_cast<platform::Button>(driver.find([&](const platform::View& view) {
            const auto* button = dynamic_cast<const platform::Button*>(&view);
            return button && button->currentTitle() == title && !view.isHidden();
        }));
    }
    // Taps the row of a table showing this text.
    void tapRowShowing(const QString& text) {
        // The match is on a Label's exact text; a missing label fails this helper before any tap.
        const auto label = driver.findByText<platform::Label>(text);
        ASSERT_TRUE(label) << "no row " << text.toStdString();
        driver.tap(*label);
    }
    // Taps a view inside home's table, scrolled into its upper part first.
    void tapInHome(const platform::View& target) {
        // The target's frame is turned into the table's coordinates and the table is scrolled so
        // the target sits 100 points below the top. The offset is clamped between the topmost
        // offset (minus the top inset) and the last one, end. Example: content height 2000, bounds
        // height 800 and bottom inset 50 give end 1250, so a target at 1500 asks for 1400 and gets
        // 1250.
        auto& table = *home->tableView();
        const QRectF frame = target.convertRectTo(target.bounds(), &table);
        const double end =
            std::max(0.0, table.contentSize().height() - table.bounds().height() + table.contentInset().bottom);
        table.setContentOffset(QPointF(0, std::clamp(frame.top() - 100, -table.contentInset().top, end)));
        driver.window().layoutIfNeededNow();
        driver.tap(target);
    }
    // The window saved once no picture in it is still loading.
    void snapshotOncePicturesShow(const QString& name) {
        // The wait's result is not checked, so on timeout the window is saved anyway, with any
        // pictures still loading.
        wait([&] {
            driver.advanceAndLayOut(0.05);
            for (const auto& view : driver.findAllByType<platform::ImageView>()) {
                if (view->isLoadingImage()) {
                    return false;
                }
            }
            return true;
        });
        driver.snapshotPng(name);
    }

    // --- Home ------------------------------------------------------------------

    // The signed-in root's home, loaded.
    void showHome() {
        start();
        const auto tabs = std::dynamic_pointer_cast<KYTabBarController>(driver.window().rootViewController());
        ASSERT_TRUE(tabs) << "not signed in";
        // Home is the root of the tab bar's navigation stack, the first of its view controllers.
        home = std::dynamic_pointer_cast<KYHomeController>(tabs->navigation()->viewControllers().front());
        ASSERT_TRUE(home);
        settleHome();
    }
    void settleHome() {
        // Waits for home's load to end, then gives one second of clock for its table and strip to
        // lay out and animate.
        ASSERT_TRUE(wait([&] { return !home->loading(); }));
        driver.advanceAndLayOut(1.0);
    }
    void pullHomeDown() {
        // The table is put back at its very top first, so the drag starts from rest. The drag
        // begins 200 points above the table's centre and pulls 260 points down in 12 moves over
        // 0.6 s. The header must already be refreshing when the drag ends, and the load and the
        // header must both have ended before the step goes on.
        auto& table = *home->tableView();
        table.setContentOffset(QPointF(0, -table.contentInset().top));
        driver.window().layoutIfNeededNow();
        const QPointF top = driver.centerOf(table) - QPointF(0, 200);
        driver.drag(top, top + QPointF(0, 260), 12, 0.6);
        ASSERT_TRUE(table.refreshHeader()->isRefreshing());
        ASSERT_TRUE(wait([&] { return !home->loading() && !table.refreshHeader()->isRefreshing(); }));
        driver.advanceAndLayOut(1.0);
    }
    void backHome() {
        // Pops back to home, the stack's root, with an animation, and lets the pop finish.
        home->navigationController()->popToRoot(true);
        driver.advanceAndLayOut(kPush);
    }
    // Selects the strip's day that many days from today (this week's or
    // the next's).
    void selectDay(int fromToday) {
        // The wanted day is today plus fromToday × 86400 seconds, compared as dayText strings so
        // the time of day plays no part. Each day of the shown week is checked, and a match is
        // tapped through its tag, kFirstDayTag plus the day's index.
        const auto strip = home->calendarView();
        const QString wanted = KYHomeController::dayText(strip->todayDate().addingTimeInterval(fromToday * 86400.0));
        for (int turns = 0; turns < 2; ++turns) {
            for (int i = 0; i < KYCalendarContentView::kDayCount; ++i) {
                if (KYHomeController::dayText(strip->currentWeekDates()[size_t(i)]->date()) == wanted) {
                    driver.tap(*strip->currentWeek()->viewWithTag(KYCalendarContentView::kFirstDayTag + i));
                    driver.advanceAndLayOut(1.0);
                    return;
                }
            }
            // The strip one week on.
            const QPointF centre = driver.centerOf(*strip);
            // A drag from 40% right of the centre to 40% left of it, 80% of the strip's width,
            // moves to the next week. Two turns cover this week and the next; for example,
            // tomorrow on the strip's last day is found on the second turn.
            const double reach = strip->frame().width() * 0.4;
            driver.drag(centre + QPointF(reach, 0), centre - QPointF(reach, 0));
            settleHome();
        }
        FAIL() << "the strip never showed " << wanted.toStdString();
    }
    // The row of the selected day showing the task.
    int rowOf(quint64 taskId) const {
        // The selected day's list may be null; then, as for a task not in the list, the result is
        // -1.
        const auto* tasks = home->currentDayTasks();
        for (size_t row = 0; tasks && row < tasks->size(); ++row) {
            if ((*tasks)[row]->taskID() == taskId) {
                return int(row);
            }
        }
        return -1;
    }
    std::shared_ptr<KYHomeParentsTaskModel> taskOfDay(int row) const {
        const auto* tasks = home->currentDayTasks();
        // Null for a missing list, a negative row or a row past the end, so a -1 from rowOf gives
        // null.
        return tasks && row >= 0 && size_t(row) < tasks->size() ? (*tasks)[size_t(row)] : nullptr;
    }
    // Swipes the row sideways and taps the action of that title.
    void swipeAndTap(int row, const QString& action) {
        // The row is scrolled to the middle so it is wholly visible. Its frame is taken in window
        // coordinates (nullptr as the target view), and the drag runs from 35 points inside its
        // right edge to 200 points further left, which uncovers the row's actions.
        auto& table = *home->tableView();
        const IndexPath path = IndexPath::forRow(row, KYHomeController::TaskSection);
        table.scrollToRowAtIndexPath(path, platform::TableViewScrollPosition::Middle);
        driver.window().layoutIfNeededNow();
        const QRectF frame = table.convertRectTo(table.rectForRowAtIndexPath(path), nullptr);
        driver.drag(QPointF(frame.right() - 35, frame.center().y()), QPointF(frame.right() - 235, frame.center().y()));
        driver.advanceAndLayOut(1.0);
        const auto button = unhiddenButtonTitled(action);
        ASSERT_TRUE(button) << "no " << action.toStdString() << " on the swiped row";
        driver.tap(*button);
    }
    QString figuresOf(KYHomeHeaderInfoView& view) {
        // On one line: the labels break their caption from their number.
        QString figures =
            view.timeLabel()->text() + '|' + view.timesLabel()->text() + '|' + view.unfinishLabel()->text();
        // The three labels are joined with '|' in a fixed order. Each line break becomes a space,
        // so "a\nb" reads "a b", and the mother's printed line matches what the father's header
        // shows.
        return figures.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }

    // --- The steps -------------------------------------------------------------

    // A first start: the phone and its SMS code on the sign-in screen, then
    // who the parent is and the baby's stage, and the signed-in root.
    void signUp(int roleTag) {
        start();
        // A first start has no sign-in saved in this copy's folders, so the sign-in screen must be
        // in front.
        const auto login = waitForFront<KYLoginController>();
        ASSERT_TRUE(login) << "a first start shows the sign-in screen";
        const auto& form = *login->loginView();
        const QString phone = env(kPhoneVariable);
        typist.typeInto(driver, *form.mobileField(), phone);
        driver.tap(*form.sendAuthButton());
        // The phone is printed so the walk knows which number wants a code.
        say(kCodeAskedLine, phone);
        // Read where the person reads it: the walk puts it in the copy's folder.
        QString code;
        // The file is read again on every poll. A missing or empty file keeps the wait going, and
        // trimming keeps a trailing newline out of the code field.
        ASSERT_TRUE(wait([&] {
            QFile file(folder + '/' + kCodeFile);
            if (file.open(QIODevice::ReadOnly)) {
                code = QString::fromLatin1(file.readAll()).trimmed();
            }
            return !code.isEmpty();
        })) << "no code came";
        typist.typeInto(driver, *form.authField(), code);
        driver.tap(*form.loginButton());

        ASSERT_TRUE(waitForFront<KYParentIdentityController>()) << "a new user says who they are";
        // roleTag picks mother or father on the identity screen; the same tag decides the gender
        // expected below.
        driver.tap(*driver.findByTag(roleTag));
        driver.tap(*driver.findByTag(KYParentIdentityView::kNextTag));
        const auto baby = waitForFront<KYBabyIdentityController>();
        ASSERT_TRUE(baby);
        driver.tap(*driver.findByTag(KYBabyIdentityView::kPreparingTag));
        driver.tap(*driver.findByTag(KYBabyIdentityView::kFinishTag));
        // Waiting for the window's root itself to become the tab bar, not just for the front
        // screen, shows that the app has switched to its signed-in root.
        ASSERT_TRUE(wait([&] {
            driver.advanceAndLayOut(0.05);
            return std::dynamic_pointer_cast<KYTabBarController>(driver.window().rootViewController()) != nullptr;
        })) << "the identity is saved and home shows";
        ASSERT_TRUE(KYUserInfo::sharedUserInfo().isSetProfile());
        // The mother's tag must give a female profile and any other tag a male one.
        EXPECT_EQ(KYUserInfo::sharedUserInfo().gender(),
                  roleTag == KYParentIdentityView::kMotherTag ? KYGenderFemale : KYGenderMale);
    }

    // From home's "+ 邀请爸爸", the link request to the father's phone.
    void inviteFather() {
        showHome();
        // The invite button is matched as a KYButton by title alone, with no hidden check.
        const auto invite = std::dynamic_pointer_cast<KYButton>(driver.find([](const platform::View& v) {
            const auto* button = dynamic_cast<const KYButton*>(&v);
            return button && button->currentTitle() == KYHomeController::kInviteDadTitle;
        }));
        ASSERT_TRUE(invite) << "home offers the invite";
        tapInHome(*invite);
        const auto screen = waitForFront<KYInviteController>();
        ASSERT_TRUE(screen);
        // The invite screen's rows are tapped only after its model has loaded.
        ASSERT_TRUE(wait([&] { return screen->model() != nullptr; }));
        driver.advanceAndLayOut(1.0);
        driver.tapRow(*screen->tableView(), IndexPath{1, 0});
        const auto relate = waitForFront<KYAccountRelateController>();
        ASSERT_TRUE(relate);
        // Waiting out the focus delay lets the phone field take focus before the typist types into
        // it.
        driver.advanceAndLayOut(KYAccountRelateController::kFocusDelay);
        typist.typeInto(driver, *relate->accountRelateView()->textField(), env(kSpousePhoneVariable));
        driver.tap(*relate->accountRelateView()->button());
        // isSent turns true once the request has gone, which is the test that the service accepted
        // it.
        ASSERT_TRUE(wait([&] { return relate->isSent(); })) << "the request is not sent";
        driver.advanceAndLayOut(KYAccountRelateController::kSlideDuration + 0.1);
    }

    // The father opens his messages from his personal page and accepts.
    void acceptRequest() {
        showHome();
        // The father must not be linked yet; a non-zero spouse ID here means an earlier step
        // already ran against this copy.
        ASSERT_EQ(KYUserInfo::sharedUserInfo().spouseUserID(), 0u);
        driver.tap(*home->rightBarButton());
        ASSERT_TRUE(waitForFront<KYMeController>());
        driver.advanceAndLayOut(1.0);
        tapRowShowing(QStringLiteral("消息中心"));
        const auto centre = waitForFront<KYMessageCenterController>();
        ASSERT_TRUE(centre);
        ASSERT_TRUE(wait([&] { return !centre->isLoading(); }));
        driver.advanceAndLayOut(1.0);
        int request = -1;
        // The loop does not stop at the first match, so with several link requests the last one in
        // the list is opened.
        for (size_t i = 0; i < centre->messages().size(); ++i) {
            if (centre->messages()[i]->link().contains(QStringLiteral("account_invited"))) {
                request = int(i);
            }
        }
        ASSERT_GE(request, 0) << "no link request among the father's messages";
        driver.tapRow(*centre->tableView(), IndexPath{0, request});
        const auto apply = waitForFront<KYAccountRelateApplyController>();
        ASSERT_TRUE(apply);
        ASSERT_TRUE(wait([&] { return apply->applyView() != nullptr; }));
        driver.advanceAndLayOut(1.0);
        driver.tap(*apply->applyView()->acceptButton());
        // The accepted notice shows the tap went through; the non-zero spouse ID shows the link
        // has been saved into this copy's user info.
        ASSERT_TRUE(wait([&] { return driver.noticeShown(KYAccountRelateApplyController::kAcceptedNotice); }));
        ASSERT_TRUE(wait([] { return KYUserInfo::sharedUserInfo().spouseUserID() != 0; }));
        driver.advanceAndLayOut(3);
    }

    // From home's "+ 添加收藏", the plan list's series, joined from today,
    // every class hers.
    void joinSeries() {
        // The add button is found by its tag in home's footer.
        const auto add = home->footView()->viewWithTag(KYHomeController::kAddFavButtonTag);
        ASSERT_TRUE(add);
        tapInHome(*add);
        const auto list = waitForFront<KYClassListController>();
        ASSERT_TRUE(list);
        const auto table = list->moreClassTable();
        bool opened = false;
        // At most 10 pages. Each page first waits until the expert list exists and no footer load
        // is running, then looks through section 0 (expert courses) and section 1 (courses) for
        // the series' title. When it is missing, the footer must still be showing, meaning more
        // pages can load, and a footer load is started.
        for (int pages = 0; pages < 10 && !opened; ++pages) {
            ASSERT_TRUE(
                wait([&] { return list->expertCourses().has_value() && !table->refreshFooter()->isRefreshing(); }));
            driver.advanceAndLayOut(1.0);
            for (int section : {0, 1}) {
                const KYClassListModel::List& rows = section == 0 ? *list->expertCourses() : list->courses();
                for (std::size_t row = 0; row < rows.size() && !opened; ++row) {
                    if (rows[row]->title() == kSeriesName) {
                        driver.tapRow(*table, IndexPath::forRow(int(row), section));
                        opened = true;
                    }
                }
            }
            if (!opened) {
                ASSERT_FALSE(table->refreshFooter()->isHidden()) << "the series is not in the plan list";
                table->refreshFooter()->beginRefreshing();
            }
        }
        // If no page held the series, this wait times out and fails.
        const auto page = waitForFront<KYClassSeriesController>();
        ASSERT_TRUE(page);
        ASSERT_TRUE(wait([&] { return page->model() != nullptr; }));
        driver.advanceAndLayOut(1.0);
        driver.tap(*page->footButton());
        const auto join = waitForFront<KYJoinTaskController>();
        ASSERT_TRUE(join);
        driver.advanceAndLayOut(1.0);
        // The series must offer exactly four classes, one a day.
        ASSERT_EQ(join->dataArray().size(), 4u);
        // The sheet opens on today: "完成" takes it.
        driver.tap(*join->dateButton());
        const auto sheet = waitForFront<KYCalendarPickerController>();
        ASSERT_TRUE(sheet);
        driver.advanceAndLayOut(1.0);
        std::shared_ptr<platform::Button> done;
        // The done button is picked among the banner's direct subviews by its title; if several
        // match, the last one is kept.
        for (const auto& view : sheet->bannerView()->subviews()) {
            if (auto button = std::dynamic_pointer_cast<platform::Button>(view);
                button && button->currentTitle() == "完成") {
                done = button;
            }
        }
        ASSERT_TRUE(done);
        driver.tap(*done);
        ASSERT_TRUE(waitForFront<KYJoinTaskController>());
        driver.advanceAndLayOut(1.0);
        // A date must have been set from the sheet before the join can go ahead.
        ASSERT_TRUE(join->date());
        // The join item is triggered directly instead of being tapped.
        join->joinItem()->trigger();
        ASSERT_TRUE(wait([&] {
            driver.advanceAndLayOut(0.05);
            return std::dynamic_pointer_cast<KYJoinTaskController>(front()) == nullptr;
        })) << "the join screen stays";
        // After the pop, a pull-to-refresh reloads home so that the joined classes show on their
        // days.
        backHome();
        pullHomeDown();
    }

    // Tomorrow's class to the father, by a swipe of its row.
    quint64 handOverTomorrow() {
        // EXPECT and a return of 0 are used instead of ASSERT, because gtest's ASSERT macros can
        // only stop functions that return void. The step asserts on the returned ID.
        selectDay(1);
        const auto task = taskOfDay(0);
        EXPECT_TRUE(task) << "nothing planned tomorrow";
        if (!task) {
            return 0;
        }
        swipeAndTap(0, KYHomeController::kAssignToDadTitle);
        // The notice names the father through the title's single argument.
        const QString notice = KYHomeController::kAssignedNotice.arg(QStringLiteral("爸爸"));
        EXPECT_TRUE(wait([&] { return driver.noticeShown(notice); }));
        // The row changes once the notice has faded out.
        driver.advanceAndLayOut(KYHomeController::kAssignNoticeDuration + 1.0);
        // The task must now be assigned to the spouse ID that acceptRequest linked.
        EXPECT_EQ(task->taskAssignedTo(), KYUserInfo::sharedUserInfo().spouseUserID());
        return task->taskID();
    }

    // Today's class through "标记完成": a photo from her library, a feeling,
    // the proposed minutes; then the poster.
    quint64 finishToday() {
        // Today's first row is the class being finished.
        selectDay(0);
        const auto task = taskOfDay(0);
        EXPECT_TRUE(task) << "nothing planned today";
        if (!task) {
            return 0;
        }
        swipeAndTap(0, KYHomeController::kFinishTitle);
        const auto form = waitForFront<KYTargetFinishedController>();
        EXPECT_TRUE(form);
        if (!form) {
            return 0;
        }
        // The form must be for the swiped task.
        EXPECT_EQ(form->taskID(), task->taskID());
        // A non-empty time field shows the proposed minutes have been filled in.
        EXPECT_TRUE(wait([&] { return !form->timeField()->text().isEmpty(); }));

        // The photo: the library's one picture, asked for once.
        driver.tap(*form->pictureView());
        EXPECT_TRUE(wait([&] {
            driver.advanceAndLayOut(0.05);
            return unhiddenButtonTitled(QStringLiteral("好")) != nullptr;
        })) << "the library is asked for";
        driver.tap(*unhiddenButtonTitled(QStringLiteral("好")));
        const auto picker = waitForFront<KYPhotoPicker>();
        EXPECT_TRUE(picker);
        if (!picker) {
            return 0;
        }
        std::shared_ptr<platform::View> cell;
        EXPECT_TRUE(wait([&] {
            // Letting background work run before each check gives the library scan a chance to
            // finish.
            platform::Scheduler::main().waitForBackground();
            driver.advanceAndLayOut(0.05);
            // Item 1 is asked for because item 0 of the picker is the camera tile.
            cell = picker->collectionView()->cellForItemAtIndexPath(IndexPath{0, 1}); // after the camera tile
            return cell != nullptr;
        })) << "the library's picture is not offered";
        if (!cell) {
            return 0;
        }
        driver.tap(*cell);
        const auto editor = waitForFront<KYPhotoPickerImageHandlerController>();
        EXPECT_TRUE(editor);
        if (!editor) {
            return 0;
        }
        // Background work is drained so the editor has its image before Next is tapped.
        platform::Scheduler::main().waitForBackground();
        driver.advanceAndLayOut(1.0);
        driver.tap(*editor->nextButton());
        EXPECT_TRUE(waitForFront<KYTargetFinishedController>());
        // The form's picture view holding an image shows the chosen photo came back.
        EXPECT_TRUE(wait([&] { return !form->pictureView()->image().isNull(); }));

        // The feeling, in its editor.
        driver.tap(*form->textView());
        const auto feeling = waitForFront<KYEditFeelingController>();
        EXPECT_TRUE(feeling);
        if (!feeling) {
            return 0;
        }
        // Waiting out the focus delay lets the editor take focus, so the typed feeling lands in
        // it.
        driver.advanceAndLayOut(KYEditFeelingController::kFocusDelay + 0.1);
        typist.type(kFeeling);
        // The right bar item saves the feeling and returns to the form.
        feeling->navigationItem().rightBarButtonItem()->trigger();
        EXPECT_TRUE(waitForFront<KYTargetFinishedController>());
        driver.advanceAndLayOut(KYTargetFinishedController::kKeyboardAnimation + 0.1);
        // The form's field must now show the exact feeling typed.
        EXPECT_EQ(form->textField()->text(), kFeeling);
        snapshotOncePicturesShow(QStringLiteral("TwoParents.mark-done.png"));

        // The right bar item saves the finished class. The poster screen appears after the save,
        // and a non-empty image UUID shows the photo was sent with it.
        form->navigationItem().rightBarButtonItem()->trigger();
        const auto poster = waitForFront<KYEditFinishedController>();
        EXPECT_TRUE(poster) << "no poster after the save";
        if (!poster) {
            return 0;
        }
        EXPECT_FALSE(form->imageUUID().isEmpty()) << "saved without its photo";
        driver.advanceAndLayOut(kPush);
        snapshotOncePicturesShow(QStringLiteral("TwoParents.poster.png"));
        // The poster's left bar item leaves straight back to home.
        poster->navigationItem().leftBarButtonItem()->trigger();
        EXPECT_TRUE(wait([&] {
            driver.advanceAndLayOut(0.05);
            return front() == home;
        }));
        // The finish row is reloaded only after its delay; waiting that long plus half a second
        // lets task->finished reflect the save.
        driver.advanceAndLayOut(KYHomeController::kFinishRowReloadDelay + 0.5);
        EXPECT_TRUE(task->finished());
        return task->taskID();
    }

    // The week of task management holding the task, paging on to it.
    std::shared_ptr<KYAccompanyTaskModel> inTaskManagement(KYAccompanyTaskController& tasks, quint64 taskId) {
        const auto table = tasks.myTableView();
        // Task management lists weeks, each with a task list whose entries are variants; get_if
        // skips any entry that does not hold a task model. A week with no rows showing is tapped
        // on its header to open it, and the number of rows it then shows must equal its list size.
        const auto find = [&]() -> std::shared_ptr<KYAccompanyTaskModel> {
            for (std::size_t s = 0; s < tasks.myTasks().size(); ++s) {
                const auto& week = tasks.myTasks()[s];
                for (const auto& row : week->taskList) {
                    if (const auto* task = std::get_if<std::shared_ptr<KYAccompanyTaskModel>>(&row);
                        task && (*task)->taskID == taskId) {
                        if (table->numberOfRowsInSection(int(s)) == 0) {
                            driver.tap(*table->headerViewForSection(int(s))); // opens the week
                            driver.advanceAndLayOut(1.0);
                        }
                        EXPECT_EQ(table->numberOfRowsInSection(int(s)), int(week->taskList.size()));
                        return *task;
                    }
                }
            }
            return nullptr;
        };
        // At most four pages. A hidden footer means there is nothing more to load, so the search
        // ends with null. A footer load is waited for until more weeks arrive or the refresh
        // stops.
        for (int pages = 0; pages < 4; ++pages) {
            if (auto found = find()) {
                return found;
            }
            if (table->refreshFooter()->isHidden()) {
                break;
            }
            const auto weeks = tasks.myTasks().size();
            table->refreshFooter()->beginRefreshing();
            wait([&] { return tasks.myTasks().size() > weeks || !table->refreshFooter()->isRefreshing(); });
            driver.advanceAndLayOut(1.0);
        }
        return nullptr;
    }

    // Read from the walk's variable in SetUp; it holds this copy's folders, the code file and the
    // photo library.
    QString folder;
    // driver is declared before typist, so it is constructed first, which typist's initialiser
    // needs.
    UiDriver driver;
    text_input_testing::Typist typist{driver.sharedWindow()};
    // Set by showHome, used by every home helper and reset in TearDown.
    std::shared_ptr<KYHomeController> home;
};

} // namespace

// One run does the one step the walk names, and an unknown name fails. Each step starts from what
// earlier starts left in the folders.
TEST_F(ParentApp, Step) {
    const QString step = env(kStepVariable);
    if (step == kFatherSignsUp) {
        signUp(KYParentIdentityView::kFatherTag);
    } else if (step == kMotherSignsUpAndInvites) {
        signUp(KYParentIdentityView::kMotherTag);
        inviteFather();
    } else if (step == kFatherAccepts) {
        acceptRequest();
    } else if (step == kMotherPlans) {
        showHome();
        // The link made by the father's accept must already be in her user info at this start.
        ASSERT_NE(KYUserInfo::sharedUserInfo().spouseUserID(), 0u) << "linked since her last start";
        joinSeries();
        // ASSERT failures inside joinSeries stop only that helper, so the test checks for one here
        // and stops instead of going on.
        if (HasFatalFailure()) {
            return;
        }
        const quint64 handed = handOverTomorrow();
        ASSERT_NE(handed, 0u);
        const quint64 finished = finishToday();
        ASSERT_NE(finished, 0u);
        // A second pull reloads home with the hand-over and the finish, before today is shown for
        // the snapshot.
        pullHomeDown();
        selectDay(0);
        snapshotOncePicturesShow(QStringLiteral("TwoParents.mother-home.png"));
        // These three lines are printed for the walk; the father's step later reads the same
        // values back from its handed, finished and figures variables.
        say(kHandedLine, QString::number(handed));
        say(kFinishedLine, QString::number(finished));
        say(kFiguresLine, figuresOf(*home->headerView()->selfInfoView()));
    } else if (step == kFatherLooks) {
        showHome();
        // His first home load may be older than her changes, so he pulls to refresh first.
        pullHomeDown();
        const quint64 me = KYUserInfo::sharedUserInfo().userID();
        const quint64 mother = KYUserInfo::sharedUserInfo().spouseUserID();
        ASSERT_NE(mother, 0u);
        // The mother's figures, in his header.
        const auto part = home->headerView()->partInfoView();
        ASSERT_TRUE(part);
        // Her figures must read in his header exactly as she printed them from her own.
        EXPECT_EQ(figuresOf(*part), env(kFiguresVariable));
        // Her panel brought to the front by a swipe to the left.
        const QPointF centre = driver.centerOf(*home->headerView()->selfView());
        // A 150-point swipe to the left over his own panel brings hers to the front; an avatar
        // button that takes touches is the sign of that.
        driver.swipe(centre, centre - QPointF(150, 0));
        driver.advanceAndLayOut(1.0);
        EXPECT_TRUE(part->avatarButton()->isUserInteractionEnabled()) << "her panel is in front";
        // Today: the class she finished, done.
        selectDay(0);
        // The ID is parsed from the variable, and rowOf gives -1 when his today does not hold it.
        const int done = rowOf(env(kFinishedVariable).toULongLong());
        ASSERT_GE(done, 0) << "the finished class is not in his today";
        EXPECT_TRUE(taskOfDay(done)->finished());
        snapshotOncePicturesShow(QStringLiteral("TwoParents.father-home-today.png"));
        // Tomorrow: the one she handed over, his.
        selectDay(1);
        const quint64 handed = env(kHandedVariable).toULongLong();
        const int row = rowOf(handed);
        ASSERT_GE(row, 0) << "the handed class is not in his tomorrow";
        // The handed class must be assigned to him, assigned by her, and not yet finished.
        EXPECT_EQ(taskOfDay(row)->taskAssignedTo(), me);
        EXPECT_EQ(taskOfDay(row)->taskAssignedBy(), mother);
        EXPECT_FALSE(taskOfDay(row)->finished());
        snapshotOncePicturesShow(QStringLiteral("TwoParents.father-home-tomorrow.png"));
        // His task management, from his personal page.
        driver.tap(*home->rightBarButton());
        ASSERT_TRUE(waitForFront<KYMeController>());
        driver.advanceAndLayOut(1.0);
        // His task management is reached from his personal page's row with that title.
        tapRowShowing(QStringLiteral("亲子任务管理"));
        const auto tasks = waitForFront<KYAccompanyTaskController>();
        ASSERT_TRUE(tasks);
        // The weeks must be loaded before inTaskManagement searches and pages through them.
        ASSERT_TRUE(wait([&] { return !tasks->myTasks().empty(); }));
        driver.advanceAndLayOut(1.0);
        const auto his = inTaskManagement(*tasks, handed);
        ASSERT_TRUE(his) << "the handed class is not in his task management";
        // Task management must show the same assignment as home's row.
        EXPECT_EQ(his->assignedTo, me);
        EXPECT_EQ(his->assignedBy, mother);
        snapshotOncePicturesShow(QStringLiteral("TwoParents.father-tasks.png"));
    } else {
        FAIL() << "no such step: " << step.toStdString();
    }
}

} // namespace parent_app_steps
