// The catalogue sheet: its rows from the service, which row is shaded, and
// how it leaves (after a pick, by its close button, after a failed load),
// driven by taps on the manual clock.

#include "api/KYEndpoints.h"
#include "courses/KYClassSectionCell.h"
#include "courses/KYClassSectionController.h"
#include "courses/KYSeriesCourseModel.h"
#include "kit/KYRequest.h"
#include "kit/UIColorKYAdditions.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Label.h"
#include "tests/courses/ClassPagesFixture.h"

#include <gtest/gtest.h>

namespace ky_class_section_controller_test {

using namespace class_pages;
using platform::Json;
using testing_support::waitUntil;

namespace {

// Remembers what the catalogue reported and when.
class Opener : public KYClassSectionControllerDelegate {
public:
    // The delegate method has the same name as the class, so the sheet's type is written as
    // ::KYClassSectionController. Each call appends the pick and notes whether the sheet's view
    // was still in a window at that moment.
    void KYClassSectionController(::KYClassSectionController& sheet,
                                  const std::shared_ptr<KYBaseModel>& picked) override {
        picks.push_back(picked);
        sheetOnScreenAtPick = sheet.view()->window() != nullptr;
    }
    std::vector<std::shared_ptr<KYBaseModel>> picks;
    // This starts as true, so an expectation of false only holds if a pick really came while the
    // view was out of its window.
    bool sheetOnScreenAtPick = true;
};

class KYClassSectionControllerTest : public ClassPagesTest {
protected:
    // Presents the catalogue of a series over the root screen and waits for
    // its rows.
    std::shared_ptr<KYClassSectionController> presentCatalogue(quint64 seriesID, quint64 current, bool guide = false) {
        // The delegate, the guide flag and the current id are all set before presenting, so the
        // first load can shade the right row. The sheet is presented through a
        // platform::ViewController reference to the root.
        auto sheet = KYClassSectionController::initWithSuiteID(seriesID);
        sheet->setDelegate(opener);
        sheet->setCurrentIsGuideCourse(guide);
        sheet->setCurrentCourseID(current);
        static_cast<platform::ViewController&>(*root).presentViewController(sheet, true);
        driver.finishTransitions();
        EXPECT_TRUE(waitUntil([&] { return !sheet->loading(); }));
        driver.window().layoutIfNeededNow();
        return sheet;
    }
    // A cell counts as shaded when its content view's background is exactly hex F3F3F3.
    bool shaded(const std::shared_ptr<platform::TableViewCell>& cell) const {
        return cell->contentView()->backgroundColor() == UIColorKYAdditions::colorWithHex(0xF3F3F3);
    }
    // The sub_list answer of a series, from the test.
    void answerRows(Json answer) {
        // Replaces the fixture's answer for the series classes path: every request gets code 0,
        // "ok" and the given rows.
        service.route(KYRequest::path(api::seriesClasses),
                      [answer](const LocalService::Request&) { return LocalService::envelope(0, "ok", answer); });
    }

    std::shared_ptr<Opener> opener = std::make_shared<Opener>();
};

} // namespace

// With the current class two past kFirstClass, the sheet has 13 rows. The guide row is at index 0,
// and the row at index 3 is the shaded one.
TEST_F(KYClassSectionControllerTest, TheGuideRowComesFirstThenTheClassesAndTheCardRestsInTheMiddle) {
    auto sheet = presentCatalogue(kPlan, kFirstClass + 2);
    auto& table = *sheet->tableView();
    ASSERT_EQ(table.numberOfRowsInSection(0), 13);
    EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath(platform::IndexPath::forRow(0, 0)).height(), 55);
    EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath(platform::IndexPath::forRow(1, 0)).height(), 80);
    EXPECT_DOUBLE_EQ(table.rectForHeaderInSection(0).height(), 45);
    EXPECT_TRUE(std::dynamic_pointer_cast<KYClassSectionGuideCell>(table.cellForRowAtIndexPath({0, 0})));
    auto third = std::dynamic_pointer_cast<KYClassSectionCell>(table.cellForRowAtIndexPath({0, 3}));
    ASSERT_TRUE(third);
    EXPECT_TRUE(shaded(third));
    EXPECT_EQ(third->timeLabel()->text(), QStringLiteral("约12分钟"));
    // The minutes sit at the top right, on the icon's line.
    EXPECT_DOUBLE_EQ(third->timeLabel()->frame().right(), 270);
    EXPECT_DOUBLE_EQ(third->timeLabel()->frame().top(), third->icon()->frame().top());
    const double w = driver.window().bounds().width();
    const double h = driver.window().bounds().height();
    // The card is 280 x 420 and centred. On a 375 x 667 window it would sit at x 47.5 and y 123.5.
    EXPECT_EQ(table.frame(), QRectF((w - 280) / 2, (h - 420) / 2, 280, 420));
}

TEST_F(KYClassSectionControllerTest, OnlyTheRowOfTheOpenersKindAndIdIsShaded) {
    // The guide and the second class share id 12, so the kind of page decides which row is shaded.
    // The rows are: 0 the guide, 1 class 7, 2 class 12.
    answerRows(Json::parse(R"({"guide_course": {"id": 12, "guide_course_name": "导读"},
        "sub_courses": [{"id": 7, "course_name": "七"}, {"id": 12, "course_name": "十二", "video_id": 3}]})")
                   .valueOr(Json()));
    struct Case {
        const char* name;
        bool guidePage;
        quint64 current;
        std::vector<bool> shadedRows;
    };
    // The guide page of guide 7 shades no row, because the only guide has id 12.
    const Case cases[] = {
        {"a class page of class 12", false, 12, {false, false, true}},
        {"the guide page of guide 12", true, 12, {true, false, false}},
        {"the guide page of guide 7", true, 7, {false, false, false}},
        {"a class page of class 7", false, 7, {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = presentCatalogue(kPlan, c.current, c.guidePage);
        auto& table = *sheet->tableView();
        ASSERT_EQ(table.numberOfRowsInSection(0), 3);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(shaded(table.cellForRowAtIndexPath({0, row})), c.shadedRows[size_t(row)]) << row;
        }
        // Each case dismisses its sheet and settles, so the next present starts again from the
        // root.
        sheet->dismissController();
        driver.finishTransitions();
    }
}

TEST_F(KYClassSectionControllerTest, APickIsReportedOnceAndOnlyAfterTheCardHasLeft) {
    auto sheet = presentCatalogue(kPlan, kFirstClass);
    auto& table = *sheet->tableView();
    const auto row = table.cellForRowAtIndexPath({0, 2});
    ASSERT_TRUE(row);
    // Two taps at the same instant: only one pick may come out of them.
    driver.tap(*row);
    driver.tap(*row);
    // The card is on its way down: nothing is reported yet.
    driver.advance(0.2);
    EXPECT_TRUE(opener->picks.empty());
    driver.finishTransitions();
    ASSERT_EQ(opener->picks.size(), 1u);
    // The pick arrives only once the sheet's view is out of the window.
    EXPECT_FALSE(opener->sheetOnScreenAtPick);
    const auto picked = std::dynamic_pointer_cast<KYCourseListItemModel>(opener->picks.front());
    ASSERT_TRUE(picked);
    // With kFirstClass current, the row at index 2 holds kSecondClass.
    EXPECT_EQ(picked->courseID(), kSecondClass);
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(KYClassSectionControllerTest, TheCloseButtonLeavesWithoutTellingTheOpener) {
    auto sheet = presentCatalogue(kPlan, kFirstClass);
    driver.tap(*sheet->closeButton());
    driver.finishTransitions();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(opener->picks.empty());
}

TEST_F(KYClassSectionControllerTest, ARefusedLoadShowsItsMessageForTwoSecondsAndATransportFailureClosesAtOnce) {
    // Code 20001 refuses the load with a message. The sheet is still up at 1.5 s and gone after
    // 2.0 s more.
    service.route(KYRequest::path(api::seriesClasses),
                  [](const LocalService::Request&) { return LocalService::envelope(20001, "这套计划已下架"); });
    auto refused = presentCatalogue(kPlan, kFirstClass);
    EXPECT_TRUE(root->presentedViewController());
    driver.advance(1.5);
    EXPECT_TRUE(root->presentedViewController()) << "the message shows for 2 s first";
    driver.advanceInStepsAndLayOut(2.0);
    EXPECT_FALSE(root->presentedViewController());

    // The same path now fails with HTTP 500. This sheet is presented by hand, without settling the
    // transitions, so the 0.9 s below counts from the start of its entry.
    service.setFault(LocalService::Fault::Http500, KYRequest::path(api::seriesClasses));
    auto failed = KYClassSectionController::initWithSuiteID(kPlan);
    failed->setDelegate(opener);
    static_cast<platform::ViewController&>(*root).presentViewController(failed, true);
    ASSERT_TRUE(waitUntil([&] { return !failed->loading(); }));
    // In (0.3 s), then straight out (0.1 s and 0.3 s): no notice in between.
    driver.advanceInStepsAndLayOut(0.9);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(opener->picks.empty());
}

} // namespace ky_class_section_controller_test
