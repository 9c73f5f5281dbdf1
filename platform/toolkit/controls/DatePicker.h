#pragma once

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/Timer.h"
#include "platform/toolkit/controls/Control.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/scroll/Deceleration.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/TextEngine.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace platform {

class PanGestureRecognizer;

enum class DatePickerMode {
    Date,           // year, month and day wheels
    CountDownTimer, // hours and minutes wheels; the value is a duration
};

// A painted picker of a day, or of a count-down duration: side-by-side
// wheels of rows, the row in the middle band being the value. A wheel
// follows a vertical drag and, let go, decelerates and comes to rest on a
// row; a touch on a moving wheel stops it, and lifting the finger then
// lets it settle on the nearest row.
//
// In date mode the wheels read year, month and day in the picker's zone
// (in "zh_CN", "2026年", "12月", "14日"), the day wheel having as many rows
// as the month has days. Rows with no day inside the minimum and maximum
// are drawn disabled; a wheel that would rest on one goes to the nearest
// enabled row instead, and a value that leaves the range (a year turned
// while the month is past the maximum) is brought back to its edge, the
// other wheels following. The time of day of the date is kept.
//
// In count-down mode the wheels are hours (0 to 23) and minutes (0 to 59),
// and the value is their sum in seconds; the bounds do not apply.
//
// ValueChanged goes out when a wheel comes to rest on a value other than
// the one last reported or set; values set from code send nothing.
class DatePicker : public Control {
public:
    static constexpr double kRowHeight = 36;
    static constexpr double kFontSize = 20;
    // Share of its speed a moving wheel keeps each millisecond: a flick
    // of 1000 points per second runs on about five rows.
    static constexpr double kDecelerationRate = 0.995;
    // Released slower than this (points per second), a wheel springs to
    // the nearest row rather than coasting.
    static constexpr double kFlickSpeed = 50;
    // Wheels the width of their widest rows, side by side, centred.
    static constexpr double kYearWheelWidth = 110;
    static constexpr double kMonthWheelWidth = 80;
    static constexpr double kDayWheelWidth = 80;
    static constexpr double kCountDownWheelWidth = 110;
    // The rows fade toward the wheel's top and bottom to this opacity.
    static constexpr double kEdgeOpacity = 0.35;
    static constexpr double kBandLineWidth = 0.5;
    static constexpr double kLongestCountDown = 23 * 3600 + 59 * 60;

    static Color textColor();
    static Color disabledTextColor();
    static Color bandLineColor();

    explicit DatePicker(const QRectF& frame = QRectF());
    ~DatePicker() override;

    DatePickerMode datePickerMode() const { return mode_; }
    void setDatePickerMode(DatePickerMode mode);

    // The zone the wheels read the date in.
    const TimeZone& timeZone() const { return calendar_.timeZone(); }
    void setTimeZone(const TimeZone& zone);
    // A locale identifier such as "zh_CN": Chinese locales label the rows
    // with 年, 月 and 日 (小时 and 分钟 in count-down mode), any other shows
    // the bare numbers.
    const QString& locale() const { return locale_; }
    void setLocale(const QString& locale);

    // Date mode. The date is always within the bounds that are set.
    Date date() const { return date_; }
    void setDate(Date date, bool animated = false);
    const std::optional<Date>& minimumDate() const { return minimumDate_; }
    void setMinimumDate(std::optional<Date> date);
    const std::optional<Date>& maximumDate() const { return maximumDate_; }
    void setMaximumDate(std::optional<Date> date);

    // Count-down mode: whole minutes from 0 to kLongestCountDown seconds.
    double countDownDuration() const { return countDown_; }
    void setCountDownDuration(double seconds, bool animated = false);

    // The wheels, left to right: year, month, day; or hours, minutes.
    int numberOfWheels() const;
    int numberOfRows(int wheel) const;
    QString titleForRow(int wheel, int row) const;
    bool isRowEnabled(int wheel, int row) const;
    // The row the wheel shows as the value (where it rests, or will).
    int selectedRow(int wheel) const;
    // Where the wheel lies and where its middle band is, in bounds.
    QRectF rectForWheel(int wheel) const;
    QRectF selectionBand() const;
    // A day as year, month and day of the month, in the picker's zone.
    using Day = std::tuple<int, int, int>;

    // Where a wheel is turned to: the row in the band times kRowHeight.
    double offsetOfWheel(int wheel) const;
    // A wheel follows a finger or decelerates.
    bool isWheelMoving(int wheel) const;

    // Control:
    bool beginTracking(const Touch& touch, const TouchEvent& event) override;
    void endTracking(const Touch* touch, const TouchEvent* event) override;
    void cancelTracking(const TouchEvent* event) override;
    // View:
    void draw(QPainter& painter, const QRectF& rect) override;

private:
    static constexpr int kMaxWheels = 3;
    enum class Field { Year, Month, Day, Hour, Minute };

    struct Wheel {
        double offset = 0; // points; row r is in the band at r * kRowHeight
        bool dragging = false;
        bool moving = false;
        Deceleration motion = Deceleration::rest(0);
        double motionStart = 0;
    };

    Field fieldOf(int wheel) const;
    // The values a wheel's rows stand for: row 0 is `first`.
    int firstValue(Field field) const;
    int valueCount(Field field) const;
    int valueOfRow(int wheel, int row) const;
    // The row the current value puts a wheel on.
    int rowOfValue(int wheel) const;
    // The nearest row to `row` that is enabled (the row itself when it is).
    int nearestEnabledRow(int wheel, int row) const;
    int wheelAt(double x) const;
    std::array<double, kMaxWheels> wheelWidths() const;

    // Date mode's value as wheels read it.
    DateComponents shownComponents() const;
    Date clamped(Date date) const;
    // The bounds' days in the picker's zone, which the rows are held to.
    void boundsChanged();
    // Puts every wheel on the current value, but those a finger holds and,
    // when told, those still turning.
    void placeWheels(bool animated, bool keepMoving = false);
    void moveWheelTo(int wheel, double offset, double velocity, bool animated);
    // Wheels that came to rest make the value from their rows.
    void commitRow(int wheel);
    void wheelsCameToRest(const std::vector<int>& wheels);
    void reportIfChanged();

    void panChanged(PanGestureRecognizer& pan);
    void startFrames();
    void step();
    double maxOffset(int wheel) const;
    // A row title laid out in the picker's font, kept for the frames to
    // come: turning wheels paint the same few titles frame after frame.
    const TextEngine::Layout& titleLayout(const QString& title);

    DatePickerMode mode_ = DatePickerMode::Date;
    Calendar calendar_;
    QString locale_ = QStringLiteral("zh_CN");
    Date date_;
    std::optional<Date> minimumDate_;
    std::optional<Date> maximumDate_;
    std::optional<Day> minimumDay_;
    std::optional<Day> maximumDay_;
    double countDown_ = 0;
    // What the targets last heard (or what code set).
    Date reportedDate_;
    double reportedCountDown_ = 0;
    Font font_ = Font::system(kFontSize);
    // By title; emptied once it holds kMaxTitleLayouts (a year wheel spun
    // far would otherwise keep every year it passed).
    static constexpr size_t kMaxTitleLayouts = 256;
    std::unordered_map<QString, TextEngine::Layout> titleLayouts_;

    std::array<Wheel, kMaxWheels> wheels_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    int draggedWheel_ = -1;
    double lastTranslation_ = 0;
    int caughtWheel_ = -1; // a touch stopped it; it settles when the finger lifts
    std::shared_ptr<Timer> frameTimer_;
    // Vouches for the picker in its pan's and its timer's callbacks. Last,
    // so it ends first.
};

} // namespace platform
