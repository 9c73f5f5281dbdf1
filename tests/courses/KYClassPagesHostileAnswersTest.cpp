// Class pages and the catalogue given answers no service should send: far
// too many learners or rows, a huge title, records of the wrong kind. They
// show what they can and never fail.

#include "api/KYEndpoints.h"
#include "courses/KYClassInfoParentsTryView.h"
#include "courses/KYClassInfoTitleView.h"
#include "courses/KYClassInfoVideoController.h"
#include "courses/KYClassSectionController.h"
#include "kit/KYRequest.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Label.h"
#include "tests/courses/ClassPagesFixture.h"

#include <gtest/gtest.h>

namespace ky_class_pages_hostile_answers_test {

using namespace class_pages;
using platform::Json;
using testing_support::waitUntil;

namespace {

// Gives the class pages and the series catalogue answers with wrong types, impossible values and
// very large sizes, and checks that the pages still open and show whatever decodes. answer()
// replaces the local service's route for a path with one that always returns a success envelope,
// code 0, around the given payload, whatever the request holds. openClass, root, driver, the
// service and the class ids are inherited from ClassPagesTest.
class KYClassPagesHostileAnswersTest : public ClassPagesTest {
protected:
    void answer(const QString& path, Json payload) {
        service.route(path,
                      [payload](const LocalService::Request&) { return LocalService::envelope(0, "ok", payload); });
    }
};

} // namespace

TEST_F(KYClassPagesHostileAnswersTest, AVideoClassWithThousandsOfLearnersAHugeTitleAndRecordsAsTextShowsWhatItCan) {
    Json avatars = Json::array();
    for (int i = 0; i < 5000; ++i) {
        avatars.append(QStringLiteral("face-%1").arg(i));
    }
    // 100 * 1024 / 3 is 34133 characters, each three bytes in UTF-8, which makes 102399 bytes.
    const QString title = QString(100 * 1024 / 3, QChar(0x8BFE)); // about 100 KB of UTF-8
    answer(KYRequest::path(api::classDetail),
           Json::object({{"course_info", Json::object({{"id", qint64(kFirstClass)},
                                                       {"suite_id", qint64(kPlan)},
                                                       {"video_id", 1},
                                                       {"course_name", title},
                                                       {"studied_num", "5000"},
                                                       {"studied_avatar", avatars},
                                                       {"single_tool", "不是列表"}})},
                         {"rank_info", Json::object({{"amount", 12}, {"rank", "abc"}})},
                         {"task_history", "三次"}}));
    const auto container = openClass(kFirstClass, kPlan);
    const auto page = std::dynamic_pointer_cast<KYClassInfoVideoController>(container->page());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->titleView()->titleLabel()->text(), title);
    // All 5000 face keys are counted, yet the strip keeps its normal height of 103.
    EXPECT_EQ(page->parentsTryView()->avatarCount(), 5000u);
    EXPECT_DOUBLE_EQ(page->parentsTryView()->frame().height(), 103);
    // A "task_history" given as a string decodes to no records. The record table has no rows, and
    // the target button offers the first time.
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 0);
    const auto count = page->targetButton()->attributedTitleForState(platform::ControlState::Normal);
    ASSERT_TRUE(count);
    EXPECT_EQ(count->string(), QStringLiteral("标记完成 (第1次)"));
    driver.window().layoutIfNeededNow();
    driver.snapshotPng(QStringLiteral("ClassPages.hostile-detail.png"));
}

TEST_F(KYClassPagesHostileAnswersTest, ACatalogueOfTwoThousandRowsScrollsToItsEnd) {
    Json rows = Json::array();
    for (int i = 0; i < 2000; ++i) {
        // Every seventh row has no course_pre, every third has a text duration, and video_id
        // alternates between 0 and 1.
        rows.append(Json::object({{"id", i + 1},
                                  {"course_name", QStringLiteral("第%1节").arg(i + 1)},
                                  {"course_pre", i % 7 == 0 ? Json() : Json(QStringLiteral("第%1课").arg(i + 1))},
                                  {"duration", i % 3 == 0 ? Json("九十") : Json(i)},
                                  {"video_id", i % 2}}));
    }
    answer(KYRequest::path(api::seriesClasses), Json::object({{"guide_course", Json::array()}, {"sub_courses", rows}}));
    auto sheet = KYClassSectionController::initWithSuiteID(kPlan);
    // The sheet is presented modally with animation from the root, and finishTransitions runs the
    // transition to its end.
    static_cast<platform::ViewController&>(*root).presentViewController(sheet, true);
    driver.finishTransitions();
    ASSERT_TRUE(waitUntil([&] { return !sheet->loading(); }));
    auto& table = *sheet->tableView();
    ASSERT_EQ(table.numberOfRowsInSection(0), 2000);
    table.scrollToRowAtIndexPath(platform::IndexPath::forRow(1999, 0), platform::TableViewScrollPosition::Bottom);
    driver.window().layoutIfNeededNow();
    // After the last row is scrolled to the bottom and laid out, a cell for row 1999 exists, so
    // all 2000 rows were kept and the last one renders.
    EXPECT_TRUE(table.cellForRowAtIndexPath({0, 1999}));
    // The sheet is dismissed and its transition finished before the test returns.
    sheet->dismissController();
    driver.finishTransitions();
}

} // namespace ky_class_pages_hostile_answers_test
