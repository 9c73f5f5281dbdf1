/*
 * Tests the three row views of the accompany task list: the week header, the task row and the day
 * row. Each is laid out at width 375 under a UiDriver, with a Recorder as its delegate. The
 * fixture signs in kMe as a male user with a spouse, and setUser changes the gender and the spouse
 * between cases. cell() sets a task row's frame, delegate, index path, edit mode and list, then
 * its model last, and makes it the driver's root view. Tests read visibility, texts and frames
 * after layout, tap through the driver, and compare the taps the Recorder collected.
 */
#include "tasks/KYAccompanyTaskCell.h"
#include "tasks/KYAccompanyTaskDayCell.h"
#include "tasks/KYAccompanyTaskHeaderView.h"

#include "kit/KYUserInfo.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/text/Label.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/SignedInUser.h"
#include "controls/KYButton.h"

#include <gtest/gtest.h>

namespace ky_accompany_task_rows_test {

using namespace platform;
using testing_support::UiDriver;

namespace {

constexpr double kWidth = 375;
constexpr quint64 kMe = 7;
constexpr quint64 kSpouse = 8;

// Stores the argument of each delegate callback in arrival order, so tests can compare or count
// taps.
class Recorder : public KYAccompanyTaskHeaderViewDelegate, public KYAccompanyTaskCellDelegate {
public:
    void KYAccompanyTaskHeaderViewDidClick(KYAccompanyTaskHeaderView&, qint64 section) override {
        sections.push_back(section);
    }
    void KYAccompanyTaskCellDeleteButtonDidClick(KYAccompanyTaskCell&, Button&, const IndexPath& path) override {
        deletes.push_back(path);
    }
    void KYAccompanyTaskCellAssignButtonDidClick(KYAccompanyTaskCell&, Button&, const IndexPath& path) override {
        assigns.push_back(path);
    }
    std::vector<qint64> sections;
    std::vector<IndexPath> deletes;
    std::vector<IndexPath> assigns;
};

class KYAccompanyTaskRowsTest : public ::testing::Test {
protected:
    void SetUp() override { setUser(KYGenderMale, true); }
    void TearDown() override { testing_support::resetSignedInApp(); }

    // With spouse false the spouse ID becomes 0. This is the "no spouse" state the row test relies
    // on.
    static void setUser(KYGender gender, bool spouse) {
        KYUserInfo& user = KYUserInfo::sharedUserInfo();
        user.setUserID(kMe);
        user.setGender(gender);
        user.setSpouseUserID(spouse ? kSpouse : 0);
    }
    // The icon and assigner text are always the mother's constants, so normal rows always have an
    // assigner to show.
    static std::shared_ptr<KYAccompanyTaskModel> task(bool completed, bool passed) {
        auto model = std::make_shared<KYAccompanyTaskModel>();
        model->taskID = 5;
        model->title = QStringLiteral("亲子阅读");
        model->subtitle = QStringLiteral("读绘本");
        model->completed = completed;
        model->isPassWeek = passed;
        model->iconName = KYAccompanyTaskModel::kMumIcon;
        model->distributor = KYAccompanyTaskModel::kByMum;
        return model;
    }
    std::shared_ptr<KYAccompanyTaskCell> cell(const std::shared_ptr<KYAccompanyTaskModel>& model, bool edit,
                                              KYAccompanyTaskList list = KYAccompanyTaskList::Mine) {
        auto row = View::create<KYAccompanyTaskCell>();
        row->setFrame(QRectF(0, 0, kWidth, 90));
        row->setDelegate(recorder);
        // (3, 1) is the path the delegate is expected to echo back when the row's buttons are
        // tapped.
        row->setIndexPath(IndexPath::forRow(3, 1));
        row->setIsEdit(edit);
        row->setList(list);
        row->setModel(model);
        driver.setRootView(row);
        return row;
    }
    static bool shown(const std::shared_ptr<View>& view) { return !view->isHidden(); }

    UiDriver driver;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

} // namespace

// A future week shows one count label, here with 4, and hides the pending label and the divider. A
// current week shows the completed and pending counts separated by the divider.
TEST_F(KYAccompanyTaskRowsTest, AWeekHeaderShowsItsTotalOrBothCountsAndReportsTaps) {
    struct Case {
        bool future;
        const char* done;
        const char* pending; // nullptr: hidden, with the divider
    };
    const Case cases[] = {{true, "共4个任务", nullptr}, {false, "完成:2", "未完成:3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.done);
        auto week = std::make_shared<KYAccompanyTaskListModel>();
        week->futureWeek = c.future;
        week->completedCount = c.future ? 0 : 2;
        week->uncompletedCount = c.future ? 4 : 3;
        week->title = QStringLiteral("3/13-3/19");
        auto header = View::create<KYAccompanyTaskHeaderView>();
        header->setFrame(QRectF(0, 0, kWidth, 55));
        header->setDelegate(recorder);
        header->setSection(2);
        header->setModel(week);
        driver.setRootView(header);
        EXPECT_EQ(header->completeLabel()->text(), c.done);
        EXPECT_EQ(shown(header->uncompleteLabel()), c.pending != nullptr);
        EXPECT_EQ(shown(header->sep()), c.pending != nullptr);
        if (c.pending) {
            EXPECT_EQ(header->uncompleteLabel()->text(), c.pending);
            // Right-aligned with a 10-point margin: 375 - 10 = 365.
            EXPECT_DOUBLE_EQ(header->uncompleteLabel()->frame().right(), kWidth - 10);
            // Left to right: the completed count, the divider, then the pending count.
            EXPECT_LT(header->completeLabel()->frame().right(), header->sep()->frame().left());
            EXPECT_LT(header->sep()->frame().right(), header->uncompleteLabel()->frame().left());
        } else {
            EXPECT_DOUBLE_EQ(header->completeLabel()->frame().right(), kWidth - 10);
        }
        EXPECT_LT(header->titleLbale()->frame().right(), header->completeLabel()->frame().left());
        // Also on its counts.
        recorder->sections.clear();
        driver.tap(*header->completeLabel());
        driver.tap(*header->titleLbale());
        // A tap on either the title or the count label reports section 2, once per tap.
        EXPECT_EQ(recorder->sections, (std::vector<qint64>{2, 2}));
    }
}

// From the cases: the finish cover shows only for a completed task outside edit mode. The picture
// and assigner show only outside edit mode. The delete button shows in every edit case but is
// enabled only for a pending task of a week that has not passed. The assign button also needs a
// spouse.
TEST_F(KYAccompanyTaskRowsTest, ATaskRowShowsWhatTheModeAndTheWeekAllow) {
    struct Case {
        const char* name;
        bool completed;
        bool passed;
        bool spouse;
        bool edit;
        bool cover;
        bool picture;
        bool deleteShown;
        bool deleteEnabled;
        bool assignShown;
    };
    const Case cases[] = {
        {"done, normal", true, false, true, false, true, true, false, false, false},
        {"pending, normal", false, false, true, false, false, true, false, false, false},
        {"done, edit", true, false, true, true, false, false, true, false, false},
        {"past week, edit", false, true, true, true, false, false, true, false, false},
        {"pending, no spouse, edit", false, false, false, true, false, false, true, true, false},
        {"pending, spouse, edit", false, false, true, true, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case signs in again, because the assign button depends on whether a spouse ID is
        // set.
        setUser(KYGenderMale, c.spouse);
        auto row = cell(task(c.completed, c.passed), c.edit);
        EXPECT_EQ(shown(row->finishView()), c.cover);
        EXPECT_EQ(shown(row->pictureView()), c.picture);
        EXPECT_EQ(shown(row->distributorLabel()), !c.edit);
        EXPECT_EQ(shown(row->deleteButton()), c.deleteShown);
        if (c.deleteShown) {
            EXPECT_EQ(row->deleteButton()->isEnabled(), c.deleteEnabled);
        }
        EXPECT_EQ(shown(row->assignButton()), c.assignShown);
        EXPECT_EQ(row->titleLabel()->text(), "亲子阅读");
        EXPECT_EQ(row->subtitleLabel()->text(), "读绘本");
        // The title starts beside the picture, or beside the delete button.
        const double left = c.edit ? row->deleteButton()->frame().right() : row->pictureView()->frame().right();
        EXPECT_DOUBLE_EQ(row->titleLabel()->frame().left(), left + 10);
        // The only case with both buttons usable. The assign tap must record path (3, 1), and the
        // enabled delete button records one tap too.
        if (c.assignShown) {
            driver.tap(*row->assignButton());
            driver.tap(*row->deleteButton());
            ASSERT_EQ(recorder->assigns.size(), 1u);
            EXPECT_EQ(recorder->assigns[0], IndexPath::forRow(3, 1));
            EXPECT_EQ(recorder->deletes.size(), 1u);
        }
    }
}

TEST_F(KYAccompanyTaskRowsTest, LongNamesStopBeforeWhatStandsOnTheRight) {
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edit" : "normal");
        auto model = task(false, false);
        model->title = QStringLiteral("一个很长很长的系列名字，长到一行放不下也不该压到右边");
        model->subtitle = QStringLiteral("一个很长很长的课程名字，长到一行放不下也不该压到右边");
        auto row = cell(model, edit);
        // Forces layout now, so the label frames below reflect the long texts.
        driver.window().layoutIfNeededNow();
        const QRectF title = row->titleLabel()->frame();
        const QRectF subtitle = row->subtitleLabel()->frame();
        // In edit mode the texts must stop 10 points before the assign button. In normal mode the
        // title may run to 10 points from the edge, while the subtitle stops 10 points before the
        // assigner's icon.
        const double limit = edit ? row->assignButton()->frame().left() : kWidth;
        EXPECT_LE(title.right(), limit - 10);
        // The widths must stay above 100, so the labels are clipped rather than squeezed to
        // nothing.
        EXPECT_GT(title.width(), 100);
        EXPECT_LE(subtitle.right(), edit ? limit - 10 : row->iconView()->frame().left() - 10);
        EXPECT_GT(subtitle.width(), 100);
        if (!edit) {
            // The assigner's name ends at the margin, its icon just before it.
            EXPECT_DOUBLE_EQ(row->distributorLabel()->frame().right(), kWidth - 10);
            EXPECT_DOUBLE_EQ(row->iconView()->frame().right(), row->distributorLabel()->frame().left() - 5);
            EXPECT_GT(row->distributorLabel()->frame().width(), 0);
        }
    }
}

// For the Mine list the button names the user's other parent role; for Spouse it names the user's
// own role. For example, a male user sees the mother's label on Mine and the father's on Spouse.
TEST_F(KYAccompanyTaskRowsTest, TheHandOverNamesTheReceiverFromTheUsersRole) {
    struct Case {
        KYGender gender;
        KYAccompanyTaskList list;
        const char* title;
    };
    const Case cases[] = {
        {KYGenderMale, KYAccompanyTaskList::Mine, "给妈妈"},
        {KYGenderMale, KYAccompanyTaskList::Spouse, "给爸爸"},
        {KYGenderFemale, KYAccompanyTaskList::Mine, "给爸爸"},
        {KYGenderFemale, KYAccompanyTaskList::Spouse, "给妈妈"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        setUser(c.gender, true);
        auto row = cell(task(false, false), true, c.list);
        EXPECT_EQ(row->assignButton()->currentTitle(), c.title);
    }
}

// First shows the cover, then the assign button, so that prepareForReuse has both to undo. After
// it, only the picture is visible again.
TEST_F(KYAccompanyTaskRowsTest, AReusedRowIsCleanAndACleanedRowNamesNobody) {
    auto row = cell(task(true, false), false);
    ASSERT_TRUE(shown(row->finishView()));
    row->setIsEdit(true);
    row->setModel(task(false, false));
    ASSERT_TRUE(shown(row->assignButton()));
    row->prepareForReuse();
    EXPECT_FALSE(shown(row->finishView()));
    EXPECT_FALSE(shown(row->deleteButton()));
    EXPECT_FALSE(shown(row->assignButton()));
    EXPECT_TRUE(shown(row->pictureView()));

    // An empty assigner leaves the label text empty and the icon image null, even on a row that
    // showed an assigner before.
    auto own = task(false, false);
    own->iconName.clear();
    own->distributor.clear();
    row->setIsEdit(false);
    row->setModel(own);
    EXPECT_TRUE(row->distributorLabel()->text().isEmpty());
    EXPECT_TRUE(row->iconView()->image().isNull());
}

// The day row shows its model's title 10 points from the left and reuses under its own identifier.
TEST_F(KYAccompanyTaskRowsTest, ADayRowShowsItsTitle) {
    auto day = std::make_shared<KYAccompanyTaskDayModel>();
    day->title = QStringLiteral("今天 (3月8日)");
    auto row = View::create<KYAccompanyTaskDayCell>();
    row->setFrame(QRectF(0, 0, kWidth, 40));
    row->setModel(day);
    driver.setRootView(row);
    EXPECT_EQ(row->titleLabel()->text(), "今天 (3月8日)");
    EXPECT_DOUBLE_EQ(row->titleLabel()->frame().left(), 10);
    EXPECT_EQ(row->reuseIdentifier(), "accompany_day_cell");
}

} // namespace ky_accompany_task_rows_test
