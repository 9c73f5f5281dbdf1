/*
 * Tests DatePicker's wheels: their titles, how drags and flicks turn them by whole rows, how they
 * are kept within the minimum and maximum dates, how the day wheel follows the month's length, the
 * count-down mode and the rendered picker. Shown places a 375 x 216 picker on a white root inside
 * a UiDriver window and counts each ValueChanged report. turn and flick send touches through the
 * driver, and advancing the driver's clock lets a wheel coast and settle. A typical test sets a
 * date from code, moves a wheel, advances by kSettleTime and reads the date back through a
 * calendar in the picker's time zone. Only wheels turned by touch report a change.
 */
#include "platform/toolkit/controls/DatePicker.h"

#include "platform/foundation/Calendar.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/gestures/PanGestureRecognizer.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <string>
#include <tuple>

namespace date_picker_test {

using namespace platform;
using testing_support::UiDriver;

namespace {

// One row's height; at rest every wheel offset is a whole multiple of it, and row r rests at r *
// kRow.
constexpr double kRow = DatePicker::kRowHeight;
// Long enough for any fling of these tests to come to rest.
constexpr double kSettleTime = 3;

// Wheel indices, left to right, in date mode.
enum Wheel { kYear = 0, kMonth = 1, kDay = 2 };
// Wheel indices in count-down mode.
enum CountDownWheel { kHours = 0, kMinutes = 1 };

using Day = std::tuple<int, int, int>;

struct Shown {
    UiDriver driver;
    std::shared_ptr<View> root = View::create();
    std::shared_ptr<DatePicker> picker = View::create<DatePicker>(QRectF(0, 100, 375, 216));
    // Built from the picker's own time zone so that components agree with the wheels; this only
    // works because picker is declared, and so built, before calendar.
    Calendar calendar{picker->timeZone()};
    // Counts ValueChanged reports, which come only from changes made by touch.
    int reports = 0;
    Subscription subscription;

    Shown() {
        root->setFrame(driver.window().bounds());
        root->setBackgroundColor(Color::white());
        picker->setBackgroundColor(Color::white());
        root->addSubview(picker);
        driver.setRootView(root);
        // The Subscription is kept as a member, so the counting target lasts as long as the Shown.
        subscription = picker->addTarget(ControlEvent::ValueChanged, [this](Control&) { ++reports; });
    }

    // Noon of a day in the picker's zone.
    Date day(int year, int month, int dayOfMonth) const { return calendar.date({year, month, dayOfMonth, 12, 0, 0}); }
    Day shown() const {
        // Reads the picker's current date, not what the wheels show mid-motion, as year, month and
        // day.
        const DateComponents c = calendar.components(picker->date());
        return {c.year, c.month, c.day};
    }
    // The middle of a wheel's band, in the window.
    QPointF bandOf(int wheel) const {
        // Takes the wheel's column centre for x and the band's centre for y, then converts to
        // window coordinates (nullptr target) for the driver.
        return picker->convertPointTo(
            QPointF(picker->rectForWheel(wheel).center().x(), picker->selectionBand().center().y()), nullptr);
    }
    // Drags a wheel by whole rows (up turns it to later values), rests the
    // finger until it has no speed left and lifts it.
    void turn(int wheel, int rows) {
        const QPointF start = bandOf(wheel);
        // A positive rows moves the finger up (negative y), which turns the wheel to later values.
        const double direction = rows >= 0 ? -1 : 1;
        // Past the pan's threshold first: the wheel follows from there.
        const QPointF engaged = start + QPointF(0, direction * (PanGestureRecognizer::kHysteresis + 2));
        driver.touchDown(start);
        driver.advance(0.02);
        driver.touchMove(engaged);
        for (int i = 1; i <= 6; ++i) {
            driver.advance(0.02);
            // Six steps of rows * kRow / 6, 0.02 s apart: for rows = 3 the finger ends 3 * kRow
            // above engaged.
            driver.touchMove(engaged - QPointF(0, rows * kRow * i / 6));
        }
        // Resting past kVelocityStaleAfter leaves the pan with no velocity, so lifting settles on
        // the row under the finger and does not fling.
        driver.advance(PanGestureRecognizer::kVelocityStaleAfter + 0.05);
        driver.touchUp();
    }
    // A quick upward swipe on a wheel: it coasts on after the finger lifts.
    void flick(int wheel, double distance) {
        const QPointF start = bandOf(wheel);
        driver.swipe(start, start - QPointF(0, distance));
    }
    double restingOffsetError(int wheel) const {
        const double offset = picker->offsetOfWheel(wheel);
        // Distance from the nearest row: an offset of 2.3 * kRow gives 0.3 * kRow, and a wheel at
        // rest gives 0.
        return std::abs(offset - std::round(offset / kRow) * kRow);
    }
};

} // namespace

TEST(DatePicker, WheelsReadYearMonthAndDayWithChineseSuffixes) {
    Shown shown;
    auto& picker = *shown.picker;
    picker.setDate(shown.day(2026, 12, 14));
    ASSERT_EQ(picker.numberOfWheels(), 3);
    // Titles are read at the selected row; the year row index is year - 1, so 2026 is row 2025.
    EXPECT_EQ(picker.titleForRow(kYear, picker.selectedRow(kYear)), QStringLiteral("2026年"));
    EXPECT_EQ(picker.titleForRow(kMonth, picker.selectedRow(kMonth)), QStringLiteral("12月"));
    EXPECT_EQ(picker.titleForRow(kDay, picker.selectedRow(kDay)), QStringLiteral("14日"));
    EXPECT_EQ(picker.numberOfRows(kMonth), 12);
    // December has 31 days, so the day wheel has 31 rows.
    EXPECT_EQ(picker.numberOfRows(kDay), 31);
    // Wheels side by side, left to right, within the picker.
    EXPECT_LT(picker.rectForWheel(kYear).right(), picker.rectForWheel(kMonth).left() + 1e-9);
    EXPECT_LT(picker.rectForWheel(kMonth).right(), picker.rectForWheel(kDay).left() + 1e-9);
    EXPECT_TRUE(picker.bounds().contains(picker.rectForWheel(kDay)));

    picker.setLocale(QStringLiteral("en_US"));
    EXPECT_EQ(picker.titleForRow(kYear, picker.selectedRow(kYear)), QStringLiteral("2026"));
    // Neither setDate nor setLocale counts as a report.
    EXPECT_EQ(shown.reports, 0) << "values from code are not reported";
}

TEST(DatePicker, ADragTurnsOneWheelByWholeRowsKeepingTheTimeOfDay) {
    struct Case {
        const char* name;
        int wheel;
        int rows;
        Day expected;
    };
    const Case cases[] = {
        {"day forward", kDay, 3, {2025, 6, 18}},
        {"day back", kDay, -2, {2025, 6, 13}},
        {"month back", kMonth, -4, {2025, 2, 15}},
        {"year back", kYear, -5, {2020, 6, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown;
        // Noon plus 3 h 25 min gives 15:25; the time of day must survive the turn.
        const Date start = shown.day(2025, 6, 15).addingTimeInterval(3 * 3600 + 25 * 60);
        shown.picker->setDate(start);
        // For example, "month back" moves June back four rows to February, and the day and year
        // stay the same.
        shown.turn(c.wheel, c.rows);
        shown.driver.advance(kSettleTime);
        EXPECT_EQ(shown.shown(), c.expected);
        EXPECT_EQ(shown.reports, 1);
        EXPECT_FALSE(shown.picker->isWheelMoving(c.wheel));
        EXPECT_DOUBLE_EQ(shown.restingOffsetError(c.wheel), 0);
        const DateComponents time = shown.calendar.components(shown.picker->date());
        EXPECT_EQ(std::make_pair(time.hour, time.minute), std::make_pair(15, 25));
    }
}

TEST(DatePicker, AFlickCoastsUnderTheClockAndComesToRestOnARow) {
    Shown shown;
    shown.picker->setDate(shown.day(2000, 1, 1));
    const double before = shown.picker->offsetOfWheel(kYear);
    // A swipe of three rows' length, quick enough to leave the wheel with speed.
    shown.flick(kYear, 3 * kRow);
    ASSERT_TRUE(shown.picker->isWheelMoving(kYear)) << "it goes on after the finger lifts";
    const double atLift = shown.picker->offsetOfWheel(kYear);
    EXPECT_EQ(shown.reports, 0) << "nothing while it turns";

    shown.driver.advance(0.1);
    const double early = shown.picker->offsetOfWheel(kYear);
    // Offsets grow as the year wheel coasts toward later years.
    EXPECT_GT(early, atLift);
    shown.driver.advance(0.1);
    const double later = shown.picker->offsetOfWheel(kYear);
    // Each 0.1 s covers less distance than the one before, so the wheel is slowing down.
    EXPECT_LT(later - early, early - atLift) << "slowing down";

    shown.driver.advance(kSettleTime);
    EXPECT_FALSE(shown.picker->isWheelMoving(kYear));
    EXPECT_DOUBLE_EQ(shown.restingOffsetError(kYear), 0);
    // Rows travelled since the flick began; because row r is year r + 1, the year rises by the
    // same count.
    const int rows = int(std::lround((shown.picker->offsetOfWheel(kYear) - before) / kRow));
    EXPECT_GT(rows, 3) << "a flick runs on past where the finger left it";
    EXPECT_EQ(std::get<0>(shown.shown()), 2000 + rows);
    EXPECT_EQ(shown.reports, 1);
}

TEST(DatePicker, ATouchStopsATurningWheelAndLiftingLetsItSettleOnARow) {
    Shown shown;
    shown.picker->setDate(shown.day(2000, 1, 1));
    shown.flick(kYear, 3 * kRow);
    // Catch the wheel while it is still coasting.
    shown.driver.advance(0.15);
    shown.driver.touchDown(shown.bandOf(kYear));
    const double caught = shown.picker->offsetOfWheel(kYear);
    shown.driver.advance(0.2);
    // A finger that is down and still holds the wheel where it was stopped, with no report yet.
    EXPECT_DOUBLE_EQ(shown.picker->offsetOfWheel(kYear), caught) << "held where the finger stopped it";
    EXPECT_EQ(shown.reports, 0);
    shown.driver.touchUp();
    shown.driver.advance(kSettleTime);
    EXPECT_DOUBLE_EQ(shown.restingOffsetError(kYear), 0);
    // Lifting settles on the nearest row, which is within half a row of where it was caught.
    EXPECT_NEAR(shown.picker->offsetOfWheel(kYear), caught, kRow / 2);
    EXPECT_EQ(shown.reports, 1);
}

TEST(DatePicker, RowsOutsideTheBoundsAreGreyAndAWheelLeftThereReturnsIntoRange) {
    struct Case {
        const char* name;
        Day start;
        int wheel;
        int rows;
        Day expected;
        int reports;
    };
    // Bounds: 2020-03-10 to 2026-12-14.
    const Case cases[] = {
        {"year past the maximum", {2026, 5, 1}, kYear, 2, {2026, 5, 1}, 0},
        {"year before the minimum", {2021, 5, 1}, kYear, -4, {2020, 5, 1}, 1},
        {"day past the maximum", {2026, 12, 1}, kDay, 20, {2026, 12, 14}, 1},
        {"year onto the minimum's, earlier in the year", {2021, 1, 5}, kYear, -1, {2020, 3, 10}, 1},
        {"year onto the maximum's, later in the year", {2025, 12, 20}, kYear, 1, {2026, 12, 14}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown;
        auto& picker = *shown.picker;
        picker.setMinimumDate(shown.calendar.date({2020, 3, 10}));
        // The maximum is 18:00 on the 14th, so noon on 2026-12-14, which day() yields, is still
        // within range.
        picker.setMaximumDate(shown.calendar.date({2026, 12, 14, 18, 0, 0}));
        picker.setDate(shown.day(std::get<0>(c.start), std::get<1>(c.start), std::get<2>(c.start)));
        shown.turn(c.wheel, c.rows);
        shown.driver.advance(kSettleTime);
        EXPECT_EQ(shown.shown(), c.expected);
        EXPECT_EQ(shown.reports, c.reports);
        for (int wheel = kYear; wheel <= kDay; ++wheel) {
            EXPECT_FALSE(picker.isWheelMoving(wheel));
            EXPECT_DOUBLE_EQ(shown.restingOffsetError(wheel), 0);
            // After settling, every wheel rests on an enabled row.
            EXPECT_TRUE(picker.isRowEnabled(wheel, picker.selectedRow(wheel)));
        }
        const DateComponents value = shown.calendar.components(picker.date());
        // Row indices are value - 1 for year, month and day alike.
        EXPECT_EQ(picker.selectedRow(kYear), value.year - 1);
        EXPECT_EQ(picker.selectedRow(kMonth), value.month - 1);
        EXPECT_EQ(picker.selectedRow(kDay), value.day - 1);
    }

    Shown shown;
    auto& picker = *shown.picker;
    picker.setMinimumDate(shown.calendar.date({2020, 3, 10}));
    picker.setMaximumDate(shown.calendar.date({2026, 12, 14, 18, 0, 0}));
    picker.setDate(shown.day(2026, 12, 1));
    // Enabled rows depend on the shown date: in December 2026 the days after the 14th are greyed.
    EXPECT_TRUE(picker.isRowEnabled(kYear, 2026 - 1));
    EXPECT_FALSE(picker.isRowEnabled(kYear, 2027 - 1));
    EXPECT_TRUE(picker.isRowEnabled(kYear, 2020 - 1));
    EXPECT_FALSE(picker.isRowEnabled(kYear, 2019 - 1));
    EXPECT_TRUE(picker.isRowEnabled(kDay, 14 - 1));
    EXPECT_FALSE(picker.isRowEnabled(kDay, 15 - 1));
    // A date from code beyond the maximum is clamped: 2099 becomes 2026-12-14.
    picker.setDate(shown.day(2099, 1, 1));
    EXPECT_EQ(shown.shown(), (Day{2026, 12, 14})) << "a date from code is kept within the bounds";
}

TEST(DatePicker, TheDayWheelFollowsTheMonthsLength) {
    struct Case {
        Day start;
        int wheel;
        int rows;
        Day expected;
    };
    const Case cases[] = {
        {{2026, 3, 31}, kMonth, 1, {2026, 4, 30}},
        {{2023, 1, 31}, kMonth, 1, {2023, 2, 28}},
        {{2024, 1, 31}, kMonth, 1, {2024, 2, 29}},
        {{2024, 2, 29}, kYear, 1, {2025, 2, 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.expected));
        Shown shown;
        auto& picker = *shown.picker;
        picker.setDate(shown.day(std::get<0>(c.start), std::get<1>(c.start), std::get<2>(c.start)));
        shown.turn(c.wheel, c.rows);
        shown.driver.advance(kSettleTime);
        EXPECT_EQ(shown.shown(), c.expected);
        // The day wheel has exactly as many rows as the month has days, and it rests on the last
        // one.
        EXPECT_EQ(picker.numberOfRows(kDay), std::get<2>(c.expected));
        EXPECT_EQ(picker.selectedRow(kDay), std::get<2>(c.expected) - 1);
        EXPECT_DOUBLE_EQ(picker.offsetOfWheel(kDay), (std::get<2>(c.expected) - 1) * kRow);
        EXPECT_EQ(shown.reports, 1);
    }
}

TEST(DatePicker, TwoWheelsTurningAtOnceBothCount) {
    Shown shown;
    shown.picker->setDate(shown.day(2000, 1, 1));
    // The year wheel is left coasting while the day wheel is turned.
    shown.flick(kYear, 3 * kRow);
    ASSERT_TRUE(shown.picker->isWheelMoving(kYear));
    shown.turn(kDay, 4);
    shown.driver.advance(kSettleTime);
    const Day value = shown.shown();
    EXPECT_GT(std::get<0>(value), 2003) << "the year went on turning while the day was set";
    // The day goes from 1 forward 4 rows to 5; each wheel settles on its own and reports once, so
    // there are 2 reports.
    EXPECT_EQ(std::get<2>(value), 5);
    EXPECT_EQ(shown.reports, 2);
}

TEST(DatePicker, ADateSetFromCodeTurnsTheWheelsWithoutAReport) {
    Shown shown;
    auto& picker = *shown.picker;
    picker.setDate(shown.day(2026, 12, 14));
    // The true argument animates: date() changes at once, while the wheels move only as time
    // passes.
    picker.setDate(shown.day(2020, 2, 3), true);
    EXPECT_EQ(shown.shown(), (Day{2020, 2, 3}));
    EXPECT_TRUE(picker.isWheelMoving(kYear));
    // Right after the call the year wheel is still at 2026's row, 2025 * kRow.
    EXPECT_DOUBLE_EQ(picker.offsetOfWheel(kYear), (2026 - 1) * kRow) << "moves only as time passes";
    shown.driver.advance(kSettleTime);
    EXPECT_FALSE(picker.isWheelMoving(kYear));
    EXPECT_DOUBLE_EQ(picker.offsetOfWheel(kYear), (2020 - 1) * kRow);
    EXPECT_DOUBLE_EQ(picker.offsetOfWheel(kDay), (3 - 1) * kRow);
    EXPECT_EQ(shown.reports, 0);
}

TEST(DatePicker, CountDownModeTurnsHoursAndMinutesIntoSeconds) {
    Shown shown;
    auto& picker = *shown.picker;
    picker.setDatePickerMode(DatePickerMode::CountDownTimer);
    // 5459 s is cut to whole minutes, 5400 s, which shows as 1 hour and 30 minutes.
    picker.setCountDownDuration(5400 + 59);
    EXPECT_EQ(picker.countDownDuration(), 5400) << "whole minutes";
    ASSERT_EQ(picker.numberOfWheels(), 2);
    EXPECT_EQ(picker.numberOfRows(kHours), 24);
    EXPECT_EQ(picker.numberOfRows(kMinutes), 60);
    EXPECT_EQ(picker.titleForRow(kHours, picker.selectedRow(kHours)), QStringLiteral("1小时"));
    EXPECT_EQ(picker.titleForRow(kMinutes, picker.selectedRow(kMinutes)), QStringLiteral("30分钟"));

    shown.turn(kMinutes, 2);
    shown.driver.advance(kSettleTime);
    // Two minute rows later it is 1 h 32 min = 5520 s; one hour back it is 32 min = 1920 s.
    EXPECT_EQ(picker.countDownDuration(), 5400 + 120);
    shown.turn(kHours, -1);
    shown.driver.advance(kSettleTime);
    EXPECT_EQ(picker.countDownDuration(), 1920);
    EXPECT_EQ(shown.reports, 2);
}

TEST(DatePicker, RendersTheWheelsAroundAMiddleBand) {
    Shown shown;
    auto& picker = *shown.picker;
    picker.setMinimumDate(shown.calendar.date({2020, 3, 10}));
    picker.setMaximumDate(shown.calendar.date({2026, 12, 14, 18, 0, 0}));
    picker.setDate(shown.day(2026, 12, 14));
    // Writes the rendered window to a PNG for comparison.
    shown.driver.snapshotPng(QStringLiteral("DatePicker.png"));

    const QImage image = shown.driver.window().renderImage();
    // Window points times this scale gives image pixels.
    const double scale = shown.driver.window().scale();
    // Darkest pixel of a rectangle (window points): the text in it, if any.
    auto darkest = [&](const QRectF& rect) {
        int lowest = 255;
        // The QRect spans both corner pixels inclusively, which the loops below walk.
        const QRect pixels((rect.topLeft() * scale).toPoint(), (rect.bottomRight() * scale).toPoint());
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                // Gray level 0 is black and 255 is white, so the lowest value found is the darkest
                // ink in the rectangle.
                lowest = std::min(lowest, qGray(image.pixel(x, y)));
            }
        }
        return lowest;
    };
    auto rowRect = [&](int wheel, int rowsBelow) {
        const QRectF band = picker.selectionBand().translated(0, rowsBelow * kRow);
        const QRectF column = picker.rectForWheel(wheel);
        // The row's rect is inset by 2 points top and bottom so that band edges and neighbouring
        // rows stay out of the sample.
        return picker.convertRectTo(QRectF(column.left(), band.top() + 2, column.width(), band.height() - 4), nullptr);
    };
    EXPECT_LT(darkest(rowRect(kDay, 0)), 60) << "the value in black";
    // rowsBelow 1 is the 15th, past the maximum of the 14th, so it is drawn grey; -1 is the 13th.
    EXPECT_GT(darkest(rowRect(kDay, 1)), 120) << "the 15th beyond the maximum, grey";
    EXPECT_LT(darkest(rowRect(kDay, -1)), darkest(rowRect(kDay, 1))) << "the 13th enabled";
}

} // namespace date_picker_test
