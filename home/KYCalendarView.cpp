/*
 * Builds the home screen's week strip: a paged scroll view holding three week rows, each with
 * seven day buttons, two labels per day and an optional mark. KYCalendarView computes a week's
 * days from a date and asks its data source for each day's marks. It then hands the week to a row,
 * which builds its views with its first week and only refills them afterwards. When a swipe comes
 * to rest on an outer page, turnWeek shifts all three weeks by one and scrolls back to the middle.
 * A tap in the middle row reaches the strip as a delegate call, which copies the selection to the
 * outer rows and tells the strip's own delegate.
 */
#include "home/KYCalendarView.h"

#include "kit/KYCommonData.h"
#include "kit/NSDateKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "kit/UIImageKYAdditions.h"

#include "platform/foundation/Calendar.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/gestures/PanGestureRecognizer.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

using namespace platform;

namespace {

// By the weekday of the calendar, Sunday 1 ... Saturday 7.
const std::array<QString, 7> kWeekdayLetters = {
    QStringLiteral("日"), QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
    QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
};

// By month, 1 ... 12.
const std::array<QString, 12> kMonthNames = {
    QStringLiteral("一月"), QStringLiteral("二月"), QStringLiteral("三月"),   QStringLiteral("四月"),
    QStringLiteral("五月"), QStringLiteral("六月"), QStringLiteral("七月"),   QStringLiteral("八月"),
    QStringLiteral("九月"), QStringLiteral("十月"), QStringLiteral("十一月"), QStringLiteral("十二月"),
};

// The server timestamp, in seconds since 1970, as a Date. Every "today" in the strip starts here.
Date serverNow() {
    return Date::fromTimeIntervalSince1970(KYCommonData::serverTimestamp());
}

// A centred label in the row's text colour; the texts are set later by fillDays.
std::shared_ptr<Label> whiteLabel(const QString& text, double fontSize) {
    auto label = View::create<Label>();
    label->setText(text);
    label->setFont(Font::system(fontSize));
    label->setTextColor(UIColorKYAdditions::colorWithHex(KYCalendarContentView::kTextHex));
    label->setTextAlignment(TextAlignment::Center);
    return label;
}

} // namespace

// MARK: - KYCalendarModel

void KYCalendarModel::setDate(Date date) {
    date_ = date;
    const NSDateKYAdditions::DateComponents parts = NSDateKYAdditions::dateComponents(date);
    // Today wins over the weekday letter. A weekday outside 1 to 7 leaves the previous text in
    // place.
    if (isSameDay(date, serverNow())) {
        weekString_ = kTodayText;
    } else if (parts.weekday >= 1 && parts.weekday <= 7) {
        weekString_ = kWeekdayLetters[static_cast<std::size_t>(parts.weekday - 1)];
    }
    // Example: the 1st of March gives kMonthNames[2]; the 2nd of any month gives "2".
    if (parts.day == 1 && parts.month >= 1 && parts.month <= 12) {
        dayString_ = kMonthNames[static_cast<std::size_t>(parts.month - 1)];
    } else {
        dayString_ = QString::number(parts.day);
    }
}

bool KYCalendarModel::isSameDay(Date a, Date b) {
    // The strip asks this for every day it builds: the calendar's fields,
    // not two formatted strings.
    const Calendar calendar;
    const DateComponents x = calendar.components(a);
    const DateComponents y = calendar.components(b);
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

// MARK: - KYCalendarContentView

KYCalendarContentView::KYCalendarContentView(const QRectF& frame) : View(frame) {}

KYCalendarContentView::~KYCalendarContentView() = default;

void KYCalendarContentView::setContentArray(KYCalendarWeek week) {
    contentArray_ = std::move(week);
    reloadData();
}

void KYCalendarContentView::reloadData() {
    // At most seven days are shown, even for a longer week. The views are rebuilt only when that
    // count changes, for example 0 to 7 on the first week; later weeks of seven reuse them.
    const size_t count = std::min<size_t>(kDayCount, contentArray_.size());
    if (days_.size() != count) {
        configUI();
    }
    fillDays();
}

void KYCalendarContentView::configUI() {
    // Iterates a copy, since each removal changes the view's own subview list.
    const std::vector<std::shared_ptr<View>> old = subviews();
    for (const auto& view : old) {
        view->removeFromSuperview();
    }
    days_.clear();
    // The old selected button was among the removed views.
    selectedButton_.reset();

    const Image normal = UIImageKYAdditions::createImageWithColor(UIColorKYAdditions::colorWithHex(kNormalHex));
    const Image dark = UIImageKYAdditions::createImageWithColor(UIColorKYAdditions::colorWithHex(kSelectedHex));
    const int count = int(std::min<size_t>(kDayCount, contentArray_.size()));

    for (int i = 0; i < count; ++i) {
        DayViews day;
        day.button = View::create<Button>();
        day.button->setBackgroundImage(normal, ControlState::Normal);
        day.button->setBackgroundImage(dark, ControlState::Highlighted);
        day.button->setBackgroundImage(dark, ControlState::Selected);
        day.button->setBackgroundImage(dark, ControlStates(ControlState::Selected) | ControlState::Highlighted);
        day.button->setAdjustsImageWhenHighlighted(false);
        // The tag carries the day's index, which clickDayButton and setSelectedDate read back: tag
        // 103 is the fourth day.
        day.button->setTag(kFirstDayTag + i);
        // The action fires on touch-down, not on release.
        day.button->addTarget(owner(), ControlEvent::TouchDown,
                              [this](Control& control) { clickDayButton(static_cast<Button&>(control)); });
        addSubview(day.button);
        day.weekLabel = whiteLabel(QString(), kWeekFontSize);
        addSubview(day.weekLabel);
        day.dayLabel = whiteLabel(QString(), kDayFontSize);
        addSubview(day.dayLabel);
        days_.push_back(std::move(day));
    }
}

// The week's texts, marks and selection into the row's views: a row takes
// a new week (a reset, a week turn, the data source's answer) without being
// built again.
void KYCalendarContentView::fillDays() {
    // Recomputed below for every day of the new week.
    selectedButton_.reset();
    for (size_t i = 0; i < days_.size(); ++i) {
        const KYCalendarModel& model = *contentArray_[i];
        DayViews& day = days_[i];
        day.weekLabel->setText(model.weekString());
        day.dayLabel->setText(model.dayString());

        // The old mark goes whatever the new day needs, so a day that lost its task also loses its
        // dot.
        if (day.mark) {
            day.mark->removeFromSuperview();
            day.mark.reset();
        }
        // A finished day shows its icon whatever the task question said.
        if (model.isFinished()) {
            const Image finishedIcon = Image::named(kFinishedImageName);
            day.mark = View::create<ImageView>(finishedIcon);
            day.mark->setFrame(QRectF(QPointF(0, 0), finishedIcon.size()));
        } else if (model.hasTask()) {
            auto dot = View::create(QRectF(0, 0, kDotSize, kDotSize));
            dot->setBackgroundColor(UIColorKYAdditions::colorWithHex(kTextHex));
            // Half the size as radius turns the 5-point square into a circle.
            dot->setCornerRadius(kDotSize / 2);
            dot->setClipsToBounds(true);
            day.mark = dot;
        }
        if (day.mark) {
            // Ordered above the day label among the row's subviews.
            insertSubviewAbove(day.mark, day.dayLabel.get());
        }

        const bool selected = KYCalendarModel::isSameDay(model.date(), selectedDate_);
        day.button->setSelected(selected);
        if (selected) {
            selectedButton_ = day.button;
        }
    }
    // Also gives the new marks their positions, which they lack until placed.
    placeDays();
}

// Seven columns across the row's width.
void KYCalendarContentView::placeDays() {
    // Example at 350 points wide: each column is 50; the day label starts at 14.5 + 12 + 13 = 39.5
    // and the mark at 39.5 + 14 + 5 = 58.5. A 5-point dot sits at x + 22.5.
    const double dayWidth = bounds().width() / kDayCount;
    const double height = bounds().height();
    const double dayLabelTop = kWeekLabelTop + kWeekLabelHeight + kDayLabelGap;
    const double markTop = dayLabelTop + kDayLabelHeight + kMarkGap;
    for (size_t i = 0; i < days_.size(); ++i) {
        const DayViews& day = days_[i];
        const double x = double(i) * dayWidth;
        // The button covers the whole column, so a touch anywhere in it selects the day.
        day.button->setFrame(QRectF(x, 0, dayWidth, height));
        day.weekLabel->setFrame(QRectF(x, kWeekLabelTop, dayWidth, kWeekLabelHeight));
        day.dayLabel->setFrame(QRectF(x, dayLabelTop, dayWidth, kDayLabelHeight));
        if (day.mark) {
            const QSizeF size = day.mark->frame().size();
            day.mark->setFrame(QRectF(x + (dayWidth - size.width()) / 2, markTop, size.width(), size.height()));
        }
    }
}

void KYCalendarContentView::layoutSubviews() {
    View::layoutSubviews();
    // Run again after every layout pass, so the columns follow the row's width.
    placeDays();
}

void KYCalendarContentView::setSelectedDate(Date date) {
    selectedDate_ = date;
    selectedButton_.reset();
    // Buttons are found by tag, not through days_; a tag that finds no Button is skipped.
    for (int i = 0; i < kDayCount && i < static_cast<int>(contentArray_.size()); ++i) {
        auto button = std::dynamic_pointer_cast<Button>(viewWithTag(kFirstDayTag + i));
        if (!button) {
            continue;
        }
        const bool same = KYCalendarModel::isSameDay(contentArray_[static_cast<std::size_t>(i)]->date(), date);
        button->setSelected(same);
        if (same) {
            selectedButton_ = button;
        }
    }
}

void KYCalendarContentView::clickDayButton(Button& button) {
    // A second tap on the selected day does nothing, and the delegate is not told.
    if (&button == selectedButton_.get()) {
        return;
    }
    const int index = button.tag() - kFirstDayTag;
    // A tag outside the week's range is ignored.
    if (index < 0 || index >= static_cast<int>(contentArray_.size())) {
        return;
    }
    button.setSelected(true);
    if (selectedButton_) {
        selectedButton_->setSelected(false);
    }
    // The owning pointer, recovered from the reference that the action passes.
    selectedButton_ = std::static_pointer_cast<Button>(button.shared_from_this());
    // Keeps the tapped day's model, whose date the delegate receives below.
    calendarModel_ = contentArray_[static_cast<std::size_t>(index)];
    if (auto d = delegate()) {
        d->KYCalendarContentView(*this, calendarModel_->date());
    }
}

// MARK: - KYCalendarView

KYCalendarView::KYCalendarView(const QRectF& frame) : View(frame) {}

KYCalendarView::~KYCalendarView() = default;

std::shared_ptr<KYCalendarView> KYCalendarView::create(const QRectF& frame) {
    auto view = View::create<KYCalendarView>(frame);
    view->configUI();
    return view;
}

void KYCalendarView::configUI() {
    const Color green = UIColorKYAdditions::colorWithHex(kBackgroundHex);
    setBackgroundColor(green);
    // shared_from_this requires the view to be owned by a shared_ptr already; create builds it
    // through View::create before calling configUI.
    auto self = std::static_pointer_cast<KYCalendarView>(shared_from_this());

    calendarScrollView_ = View::create<ScrollView>();
    calendarScrollView_->setPagingEnabled(true);
    calendarScrollView_->setShowsHorizontalScrollIndicator(false);
    calendarScrollView_->setDelegate(std::static_pointer_cast<ScrollViewDelegate>(self));
    // The day buttons answer the very touch-down; held until the touch is
    // known not to be a swipe, a swipe selects no day on its way.
    calendarScrollView_->panGestureRecognizer()->setDelaysTouchesBegan(true);
    addSubview(calendarScrollView_);

    // The leading :: names the row class, because inside this class KYCalendarContentView also
    // names the tap method.
    lastWeek_ = View::create<::KYCalendarContentView>();
    currentWeek_ = View::create<::KYCalendarContentView>();
    nextWeek_ = View::create<::KYCalendarContentView>();
    for (const auto& row : {lastWeek_, currentWeek_, nextWeek_}) {
        row->setBackgroundColor(green);
        calendarScrollView_->addSubview(row);
    }
    // Taps happen on the week on screen only.
    currentWeek_->setDelegate(std::static_pointer_cast<KYCalendarContentViewDelegate>(self));
    // The rows get their frames before reset fills them, so the first placeDays already sees their
    // widths.
    placeRows();
    reset();
}

// The three weeks side by side, each as large as the strip; at a new width
// the middle one is brought back on screen.
void KYCalendarView::placeRows() {
    const double width = bounds().width();
    const double height = bounds().height();
    // Read before the frame changes. Example: at width 375 the content is 1125 wide, and the
    // middle row starts at x 375.
    const double oldWidth = calendarScrollView_->bounds().width();
    calendarScrollView_->setFrame(QRectF(0, 0, width, height));
    calendarScrollView_->setContentSize(QSizeF(3 * width, height));
    lastWeek_->setFrame(QRectF(0, 0, width, height));
    currentWeek_->setFrame(QRectF(width, 0, width, height));
    nextWeek_->setFrame(QRectF(2 * width, 0, width, height));
    // An unchanged width leaves the offset where the scroll view holds it.
    if (width != oldWidth) {
        calendarScrollView_->setContentOffset(QPointF(width, 0));
    }
}

void KYCalendarView::layoutSubviews() {
    View::layoutSubviews();
    placeRows();
}

KYCalendarWeek KYCalendarView::getWeekFromDate(Date date) {
    // Example: a Wednesday (3) gives day offsets 1 - 3 + i = -2 ... 4, Monday to Sunday.
    const int weekday = NSDateKYAdditions::weekdayWithDate(date); // Monday 1 ... Sunday 7
    const auto source = dataSource();
    KYCalendarWeek week;
    week.reserve(::KYCalendarContentView::kDayCount);
    for (int i = 0; i < ::KYCalendarContentView::kDayCount; ++i) {
        auto day = std::make_shared<KYCalendarModel>();
        // Days differ by whole multiples of 86400 seconds, so each keeps the time of day of date.
        day->setDate(date.addingTimeInterval((1 - weekday + i) * kSecondsPerDay));
        // Without a data source, no day has a task or is finished.
        day->setHasTask(source && source->taskExistInKYCalendarView(*this, day->date()));
        day->setIsFinished(source && source->taskFinishedInKYCalendarView(*this, day->date()));
        week.push_back(std::move(day));
    }
    return week;
}

void KYCalendarView::fill(::KYCalendarContentView& row, Date date) {
    row.setContentArray(getWeekFromDate(date));
    // Restores the selection after the new week replaced the old one; a row whose week lacks that
    // day selects nothing.
    row.setSelectedDate(selectedDate_);
}

void KYCalendarView::fillRows(Date middle) {
    fill(*currentWeek_, middle);
    fill(*lastWeek_, middle.addingTimeInterval(-kSecondsPerWeek));
    fill(*nextWeek_, middle.addingTimeInterval(kSecondsPerWeek));
}

void KYCalendarView::reset() {
    const Date now = serverNow();
    todayDate_ = now;
    currentDate_ = now;
    selectedDate_ = now;
    fillRows(now);
    // Calls the tap method itself, as a tap on today would: the outer rows and the strip's
    // delegate learn the selection.
    KYCalendarContentView(*currentWeek_, now);
}

void KYCalendarView::backToToday() {
    currentDate_ = todayDate_;
    selectedDate_ = todayDate_;
    fillRows(currentDate_);
    // todayDate_ is the day of the last reset, not a fresh server time.
    KYCalendarContentView(*currentWeek_, todayDate_);
}

void KYCalendarView::reloadData() {
    // Only the middle row is refilled; the outer rows keep their marks until the next week turn
    // refills all three.
    fill(*currentWeek_, currentDate_);
}

bool KYCalendarView::isSelectedDatePass() const {
    // Compares the full dates, time of day included.
    return selectedDate_ < todayDate_;
}

const KYCalendarWeek& KYCalendarView::currentWeekDates() const {
    return currentWeek_->contentArray();
}

void KYCalendarView::KYCalendarContentView(::KYCalendarContentView& view, Date selectedDate) {
    selectedDate_ = selectedDate;
    const bool isToday = KYCalendarModel::isSameDay(selectedDate, todayDate_);
    // The middle row already shows this selection, since it was tapped or has just been filled, so
    // only the outer rows are updated here.
    lastWeek_->setSelectedDate(selectedDate);
    nextWeek_->setSelectedDate(selectedDate);
    if (auto d = delegate()) {
        d->KYCalendarView(*this, selectedDate, isToday);
    }
}

void KYCalendarView::scrollViewDidEndDecelerating(ScrollView& scrollView) {
    if (&scrollView == calendarScrollView_.get()) {
        turnWeek();
    }
}

void KYCalendarView::scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {
    // A drag that stops right on a page without moving on never
    // decelerates: it turns the week now.
    if (&scrollView == calendarScrollView_.get() && !willDecelerate) {
        turnWeek();
    }
}

void KYCalendarView::turnWeek() {
    const double width = bounds().width();
    if (width <= 0) {
        return;
    }
    // Example at width 375: offset 750 is page 2, one week ahead; offset 0 is page 0, one week
    // back; offset 375.3 is page 1 at rest, and nothing changes.
    const double pages = calendarScrollView_->contentOffset().x() / width;
    const double page = std::round(pages);
    // Only a row at rest counts; page 1 is the week already on screen.
    if (std::abs(pages - page) * width > 0.5 || page == 1) {
        return;
    }
    const Date old = currentDate_;
    const double step = page < 1 ? -kSecondsPerWeek : kSecondsPerWeek;
    // Example going forward from week W: the middle row gets W+1, the next row W+2 and the last
    // row W. The offset then jumps back to the middle, so the week swiped to stays in view.
    fill(*currentWeek_, old.addingTimeInterval(step));
    fill(page < 1 ? *lastWeek_ : *nextWeek_, old.addingTimeInterval(2 * step));
    fill(page < 1 ? *nextWeek_ : *lastWeek_, old);
    currentDate_ = old.addingTimeInterval(step);
    calendarScrollView_->setContentOffset(QPointF(width, 0));
    // True only when the turn lands on the day of the last reset and that day is also the selected
    // one.
    const bool todaySelected =
        KYCalendarModel::isSameDay(currentDate_, todayDate_) && KYCalendarModel::isSameDay(currentDate_, selectedDate_);
    if (auto d = delegate()) {
        // getWeekFromDate runs again, asking the data source a second time; the delegate gets new
        // models, not the row's own.
        d->KYCalendarView(*this, getWeekFromDate(currentDate_), todaySelected);
    }
}
