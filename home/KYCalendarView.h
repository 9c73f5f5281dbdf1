#pragma once

#include "kit/KYBaseModel.h"
#include "kit/KYPalette.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/scroll/ScrollView.h"

#include <QString>

#include <memory>
#include <vector>

namespace platform {
class Button;
class Label;
} // namespace platform

// One day of the week strip: its date, its two texts and its two marks.
class KYCalendarModel : public KYBaseModel {
public:
    static inline const QString kTodayText = QStringLiteral("今天");

    bool isFinished() const { return isFinished_; }
    void setIsFinished(bool value) { isFinished_ = value; }
    bool hasTask() const { return hasTask_; }
    void setHasTask(bool value) { hasTask_ = value; }
    platform::Date date() const { return date_; }
    // Stores the date and rebuilds both texts: "今天" for today by the
    // server's clock at this moment, else the weekday's letter; the day of
    // the month, or the month's name on the 1st.
    void setDate(platform::Date date);
    const QString& weekString() const { return weekString_; }
    const QString& dayString() const { return dayString_; }

    // The same calendar day in the app's zone.
    static bool isSameDay(platform::Date a, platform::Date b);

private:
    bool isFinished_ = false;
    bool hasTask_ = false;
    platform::Date date_;
    QString weekString_;
    QString dayString_;
};

using KYCalendarWeek = std::vector<std::shared_ptr<KYCalendarModel>>;

class KYCalendarContentView;
class KYCalendarView;

// Hears a tapped day of a row.
class KYCalendarContentViewDelegate {
public:
    virtual ~KYCalendarContentViewDelegate() = default;
    virtual void KYCalendarContentView(::KYCalendarContentView& view, platform::Date selectedDate) {}
};

// Tells the strip which days to mark. Asked synchronously, day by day,
// whenever a week is built.
class KYCalendarViewDataSource {
public:
    virtual ~KYCalendarViewDataSource() = default;
    virtual bool taskExistInKYCalendarView(::KYCalendarView& view, platform::Date date) = 0;
    virtual bool taskFinishedInKYCalendarView(::KYCalendarView& view, platform::Date date) = 0;
};

// Hears taps and week turns; both methods are optional.
class KYCalendarViewDelegate {
public:
    virtual ~KYCalendarViewDelegate() = default;
    // A day was selected (by a tap, a reset or the way back to today).
    virtual void KYCalendarView(::KYCalendarView& view, platform::Date selectedDay, bool isToday) {}
    // The user turned to another week: its seven fresh days, Monday first,
    // and whether that is today's week with today selected.
    virtual void KYCalendarView(::KYCalendarView& view, const KYCalendarWeek& modelArray, bool todaySelected) {}
};

// One week row: seven day buttons, Monday first, each with its weekday
// text, its day text and its mark. The button of day i has the tag 100 + i.
class KYCalendarContentView : public platform::View {
public:
    static constexpr int kDayCount = 7;
    static constexpr int kFirstDayTag = 100;
    static constexpr quint32 kNormalHex = KYPalette::kAccent;
    static constexpr quint32 kSelectedHex = KYPalette::kAccentPressed;
    static constexpr quint32 kTextHex = KYPalette::kWhite;
    static constexpr double kWeekLabelTop = 14.5;
    static constexpr double kWeekLabelHeight = 12;
    static constexpr double kWeekFontSize = 12;
    static constexpr double kDayLabelGap = 13;
    static constexpr double kDayLabelHeight = 14;
    static constexpr double kDayFontSize = 14;
    static constexpr double kMarkGap = 5;
    static constexpr double kDotSize = 5;
    static inline const QString kFinishedImageName = QStringLiteral("icon_calendar_finish");

    explicit KYCalendarContentView(const QRectF& frame = QRectF());
    ~KYCalendarContentView() override;

    std::shared_ptr<KYCalendarContentViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<KYCalendarContentViewDelegate>& delegate) { delegate_ = delegate; }

    const KYCalendarWeek& contentArray() const { return contentArray_; }
    // Stores the week and shows it: its texts, marks and selection. The
    // row's buttons and labels are built once, with its first week.
    void setContentArray(KYCalendarWeek week);
    platform::Date selectedDate() const { return selectedDate_; }
    // Selects the button of that day; none when the day is not in the row.
    void setSelectedDate(platform::Date date);
    const std::shared_ptr<platform::Button>& selectedButton() const { return selectedButton_; }
    const std::shared_ptr<KYCalendarModel>& calendarModel() const { return calendarModel_; }

    // A touch landed on a day button.
    void clickDayButton(platform::Button& button);

    // View:
    void layoutSubviews() override;

private:
    // The views of one day's column; the mark (dot or icon) only when the
    // day has one.
    struct DayViews {
        std::shared_ptr<platform::Button> button;
        std::shared_ptr<platform::Label> weekLabel;
        std::shared_ptr<platform::Label> dayLabel;
        std::shared_ptr<platform::View> mark;
    };

    void configUI();
    void reloadData();
    void fillDays();
    void placeDays();

    std::weak_ptr<KYCalendarContentViewDelegate> delegate_;
    KYCalendarWeek contentArray_;
    std::vector<DayViews> days_;
    platform::Date selectedDate_;
    std::shared_ptr<platform::Button> selectedButton_;
    std::shared_ptr<KYCalendarModel> calendarModel_;
    // Vouches for the row in its buttons' actions. Last, so it ends first.
};

// The home screen's week strip: three week rows (last, current, next) in a
// paged scroll view that jumps back to the middle row after every turn, so
// the user can swipe to any week. It stores no tasks: the data source marks
// the days. Today comes from the server's clock.
class KYCalendarView : public platform::View,
                       public platform::ScrollViewDelegate,
                       public KYCalendarContentViewDelegate {
public:
    static constexpr double kSecondsPerDay = 86400;
    static constexpr double kSecondsPerWeek = 7 * kSecondsPerDay;
    static constexpr quint32 kBackgroundHex = ::KYCalendarContentView::kNormalHex;

    explicit KYCalendarView(const QRectF& frame = QRectF());
    ~KYCalendarView() override;
    // The strip, built and reset to today (telling no one: the owner sets
    // the delegate and the data source afterwards).
    static std::shared_ptr<KYCalendarView> create(const QRectF& frame);

    std::shared_ptr<KYCalendarViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<KYCalendarViewDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<KYCalendarViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::weak_ptr<KYCalendarViewDataSource>& dataSource) { dataSource_ = dataSource; }

    // Today, the week on screen and the selected day become the server's
    // now; today is selected and the delegate told.
    void reset();
    // Back to the week of the last reset, with today selected; the delegate
    // is told of the selection, not of a week turn.
    void backToToday();
    // Builds the middle row again, asking the data source anew.
    void reloadData();
    // The selected day lies before today.
    bool isSelectedDatePass() const;

    platform::Date selectedDate() const { return selectedDate_; }
    platform::Date todayDate() const { return todayDate_; }
    platform::Date currentDate() const { return currentDate_; }
    // The seven days of the week on screen, Monday first.
    const KYCalendarWeek& currentWeekDates() const;
    const std::shared_ptr<platform::ScrollView>& calendarScrollView() const { return calendarScrollView_; }
    const std::shared_ptr<::KYCalendarContentView>& currentWeek() const { return currentWeek_; }
    const std::shared_ptr<::KYCalendarContentView>& lastWeek() const { return lastWeek_; }
    const std::shared_ptr<::KYCalendarContentView>& nextWeek() const { return nextWeek_; }

    // The seven days of the week holding `date`, Monday first, each marked
    // by the data source and carrying the time of day of `date`.
    KYCalendarWeek getWeekFromDate(platform::Date date);

    // ScrollViewDelegate:
    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(platform::ScrollView& scrollView, bool willDecelerate) override;
    // KYCalendarContentViewDelegate: a tap in the middle row.
    void KYCalendarContentView(::KYCalendarContentView& view, platform::Date selectedDate) override;
    // View:
    void layoutSubviews() override;

private:
    void configUI();
    void placeRows();
    void fillRows(platform::Date middle);
    void fill(::KYCalendarContentView& row, platform::Date date);
    // Turns to the week the scroll view came to rest on, if another.
    void turnWeek();

    std::weak_ptr<KYCalendarViewDelegate> delegate_;
    std::weak_ptr<KYCalendarViewDataSource> dataSource_;
    platform::Date selectedDate_;
    std::shared_ptr<platform::ScrollView> calendarScrollView_;
    std::shared_ptr<::KYCalendarContentView> currentWeek_;
    std::shared_ptr<::KYCalendarContentView> lastWeek_;
    std::shared_ptr<::KYCalendarContentView> nextWeek_;
    platform::Date todayDate_;
    platform::Date currentDate_;
};
