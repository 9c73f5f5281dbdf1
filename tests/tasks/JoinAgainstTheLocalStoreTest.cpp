// Joining end to end on the local service, as the sample parents would:
// the mother opens a series she found in the plan list, joins it from next
// Monday with its classes alternating between her and the father, and
// finds them on the home strip's week; the father, signed in on the same
// store, finds his. On the day the mother already holds nine tasks one
// more class joins, and the next join there leads to the ten-task alert
// without storing anything.

#include "courses/KYClassListModel.h"
#include "courses/KYClassSeriesController.h"
#include "home/KYHomeModel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/DatePicker.h"
#include "service/SampleBusyDay.h"
#include "service/ServiceDays.h"
#include "tasks/KYJoinOneTaskController.h"
#include "tasks/KYJoinOutcome.h"
#include "tasks/KYJoinTaskController.h"
#include "tests/tasks/JoinFixture.h"

#include <gtest/gtest.h>

#include <map>

using platform::Date;
using platform::IndexPath;
using testing_support::waitUntil;
using namespace join_tests;

namespace {

constexpr quint64 kMother = AccountEndpoints::kMotherId;
constexpr quint64 kFather = AccountEndpoints::kFatherId;

class JoinAgainstTheLocalStoreTest : public JoinFixture {
protected:
    // The plan list's series of that name, paged through as the list does.
    quint64 seriesInPlanList(const QString& name) {
        for (quint64 page = 1; page <= 5; ++page) {
            std::optional<std::pair<KYClassListModel::List, bool>> answer;
            bool failed = false;
            auto task = KYClassListModel::queryCourseWithPage(
                page,
                [&](KYClassListModel::List recommend, KYClassListModel::List other, bool more) {
                    recommend.insert(recommend.end(), other.begin(), other.end());
                    answer = std::pair{std::move(recommend), more};
                },
                [&](const std::optional<QString>&) { failed = true; });
            EXPECT_TRUE(waitUntil([&] { return answer.has_value() || failed; }));
            if (!answer) {
                return 0;
            }
            for (const auto& course : answer->first) {
                if (course->title() == name) {
                    return course->courseID();
                }
            }
            if (!answer->second) {
                break;
            }
        }
        return 0;
    }
    // The planned tasks of a week, by class, as the home strip loads them.
    std::map<quint64, quint64> weekTasks(Date day) {
        std::optional<std::optional<KYHomeModel::TaskDays>> days;
        auto task = KYHomeModel::queryWeekTaskWithDate(
            day, [&](std::optional<KYHomeModel::TaskDays> answer) { days = std::move(answer); },
            [&](const std::optional<QString>&) { days = std::optional<KYHomeModel::TaskDays>(); });
        EXPECT_TRUE(waitUntil([&] { return days.has_value(); }));
        std::map<quint64, quint64> byClass;
        if (days && *days) {
            for (const auto& [text, tasksOfDay] : **days) {
                for (const auto& planned : tasksOfDay->tasks()) {
                    byClass[planned->courseID()] = planned->taskAssignedTo();
                }
            }
        }
        return byClass;
    }
    qint64 taskCount() { return courses->store()->plan().tasks(1, 0, qint64(4e9)).size(); }
};

} // namespace

TEST_F(JoinAgainstTheLocalStoreTest, TheMotherJoinsASeriesAndAClassAndTheTenthTaskIsTheLast) {
    platform::UserDefaults::standard().setObject(platform::Json("shown"), QStringLiteral("LUM_GUIDE_JOINTASK"));
    const quint64 seriesID = seriesInPlanList(QStringLiteral("动起来！亲子运动示范课"));
    ASSERT_NE(seriesID, 0u);
    const auto page = std::make_shared<KYClassSeriesController>(qint64(seriesID));
    std::dynamic_pointer_cast<platform::NavigationController>(driver.window().rootViewController())->push(page, false);
    ASSERT_TRUE(waitUntil([&] { return page->model() != nullptr; }));
    settle();
    driver.tap(*page->footButton());
    settle();
    const auto join = std::dynamic_pointer_cast<KYJoinTaskController>(joinStack()->topViewController());
    ASSERT_TRUE(join);
    ASSERT_EQ(join->dataArray().size(), 4u);

    // From next Monday, on the sheet.
    const qint64 monday = service_days::weekStart(kServerNow) + 7 * service_days::kDay;
    driver.tap(*join->dateButton());
    settle();
    const auto sheet = presentedOverJoin<KYCalendarPickerController>();
    ASSERT_TRUE(sheet);
    sheet->datePicker()->setDate(Date::fromTimeIntervalSince1970(double(monday) + 3600));
    sheet->valueChanged(*sheet->datePicker());
    driver.tap(*buttonTitled(QStringLiteral("完成")));
    settle();
    // Every second class to the father.
    for (int row : {1, 3}) {
        const auto cell = std::dynamic_pointer_cast<KYJoinTaskCell>(
            join->tableView()->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
        ASSERT_TRUE(cell);
        driver.tap(*cell->rightButton());
    }
    join->joinItem()->trigger();
    ASSERT_TRUE(waitUntil([&] { return !notices().empty(); }));
    EXPECT_EQ(notices().front(), KYJoinOutcome::kSuccessText);
    settle(3);
    EXPECT_FALSE(joinStack());

    const Date mondayDate = Date::fromTimeIntervalSince1970(double(monday));
    const std::map<quint64, quint64> expected = {{201, kMother}, {202, kFather}, {203, kMother}, {204, kFather}};
    auto week = weekTasks(mondayDate);
    for (const auto& [classID, doer] : expected) {
        ASSERT_TRUE(week.count(classID)) << classID;
        EXPECT_EQ(week[classID], doer) << classID;
    }

    // The father, on the same store, finds his.
    signIn(AccountEndpoints::kFatherPhone);
    week = weekTasks(mondayDate);
    EXPECT_EQ(week[202], kFather);
    EXPECT_EQ(week[204], kFather);

    // The busy day: the tenth joins, the eleventh leads to the alert.
    signIn(AccountEndpoints::kMotherPhone);
    const Date busy = Date::fromTimeIntervalSince1970(double(sampleBusyDay(kServerNow)) + 3600);
    const auto addOne = [&] {
        const auto model = classFromService(101, 1);
        EXPECT_TRUE(model);
        const auto screen = std::make_shared<KYJoinOneTaskController>(model);
        screen->present();
        settle();
        driver.tap(*screen->taskButton());
        settle();
        const auto daySheet = presentedOverJoin<KYCalendarPickerController>();
        EXPECT_TRUE(daySheet);
        daySheet->datePicker()->setDate(busy);
        daySheet->valueChanged(*daySheet->datePicker());
        driver.tap(*buttonTitled(QStringLiteral("完成")));
        settle();
        driver.tap(*screen->myImageView());
        screen->joinItem()->trigger();
        return screen;
    };
    const qint64 before = taskCount();
    addOne();
    ASSERT_TRUE(waitUntil([&] { return !notices().empty(); }));
    settle(3);
    EXPECT_FALSE(joinStack());
    EXPECT_EQ(taskCount(), before + 1);
    addOne();
    ASSERT_TRUE(waitUntil([&] { return presentedOverJoin<KYAlertController>() != nullptr; }));
    EXPECT_EQ(taskCount(), before + 1) << "nothing of the refused request is stored";
}
