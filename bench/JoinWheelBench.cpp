// Turning the start-day wheel of the join-a-series screen over a series of
// sixty classes: each turn re-dates every row, reloads the table and paints
// the window at scale 2 (750x1334), as the sheet's wheel comes to rest on
// the next day. Compare with BM_QtJoinWheelReference in the same run: bare
// Qt re-dating sixty rows and painting the rows that show.
#include "kit/KYUserInfo.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/TimeZone.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "support/FrameStats.h"
#include "tasks/KYJoinTaskController.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <QImage>
#include <QPainter>
#include <QStaticText>

namespace {

using namespace platform;

constexpr int kClasses = 60;
// Timed iterations of each benchmark in this file; both run exactly this many turns.
constexpr int kTurns = 400;
// Seconds in a day, used to move the start date by whole days.
constexpr double kDay = 86400;
// 2027-01-04 10:00 in China.
constexpr double kFirstDay = 1'799'028'000;

// Builds a series of kClasses sub-courses with ids 1001 to 1060. Durations cycle through 15, 20,
// 25, 10 minutes (i = 1 gives 10 + 1 * 5), and odd rows are marked male, even rows female.
std::shared_ptr<KYSeriesCourseModel> series() {
    Json rows = Json::array();
    for (int i = 1; i <= kClasses; ++i) {
        rows.append(Json::object({{"id", 1000 + i},
                                  {"course_pre", QStringLiteral("第%1课").arg(i)},
                                  {"course_name", QStringLiteral("和宝宝一起玩的第%1个游戏").arg(i)},
                                  {"duration", 10 + i % 4 * 5},
                                  {"player_role", i % 2 ? "male" : "female"}}));
    }
    return KYBaseModel::withJSON<KYSeriesCourseModel>(
        Json::object({{"course_info", Json::object({{"id", 30}, {"course_type", "suite"}, {"course_name", "轮流陪"}})},
                      {"sub_courses", rows}}));
}

// Sets up the shared state the screen is built under: a manual clock, a default time zone of UTC+8
// and a signed-in user 7 with spouse 8. After the loop the spouse and user ids go back to 0 and
// the saved zone is restored, so later benchmarks in the same run do not inherit them.
void BM_JoinWheelTurn(benchmark::State& state) {
    Scheduler::main().useManualClock();
    const TimeZone savedZone = TimeZone::defaultZone();
    // 8 * 3600 = 28800 seconds east of UTC, the zone in which kFirstDay is 10:00.
    TimeZone::setDefaultZone(TimeZone::fixed(8 * 3600));
    KYUserInfo& user = KYUserInfo::sharedUserInfo();
    user.setUserID(7);
    user.setSpouseUserID(8);
    user.setGender(KYGenderFemale);
    auto window = std::make_shared<Window>(ScreenMetrics{375, 667, 2});
    auto screen = std::make_shared<KYJoinTaskController>(series());
    window->setRootViewController(std::make_shared<NavigationController>(screen));
    window->layoutIfNeededNow();
    QImage backing(QSize(750, 1334), QImage::Format_ARGB32_Premultiplied);
    backing.setDevicePixelRatio(2);
    backing.fill(Qt::white);
    // One paint before timing starts, so each turn in the loop measures a repaint over pixels
    // already drawn.
    window->paintUpdate(backing);
    // Passed as the sender of each value change; it is never shown in the window.
    auto sheet = KYCalendarPickerController::create();

    bench::FrameStats stats;
    int turn = 0;
    for (auto _ : state) {
        // Kept until the end of the loop body, so the value change, layout and paint all fall
        // within its lifetime.
        auto sample = stats.sample();
        // Start days cycle through 90 days: turn 95 gives kFirstDay + 5 * 86400, the same cycle
        // the bare Qt reference uses.
        screen->valueChanged(*sheet, Date::fromTimeIntervalSince1970(kFirstDay + (turn++ % 90) * kDay));
        window->layoutIfNeededNow();
        window->paintUpdate(backing);
    }
    stats.report(state);
    // Reports how many rows the screen holds after the last turn.
    state.counters["rows"] = double(screen->dataArray().size());
    // Detaching the root first lets runUntilIdle drain whatever work the teardown schedules.
    window->setRootViewController(nullptr);
    Scheduler::main().runUntilIdle();
    user.setSpouseUserID(0);
    user.setUserID(0);
    TimeZone::setDefaultZone(savedZone);
}
BENCHMARK(BM_JoinWheelTurn)->Iterations(kTurns)->Unit(benchmark::kMillisecond);

// The same turn in bare Qt: sixty rows get their day and badge text, then
// the rows that show are painted (a circled badge, a title, a detail line
// and the two assignee halves of a pill) over a white backing at scale 2.
void BM_QtJoinWheelReference(benchmark::State& state) {
    constexpr double kScale = 2;
    constexpr double kWidth = 375;
    constexpr double kHeight = 667;
    constexpr double kRowHeight = 90;
    // Rows begin 159 points down, below the header area.
    constexpr double kHeader = 95 + 64;
    QImage backing(QSize(int(kWidth * kScale), int(kHeight * kScale)), QImage::Format_ARGB32_Premultiplied);
    backing.setDevicePixelRatio(kScale);
    QFont titleFont;
    titleFont.setPixelSize(15);
    QFont smallFont;
    smallFont.setPixelSize(12);
    std::vector<QString> titles;
    std::vector<QString> details;
    for (int i = 1; i <= kClasses; ++i) {
        titles.push_back(QStringLiteral("第%1课 和宝宝一起玩的第%1个游戏").arg(i));
        details.push_back(QStringLiteral("约%1分钟 (推荐爸爸完成)").arg(10 + i % 4 * 5));
    }
    // Sized once and overwritten on every turn, so the loop allocates no vectors.
    std::vector<QDate> days(kClasses);
    std::vector<QString> badges(kClasses);
    // The same calendar day as kFirstDay, so both benchmarks date rows alike.
    const QDate first(2027, 1, 4);

    bench::FrameStats stats;
    int turn = 0;
    for (auto _ : state) {
        auto sample = stats.sample();
        const QDate start = first.addDays(turn++ % 90);
        for (int i = 0; i < kClasses; ++i) {
            days[size_t(i)] = start.addDays(i);
            // Badge text such as "1.04" for January 4.
            badges[size_t(i)] = days[size_t(i)].toString(QStringLiteral("M.dd"));
        }
        // The whole image is cleared each turn because every visible row is painted again.
        backing.fill(Qt::white);
        QPainter painter(&backing);
        painter.setRenderHint(QPainter::Antialiasing);
        // Stops at the first row whose top falls below the window: tops run 159, 249 up to 609,
        // and 699 is past 667, so six rows are painted.
        for (int i = 0; kHeader + i * kRowHeight < kHeight && i < kClasses; ++i) {
            const double top = kHeader + i * kRowHeight;
            painter.setPen(QPen(QColor(0xFF5757), 0.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(15, top + 25, 40, 40));
            painter.setFont(smallFont);
            painter.drawText(QRectF(15, top + 25, 40, 40), Qt::AlignCenter, badges[size_t(i)]);
            painter.setPen(QColor(0x323332));
            painter.setFont(titleFont);
            painter.drawText(QRectF(65, top + 25, kWidth - 135, 15), Qt::AlignLeft, titles[size_t(i)]);
            painter.setPen(QColor(0x818181));
            painter.setFont(smallFont);
            painter.drawText(QRectF(65, top + 52, kWidth - 165, 12), Qt::AlignLeft, details[size_t(i)]);
            // An 85 by 25 pill whose left 42.5-point half is filled and whose right half carries
            // the text.
            const QRectF pill(kWidth - 100, top + 46, 85, 25);
            painter.setBrush(QColor(0x6ADDC0));
            painter.setPen(Qt::NoPen);
            // A radius of 12.5, half the 25-point height, gives round ends.
            painter.drawRoundedRect(QRectF(pill.x(), pill.y(), 42.5, 25), 12.5, 12.5);
            painter.setPen(QPen(QColor(0xDCDCDC), 0.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(pill, 12.5, 12.5);
            painter.setPen(QColor(0xACACAC));
            painter.drawText(QRectF(pill.x() + 42.5, pill.y(), 42.5, 25), Qt::AlignCenter, QStringLiteral("爸爸"));
            // A 0.5-point separator along the last half point of the 90-point row.
            painter.fillRect(QRectF(0, top + 89.5, kWidth, 0.5), QColor(0xDCDCDC));
        }
    }
    stats.report(state);
}
BENCHMARK(BM_QtJoinWheelReference)->Iterations(kTurns)->Unit(benchmark::kMillisecond);

} // namespace
