/*
 * Exercises KYCalendarPickerController, a bottom sheet holding a DatePicker under a bar with 取消
 * and 完成 buttons, presented over a root view controller in a UiDriver window. A Recorder delegate
 * logs every callback in order, with whether the root had already lost its presented controller at
 * that moment. This lets tests assert that closing callbacks arrive only after the dismissal
 * transition ends. Tests cover the picker's defaults and clamping, the panel's geometry and
 * movement, each way of closing, reuse of one sheet, value reports while scrolling, countdown
 * mode, rendering, and release of the sheet after it closes.
 */
#include "controls/KYCalendarPickerController.h"
#include "controls/KYCalendarPickerLook.h"

#include "kit/UIColorKYAdditions.h"

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DeviceClock.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/DatePicker.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/gestures/PanGestureRecognizer.h"
#include "platform/toolkit/navigation/ViewController.h"
#include "platform/toolkit/text/Label.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ky_calendar_picker_controller_test {

using namespace platform;
using testing_support::UiDriver;
using UIColorKYAdditions::colorWithHex;

namespace {

// The transition's delay and spring, and a frame to spare.
constexpr double kTransition = 0.4 + 0.02;
// Long enough for a dragged wheel to decelerate and snap to a row before its value is read.
constexpr double kSettleTime = 3;
// A distinctive root colour lets the rendering test tell the undimmed screen apart from the white
// panel.
const Color kScreenColour = Color::rgb(0.2, 0.6, 1);

// Records what the sheet tells, and whether it had gone by then.
class Recorder : public KYCalendarPickerControllerDelegate {
public:
    // The callable is evaluated at every callback, not once, so each entry in goneWhenCalled
    // reflects the presentation state at that moment.
    explicit Recorder(std::function<bool()> sheetGone) : sheetGone_(std::move(sheetGone)) {}

    void KYCalendarPickerControllerDismiss(KYCalendarPickerController&) override { record("dismiss"); }
    // The button's title goes into the record so a test can tell which bar button fired, e.g.
    // "cancel:取消".
    void cancelButtonDidClick(KYCalendarPickerController&, Button& button) override {
        record("cancel:" + button.currentTitle().toStdString());
    }
    void okButtonDidClick(KYCalendarPickerController&, Button& button) override {
        record("ok:" + button.currentTitle().toStdString());
    }
    // Each "value" entry in calls pairs with the value at the same position in values, since both
    // are appended in the same callback.
    void valueChanged(KYCalendarPickerController&, const KYCalendarPickerValue& value) override {
        record("value");
        values.push_back(value);
    }

    std::vector<std::string> calls;
    std::vector<bool> goneWhenCalled;
    std::vector<KYCalendarPickerValue> values;

private:
    // calls and goneWhenCalled are appended together, so they always have equal length and
    // matching indexes.
    void record(std::string call) {
        calls.push_back(std::move(call));
        goneWhenCalled.push_back(sheetGone_());
    }
    std::function<bool()> sheetGone_;
};

class KYCalendarPickerControllerTest : public ::testing::Test {
protected:
    KYCalendarPickerControllerTest() {
        // The root becomes the window's root controller before any test presents over it. The
        // sheet, made by its initialiser, already has the recorder as delegate before any test
        // body runs.
        root->view()->setBackgroundColor(kScreenColour);
        driver.window().setRootViewController(root);
        sheet->setDelegate(recorder);
    }

    // Drags a wheel of the sheet's picker by whole rows (up: later), rests
    // the finger, lifts it and lets the wheel come to rest.
    void turnAndRest(int wheel, int rows) {
        driver.turnWheel(*sheet->datePicker(), wheel, rows);
        driver.advance(kSettleTime);
    }

    UiDriver driver;
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    std::shared_ptr<KYCalendarPickerController> sheet = KYCalendarPickerController::create();
    // The lambda captures this and asks the root on each call, so it stays correct even after a
    // test replaces the sheet.
    std::shared_ptr<Recorder> recorder =
        std::make_shared<Recorder>([this] { return root->presentedViewController() == nullptr; });
};

} // namespace

// Row titles carry 年, 月 and 日 suffixes, and year row r shows year r + 1. So row 1969 (year 1970)
// is enabled, while row 1968 (year 1969) falls before the minimum and is not.
TEST_F(KYCalendarPickerControllerTest, PickerDefaultsToTodayBetween1970AndNow) {
    // Read before the view loads: the picker exists from its first read.
    const auto picker = sheet->datePicker();
    EXPECT_FALSE(sheet->isViewLoaded());
    const Date now = Date::fromTimeIntervalSince1970(DeviceClock::now());
    EXPECT_EQ(picker->datePickerMode(), DatePickerMode::Date);
    EXPECT_EQ(picker->locale(), QStringLiteral("zh_CN"));
    EXPECT_EQ(picker->timeZone(), TimeZone::defaultZone());
    EXPECT_EQ(picker->backgroundColor(), Color::white());
    ASSERT_TRUE(picker->minimumDate());
    EXPECT_EQ(*picker->minimumDate(), Calendar().date({1970, 1, 1}));
    ASSERT_TRUE(picker->maximumDate());
    EXPECT_EQ(*picker->maximumDate(), now);
    EXPECT_EQ(picker->date(), now);

    driver.presentOver(*root, sheet, kTransition);
    // Presenting the sheet must not move the picker off its initial date.
    EXPECT_EQ(picker->date(), now);
    const DateComponents today = Calendar().components(now);
    EXPECT_EQ(picker->titleForRow(0, picker->selectedRow(0)), QString::number(today.year) + QStringLiteral("年"));
    EXPECT_EQ(picker->titleForRow(1, picker->selectedRow(1)), QString::number(today.month) + QStringLiteral("月"));
    EXPECT_EQ(picker->titleForRow(2, picker->selectedRow(2)), QString::number(today.day) + QStringLiteral("日"));
    EXPECT_FALSE(picker->isRowEnabled(2, picker->selectedRow(2) + 1)) << "tomorrow is past the maximum";
    EXPECT_TRUE(picker->isRowEnabled(0, 1970 - 1));
    EXPECT_FALSE(picker->isRowEnabled(0, 1969 - 1));
}

TEST_F(KYCalendarPickerControllerTest, ADateLaterThanTheMaximumOpensOnTheMaximum) {
    // A date set past the maximum is replaced on presentation by the maximum itself, time of day
    // included. The month and day rows then select the maximum's month and day.
    const Calendar calendar;
    const Date maximum = calendar.date({2025, 8, 20, 9, 30, 0});
    const auto picker = sheet->datePicker();
    picker->setMaximumDate(maximum);
    picker->setDate(calendar.date({2025, 11, 2}));
    driver.presentOver(*root, sheet, kTransition);
    EXPECT_EQ(picker->date(), maximum);
    EXPECT_EQ(picker->titleForRow(1, picker->selectedRow(1)), QStringLiteral("8月"));
    EXPECT_EQ(picker->titleForRow(2, picker->selectedRow(2)), QStringLiteral("20日"));
}

TEST_F(KYCalendarPickerControllerTest, PanelRisesFromTheBottomEdgeWithTheBarOverThePicker) {
    const ScreenMetrics metrics = AppInfo::shared().screen();
    // Presented without the driver's helper, so the animation can be sampled midway. After 0.05 s
    // the panel's centre is still half a panel below the bottom edge, which puts its top flush
    // with the edge.
    root->presentViewController(sheet, true);
    driver.advance(0.05);
    EXPECT_EQ(sheet->pickView()->appearance().center.y(), metrics.height + KYCalendarPickerLook::kPanelHeight / 2)
        << "below the screen until the delay has passed";
    driver.advance(kTransition);
    // Once risen, the panel fills the bottom 216 points at full screen width.
    EXPECT_EQ(sheet->pickView()->frame(), QRectF(0, metrics.height - 216, metrics.width, 216));
    EXPECT_EQ(sheet->view()->backgroundColor().alpha(), 0) << "the screen is not dimmed";

    const auto& panel = sheet->pickView();
    // Exactly two subviews, picker first and bar second, so the bar draws on top. Both start at
    // the panel's top, with the bar covering the picker's upper 40 points.
    ASSERT_EQ(panel->subviews().size(), 2u);
    EXPECT_EQ(panel->subviews()[0], sheet->datePicker());
    EXPECT_EQ(panel->subviews()[1], sheet->bannerView()) << "the bar lies over the picker";
    EXPECT_EQ(sheet->datePicker()->frame(), QRectF(0, 0, metrics.width, 216));
    EXPECT_EQ(sheet->bannerView()->frame(), QRectF(0, 0, metrics.width, 40));
    const auto line = sheet->bannerView()->subviews().front();
    // A 0.5-point 0xDCDCDC hairline along the bar's top edge.
    EXPECT_EQ(line->frame(), QRectF(0, 0, metrics.width, 0.5));
    EXPECT_EQ(line->backgroundColor(), colorWithHex(0xDCDCDC));
    const auto cancel = driver.buttonTitled(QStringLiteral("取消"), sheet->bannerView());
    const auto ok = driver.buttonTitled(QStringLiteral("完成"), sheet->bannerView());
    ASSERT_TRUE(cancel && ok);
    // Both buttons are 50 wide and inset 5 points from their side, so 完成 starts at width − 55.
    EXPECT_EQ(cancel->frame(), QRectF(5, 0, 50, 40));
    EXPECT_EQ(ok->frame(), QRectF(metrics.width - 55, 0, 50, 40));
    for (const auto& b : {cancel, ok}) {
        EXPECT_EQ(b->titleColorForState(ControlState::Normal), colorWithHex(0x6ADDC0));
        EXPECT_EQ(b->titleLabel()->font().pointSize(), 14);
    }

    // Closing moves the panel back to y = screen height before the root drops its presented
    // controller.
    sheet->dismissController();
    driver.advance(kTransition);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(panel->frame(), QRectF(0, metrics.height, metrics.width, 216)) << "back below the edge";
}

// For every case a fresh sheet is presented and the recorder is cleared, so no case sees another's
// calls. 0.38 s after the tap nothing has been reported; after one more transition the expected
// calls have arrived, each with the sheet already gone. 完成 reports the value before "ok". A tap
// above the panel gives "dismiss". Taps on the bar or the picker change nothing, so the sheet is
// closed by hand before the next case.
TEST_F(KYCalendarPickerControllerTest, EachWayOfClosingReportsOnlyOnceTheSheetHasGone) {
    struct Case {
        const char* name;
        // Where to tap, once the sheet is up.
        std::function<QPointF()> where;
        std::vector<std::string> calls; // none: the sheet stays
    };
    auto centreOf = [this](std::function<std::shared_ptr<View>()> view) {
        // The view is looked up only when the tap happens, because the sheet it lives in is
        // created inside the loop.
        return [this, view] { return driver.centerOf(*view()); };
    };
    const Case cases[] = {
        {"done",
         centreOf([this] { return driver.buttonTitled(QStringLiteral("完成"), sheet->bannerView()); }),
         {"value", "ok:完成"}},
        {"cancel",
         centreOf([this] { return driver.buttonTitled(QStringLiteral("取消"), sheet->bannerView()); }),
         {"cancel:取消"}},
        {"tap above the panel", [] { return QPointF(100, 200); }, {"dismiss"}},
        {"tap on the bar between the buttons", centreOf([this] { return sheet->bannerView(); }), {}},
        {"tap on the picker", centreOf([this] { return sheet->datePicker(); }), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sheet = KYCalendarPickerController::create();
        recorder->calls.clear();
        recorder->goneWhenCalled.clear();
        recorder->values.clear();
        sheet->setDelegate(recorder);
        driver.presentOver(*root, sheet, kTransition);

        driver.tapAt(c.where());
        driver.advance(0.38);
        EXPECT_TRUE(recorder->calls.empty()) << "nothing while the sheet is leaving";
        driver.advance(kTransition);
        EXPECT_EQ(recorder->calls, c.calls);
        EXPECT_EQ(recorder->goneWhenCalled, std::vector<bool>(c.calls.size(), true));
        // A closing case and a dismissed sheet must go together, and a non-closing case must leave
        // the sheet presented.
        EXPECT_EQ(root->presentedViewController() == nullptr, !c.calls.empty());
        if (c.calls.empty()) {
            sheet->dismissController();
            driver.advance(kTransition);
        }
        if (!recorder->values.empty()) {
            // A date-mode sheet reports the Date alternative, equal to what the picker shows after
            // closing.
            EXPECT_EQ(std::get<Date>(recorder->values.front()), sheet->datePicker()->date());
        }
    }
}

// One controller presented and cancelled twice must dismiss and report exactly once each time. The
// extra 0.4 s covers the delay before the panel starts moving.
TEST_F(KYCalendarPickerControllerTest, TheSameSheetShownAgainClosesAgain) {
    for (int shown = 0; shown < 2; ++shown) {
        SCOPED_TRACE(shown);
        recorder->calls.clear();
        driver.presentOver(*root, sheet, kTransition);
        driver.tapAt(driver.centerOf(*driver.buttonTitled(QStringLiteral("取消"), sheet->bannerView())));
        driver.advance(kTransition + 0.4);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(recorder->calls, std::vector<std::string>{"cancel:取消"});
    }
}

// Turning the year wheel down two rows gives one "value" report at once, while the sheet is still
// up, with a date two years before the original. Cancel then closes without putting the old date
// back in the picker.
TEST_F(KYCalendarPickerControllerTest, ScrolledValuesAreReportedAtOnceAndCancelTakesNothingBack) {
    driver.presentOver(*root, sheet, kTransition);
    const Date before = sheet->datePicker()->date();
    turnAndRest(0, -2);
    ASSERT_EQ(recorder->calls, (std::vector<std::string>{"value"}));
    EXPECT_FALSE(recorder->goneWhenCalled.front()) << "reported while the sheet is up";
    const Date picked = std::get<Date>(recorder->values.front());
    EXPECT_EQ(Calendar().yearsBetween(picked, before), 2);
    EXPECT_EQ(sheet->datePicker()->date(), picked);

    driver.tap(*driver.buttonTitled(QStringLiteral("取消"), sheet->bannerView()));
    driver.advance(kTransition);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"value", "cancel:取消"}));
    EXPECT_EQ(sheet->datePicker()->date(), picked);
}

// In countdown mode the value is a double in seconds. With 1800 set, turning wheel 1 five rows
// gives 2100 (1800 + 5 × 60), so a row there is one minute. Both the scroll and 完成 report this
// value, giving two "value" entries before "ok:完成".
TEST_F(KYCalendarPickerControllerTest, CountDownModeReportsSeconds) {
    const auto picker = sheet->datePicker();
    picker->setDatePickerMode(DatePickerMode::CountDownTimer);
    picker->setCountDownDuration(1800);
    driver.presentOver(*root, sheet, kTransition);
    turnAndRest(1, 5);
    driver.tap(*driver.buttonTitled(QStringLiteral("完成"), sheet->bannerView()));
    driver.advance(kTransition);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"value", "value", "ok:完成"}));
    ASSERT_EQ(recorder->values.size(), 2u);
    for (const auto& value : recorder->values) {
        ASSERT_TRUE(std::holds_alternative<double>(value));
        EXPECT_EQ(std::get<double>(value), 2100);
    }
}

TEST_F(KYCalendarPickerControllerTest, RendersTheOpenSheetOverTheUndimmedScreen) {
    auto label = View::create<Label>(QRectF(20, 120, 335, 30));
    label->setText(QStringLiteral("宝宝生日"));
    root->view()->addSubview(label);
    driver.presentOver(*root, sheet, kTransition);
    driver.snapshotPng(QStringLiteral("KYCalendarPickerController.png"));

    // renderImage is in device pixels, so points are multiplied by the window's scale before a
    // pixel is read.
    const QImage image = driver.window().renderImage();
    const double scale = driver.window().scale();
    auto pixel = [&](const QPointF& point) { return image.pixelColor((point * scale).toPoint()); };
    const double top = AppInfo::shared().screen().height - KYCalendarPickerLook::kPanelHeight;
    // Above the panel the pixel equals kScreenColour exactly, showing no dimming layer lies over
    // the screen; inside the bar and low in the picker it is white.
    EXPECT_EQ(pixel(QPointF(5, top - 20)), kScreenColour.qcolor()) << "the screen shows as it is";
    EXPECT_EQ(pixel(QPointF(150, top + 20)), QColor(Qt::white)) << "the bar";
    EXPECT_EQ(pixel(QPointF(5, top + 200)), QColor(Qt::white)) << "the picker";
}

TEST_F(KYCalendarPickerControllerTest, NothingKeepsAClosedSheet) {
    const Date before = Calendar().date({2024, 3, 5});
    // The custom data must survive the close for the caller to read. After the test drops its
    // shared_ptr and the driver runs a while, both the controller and its picker are expected to
    // have been freed.
    sheet->setCustomData(before);
    driver.presentOver(*root, sheet, kTransition);
    turnAndRest(0, -1);
    driver.tap(*driver.buttonTitled(QStringLiteral("完成"), sheet->bannerView()));
    driver.advance(kTransition);
    ASSERT_EQ(recorder->calls.back(), "ok:完成");
    EXPECT_EQ(sheet->customData(), before) << "kept for the caller";
    std::weak_ptr<KYCalendarPickerController> weak = sheet;
    std::weak_ptr<DatePicker> picker = sheet->datePicker();
    sheet.reset();
    driver.advance(kSettleTime);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(picker.expired());
}

} // namespace ky_calendar_picker_controller_test
