// The series page against the local service in a real window: its header
// with and without tags and summary, the summary's arrow, the rows, collect
// and uncollect, share, the join guide and the join button.

#include "api/KYEndpoints.h"
#include "courses/KYClassInfoController.h"
#include "courses/KYClassInfoGuideController.h"
#include "courses/KYClassSeriesCell.h"
#include "courses/KYClassSeriesController.h"
#include "courses/KYClassSeriesGuideCell.h"
#include "kit/KYRequest.h"
#include "kit/KYSchemeMap.h"
#include "kit/KYLoading.h"
#include "tests/courses/LocalCourseService.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/ScreenFixture.h"
#include "controls/KYLabel.h"

#include "platform/foundation/Scheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/RecordingAnalytics.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/HeadsUpView.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/scroll/TableView.h"

#include <gtest/gtest.h>

namespace ky_class_series_controller_test {

using platform::Json;
using testing_support::waitUntil;

namespace {

// The series the local service serves with a guide and four classes.
constexpr quint64 kLessonSeries = 11;
// The join guide checks only that something is stored under this key. SetUp stores the key's own
// text as the value.
const QString kGuideKey = QStringLiteral("LUM_GUIDE_JOINTASK");
// Three sentences over three lines, long enough to need more than two lines. That makes the arrow
// show at its 43-point height.
const QString kLongSummary = QStringLiteral(
    "跟着视频做，每个动作都有示范。\n安全第一，量力而行。\n运动前先热身，运动后记得放松，和宝宝一起慢慢来。");

class KYClassSeriesControllerTest : public testing_support::ScreenFixture {
protected:
    // useAppDays comes before ScreenFixture::SetUp. Analytics are recorded for the click events.
    // The JoinSeries route is replaced: it records the model and returns nullptr, so a join pushes
    // no screen.
    void SetUp() override {
        useAppDays();
        ScreenFixture::SetUp();
        analytics = std::make_shared<platform::RecordingAnalytics>();
        platform::Analytics::setShared(analytics);
        // The join guide has shown: it would take every tap. Its own test
        // starts without it.
        platform::UserDefaults::standard().setObject(Json(kGuideKey), kGuideKey);
        joinSeries = KYSchemeMap::replaceForTesting<KYRoutes::JoinSeries>(
            [this](const KYRoutes::JoinSeries& route) -> std::shared_ptr<platform::ViewController> {
                joined.push_back(route.model);
                return nullptr;
            });
    }
    // The route subscription is dropped before the screen fixture tears down. The guide key is
    // removed last, so it does not carry over to the next test.
    void TearDown() override {
        joinSeries.reset();
        ScreenFixture::TearDown();
        platform::UserDefaults::standard().removeObjectForKey(kGuideKey);
    }
    // Drops the page pointer when the fixture releases its screens.
    void releaseScreens() override { page.reset(); }

    // The page of a series at the root of a stack, loaded.
    void show(qint64 seriesID) {
        // Each call makes a new page at the root of a new navigation controller, which replaces
        // the window's previous root.
        page = std::make_shared<KYClassSeriesController>(seriesID);
        driver.window().setRootViewController(std::make_shared<platform::NavigationController>(page));
        driver.window().layoutIfNeededNow();
        // Loading ends in one of three ways: the model arrives, the table shows, or a notice
        // appears when the load fails. The extra 0.5 s lets the header and the rows settle.
        ASSERT_TRUE(waitUntil([&] { return page->model() != nullptr || !page->tableView()->isHidden() || toast(); }));
        driver.advanceAndLayOut(0.5);
    }
    std::shared_ptr<platform::HeadsUpView> toast() const { return driver.findByType<platform::HeadsUpView>(); }
    // The text of the heads-up view on screen, or an empty string when there is none.
    QString notice() const {
        const auto hud = toast();
        return hud ? hud->detailsText() : QString();
    }
    // Finds a direct subview of the header by tag, taking the first match or nullptr. The tests
    // use 102 for the tag strip, 103 for the summary, 104 for the arrow and 105 for the bottom
    // gap.
    std::shared_ptr<platform::View> headerPart(int tag) const {
        for (const auto& view : page->headView()->subviews()) {
            if (view->tag() == tag) {
                return view;
            }
        }
        return nullptr;
    }
    // Serves this answer for every series asked for.
    void serveSeries(const Json& payload) {
        // The request is not inspected, so every series id gets the same payload.
        service.route(KYRequest::path(api::seriesDetail), [payload](const LocalService::Request&) {
            return LocalService::envelope(0, "success", payload);
        });
    }
    // Scrolls the row into view first, so the table has a cell to hand back.
    std::shared_ptr<platform::TableViewCell> rowAt(int row) {
        return driver.cellScrolledIntoView(*page->tableView(), platform::IndexPath::forRow(row, 0));
    }

    std::shared_ptr<KYClassSeriesController> page;
    std::shared_ptr<platform::RecordingAnalytics> analytics;
    std::vector<std::shared_ptr<KYSeriesCourseModel>> joined;
    platform::Subscription joinSeries;
};

} // namespace

// An id of "0", a missing id or a non-numeric id makes no page. "11" makes a page for series 11.
TEST_F(KYClassSeriesControllerTest, TheRouteNeedsASeriesID) {
    EXPECT_FALSE(KYClassSeriesController::initWithParams(Json::object({{"id", "0"}})));
    EXPECT_FALSE(KYClassSeriesController::initWithParams(Json::object()));
    EXPECT_FALSE(KYClassSeriesController::initWithParams(Json::object({{"id", "x"}})));
    const auto opened = std::dynamic_pointer_cast<KYClassSeriesController>(
        KYClassSeriesController::initWithParams(Json::object({{"id", "11"}})));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->seriesID(), 11);
}

TEST_F(KYClassSeriesControllerTest, TheHeaderFollowsTheTagsAndTheSummary) {
    const double width = driver.window().screen().width;
    // On a 375-point screen: 2 * 375 / 5 = 150, then + 37.5 + 10 = 197.5. With tags the strip
    // starts 15 lower, at 212.5.
    const double barBottom = 2 * width / 5 + 37.5 + 10;
    struct Case {
        const char* name;
        bool tags;
        QString summary; // empty: none
        double stripHeight;
        bool summaryLabel;
        double openHeight;
    };
    // Tags give a 15-point strip, and without tags it is 0. The arrow is 43 high only when the
    // summary needs more than two lines, and 0 for a short summary. With no summary there is
    // neither label nor arrow.
    const Case cases[] = {
        {"tags and a long summary", true, kLongSummary, 15, true, 43},
        {"no tags, a short summary", false, QStringLiteral("短短一句。"), 0, true, 0},
        {"tags, no summary", true, QString(), 15, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty brief array stands for a series with no summary.
        Json brief = Json::array();
        if (!c.summary.isEmpty()) {
            brief.append(Json::object({{"content", c.summary}}));
        }
        Json payload = Json::object(
            {{"course_info",
              Json::object({{"id", 30}, {"course_type", "suite"}, {"course_name", "轮流陪"}, {"suite_brief", brief}})},
             {"sub_courses", Json::array({Json::object({{"id", 301}, {"course_name", "第一课"}})})}});
        if (c.tags) {
            payload.set("tags", Json::array({Json::object({{"display_value", "运动"}}),
                                             Json::object({{"display_value", "爸爸"}})}));
        }
        serveSeries(payload);
        show(30);
        const auto strip = headerPart(102);
        ASSERT_TRUE(strip);
        // With tags on a 375-point screen, the strip runs from 212.5 to 227.5 and the summary
        // starts 15 below it, at 242.5.
        EXPECT_DOUBLE_EQ(strip->frame().y(), barBottom + c.stripHeight);
        EXPECT_DOUBLE_EQ(strip->frame().height(), c.stripHeight);
        EXPECT_EQ(strip->subviews().size() >= 2, c.tags);
        const auto summary = headerPart(103);
        const auto open = headerPart(104);
        const auto gap = headerPart(105);
        ASSERT_TRUE(gap);
        EXPECT_EQ(summary != nullptr, c.summaryLabel);
        EXPECT_EQ(open != nullptr, c.summaryLabel);
        if (summary) {
            EXPECT_DOUBLE_EQ(summary->frame().y(), strip->frame().bottom() + 15);
            EXPECT_DOUBLE_EQ(open->frame().height(), c.openHeight);
            // The gap sits right under a visible arrow, or 15 below an arrow of height 0.
            EXPECT_DOUBLE_EQ(gap->frame().y(), open->frame().bottom() + (c.openHeight > 0 ? 0 : 15));
        } else {
            EXPECT_DOUBLE_EQ(gap->frame().y(), strip->frame().bottom() + 15);
        }
        // The header ends where the gap ends.
        EXPECT_DOUBLE_EQ(page->headView()->frame().height(), gap->frame().bottom());
    }
}

TEST_F(KYClassSeriesControllerTest, TheArrowOpensTheWholeSummaryAndClosesItToTwoLines) {
    serveSeries(Json::object(
        {{"course_info", Json::object({{"id", 30},
                                       {"course_type", "suite"},
                                       {"course_name", "轮流陪"},
                                       {"suite_brief", Json::array({Json::object({{"content", kLongSummary}})})}})},
         {"tags", Json::array({Json::object({{"display_value", "运动"}})})},
         {"sub_courses", Json::array({Json::object({{"id", 301}, {"course_name", "第一课"}})})}}));
    show(30);
    const auto summary = std::dynamic_pointer_cast<KYLabel>(headerPart(103));
    const auto open = std::dynamic_pointer_cast<platform::Button>(headerPart(104));
    ASSERT_TRUE(summary && open);
    // Closed, the summary shows two lines, and its height matches closedSummaryHeight for the
    // view's width.
    EXPECT_EQ(summary->numberOfLines(), 2);
    const double closed = summary->frame().height();
    EXPECT_DOUBLE_EQ(closed, KYClassSeriesController::closedSummaryHeight(page->view()->bounds().width()));
    EXPECT_DOUBLE_EQ(open->frame().height(), 43);
    driver.snapshotPng(QStringLiteral("SeriesPage.closed.png"));

    // Opening selects the arrow and lets the summary use as many lines as it needs. The arrow
    // shrinks to 40 and sits under the summary. The header is set again as the table header, so
    // the table takes its new height.
    driver.tap(*open);
    driver.advanceAndLayOut(0.5);
    EXPECT_TRUE(open->isSelected());
    EXPECT_EQ(summary->numberOfLines(), 0);
    EXPECT_GT(summary->frame().height(), closed);
    EXPECT_DOUBLE_EQ(open->frame().height(), 40);
    EXPECT_DOUBLE_EQ(open->frame().y(), summary->frame().bottom());
    EXPECT_DOUBLE_EQ(page->headView()->frame().height(), headerPart(105)->frame().bottom());
    EXPECT_EQ(page->tableView()->tableHeaderView(), page->headView());
    driver.snapshotPng(QStringLiteral("SeriesPage.open.png"));

    // Closing brings back two lines and the closed height, but the arrow stays at 40 rather than
    // going back to 43.
    driver.tap(*open);
    driver.advanceAndLayOut(0.5);
    EXPECT_FALSE(open->isSelected());
    EXPECT_EQ(summary->numberOfLines(), 2);
    EXPECT_DOUBLE_EQ(summary->frame().height(), closed);
    EXPECT_DOUBLE_EQ(open->frame().height(), 40);
}

TEST_F(KYClassSeriesControllerTest, TheGuideRowComesFirstAndRowsOpenTheirPages) {
    show(kLessonSeries);
    ASSERT_TRUE(page->model());
    const auto& rows = page->model()->subCourses();
    ASSERT_EQ(rows.size(), 5u) << "the guide and four classes";
    // The guide row is 55 high and each class row is 80.
    EXPECT_DOUBLE_EQ(page->heightForRowAtIndexPath(*page->tableView(), platform::IndexPath::forRow(0, 0)), 55);
    EXPECT_DOUBLE_EQ(page->heightForRowAtIndexPath(*page->tableView(), platform::IndexPath::forRow(1, 0)), 80);
    ASSERT_TRUE(std::dynamic_pointer_cast<KYClassSeriesGuideCell>(rowAt(0)));
    const auto video = std::dynamic_pointer_cast<KYClassSeriesCell>(rowAt(1));
    const auto pictures = std::dynamic_pointer_cast<KYClassSeriesCell>(rowAt(3));
    const auto last = std::dynamic_pointer_cast<KYClassSeriesCell>(rowAt(4));
    ASSERT_TRUE(video && pictures && last);
    EXPECT_EQ(video->timeLabel()->text(), "约10分钟");
    EXPECT_EQ(video->title()->text(), "第1课");
    EXPECT_EQ(video->detailLabel()->text(), "热身小游戏");
    EXPECT_FALSE(video->lineView()->isHidden());
    // Only the last class row hides its dividing line.
    EXPECT_TRUE(last->lineView()->isHidden()) << "no rule under the last class";
    EXPECT_TRUE(video->icon()->image().isNull() == false);
    EXPECT_FALSE(video->icon()->image() == pictures->icon()->image()) << "a video and an image-and-text class";
    EXPECT_TRUE(page->footButton() && !page->footButton()->isHidden());
    // The join button sits flush with the bottom of the page's view.
    EXPECT_DOUBLE_EQ(page->footButton()->frame().bottom(), page->view()->bounds().height());

    const auto stack = page->navigationController();
    // Row 0 pushes the guide page of this series. Row 2 pushes the class page of class 202,
    // carrying the series id. The stack is popped without animation in between.
    page->didSelectRowAtIndexPath(*page->tableView(), platform::IndexPath::forRow(0, 0));
    driver.advanceAndLayOut(0.5);
    const auto guide = std::dynamic_pointer_cast<KYClassInfoGuideController>(stack->topViewController());
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->seriesID(), qint64(kLessonSeries));
    stack->pop(false);
    page->didSelectRowAtIndexPath(*page->tableView(), platform::IndexPath::forRow(2, 0));
    driver.advanceAndLayOut(0.5);
    const auto lesson = std::dynamic_pointer_cast<KYClassInfoController>(stack->topViewController());
    ASSERT_TRUE(lesson);
    EXPECT_EQ(lesson->classID(), 202);
    EXPECT_EQ(lesson->seriesID(), qint64(kLessonSeries));
}

TEST_F(KYClassSeriesControllerTest, CollectingShowsItsNoticeAndARefusalFlipsTheButtonBack) {
    show(kLessonSeries);
    ASSERT_FALSE(page->model()->collected());
    const auto button = page->collectButton();
    driver.tap(*button);
    // The button turns selected before the service answers. The second tap is dropped while the
    // first request is still running.
    EXPECT_TRUE(button->isSelected()) << "at once";
    driver.tap(*button);
    EXPECT_TRUE(button->isSelected()) << "no second tap while the first runs";
    ASSERT_TRUE(waitUntil([&] { return page->model()->collected(); }));
    EXPECT_EQ(notice(), "已收藏");
    driver.advanceAndLayOut(3);
    EXPECT_EQ(service.requestsTo(KYRequest::path(api::collect)).size(), 1u);
    // Collecting a whole series sends no suite_id field.
    EXPECT_TRUE(service.requestsTo(KYRequest::path(api::collect)).front()->formField("suite_id").isEmpty());

    driver.tap(*button);
    ASSERT_TRUE(waitUntil([&] { return !page->model()->collected(); }));
    EXPECT_EQ(notice(), "已取消收藏");
    EXPECT_FALSE(button->isSelected());
    driver.advanceAndLayOut(3);

    // Code 200101 refuses the request. The button first turns selected, then flips back when the
    // message shows, and the model stays uncollected.
    service.route(KYRequest::path(api::collect), [](const LocalService::Request&) {
        return LocalService::envelope(200101, QStringLiteral("课程不存在"));
    });
    driver.tap(*button);
    EXPECT_TRUE(button->isSelected());
    ASSERT_TRUE(waitUntil([&] { return !notice().isEmpty(); }));
    EXPECT_EQ(notice(), "课程不存在");
    EXPECT_FALSE(button->isSelected());
    EXPECT_FALSE(page->model()->collected());
    // Four taps were made and one was dropped while pending, so three click events are counted.
    int clicks = 0;
    for (const auto& call : analytics->calls()) {
        clicks += call.name == "COURSESERIES_COLLECT_CLICK";
    }
    EXPECT_EQ(clicks, 3);
}

TEST_F(KYClassSeriesControllerTest, TheJoinGuideShowsOncePerInstallationAndNeverAfterAClassPageStoredIt) {
    // With the key removed, the guide shows on the window itself rather than on the page, and the
    // key is stored. A tap takes the guide away.
    platform::UserDefaults::standard().removeObjectForKey(kGuideKey);
    show(kLessonSeries);
    ASSERT_TRUE(page->userGuideView());
    EXPECT_EQ(page->userGuideView()->superview().get(), &driver.window());
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(kGuideKey), kGuideKey);
    driver.snapshotPng(QStringLiteral("SeriesPage.guide.png"));
    driver.tap(*page->userGuideView());
    EXPECT_FALSE(page->userGuideView()->superview());

    show(kLessonSeries);
    EXPECT_FALSE(page->userGuideView()) << "once per installation";

    // Any value under the key stops the guide, including one a class page has stored.
    platform::UserDefaults::standard().setObject(Json("class page"), kGuideKey);
    show(1);
    EXPECT_FALSE(page->userGuideView()) << "whoever stored the key";
}

TEST_F(KYClassSeriesControllerTest, JoinAndShareReportTheirEventsAndAFailedLoadLeavesThePageEmpty) {
    show(kLessonSeries);
    // The join button goes through the replaced route once, with the page's own model, and records
    // the add click.
    driver.tap(*page->footButton());
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined.front(), page->model());
    EXPECT_EQ(analytics->calls().back().name, "COURSESERIES_ADD_CLICK");

    driver.tap(*page->shareButton());
    EXPECT_EQ(analytics->calls().back().name, "COURSESERIES_SHARE_CLICK");
    ASSERT_TRUE(page->model()->shareData()->completion());
    // Calling the share completion with nullptr records the success event, with the series id as
    // its only attribute.
    page->model()->shareData()->completion()(nullptr);
    EXPECT_EQ(analytics->calls().back().name, "COURSESERIES_SHARE_SUCCESS");
    EXPECT_EQ(analytics->calls().back().attributes, Json::object({{"id", qint64(kLessonSeries)}}));
    page->dismissViewController(false);

    // The service has no series 999. The page shows the not-found message, keeps its table hidden
    // and has no join button.
    show(999);
    EXPECT_EQ(notice(), "课程不存在");
    EXPECT_TRUE(page->tableView()->isHidden());
    EXPECT_FALSE(page->footButton());
}

} // namespace ky_class_series_controller_test
