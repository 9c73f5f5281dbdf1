// The class container and the video class page against the embedded
// service: which page a class gets, the status bar, reloading in place from
// the catalogue, the swipe back without a bar, the finish records kept
// current, and the embedded player's life on the page.

#include "api/KYEndpoints.h"
#include "courses/KYClassInfoImageController.h"
#include "courses/KYClassInfoTitleView.h"
#include "courses/KYClassInfoVideoController.h"
#include "courses/KYClassSectionController.h"
#include "kit/KYRequest.h"
#include "media/KYPlayerController.h"
#include "media/KYPlayerView.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/gestures/PanGestureRecognizer.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Label.h"
#include "service/accounts/AccountEndpoints.h"
#include "tests/courses/ClassPagesFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace ky_class_info_controller_test {

using namespace class_pages;
using platform::Json;
using testing_support::waitUntil;

namespace {

class KYClassInfoControllerTest : public ClassPagesTest {
protected:
    template <class Page>
    std::shared_ptr<Page> pageOf(const std::shared_ptr<KYClassInfoController>& container) {
        // Returns the container's current child page cast to the kind a test expects, or null when
        // the page is of another kind, so a plain truth check tells which kind of page the
        // container chose.
        return std::dynamic_pointer_cast<Page>(container->page());
    }
    static KYClassInfoRecordModel::Pointer record(quint64 classID) {
        // Builds a finish record like the one announced after a class is marked done: 25 minutes,
        // assigned to the mother account, and tied to a class through course_id. The tests below
        // rely on course_id to decide which open page takes the record in.
        return KYBaseModel::withJSON<KYClassInfoRecordModel>(Json::object({{"id", 0},
                                                                           {"schedule_date", 1765000000},
                                                                           {"consumed_minutes", 25},
                                                                           {"assigned_to", AccountEndpoints::kMotherId},
                                                                           {"course_id", qint64(classID)}}));
    }
    static QString targetTitle(KYClassInfoPageController& page) {
        // Reads the title the target button shows in its normal state.
        const auto title = page.targetButton()->attributedTitleForState(platform::ControlState::Normal);
        // With no attributed title this gives a null string, so the comparison fails instead of
        // dereferencing null.
        return title ? title->string() : QString();
    }
    static QString finishTitle(KYClassInfoPageController& page) {
        // Finds the finish heading's label by its tag. The static cast assumes the tagged view is
        // a Label.
        return std::static_pointer_cast<platform::Label>(
                   page.finishView()->viewWithTag(KYClassInfoPageController::kFinishLabelTag))
            ->text();
    }
};

// The swipe back's delegate from before a class page was shown.
class EarlierDelegate : public platform::GestureRecognizerDelegate {};

} // namespace

// Ids are read leniently as numbers: "12abc" keeps its leading digits and gives 12, and a value
// one past the unsigned 64-bit range clamps to the qint64 maximum. A list as id, a missing sid or
// a sid of 0 gives no screen at all.
TEST_F(KYClassInfoControllerTest, RoutesOpenAClassOnlyWithANonZeroSeriesAndReadIdsAsNumbers) {
    struct Case {
        const char* name;
        Json params;
        std::optional<qint64> opens;
    };
    const Case cases[] = {
        {"texts", Json::object({{"id", "12"}, {"sid", "3"}}), 12},
        {"no series", Json::object({{"id", "12"}}), std::nullopt},
        {"series zero", Json::object({{"id", "12"}, {"sid", "0"}}), std::nullopt},
        {"a negative id", Json::object({{"id", "-1"}, {"sid", "3"}}), -1},
        {"digits then letters", Json::object({{"id", "12abc"}, {"sid", "3"}}), 12},
        {"past 64 bits", Json::object({{"id", "18446744073709551616"}, {"sid", "3"}}),
         std::numeric_limits<qint64>::max()},
        {"a list as id", Json::object({{"id", Json::array({12})}, {"sid", "3"}}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto screen =
            std::dynamic_pointer_cast<KYClassInfoController>(KYClassInfoController::initWithParams(c.params));
        // A screen exists exactly when the case expects an id. A mismatch stops the whole test,
        // not just the case, before the optional is dereferenced.
        ASSERT_EQ(bool(screen), c.opens.has_value());
        if (!screen) {
            continue;
        }
        EXPECT_EQ(screen->classID(), *c.opens);
        // Every case that opens passes sid "3", so the series id is 3 each time.
        EXPECT_EQ(screen->seriesID(), 3);
        // No such class in that series: the refusal takes the container off
        // the stack once its message has shown.
        navigation->push(screen, false);
        // Waits until the detail request has answered, here with a refusal.
        ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }));
        // Right after the refusal the container is still on top, because the message is shown
        // first.
        EXPECT_EQ(navigation->topViewController(), screen);
        // After four seconds of driver time the container has popped itself, which leaves root on
        // top for the next case.
        driver.advanceInStepsAndLayOut(4.0);
        EXPECT_EQ(navigation->topViewController(), std::static_pointer_cast<platform::ViewController>(root));
    }
}

TEST_F(KYClassInfoControllerTest, TheDetailsKindPicksThePageAndTheStatusBar) {
    // kFirstClass is a video class: it gets the video page, and the window hides the status bar.
    const auto video = openClass(kFirstClass, kPlan);
    EXPECT_TRUE(pageOf<KYClassInfoVideoController>(video));
    EXPECT_TRUE(driver.window().prefersStatusBarHidden());
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    // Popping without animation and finishing transitions returns to root before the next class is
    // pushed.
    navigation->pop(false);
    driver.finishTransitions();

    const auto image = openClass(kSecondClass, kPlan);
    EXPECT_TRUE(pageOf<KYClassInfoImageController>(image));
    // An image class keeps the status bar.
    EXPECT_FALSE(driver.window().prefersStatusBarHidden());
    navigation->pop(false);
    driver.finishTransitions();
    // The navigation bar is visible again once the class page is gone.
    EXPECT_FALSE(navigation->isNavigationBarHidden());
}

TEST_F(KYClassInfoControllerTest, ACataloguePickReloadsInPlaceWithOneContainerOnTheStack) {
    const auto container = openClass(kFirstClass, kPlan);
    const auto page = pageOf<KYClassInfoVideoController>(container);
    ASSERT_TRUE(page);
    // The title view's section button presents the catalogue sheet modally.
    driver.tap(*page->titleView()->sectionButton());
    driver.finishTransitions();
    const auto sheet = std::dynamic_pointer_cast<KYClassSectionController>(navigation->presentedViewController());
    ASSERT_TRUE(sheet);
    // The sheet loads its rows on its own. Cells only exist after that load and a layout pass.
    ASSERT_TRUE(waitUntil([&] { return !sheet->loading(); }));
    driver.window().layoutIfNeededNow();
    // The second class: the row after the guide and the first class.
    driver.tap(*sheet->tableView()->cellForRowAtIndexPath({0, 2}));
    driver.finishTransitions();
    // The pick reloads the same container, so the test waits on that container's loading flag, not
    // on a new screen.
    ASSERT_TRUE(waitUntil([&] { return !container->loading(); }));
    driver.window().layoutIfNeededNow();
    const auto next = pageOf<KYClassInfoImageController>(container);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->model()->courseID(), kSecondClass);
    // Exactly one child page and two screens on the stack (root and the container) show that the
    // old page was replaced in place, not pushed over.
    EXPECT_EQ(container->childViewControllers().size(), 1u);
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    // The catalogue tap is reported once.
    EXPECT_EQ(events().count("COURSEDETAIL_SECTION_CLICK"), 1);
}

TEST_F(KYClassInfoControllerTest, TheSwipeBackWorksWithoutTheBarAndGivesTheGestureItsDelegateBack) {
    const auto earlier = std::make_shared<EarlierDelegate>();
    // Sets a delegate on the swipe back before the class page exists. The container must hand this
    // same object back when it leaves.
    navigation->interactivePopGestureRecognizer()->setDelegate(earlier);
    const auto container = openClass(kSecondClass, kPlan);
    driver.finishTransitions();
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    // While the page is shown, the container itself is the gesture's delegate, so the swipe works
    // with the bar hidden.
    EXPECT_EQ(navigation->interactivePopGestureRecognizer()->delegate().get(),
              static_cast<platform::GestureRecognizerDelegate*>(container.get()));
    const double h = driver.window().bounds().height();
    // Drags from 3 points off the left edge, at mid-height, to 80% of the width. That is far
    // enough for the interactive pop to complete.
    driver.drag(QPointF(3, h / 2), QPointF(driver.window().bounds().width() * 0.8, h / 2));
    driver.finishTransitions();
    EXPECT_EQ(navigation->topViewController(), std::static_pointer_cast<platform::ViewController>(root));
    // shared_ptr equality: the very object set earlier is restored, not a copy.
    EXPECT_EQ(navigation->interactivePopGestureRecognizer()->delegate(), earlier);
    EXPECT_FALSE(navigation->isNavigationBarHidden());
}

TEST_F(KYClassInfoControllerTest, NineRecordsCountTheNextAsTheTenthAndOnlyThisClasssNewRecordJoinsThem) {
    const auto container = openClass(kFirstClass, kPlan);
    const auto page = pageOf<KYClassInfoVideoController>(container);
    ASSERT_TRUE(page);
    // The seeded first class has 9 records. The target button counts the next finish as the 10th,
    // and the heading shows 9.
    ASSERT_EQ(page->recordCount(), 9u);
    EXPECT_EQ(targetTitle(*page), QStringLiteral("标记完成 (第10次)"));
    EXPECT_EQ(finishTitle(*page), QStringLiteral("完成记录（9）"));
    // Kept so the test can check that a record joining a page that already has its heading leaves
    // the header height unchanged.
    const double headerHeight = page->tableView()->tableHeaderView()->frame().height();

    // A record for another class is ignored by this page.
    KYClassInfoRecordModel::taskFinishNotification().post(record(kSecondClass));
    EXPECT_EQ(page->recordCount(), 9u);

    const auto mine = record(kFirstClass);
    // A record for this class goes to the front of the list. Rows, both titles and the count each
    // move up by one.
    KYClassInfoRecordModel::taskFinishNotification().post(mine);
    driver.window().layoutIfNeededNow();
    ASSERT_EQ(page->recordCount(), 10u);
    EXPECT_EQ(page->model()->records()->front(), mine);
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 10);
    EXPECT_EQ(targetTitle(*page), QStringLiteral("标记完成 (第11次)"));
    EXPECT_EQ(finishTitle(*page), QStringLiteral("完成记录（10）"));
    EXPECT_DOUBLE_EQ(page->tableView()->tableHeaderView()->frame().height(), headerHeight);
}

TEST_F(KYClassInfoControllerTest, APageWithoutRecordsGainsItsHeadingWithTheFirst) {
    const auto container = openClass(kMaterialsClass, kPlan);
    const auto page = pageOf<KYClassInfoVideoController>(container);
    ASSERT_TRUE(page);
    EXPECT_EQ(targetTitle(*page), QStringLiteral("标记完成 (第1次)"));
    // With no records, the finish heading is either out of the view tree or shows no count.
    EXPECT_FALSE(page->finishView()->superview() && page->recordCount() > 0);
    const double before = page->tableView()->tableHeaderView()->frame().height();
    KYClassInfoRecordModel::taskFinishNotification().post(record(kMaterialsClass));
    EXPECT_EQ(page->recordCount(), 1u);
    // The first record brings the heading into the header, which grows by exactly 33 points. This
    // is unlike the page with records above, whose header keeps its height.
    EXPECT_DOUBLE_EQ(page->tableView()->tableHeaderView()->frame().height(), before + 33);
    EXPECT_EQ(targetTitle(*page), QStringLiteral("标记完成 (第2次)"));
}

TEST_F(KYClassInfoControllerTest, TheCoverBecomesThePlayerAPushPausesItAndOnlyAPlayingVideoResumes) {
    const auto container = openClass(kFirstClass, kPlan);
    const auto page = pageOf<KYClassInfoVideoController>(container);
    ASSERT_TRUE(page);
    // Tapping the cover creates the player controller and puts its view inside the cover, which is
    // also its target view.
    driver.tap(*page->videoCover());
    const auto player = page->playController();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->view()->superview(), page->videoCover());
    EXPECT_EQ(player->targetView(), page->videoCover());
    EXPECT_TRUE(page->videoCover()->viewWithTag(200)->isHidden());
    // Advances the clock 0.05 seconds per poll until playback has really started.
    ASSERT_TRUE(waitUntil([&] {
        driver.advance(0.05);
        return player->playerView()->isPlaying();
    })) << "the sample video plays";

    // A screen pushed over the page pauses the player. The page still remembers that the video was
    // playing, and that flag is what makes the pop resume playback.
    navigation->push(std::make_shared<RootScreen>(), false);
    EXPECT_FALSE(player->playerView()->isPlaying());
    EXPECT_TRUE(page->videoPlaying());
    navigation->pop(false);
    driver.advanceInStepsAndLayOut(0.1);
    EXPECT_TRUE(player->playerView()->isPlaying());

    // A pause by the user clears that memory, so the same push and pop leave the video paused.
    player->playerView()->pause();
    navigation->push(std::make_shared<RootScreen>(), false);
    navigation->pop(false);
    driver.advanceInStepsAndLayOut(0.1);
    EXPECT_FALSE(player->playerView()->isPlaying());

    // The back button tears the player down and pops to root.
    driver.tap(*page->backButton());
    driver.finishTransitions();
    EXPECT_FALSE(page->playController());
    EXPECT_EQ(navigation->topViewController(), std::static_pointer_cast<platform::ViewController>(root));
}

TEST_F(KYClassInfoControllerTest, TheBottomBarOpensTheTaskScreensAndReportsEachTap) {
    const auto container = openClass(kFirstClass, kPlan);
    const auto page = pageOf<KYClassInfoVideoController>(container);
    ASSERT_TRUE(page);
    driver.tap(*page->joinTaskButton());
    driver.tap(*page->targetButton());
    // The bottom bar's buttons open the join screen with the class id and the mark-done screen
    // with the class and plan ids. The taps are reported in tap order.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("join %1").arg(kFirstClass),
                                   QStringLiteral("done %1 %2").arg(kFirstClass).arg(kPlan)}));
    EXPECT_EQ(events(), (QStringList{"COURSEDETAIL_ADDTASK_CLICK", "COURSEDETAIL_FINISH_CLICK"}));
}

TEST_F(KYClassInfoControllerTest, ACollectTakesNoSecondTapWhileItsRequestRuns) {
    const auto container = openClass(kFirstClass, kPlan);
    const auto page = pageOf<KYClassInfoVideoController>(container);
    ASSERT_TRUE(page);
    const auto button = page->titleView()->collectionButton();
    // The starting state decides the expected outcome, so the test holds whichever way the fixture
    // seeds it.
    const bool before = page->model()->isCollection();
    driver.tap(*button);
    driver.tap(*button);
    // The second tap arrives while the request runs and is ignored. The button already shows the
    // flipped state before the request has answered.
    EXPECT_EQ(button->isSelected(), !before);
    ASSERT_TRUE(waitUntil([&] { return !page->collecting(); }));
    EXPECT_EQ(page->model()->isCollection(), !before);
    EXPECT_EQ(button->isSelected(), !before);
    // The endpoint follows the state before the tap: uncollect if the class was collected, collect
    // otherwise. Exactly one request was sent.
    EXPECT_EQ(service.requestsTo(before ? KYRequest::path(api::uncollect) : KYRequest::path(api::collect)).size(), 1u);
}

} // namespace ky_class_info_controller_test
