// The two join screens: the join-a-series list (its days, badges,
// recommendations, assignees and invite box), the add-one-class screen (its
// captions, invite texts and "加入"), their day sheets, and how both answer
// the join request, against the local service in a real window.

#include "tasks/KYAccompanyTaskController.h"
#include "kit/KYRequest.h"
#include "tasks/KYJoinInviteBox.h"
#include "tasks/KYJoinLook.h"
#include "tasks/KYJoinOneTaskController.h"
#include "tasks/KYJoinTaskController.h"
#include "tests/tasks/JoinFixture.h"

#include "accounts/KYInviteController.h"
#include "kit/NSDateKYAdditions.h"
#include "platform/toolkit/controls/DatePicker.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Label.h"
#include "service/sample/SampleBusyDay.h"

#include <gtest/gtest.h>

namespace ky_join_screens_test {

using platform::Date;
using platform::IndexPath;
using platform::Json;
using testing_support::waitUntil;
using namespace join_tests;

namespace {

constexpr quint64 kMother = AccountEndpoints::kMotherId;
constexpr quint64 kFather = AccountEndpoints::kFatherId;

// Parses the day at 10:00, so the instant sits mid-morning rather than on a day boundary; the
// parse result is dereferenced, so the text must be a valid "yyyy-MM-dd" day.
Date dayAt(const char* text) {
    return *NSDateKYAdditions::dateFromString(QString::fromLatin1(text) + " 10:00", "yyyy-MM-dd HH:mm");
}

// Gives an empty QString for a missing date, so a screen with no day yet can be compared as text.
QString dayOf(const std::optional<Date>& date) {
    return date ? NSDateKYAdditions::dateFormat(*date, "yyyy-MM-dd") : QString();
}

// A series of classes for these roles ("male", "female", "" for either),
// with a guide row first.
std::shared_ptr<KYSeriesCourseModel> seriesOf(std::initializer_list<const char*> roles) {
    // Row n (counting from 1) gets id 300+n, "第n课", "课n" and duration 10+n; the second row is id
    // 302, "第2课 课2", 12 minutes, which the first test reads back as "约12分钟 ".
    Json rows = Json::array();
    int n = 0;
    for (const char* role : roles) {
        ++n;
        rows.append(Json::object({{"id", 300 + n},
                                  {"course_pre", QStringLiteral("第%1课").arg(n)},
                                  {"course_name", QStringLiteral("课%1").arg(n)},
                                  {"duration", 10 + n},
                                  {"player_role", role}}));
    }
    // The series id 30 is what every planned task later carries as suite_course_id; the guide
    // course 930 never becomes a row.
    return KYBaseModel::withJSON<KYSeriesCourseModel>(
        Json::object({{"course_info", Json::object({{"id", 30}, {"course_type", "suite"}, {"course_name", "轮流陪"}})},
                      {"guide_course", Json::object({{"id", 930}, {"guide_course_name", "导读"}})},
                      {"sub_courses", rows}}));
}

// Every screen here is opened through open, which presents it, lets one tick of layout pass and
// checks that it now sits in a navigation stack of its own; joinStack and presentedOverJoin come
// from JoinFixture.
class KYJoinScreensTest : public JoinFixture {
protected:
    template <class Screen, class Model>
    std::shared_ptr<Screen> open(const std::shared_ptr<Model>& model) {
        auto screen = std::make_shared<Screen>(model);
        screen->present();
        driver.advanceAndLayOut(1);
        EXPECT_TRUE(joinStack()) << "presented from the root in a stack of its own";
        return screen;
    }
    // Scrolling the row into view first means a row that is off screen still yields a cell, so the
    // same helper can reach the bottom of a long list and then come back.
    std::shared_ptr<KYJoinTaskCell> joinCell(KYJoinTaskController& screen, int row) {
        return std::dynamic_pointer_cast<KYJoinTaskCell>(
            driver.cellScrolledIntoView(*screen.tableView(), IndexPath::forRow(row, 0)));
    }
    // Turns the sheet's wheel to `day`, as a person would.
    void pickDay(KYCalendarPickerController& sheet, Date day) {
        // setDate alone is followed by the sheet's own valueChanged, the call a turn of the wheel
        // makes, so the screen re-dates its rows as it would for a person.
        sheet.datePicker()->setDate(day);
        sheet.valueChanged(*sheet.datePicker());
    }
    // Fails the test at once if no button carries the title; after the tap, one tick lets the
    // sheet's dismissal settle.
    void closeSheet(const QString& title) {
        const auto button = driver.buttonTitled(title);
        ASSERT_TRUE(button);
        driver.tap(*button);
        driver.advanceAndLayOut(1);
    }
    // A spouse id of 0 means no linked spouse; linking uses kFather's id.
    void setSpouse(bool linked) { KYUserInfo::sharedUserInfo().setSpouseUserID(linked ? kFather : 0); }
};

} // namespace

TEST_F(KYJoinScreensTest, FiveClassesFromTheStartDayFallOnConsecutiveDaysWithTheirBadges) {
    const auto screen = open<KYJoinTaskController>(seriesOf({"", "", "", "", ""}));
    // Five sub-courses give five rows; the guide course is left out of the plan.
    ASSERT_EQ(screen->dataArray().size(), 5u) << "the guide row is not planned";
    // Before any day is chosen, "加入" is off and each badge shows the image rather than a date
    // label.
    EXPECT_FALSE(screen->joinItem()->isEnabled());
    EXPECT_TRUE(joinCell(*screen, 0)->iconLabel()->isHidden());
    EXPECT_FALSE(joinCell(*screen, 0)->iconImage()->isHidden());

    auto sheet = KYCalendarPickerController::create();
    // A day chosen through the delegate call turns "加入" on, titles the date button with the day
    // and dates the rows on consecutive days.
    screen->valueChanged(*sheet, dayAt("2024-03-30"));
    EXPECT_TRUE(screen->joinItem()->isEnabled());
    EXPECT_EQ(screen->dateButton()->titleForState(platform::ControlState::Normal), "2024-03-30");
    // Badges are month without a leading zero and a two-digit day, so April 1 reads "4.01"; the
    // rows cross the month end from 3.31 to 4.01.
    const QStringList badges = {"3.30", "3.31", "4.01", "4.02", "4.03"};
    const QStringList days = {"2024-03-30", "2024-03-31", "2024-04-01", "2024-04-02", "2024-04-03"};
    const auto tasks = screen->tasks();
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        const auto cell = joinCell(*screen, row);
        EXPECT_EQ(cell->iconLabel()->text(), badges[row]);
        EXPECT_FALSE(cell->iconLabel()->isHidden());
        EXPECT_TRUE(cell->iconImage()->isHidden());
        // Each task carries its own day, the series id 30 and, by default, kMother as assignee.
        EXPECT_EQ(tasks[size_t(row)]->taskDict()["schedule_date"].stringValue(), days[row]);
        EXPECT_EQ(tasks[size_t(row)]->taskDict()["suite_course_id"].uint64Value(), 30u);
        EXPECT_EQ(tasks[size_t(row)]->assignedTo(), kMother);
    }
    EXPECT_EQ(joinCell(*screen, 1)->titleLabel()->text(), "第2课 课2");
    // The caption joins course_pre and course_name with a space; the detail is "约", the duration
    // and "分钟 ", trailing space included.
    EXPECT_EQ(joinCell(*screen, 1)->detailLabel()->text(), "约12分钟 ");
}

TEST_F(KYJoinScreensTest, TheOtherParentsClassesAreMarkedInTheReadersWords) {
    struct Case {
        KYGender reader;
        QStringList recommenders; // for classes of mothers, fathers, either
    };
    const Case cases[] = {
        {KYGenderMale, {"(推荐妈妈完成)", "", ""}},
        {KYGenderFemale, {"", "(推荐爸爸完成)", ""}},
        {KYGenderUnknown, {"", "(推荐爸爸完成)", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        KYUserInfo::sharedUserInfo().setGender(c.reader);
        // The screen is built but never presented: setDataArray is fed the model's sub-courses
        // directly, so only the recommender texts are checked, with no window involved.
        KYJoinTaskController screen(seriesOf({"female", "male", ""}));
        screen.setDataArray(screen.model()->subCourses());
        ASSERT_EQ(screen.dataArray().size(), 3u);
        for (int i = 0; i < 3; ++i) {
            // A male reader sees the mother's classes marked; a female reader, and one with no
            // gender, see the father's; classes for either parent get no mark.
            EXPECT_EQ(screen.dataArray()[size_t(i)]->recommender, c.recommenders[i]) << i;
        }
        // Each series here holds both a "female" and a "male" class, so there is always a class
        // for the other parent.
        EXPECT_TRUE(screen.existSpouseTask());
    }
}

TEST_F(KYJoinScreensTest, WithoutASpouseEveryClassIsTheUsersAndTheInviteShowsForTheOtherParentsClasses) {
    struct Case {
        const char* name;
        bool spouse;
        std::initializer_list<const char*> roles;
        double headerHeight;
        bool invite;
        const char* snapshot;
    };
    // The invite shows only with no spouse and at least one "male" class; it raises the header
    // from 95 to 140.
    const Case cases[] = {
        {"a spouse", true, {"male", "female", ""}, 95, false, "JoinSeries.spouse.png"},
        {"no spouse, a class for the father", false, {"male", "female", ""}, 140, true, "JoinSeries.noSpouse.png"},
        {"no spouse, none for the father", false, {"female", ""}, 95, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSpouse(c.spouse);
        const auto screen = open<KYJoinTaskController>(seriesOf(c.roles));
        EXPECT_DOUBLE_EQ(screen->headView()->frame().height(), c.headerHeight);
        EXPECT_EQ(screen->inviteView() != nullptr, c.invite);
        if (c.invite) {
            EXPECT_EQ(screen->inviteView()->textLabel()->text(), "本计划含推荐爸爸完成的任务");
            EXPECT_EQ(screen->inviteView()->inviteButton()->titleForState(platform::ControlState::Normal), "邀请爸爸");
        }
        // Each row's assignee picker appears only when a spouse is linked.
        EXPECT_EQ(joinCell(*screen, 0)->taskView() != nullptr, c.spouse);
        screen->valueChanged(*KYCalendarPickerController::create(), dayAt("2027-01-04"));
        driver.advanceAndLayOut(1);
        if (c.snapshot) {
            driver.snapshotPng(QString::fromLatin1(c.snapshot));
        }
        // Even with a spouse linked, no row is given to the father until someone taps.
        for (const auto& task : screen->tasks()) {
            EXPECT_EQ(task->assignedTo(), kMother);
        }
        if (c.invite) {
            // The invite button pushes KYInviteController onto the join stack and logs
            // JOINTASK_INVITE_CLICK as the last analytics call.
            driver.tap(*screen->inviteView()->inviteButton());
            driver.advanceAndLayOut(1);
            EXPECT_TRUE(std::dynamic_pointer_cast<KYInviteController>(joinStack()->topViewController()));
            EXPECT_EQ(analytics->calls().back().name, "JOINTASK_INVITE_CLICK");
        }
        // back closes the whole join stack, so the next case opens from a clean root.
        screen->back();
        driver.advanceAndLayOut(1);
        EXPECT_FALSE(joinStack());
    }
}

TEST_F(KYJoinScreensTest, AssigneesSurviveScrollingOutOfViewAndBack) {
    // Twelve rows are more than the screen shows, so the top rows scroll out and their cells are
    // reused.
    const auto screen = open<KYJoinTaskController>(seriesOf({"", "", "", "", "", "", "", "", "", "", "", ""}));
    screen->valueChanged(*KYCalendarPickerController::create(), dayAt("2027-01-04"));
    driver.advanceAndLayOut(1);
    for (int row : {0, 2}) {
        driver.tap(*joinCell(*screen, row)->rightButton());
    }
    // Row 2 already belongs to the father; tapping the right button again keeps it selected rather
    // than toggling it.
    driver.tap(*joinCell(*screen, 2)->rightButton()); // a tap on the selected one changes nothing
    // Scrolling down to the last row pushes rows 0 to 3 out of view; reading them again makes the
    // table configure cells afresh from the tasks.
    joinCell(*screen, 11);
    driver.advanceAndLayOut(1);
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const bool toFather = row == 0 || row == 2;
        const auto cell = joinCell(*screen, row);
        EXPECT_EQ(cell->rightButton()->isSelected(), toFather);
        EXPECT_EQ(cell->leftButton()->isSelected(), !toFather);
        // selectButton points at whichever of the two buttons is selected.
        EXPECT_EQ(cell->selectButton(), toFather ? cell->rightButton().get() : cell->leftButton().get());
        EXPECT_EQ(screen->tasks()[size_t(row)]->assignedTo(), toFather ? kFather : kMother);
    }
    // A left tap gives the row back to kMother at once, without any layout pass.
    driver.tap(*joinCell(*screen, 0)->leftButton());
    EXPECT_EQ(screen->tasks()[0]->assignedTo(), kMother);
}

TEST_F(KYJoinScreensTest, TheSheetStaysWithinTheServicesNinetyDaysAndCancelRestoresTheDayBefore) {
    const auto screen = open<KYJoinTaskController>(seriesOf({"", ""}));
    // First opening, cancelled without a turn: still no day.
    driver.tap(*screen->dateButton());
    driver.advanceAndLayOut(1);
    auto sheet = presentedOverJoin<KYCalendarPickerController>();
    ASSERT_TRUE(sheet);
    // The service's now, however far the device's clock lags behind it (the
    // sheet was made a second ago, before its opening settled).
    const double now = KYCommonData::serverTimestamp() - 1;
    // Requiring the service clock to run more than an hour ahead of the device proves the sheet's
    // bounds come from the service and not from the device clock.
    ASSERT_GT(now - Date::now().timeIntervalSince1970(), 3600);
    EXPECT_NEAR(sheet->datePicker()->minimumDate()->timeIntervalSince1970(), now, 0.5);
    // The maximum is 90 days after the service's now, 7,776,000 seconds; the wheel starts at the
    // minimum.
    EXPECT_NEAR(sheet->datePicker()->maximumDate()->timeIntervalSince1970(), now + 90 * 86400, 0.5);
    EXPECT_NEAR(sheet->datePicker()->date().timeIntervalSince1970(), now, 0.5);
    closeSheet("取消");
    // Cancelling an untouched first sheet leaves the screen with no day, so "加入" stays off.
    EXPECT_FALSE(screen->date());
    EXPECT_FALSE(screen->joinItem()->isEnabled());

    // First opening, cancelled after a turn: the wheel's day stays.
    driver.tap(*screen->dateButton());
    driver.advanceAndLayOut(1);
    pickDay(*presentedOverJoin<KYCalendarPickerController>(), dayAt("2027-01-04"));
    closeSheet("取消");
    // On the first opening a turn counts even when cancelled: the screen keeps the wheel's day.
    EXPECT_EQ(dayOf(screen->date()), "2027-01-04");

    // Later, turned and cancelled: back to the day before, title and rows too.
    driver.tap(*screen->dateButton());
    driver.advanceAndLayOut(1);
    sheet = presentedOverJoin<KYCalendarPickerController>();
    // A later opening starts the wheel at the screen's current day.
    EXPECT_EQ(dayOf(sheet->datePicker()->date()), "2027-01-04");
    pickDay(*sheet, dayAt("2027-02-01"));
    // Each turn re-dates the rows live: a start of 2027-02-01 puts row 1 on 2027-02-02.
    EXPECT_EQ(dayOf(screen->dataArray()[1]->date), "2027-02-02") << "each turn re-dates the rows";
    // Cancelling a later sheet restores the previous day, the button title and every row date; row
    // 1 goes back to 2027-01-05.
    closeSheet("取消");
    EXPECT_EQ(dayOf(screen->date()), "2027-01-04");
    EXPECT_EQ(screen->dateButton()->titleForState(platform::ControlState::Normal), "2027-01-04");
    EXPECT_EQ(dayOf(screen->dataArray()[1]->date), "2027-01-05");
    EXPECT_TRUE(screen->joinItem()->isEnabled());
}

TEST_F(KYJoinScreensTest, TheOneClassCaptionsMarkTheRecommendedParent) {
    struct Case {
        KYGender reader;
        const char* role;
        QString mine;
        QString other;
    };
    // mumLabel is the reader's own side, "自己"; dadLabel is the other parent, "妈妈" for a male
    // reader and "爸爸" otherwise. "(推荐)" is added to whichever side the class's role names.
    const Case cases[] = {
        {KYGenderMale, "female", "自己", "妈妈(推荐)"},
        {KYGenderMale, "male", "自己(推荐)", "妈妈"},
        {KYGenderFemale, nullptr, "自己", "爸爸"},
        {KYGenderFemale, "female", "自己(推荐)", "爸爸"},
        {KYGenderFemale, "male", "自己", "爸爸(推荐)"},
        // No gender given: the classes for either parent are one's own.
        {KYGenderUnknown, nullptr, "自己(推荐)", "爸爸"},
        {KYGenderUnknown, "female", "自己", "爸爸"},
        {KYGenderUnknown, "male", "自己", "爸爸(推荐)"},
    };
    for (const Case& c : cases) {
        // A null role is traced as "either".
        SCOPED_TRACE(std::string(c.role ? c.role : "either") + " for " + std::to_string(c.reader));
        KYUserInfo::sharedUserInfo().setGender(c.reader);
        const auto screen = std::make_shared<KYJoinOneTaskController>(classFor(c.role));
        // Loading the view is enough to set the captions; the screen is not presented.
        screen->view();
        EXPECT_EQ(screen->mumLabel()->text(), c.mine);
        EXPECT_EQ(screen->dadLabel()->text(), c.other);
    }
    // What someone who gave no gender sees of a class for either parent.
    KYUserInfo::sharedUserInfo().setGender(KYGenderUnknown);
    // The case list above leaves the reader with no gender, and the snapshot shows that screen for
    // a class open to either parent.
    open<KYJoinOneTaskController>(classFor(nullptr));
    driver.snapshotPng(QStringLiteral("JoinOneClass.no-gender.png"));
}

TEST_F(KYJoinScreensTest, TheOtherParentWithoutASpouseShowsTheInviteAndKeepsJoinDisabled) {
    struct Case {
        KYGender reader;
        const char* role;
        QString text;
        QString button;
    };
    const Case cases[] = {
        {KYGenderMale, "female", "本任务推荐妈妈完成", "邀请妈妈"},
        {KYGenderFemale, nullptr, "暂未关联爸爸账户", "邀请爸爸"},
    };
    // With no spouse linked, choosing the other parent can only lead to the invite box.
    setSpouse(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        KYUserInfo::sharedUserInfo().setGender(c.reader);
        const auto screen = open<KYJoinOneTaskController>(classFor(c.role));
        // The invite box stays hidden until the other parent's picture is tapped.
        EXPECT_TRUE(screen->inviteView()->isHidden());
        screen->valueChanged(*KYCalendarPickerController::create(), dayAt("2027-01-04"));
        // A day alone is not enough: "加入" waits for an assignee, and assignedTo is still 0.
        EXPECT_FALSE(screen->joinItem()->isEnabled()) << "no parent yet";
        driver.tap(*screen->spouseImageView());
        driver.advanceAndLayOut(1);
        EXPECT_FALSE(screen->inviteView()->isHidden());
        // A male reader facing a mother's class reads "本任务推荐妈妈完成"; a female reader facing a class
        // open to either parent reads "暂未关联爸爸账户".
        EXPECT_EQ(screen->inviteView()->textLabel()->text(), c.text);
        EXPECT_EQ(screen->inviteView()->inviteButton()->titleForState(platform::ControlState::Normal), c.button);
        EXPECT_EQ(screen->assignedTo(), 0u);
        EXPECT_FALSE(screen->joinItem()->isEnabled());
        ASSERT_TRUE(screen->checkImageView());
        // The check mark moves to the bottom-right corner of whichever picture was tapped, even
        // when that choice cannot be joined.
        EXPECT_EQ(screen->checkImageView()->frame().bottomRight(), screen->spouseImageView()->frame().bottomRight());
        if (c.reader == KYGenderMale) {
            driver.snapshotPng(QStringLiteral("JoinOneClass.invite.png"));
        }
        driver.tap(*screen->myImageView());
        driver.advanceAndLayOut(1);
        EXPECT_TRUE(screen->inviteView()->isHidden());
        // Tapping one's own picture hides the invite, assigns the signed-in user and turns "加入"
        // on.
        EXPECT_EQ(screen->assignedTo(), KYUserInfo::sharedUserInfo().userID());
        EXPECT_TRUE(screen->joinItem()->isEnabled());
        EXPECT_EQ(screen->checkImageView()->frame().bottomRight(), screen->myImageView()->frame().bottomRight());
        screen->back();
        driver.advanceAndLayOut(1);
    }
}

TEST_F(KYJoinScreensTest, AJoinAnswersWithANoticeTheTenTaskAlertAMessageOrNothing) {
    // One hour into the sample service's busy day, which already holds enough tasks that the first
    // join here is the tenth and the second is the eleventh.
    const double busy = double(sampleBusyDay(kServerNow)) + 3600;
    int announced = 0;
    std::vector<QString> noticesWhenAnnounced;
    // Records the heads-up texts at the moment the join is announced, to prove the announcement
    // comes before the screen's notice.
    auto observer = KYJoinTaskModel::joinTaskNotification().observe([&](const KYJoinTaskNotificationModel&) {
        ++announced;
        noticesWhenAnnounced = driver.headsUpTexts();
    });
    const auto join = [&](std::shared_ptr<KYClassInfoModel> model, double day) {
        const auto screen = open<KYJoinOneTaskController>(model);
        screen->valueChanged(*KYCalendarPickerController::create(), Date::fromTimeIntervalSince1970(day));
        driver.tap(*screen->myImageView());
        driver.advanceAndLayOut(1);
        EXPECT_TRUE(screen->joinItem()->isEnabled());
        screen->joinItem()->trigger();
        // "加入" turns off as soon as the request is sent, so a second tap cannot send it twice.
        EXPECT_FALSE(screen->joinItem()->isEnabled()) << "while the request runs";
        return screen;
    };

    // The tenth task of the day: announced, then the notice, then the stack closes.
    auto screen = join(classFor("female"), busy);
    ASSERT_TRUE(waitUntil([&] { return !driver.headsUpTexts().empty(); }));
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(noticesWhenAnnounced.empty()) << "the home screen hears of it first";
    EXPECT_EQ(driver.headsUpTexts(), std::vector<QString>{KYJoinLook::kJoinedText});
    // After a success "加入" stays off, and three ticks later the join stack closes by itself.
    EXPECT_FALSE(screen->joinItem()->isEnabled());
    driver.advanceAndLayOut(3);
    EXPECT_FALSE(joinStack());

    // The eleventh: the alert, no notice; "前往优化" opens task management
    // over the join screen.
    screen = join(classFor("female"), busy);
    // An alert, not a notice, answers the eleventh task, and "加入" comes back on.
    ASSERT_TRUE(waitUntil([&] { return presentedOverJoin<KYAlertController>() != nullptr; }));
    driver.advanceAndLayOut(1);
    const auto alert = presentedOverJoin<KYAlertController>();
    EXPECT_EQ(alert->message(), "当天任务超过10个，请前往任务管理优化");
    EXPECT_TRUE(driver.headsUpTexts().empty());
    EXPECT_TRUE(screen->joinItem()->isEnabled());
    const auto buttons = testing_support::alertButtons(*alert);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->titleForState(platform::ControlState::Normal), "取消");
    EXPECT_EQ(buttons[1]->titleForState(platform::ControlState::Normal), "前往优化");
    // "前往优化" pushes the task management screen onto the join stack above the join screen, without
    // closing it; nothing new is announced.
    driver.tap(*buttons[1]);
    driver.advanceAndLayOut(1);
    const auto stack = joinStack();
    ASSERT_TRUE(stack);
    ASSERT_EQ(stack->viewControllers().size(), 2u);
    EXPECT_EQ(stack->viewControllers()[0], screen);
    EXPECT_TRUE(std::dynamic_pointer_cast<KYAccompanyTaskController>(stack->viewControllers()[1]));
    EXPECT_EQ(announced, 1);
    screen->back();
    driver.advanceAndLayOut(1);

    // Another refusal shows its message.
    screen = join(classFor(nullptr, 99999, 0), busy + 86400);
    ASSERT_TRUE(waitUntil([&] { return !driver.headsUpTexts().empty(); }));
    EXPECT_EQ(driver.headsUpTexts(), std::vector<QString>{QStringLiteral("课程不存在")});
    EXPECT_TRUE(screen->joinItem()->isEnabled());
    driver.advanceAndLayOut(3);
    screen->back();
    driver.advanceAndLayOut(1);

    // A transport failure: "加入" again, and nothing of the screen's own.
    service.setFault(LocalService::Fault::Http500, KYRequest::path(api::addToTask));
    screen = join(classFor("female"), busy + 86400);
    ASSERT_TRUE(waitUntil([&] { return screen->joinItem()->isEnabled(); }));
    driver.advanceAndLayOut(1);
    EXPECT_TRUE(driver.headsUpTexts().empty()) << "the client broadcasts it for the root screen";
    EXPECT_FALSE(presentedOverJoin<KYAlertController>());
    EXPECT_TRUE(joinStack());
    EXPECT_EQ(announced, 1);
}

} // namespace ky_join_screens_test
