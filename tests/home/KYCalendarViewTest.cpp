/*
 * Drives the home screen's week strip in a real window with the default zone fixed at UTC+8, and
 * checks what it lays out, selects and reports. Owner stands in as both data source and delegate.
 * It answers the two per-day questions from its day sets, counts them, and logs each day or week
 * message as a line of text that the tests compare. show() must run before the other helpers,
 * since it sets both clocks, builds the strip and resets it. TearDown puts the server offset and
 * the zone back, so later tests start from the device clock.
 */
#include "home/KYCalendarView.h"

#include "kit/KYCommonData.h"
#include "kit/NSDateKYAdditions.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/TimeZone.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/text/Label.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace ky_calendar_view_test {

using namespace platform;
using testing_support::UiDriver;

namespace {

// Noon at UTC+8 of a day given as "yyyy-MM-dd".
double noonOf(const QString& day) {
    // Parsed in the default zone, which SetUp fixes at UTC+8; the result is seconds since 1970,
    // the unit both the scheduler and the server offset take.
    return NSDateKYAdditions::dateFromString(day + QStringLiteral(" 12:00"), QStringLiteral("yyyy-MM-dd HH:mm"))
        ->timeIntervalSince1970();
}

// Formats in the default zone, so a date made from noonOf gives back the same day text.
QString dayText(Date date) {
    return NSDateKYAdditions::dateFormat(date, QStringLiteral("yyyy-MM-dd"));
}

// The home screen's part: marks days from its day sets, records what it
// hears and counts the questions it is asked.
class Owner : public KYCalendarViewDataSource, public KYCalendarViewDelegate {
public:
    // Each call counts as a question; a day has tasks only when its text is in withTasks.
    bool taskExistInKYCalendarView(::KYCalendarView&, Date date) override {
        ++questions;
        return withTasks.count(dayText(date)) > 0;
    }
    // Counted like the task question; a day can be finished without being in withTasks.
    bool taskFinishedInKYCalendarView(::KYCalendarView&, Date date) override {
        ++questions;
        return finished.count(dayText(date)) > 0;
    }
    // Logged as "selected yyyy-MM-dd", with " today" appended when the strip flags the day as
    // today.
    void KYCalendarView(::KYCalendarView&, Date day, bool isToday) override {
        heard.push_back(
            QStringLiteral("selected %1%2").arg(dayText(day), isToday ? QStringLiteral(" today") : QString()));
    }
    // Logged as the week's two-digit days joined by spaces, e.g. "week 09 10 11 12 13 14 15", with
    // " today" when today is the selected day.
    void KYCalendarView(::KYCalendarView&, const KYCalendarWeek& week, bool todaySelected) override {
        QString days;
        for (const auto& day : week) {
            days += dayText(day->date()).right(2) + QLatin1Char(' ');
        }
        heard.push_back(
            QStringLiteral("week %1%2").arg(days.trimmed(), todaySelected ? QStringLiteral(" today") : QString()));
    }

    std::set<QString> withTasks;
    std::set<QString> finished;
    // Every delegate message in arrival order; show() clears it after its own reset, so a test
    // sees only what it causes.
    std::vector<QString> heard;
    int questions = 0;
};

class KYCalendarViewTest : public ::testing::Test {
protected:
    // The strip's frame in the root view; stripPoint puts every touch at its vertical middle, 64 +
    // 34 = 98.
    static constexpr double kStripTop = 64;
    static constexpr double kStripHeight = 68;

    // Day boundaries and the expected day texts then do not depend on the machine; savedZone was
    // read earlier, by its member initialiser.
    void SetUp() override { TimeZone::setDefaultZone(TimeZone::fixed(8 * 3600)); }
    void TearDown() override {
        KYCommonData::shareInstance().setServerTimestampOffset(0);
        TimeZone::setDefaultZone(savedZone);
    }

    // The device clock a day behind the service's, so that only the
    // server's clock can give the right today.
    void show(const QString& serverToday) {
        // The scheduler starts at the server's noon minus 86400 s, e.g. noon of 2026-03-07 for a
        // serverToday of 2026-03-08.
        Scheduler::main().resetForTesting(noonOf(serverToday) - 86400);
        // A strip that went by the device clock would take yesterday as today.
        KYCommonData::shareInstance().setServerTimestampOffset(static_cast<qint64>(noonOf(serverToday)));
        root = View::create();
        root->setBackgroundColor(Color::white());
        const double width = driver.window().bounds().width();
        strip = KYCalendarView::create(QRectF(0, kStripTop, width, kStripHeight));
        strip->setDataSource(owner);
        strip->setDelegate(owner);
        root->addSubview(strip);
        driver.setRootView(root);
        // reset() chooses today and tells the delegate; the log and the count are cleared after
        // it, so each test starts from zero.
        strip->reset();
        owner->heard.clear();
        owner->questions = 0;
    }

    double width() const { return strip->bounds().width(); }
    QPointF stripPoint(double x) const { return QPointF(x, kStripTop + kStripHeight / 2); }
    // A swipe across the strip, then time for it to come to rest.
    void turnStrip(bool forward) {
        // Forward is a leftward swipe from 80% to 20% of the width, which brings the next week in;
        // backward mirrors it.
        const double from = forward ? width() * 0.8 : width() * 0.2;
        const double to = forward ? width() * 0.2 : width() * 0.8;
        driver.swipe(stripPoint(from), stripPoint(to));
        // Two seconds of scheduler time let the deceleration end and the strip recentre.
        driver.advance(2);
    }
    // Taps the centre of a column, which is width / 7 wide; on a 350-wide strip, index 2 is at x =
    // 125.
    void tapDay(int index) { driver.tapAt(stripPoint(width() / 7 * (index + 0.5))); }

    static std::vector<QString> days(const KYCalendarWeek& week) {
        std::vector<QString> texts;
        for (const auto& day : week) {
            texts.push_back(dayText(day->date()));
        }
        return texts;
    }
    // Only Label subviews, in subview order; the tests read them as a week letter and then a day
    // text per column, so index 2 × column is a letter and 2 × column + 1 is the day text.
    static std::vector<QString> labels(const ::KYCalendarContentView& row) {
        std::vector<QString> texts;
        for (const auto& view : row.subviews()) {
            if (const auto* label = dynamic_cast<const Label*>(view.get())) {
                texts.push_back(label->text());
            }
        }
        return texts;
    }
    // The tags of the selected buttons of a row.
    static std::vector<int> selected(const ::KYCalendarContentView& row) {
        std::vector<int> tags;
        for (const auto& view : row.subviews()) {
            if (const auto* button = dynamic_cast<const Button*>(view.get()); button && button->isSelected()) {
                tags.push_back(button->tag());
            }
        }
        return tags;
    }

    UiDriver driver;
    std::shared_ptr<View> root;
    std::shared_ptr<KYCalendarView> strip;
    // Held by the strip as both data source and delegate; one Owner serves the whole test.
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    TimeZone savedZone = TimeZone::defaultZone();
};

} // namespace

// Tuesday 2026-03-31 is served as today while the device clock says Monday.
TEST_F(KYCalendarViewTest, ShowsTodaysWeekMondayFirstByTheServersClock) {
    owner->withTasks = {"2026-03-30", "2026-04-02"};
    owner->finished = {"2026-04-01", "2026-04-02"};
    show("2026-03-31"); // a Tuesday; the 1st of April is in its week
    // Asks the data source again for every day of the three rows.
    strip->reloadData();
    const ::KYCalendarContentView& row = *strip->currentWeek();
    EXPECT_EQ(days(strip->currentWeekDates()),
              (std::vector<QString>{"2026-03-30", "2026-03-31", "2026-04-01", "2026-04-02", "2026-04-03", "2026-04-04",
                                    "2026-04-05"}));
    // Week letter and day text of each day, in column order.
    EXPECT_EQ(labels(row), (std::vector<QString>{"一", "30", "今天", "31", "三", "四月", "四", "2", "五", "3", "六",
                                                 "4", "日", "5"}));
    // Only column 1, Tuesday, is selected, as the reset chose today.
    EXPECT_EQ(selected(row), std::vector<int>{101});
    // The previous week's row holds no selection, since today is in the current row.
    EXPECT_TRUE(selected(*strip->lastWeek()).empty());

    // Monday has a dot; the two finished days show the icon only, also the
    // one the data source gave no tasks.
    const double column = width() / 7;
    std::vector<int> dots;
    std::vector<int> icons;
    for (const auto& view : row.subviews()) {
        // Column from the view's centre; a centre at 2.5 columns gives index 2.
        const int index = static_cast<int>(view->frame().center().x() / column);
        // Finished-day icons are the image views; they sit at the same top, 58.5, as the dots.
        if (dynamic_cast<const ImageView*>(view.get())) {
            icons.push_back(index);
            EXPECT_NEAR(view->frame().top(), 58.5, 1e-9);
        } else if (view->cornerRadius() == 2.5) {
            dots.push_back(index);
            EXPECT_EQ(view->frame(), QRectF(column * index + (column - 5) / 2, 58.5, 5, 5));
        }
    }
    EXPECT_EQ(dots, std::vector<int>{0});
    // Columns 2 and 3 are the 1st and 2nd of April, the two finished days.
    EXPECT_EQ(icons, (std::vector<int>{2, 3}));
    driver.snapshotPng(QStringLiteral("KYCalendarView.png"));
}

TEST_F(KYCalendarViewTest, ResetSelectsTodayAndTellsTheDelegate) {
    // Sunday is the last column of the week from Monday 2026-03-02; the side rows start seven days
    // either way, on 2026-02-23 and 2026-03-09.
    show("2026-03-08"); // a Sunday
    // The second reset, made after show() cleared the log, sends exactly one selection.
    strip->reset();
    EXPECT_EQ(owner->heard, std::vector<QString>{"selected 2026-03-08 today"});
    EXPECT_EQ(days(strip->currentWeekDates()).front(), "2026-03-02");
    EXPECT_EQ(days(strip->lastWeek()->contentArray()).front(), "2026-02-23");
    EXPECT_EQ(days(strip->nextWeek()->contentArray()).front(), "2026-03-09");
    EXPECT_EQ(selected(*strip->currentWeek()), std::vector<int>{106});
    EXPECT_FALSE(strip->isSelectedDatePass());
}

TEST_F(KYCalendarViewTest, DragsTurnTheWeekAndRecentreTheStrip) {
    show("2026-03-08"); // a Sunday
    // From the Sunday week, forward brings in Monday 2026-03-09.
    turnStrip(true);
    EXPECT_EQ(owner->heard, std::vector<QString>{"week 09 10 11 12 13 14 15"});
    // Three rows refilled and one week for the delegate, two questions a day.
    EXPECT_EQ(owner->questions, 56);
    // Recentred: the middle of the three week-wide pages starts at x = width.
    EXPECT_EQ(strip->calendarScrollView()->contentOffset(), QPointF(width(), 0));
    EXPECT_EQ(days(strip->lastWeek()->contentArray()).front(), "2026-03-02");
    EXPECT_EQ(days(strip->currentWeekDates()).front(), "2026-03-09");
    EXPECT_EQ(days(strip->nextWeek()->contentArray()).front(), "2026-03-16");
    // The selected day stays where it was, out of sight.
    EXPECT_TRUE(selected(*strip->currentWeek()).empty());
    // Sunday's tag 106 now belongs to the last-week row, which holds 2026-03-02 to 03-08.
    EXPECT_EQ(selected(*strip->lastWeek()), std::vector<int>{106});
    EXPECT_EQ(dayText(strip->selectedDate()), "2026-03-08");

    // Back: the week that was on screen before, with today selected.
    turnStrip(false);
    // Today is selected again, so the week message carries " today".
    EXPECT_EQ(owner->heard.back(), "week 02 03 04 05 06 07 08 today");
    EXPECT_EQ(selected(*strip->currentWeek()), std::vector<int>{106});
    turnStrip(false);
    // Two turns back from the later week gives 2026-02-23 to 03-01, which does not hold the
    // selected day.
    EXPECT_EQ(owner->heard.back(), "week 23 24 25 26 27 28 01");
    // Index 13 is Sunday's day text; for 2026-03-01 the strip shows the month in place of 1.
    EXPECT_EQ(labels(*strip->currentWeek())[13], "三月");

    // A drag that comes back to the middle changes nothing.
    owner->heard.clear();
    // The two drags move 10% of the width to the right and back, ending where they began, so the
    // strip settles on the middle page again.
    driver.drag(stripPoint(width() * 0.5), stripPoint(width() * 0.6));
    driver.drag(stripPoint(width() * 0.6), stripPoint(width() * 0.5));
    driver.advance(2);
    EXPECT_TRUE(owner->heard.empty());
    EXPECT_EQ(days(strip->currentWeekDates()).front(), "2026-02-23");
}

TEST_F(KYCalendarViewTest, TapsSelectADayOnceAndBackToTodayReturnsToTheWeekOfTheReset) {
    // Wednesday 2026-03-04 is today; column 1 is the Tuesday before it.
    show("2026-03-04"); // a Wednesday
    tapDay(1);
    EXPECT_EQ(owner->heard, std::vector<QString>{"selected 2026-03-03"});
    // A day before today counts as past.
    EXPECT_TRUE(strip->isSelectedDatePass());
    EXPECT_EQ(selected(*strip->currentWeek()), std::vector<int>{101});
    // Tapping the selected day again sends nothing.
    tapDay(1);
    EXPECT_EQ(owner->heard.size(), 1u);
    // Column 4 is Friday 03-06, a day still to come.
    tapDay(4);
    EXPECT_EQ(owner->heard.back(), "selected 2026-03-06");
    EXPECT_FALSE(strip->isSelectedDatePass());
    // Column 2 is today itself, so the message carries " today".
    tapDay(2);
    EXPECT_EQ(owner->heard.back(), "selected 2026-03-04 today");
    EXPECT_FALSE(strip->isSelectedDatePass());

    // Three turns forward reach the week of Monday 2026-03-23.
    for (int i = 0; i < 3; ++i) {
        turnStrip(true);
    }
    tapDay(0);
    EXPECT_EQ(owner->heard.back(), "selected 2026-03-23");
    // The side rows follow the selection.
    EXPECT_TRUE(selected(*strip->lastWeek()).empty());
    owner->heard.clear();
    // Goes back to the week and day of the reset, not only to a column of the week on screen.
    strip->backToToday();
    EXPECT_EQ(owner->heard, std::vector<QString>{"selected 2026-03-04 today"});
    EXPECT_EQ(days(strip->currentWeekDates()).front(), "2026-03-02");
    EXPECT_EQ(days(strip->lastWeek()->contentArray()).front(), "2026-02-23");
    EXPECT_EQ(days(strip->nextWeek()->contentArray()).front(), "2026-03-09");
    // Tag 102 is Wednesday, today's column.
    EXPECT_EQ(selected(*strip->currentWeek()), std::vector<int>{102});
}

TEST_F(KYCalendarViewTest, PastMidnightANewRowMarksTheNewDayWhileTodayStaysUntilTheNextReset) {
    show("2026-03-04");
    // A day of scheduler time: by the server's clock it is now Thursday 03-05, while the strip's
    // today was fixed by the reset.
    Scheduler::main().advance(86400);
    strip->reloadData();
    // Index 6 is Thursday's week letter, marked as today once the rows are refilled.
    EXPECT_EQ(labels(*strip->currentWeek())[6], "今天"); // Thursday
    // Index 4, Wednesday's letter, shows its letter again.
    EXPECT_EQ(labels(*strip->currentWeek())[4], "三");
    // todayDate still holds the day of the last reset.
    EXPECT_EQ(dayText(strip->todayDate()), "2026-03-04");
    strip->backToToday();
    // backToToday selects that stored day, not the new one.
    EXPECT_EQ(dayText(strip->selectedDate()), "2026-03-04");
    strip->reset();
    // Only a new reset takes the new day; tag 103 is Thursday's column.
    EXPECT_EQ(dayText(strip->todayDate()), "2026-03-05");
    EXPECT_EQ(selected(*strip->currentWeek()), std::vector<int>{103});
}

} // namespace ky_calendar_view_test
