/*
 * Implements a painted wheel picker whose value lives in date_ or countDown_, and whose wheels are
 * offsets derived from that value. placeWheels turns the value into wheel offsets. Pan drags and
 * touch tracking move the offsets. A repeating frame timer calls step, which advances each moving
 * wheel's Deceleration by elapsed time. When a wheel comes to rest, commitRow turns its row back
 * into the value, placeWheels realigns the other wheels, and reportIfChanged sends ValueChanged.
 * The bounds are held twice: as Dates for clamping the value, and as Days in the calendar's zone
 * for enabling rows, so boundsChanged must run before anything reads rows after a bound or zone
 * change.
 */
#include "platform/toolkit/controls/DatePicker.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/gestures/PanGestureRecognizer.h"
#include "platform/toolkit/gestures/Touch.h"
#include "platform/toolkit/text/TextEngine.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace platform {

namespace {

// Period of the repeating frame timer; step measures motion from elapsed scheduler time rather
// than counting ticks, so a late frame does not slow a wheel.
constexpr double kFrameInterval = 1.0 / 60;
// Years the year wheel offers, as far as dates are read and written.
constexpr int kFirstYear = 1;
// The year wheel has 9999 rows and row r stands for year r + 1, so 2026 sits at row 2025, offset
// 2025 * 36 = 72900.
constexpr int kLastYear = 9999;

} // namespace

namespace {

// Drops the time of day; Days compare as tuples, year first, then month, then day, which is what
// isRowEnabled relies on.
DatePicker::Day dayOf(const DateComponents& c) {
    return {c.year, c.month, c.day};
}

} // namespace

Color DatePicker::textColor() {
    return Color::black();
}

Color DatePicker::disabledTextColor() {
    return Color::rgb(0xB4 / 255.0, 0xB4 / 255.0, 0xB4 / 255.0);
}

Color DatePicker::bandLineColor() {
    return Color::rgb(0xC8 / 255.0, 0xC7 / 255.0, 0xCC / 255.0);
}

// reportedDate_ starts equal to date_, so nothing is reported until a wheel rests on another
// value.
DatePicker::DatePicker(const QRectF& frame) : Control(frame), date_(Date::now()), reportedDate_(date_) {
    setOpaque(false);
    pan_ = std::make_shared<PanGestureRecognizer>();
    pan_->setMaximumNumberOfTouches(1);
    // The pan is the only way a wheel follows a finger. keep holds the picker for the call, since
    // panChanged can end in sendActions, and an action may destroy the control.
    pan_->addTarget(owner(), [this](GestureRecognizer& recognizer) {
        auto keep = weak_from_this().lock();
        panChanged(static_cast<PanGestureRecognizer&>(recognizer));
    });
    addGestureRecognizer(pan_);
    // Puts the wheels on today's rows with no animation.
    placeWheels(false);
}

DatePicker::~DatePicker() {
    // Stops the repeating timer so step is not called on a destroyed picker.
    if (frameTimer_) {
        frameTimer_->invalidate();
    }
}

// Settings

void DatePicker::setDatePickerMode(DatePickerMode mode) {
    // Setting the same mode returns early, leaving the wheels' motion untouched.
    if (mode == mode_) {
        return;
    }
    mode_ = mode;
    // The wheels now stand for other fields: none goes on moving.
    for (auto& wheel : wheels_) {
        // Resets offset, flags and motion; placeWheels below then puts each wheel on its new
        // field's row at once.
        wheel = Wheel{};
    }
    // Later pan events are ignored (they check draggedWheel_ < 0), and endTracking finds no caught
    // wheel to settle.
    draggedWheel_ = caughtWheel_ = -1;
    placeWheels(false);
}

void DatePicker::setTimeZone(const TimeZone& zone) {
    // date_ is the same instant, but its components and the bounds' days may differ in the new
    // zone, so the days are recomputed before the wheels are placed.
    calendar_ = Calendar(zone);
    boundsChanged();
    placeWheels(false);
}

void DatePicker::boundsChanged() {
    // An unset bound leaves its Day empty, which isRowEnabled treats as open on that side.
    minimumDay_.reset();
    maximumDay_.reset();
    if (minimumDate_) {
        minimumDay_ = dayOf(calendar_.components(*minimumDate_));
    }
    if (maximumDate_) {
        maximumDay_ = dayOf(calendar_.components(*maximumDate_));
    }
}

void DatePicker::setLocale(const QString& locale) {
    // Titles are built at draw time, so a redraw is enough; the layout cache is keyed by title
    // text, so each locale's titles get their own entries.
    locale_ = locale;
    setNeedsDisplay();
}

// Value

Date DatePicker::clamped(Date date) const {
    // The setters keep minimum <= maximum, so the result lies within every bound that is set.
    if (maximumDate_ && date > *maximumDate_) {
        date = *maximumDate_;
    }
    if (minimumDate_ && date < *minimumDate_) {
        date = *minimumDate_;
    }
    return date;
}

void DatePicker::setDate(Date date, bool animated) {
    // Setting reportedDate_ too means a value set from code is never reported, nor is a later rest
    // on that same value.
    date_ = reportedDate_ = clamped(date);
    placeWheels(animated);
}

void DatePicker::setMinimumDate(std::optional<Date> date) {
    minimumDate_ = date;
    // A minimum past the maximum pulls the maximum up to it: with the maximum in May and the
    // minimum set to June, both become June.
    if (minimumDate_ && maximumDate_ && *maximumDate_ < *minimumDate_) {
        maximumDate_ = minimumDate_;
    }
    // Days first, so the placement done inside setDate sees the new enabled rows; setDate then
    // re-clamps the current date.
    boundsChanged();
    setDate(date_, false);
}

void DatePicker::setMaximumDate(std::optional<Date> date) {
    maximumDate_ = date;
    if (minimumDate_ && maximumDate_ && *maximumDate_ < *minimumDate_) {
        minimumDate_ = maximumDate_;
    }
    boundsChanged();
    setDate(date_, false);
}

void DatePicker::setCountDownDuration(double seconds, bool animated) {
    // Clamped, then floored to whole minutes: 3725 s is 62.08 minutes, so 62, stored as 3720 s;
    // negative input gives 0.
    const double minutes = std::floor(std::clamp(seconds, 0.0, kLongestCountDown) / 60);
    // Both are set, so this value is never reported.
    countDown_ = reportedCountDown_ = minutes * 60;
    placeWheels(animated);
}

DateComponents DatePicker::shownComponents() const {
    // The components keep the time of day, which commitRow carries into the rebuilt date.
    return calendar_.components(date_);
}

// Wheels

int DatePicker::numberOfWheels() const {
    // wheels_ has three slots; the third is unused in count-down mode.
    return mode_ == DatePickerMode::Date ? 3 : 2;
}

// No range check; callers pass 0 to numberOfWheels() - 1.
DatePicker::Field DatePicker::fieldOf(int wheel) const {
    if (mode_ == DatePickerMode::CountDownTimer) {
        return wheel == 0 ? Field::Hour : Field::Minute;
    }
    return wheel == 0 ? Field::Year : wheel == 1 ? Field::Month : Field::Day;
}

int DatePicker::firstValue(Field field) const {
    switch (field) {
    case Field::Year:
        return kFirstYear;
    case Field::Month:
    case Field::Day:
        return 1;
    case Field::Hour:
    case Field::Minute:
        return 0;
    }
    return 0;
}

int DatePicker::valueCount(Field field) const {
    switch (field) {
    case Field::Year:
        return kLastYear - kFirstYear + 1;
    case Field::Month:
        return 12;
    case Field::Day: {
        const DateComponents c = shownComponents();
        // The day wheel's row count follows the shown month: February 2024 has 29 rows. It changes
        // as soon as a year or month is committed.
        return Calendar::daysInMonth(c.year, c.month);
    }
    case Field::Hour:
        return 24;
    case Field::Minute:
        return 60;
    }
    return 0;
}

int DatePicker::numberOfRows(int wheel) const {
    // A wheel out of range has no rows, which makes titleForRow and isRowEnabled reject every row
    // of it.
    return wheel >= 0 && wheel < numberOfWheels() ? valueCount(fieldOf(wheel)) : 0;
}

int DatePicker::valueOfRow(int wheel, int row) const {
    return firstValue(fieldOf(wheel)) + row;
}

int DatePicker::rowOfValue(int wheel) const {
    const Field field = fieldOf(wheel);
    int value = 0;
    if (mode_ == DatePickerMode::CountDownTimer) {
        // 3720 s is 62 minutes: hour row 1, minute row 2.
        const int minutes = int(countDown_ / 60);
        value = field == Field::Hour ? minutes / 60 : minutes % 60;
    } else {
        const DateComponents c = shownComponents();
        value = field == Field::Year ? c.year : field == Field::Month ? c.month : c.day;
    }
    // Keeps the row inside the wheel, so a year outside 1 to 9999 pins to the first or last row.
    return std::clamp(value - firstValue(field), 0, numberOfRows(wheel) - 1);
}

QString DatePicker::titleForRow(int wheel, int row) const {
    if (row < 0 || row >= numberOfRows(wheel)) {
        return QString();
    }
    const QString number = QString::number(valueOfRow(wheel, row));
    // Any locale not starting with "zh" gets the bare number.
    if (!locale_.startsWith(QStringLiteral("zh"))) {
        return number;
    }
    switch (fieldOf(wheel)) {
    case Field::Year:
        return number + QStringLiteral("年");
    case Field::Month:
        return number + QStringLiteral("月");
    case Field::Day:
        return number + QStringLiteral("日");
    case Field::Hour:
        return number + QStringLiteral("小时");
    case Field::Minute:
        return number + QStringLiteral("分钟");
    }
    return number;
}

bool DatePicker::isRowEnabled(int wheel, int row) const {
    if (row < 0 || row >= numberOfRows(wheel)) {
        return false;
    }
    if (mode_ == DatePickerMode::CountDownTimer) {
        return true;
    }
    // A row is enabled when some day it stands for lies within the bounds.
    const DateComponents c = shownComponents();
    const int value = valueOfRow(wheel, row);
    // Each row spans a range of days: a year row spans its 1 January to 31 December, a month row
    // spans days 1 to 31 of that month in the shown year, and a day row spans its one day.
    Day first{value, 1, 1};
    Day last{value, 12, 31};
    if (fieldOf(wheel) == Field::Month) {
        first = {c.year, value, 1};
        last = {c.year, value, 31};
    } else if (fieldOf(wheel) == Field::Day) {
        first = last = {c.year, c.month, value};
    }
    // A row is disabled only when its whole span lies before the minimum or after the maximum.
    // With a minimum of 15 March 2024, the 2023 row ends on (2023,12,31) and is disabled, while
    // the March row ends on (2024,3,31) and stays enabled.
    return !(minimumDay_ && last < *minimumDay_) && !(maximumDay_ && first > *maximumDay_);
}

int DatePicker::nearestEnabledRow(int wheel, int row) const {
    const int count = numberOfRows(wheel);
    row = std::clamp(row, 0, std::max(0, count - 1));
    // The search goes outward, checking the lower row first at each distance, so a tie goes to the
    // lower row. Candidates off the wheel count as disabled. With a minimum day of 15, row 10 (day
    // 11) finds row 14 at distance 4.
    for (int distance = 0; distance < count; ++distance) {
        if (isRowEnabled(wheel, row - distance)) {
            return row - distance;
        }
        if (isRowEnabled(wheel, row + distance)) {
            return row + distance;
        }
    }
    // With no enabled row at all, the clamped input row is kept.
    return row;
}

int DatePicker::selectedRow(int wheel) const {
    if (wheel < 0 || wheel >= numberOfWheels()) {
        return -1;
    }
    const Wheel& w = wheels_[size_t(wheel)];
    // A decelerating wheel reports the row it will land on, not the row it is passing.
    const double offset = w.moving ? w.motion.restingPosition() : w.offset;
    // Rounds to the nearest row: an offset of 50 is 1.39 rows, giving row 1; an offset of 55 is
    // 1.53, giving row 2.
    return std::clamp(int(std::lround(offset / kRowHeight)), 0, numberOfRows(wheel) - 1);
}

double DatePicker::offsetOfWheel(int wheel) const {
    return wheel >= 0 && wheel < numberOfWheels() ? wheels_[size_t(wheel)].offset : 0;
}

bool DatePicker::isWheelMoving(int wheel) const {
    if (wheel < 0 || wheel >= numberOfWheels()) {
        return false;
    }
    return wheels_[size_t(wheel)].moving || wheels_[size_t(wheel)].dragging;
}

double DatePicker::maxOffset(int wheel) const {
    // The last row's offset: 12 months give 11 * 36 = 396.
    return std::max(0, numberOfRows(wheel) - 1) * kRowHeight;
}

std::array<double, DatePicker::kMaxWheels> DatePicker::wheelWidths() const {
    if (mode_ == DatePickerMode::CountDownTimer) {
        // The zero width keeps the unused third slot out of the total.
        return {kCountDownWheelWidth, kCountDownWheelWidth, 0};
    }
    return {kYearWheelWidth, kMonthWheelWidth, kDayWheelWidth};
}

QRectF DatePicker::rectForWheel(int wheel) const {
    if (wheel < 0 || wheel >= numberOfWheels()) {
        return QRectF();
    }
    const auto widths = wheelWidths();
    double total = 0;
    for (double width : widths) {
        total += width;
    }
    const QRectF b = bounds();
    // Wheels shrink together to fit the bounds but never grow. A 216-point-wide picker in date
    // mode scales 270 down by 0.8, giving widths 88, 64 and 64 from x = 0. At 320 wide the scale
    // is 1 and the wheels start at x = 25.
    const double scale = total > b.width() ? b.width() / total : 1;
    double x = b.left() + (b.width() - total * scale) / 2;
    for (int i = 0; i < wheel; ++i) {
        x += widths[size_t(i)] * scale;
    }
    return QRectF(x, b.top(), widths[size_t(wheel)] * scale, b.height());
}

QRectF DatePicker::selectionBand() const {
    const QRectF b = bounds();
    return QRectF(b.left(), b.center().y() - kRowHeight / 2, b.width(), kRowHeight);
}

int DatePicker::wheelAt(double x) const {
    // The outer wheels take the margins beside them.
    const int count = numberOfWheels();
    // Only the right edges of all but the last wheel are compared, so any x, even one outside the
    // wheels, maps to a valid wheel.
    for (int wheel = 0; wheel + 1 < count; ++wheel) {
        if (x < rectForWheel(wheel).right()) {
            return wheel;
        }
    }
    return count - 1;
}

// Motion

void DatePicker::placeWheels(bool animated, bool keepMoving) {
    for (int wheel = 0; wheel < numberOfWheels(); ++wheel) {
        const Wheel& w = wheels_[size_t(wheel)];
        // A held wheel keeps its position: one being dragged, one stopped by a touch, or, when
        // keepMoving is set, one still decelerating.
        const bool held = w.dragging || wheel == caughtWheel_ || (keepMoving && w.moving);
        if (!held) {
            moveWheelTo(wheel, rowOfValue(wheel) * kRowHeight, 0, animated);
        }
    }
    setNeedsDisplay();
}

void DatePicker::moveWheelTo(int wheel, double offset, double velocity, bool animated) {
    Wheel& w = wheels_[size_t(wheel)];
    w.motion = animated ? Deceleration::spring(w.offset, velocity, offset) : Deceleration::rest(offset);
    // A motion with no duration places the wheel at once and schedules no frames.
    if (w.motion.duration() == 0) {
        w.offset = offset;
        w.moving = false;
        return;
    }
    w.moving = true;
    // step measures the motion from this start time.
    w.motionStart = Scheduler::main().now();
    startFrames();
}

void DatePicker::startFrames() {
    // One timer drives every wheel; a running one is reused.
    if (frameTimer_ && frameTimer_->isValid()) {
        return;
    }
    // Common mode: the wheels turn on while the run loop tracks.
    frameTimer_ = Timer::scheduled(
        kFrameInterval, true, owner(), [this](Timer&) { step(); }, RunLoopMode::Common);
}

void DatePicker::step() {
    // wheelsCameToRest can send actions that release the picker; keep holds it until step returns.
    auto keep = weak_from_this().lock();
    const double now = Scheduler::main().now();
    std::vector<int> rested;
    bool moving = false;
    for (int wheel = 0; wheel < numberOfWheels(); ++wheel) {
        Wheel& w = wheels_[size_t(wheel)];
        if (!w.moving) {
            continue;
        }
        const double t = now - w.motionStart;
        w.offset = w.motion.positionAt(t);
        // A finished wheel snaps to its exact resting offset, so commitRow reads a whole row.
        if (w.motion.isFinishedAt(t)) {
            w.offset = w.motion.restingPosition();
            w.moving = false;
            rested.push_back(wheel);
        } else {
            moving = true;
        }
    }
    setNeedsDisplay();
    // The timer stops before rows are committed. If the placement in wheelsCameToRest starts new
    // springs, startFrames then makes a fresh timer instead of finding this one about to be
    // dropped.
    if (!moving && frameTimer_) {
        frameTimer_->invalidate();
        frameTimer_.reset();
    }
    if (!rested.empty()) {
        wheelsCameToRest(rested);
    }
}

void DatePicker::commitRow(int wheel) {
    const int row =
        std::clamp(int(std::lround(wheels_[size_t(wheel)].offset / kRowHeight)), 0, numberOfRows(wheel) - 1);
    const int value = valueOfRow(wheel, row);
    if (mode_ == DatePickerMode::CountDownTimer) {
        // The other wheel's field comes from the current duration: from 1 h 2 min, the minute
        // wheel resting on row 30 gives 90 minutes, which is 5400 s.
        const int minutes = int(countDown_ / 60);
        const int hours = fieldOf(wheel) == Field::Hour ? value : minutes / 60;
        const int mins = fieldOf(wheel) == Field::Minute ? value : minutes % 60;
        countDown_ = (hours * 60 + mins) * 60.0;
        return;
    }
    DateComponents c = shownComponents();
    switch (fieldOf(wheel)) {
    case Field::Year:
        c.year = value;
        break;
    case Field::Month:
        c.month = value;
        break;
    default:
        c.day = value;
        break;
    }
    // The 31st of a month turned to a shorter one is that month's last day.
    c.day = std::min(c.day, Calendar::daysInMonth(c.year, c.month));
    date_ = clamped(calendar_.date(c));
}

void DatePicker::wheelsCameToRest(const std::vector<int>& wheels) {
    // All rested wheels are committed before a single placement, in the order step listed them.
    for (int wheel : wheels) {
        commitRow(wheel);
    }
    // The wheels at rest follow what the value became (a day shortened by
    // the month, a date brought back within the bounds); those still
    // turning make their own value when they stop.
    placeWheels(true, true);
    reportIfChanged();
}

void DatePicker::reportIfChanged() {
    if (mode_ == DatePickerMode::CountDownTimer) {
        // Compared with what targets last heard, so a wheel that comes back to the same value
        // sends nothing.
        if (countDown_ == reportedCountDown_) {
            return;
        }
        reportedCountDown_ = countDown_;
    } else {
        if (date_ == reportedDate_) {
            return;
        }
        reportedDate_ = date_;
    }
    sendActions(ControlEvent::ValueChanged);
}

void DatePicker::panChanged(PanGestureRecognizer& pan) {
    switch (pan.state()) {
    case GestureRecognizer::State::Began: {
        // Location minus translation is where the finger first came down, so the wheel chosen is
        // the one first touched, even if the finger has crossed into another wheel before the pan
        // began.
        const QPointF start = pan.locationInView(this) - pan.translationInView(this);
        draggedWheel_ = wheelAt(start.x());
        // The pan takes over any wheel a touch had stopped, so endTracking will not also settle
        // it.
        caughtWheel_ = -1;
        Wheel& w = wheels_[size_t(draggedWheel_)];
        w.moving = false;
        w.dragging = true;
        // The wheel follows the finger from here: the pan's threshold is not
        // made up for with a jump.
        lastTranslation_ = pan.translationInView(this).y();
        break;
    }
    case GestureRecognizer::State::Changed: {
        if (draggedWheel_ < 0) {
            break;
        }
        const double y = pan.translationInView(this).y();
        Wheel& w = wheels_[size_t(draggedWheel_)];
        // Moving the finger down lowers the offset, toward earlier rows: a translation going from
        // 10 to 46 moves the wheel back one row. The clamp allows no overscroll past the first or
        // last row.
        w.offset = std::clamp(w.offset - (y - lastTranslation_), 0.0, maxOffset(draggedWheel_));
        lastTranslation_ = y;
        setNeedsDisplay();
        break;
    }
    case GestureRecognizer::State::Ended:
    case GestureRecognizer::State::Cancelled: {
        if (draggedWheel_ < 0) {
            break;
        }
        const int wheel = std::exchange(draggedWheel_, -1);
        wheels_[size_t(wheel)].dragging = false;
        const bool ended = pan.state() == GestureRecognizer::State::Ended;
        // Negated so the velocity runs the same way as the offset; a cancelled pan has no velocity
        // and springs.
        const double velocity = ended ? -pan.velocityInView(this).y() : 0;
        Wheel& w = wheels_[size_t(wheel)];
        const bool flick = std::abs(velocity) > kFlickSpeed;
        // A flick coasts; the point where it would stop on its own is moved to the nearest enabled
        // row, and the wheel then decelerates onto exactly that row.
        const double natural = flick ? w.offset + Deceleration::coastDistance(velocity, kDecelerationRate) : w.offset;
        const int row = nearestEnabledRow(wheel, int(std::lround(natural / kRowHeight)));
        const double to = row * kRowHeight;
        w.motion =
            flick ? Deceleration::approach(w.offset, to, kDecelerationRate) : Deceleration::spring(w.offset, 0, to);
        // A motion with no duration commits at once, with no frames.
        if (w.motion.duration() == 0) {
            w.offset = to;
            wheelsCameToRest({wheel});
        } else {
            w.moving = true;
            w.motionStart = Scheduler::main().now();
            startFrames();
        }
        break;
    }
    default:
        break;
    }
}

// Control

bool DatePicker::beginTracking(const Touch& touch, const TouchEvent&) {
    // A finger on a turning wheel stops it where it is.
    const int wheel = wheelAt(touch.locationIn(this).x());
    // Only a moving wheel is caught; it stays at the offset step last gave it, and placeWheels
    // leaves it alone while caughtWheel_ names it.
    if (wheels_[size_t(wheel)].moving) {
        wheels_[size_t(wheel)].moving = false;
        caughtWheel_ = wheel;
    }
    return true;
}

void DatePicker::endTracking(const Touch*, const TouchEvent*) {
    // Nothing was caught, or the pan has already taken the wheel.
    if (caughtWheel_ < 0) {
        return;
    }
    // Let go without a drag: it settles on the nearest row it may rest on.
    const int wheel = std::exchange(caughtWheel_, -1);
    Wheel& w = wheels_[size_t(wheel)];
    const int row = nearestEnabledRow(wheel, int(std::lround(w.offset / kRowHeight)));
    // Springs with no velocity to the nearest enabled row, as a slow release of a drag does.
    w.motion = Deceleration::spring(w.offset, 0, row * kRowHeight);
    if (w.motion.duration() == 0) {
        w.offset = row * kRowHeight;
        wheelsCameToRest({wheel});
        return;
    }
    w.moving = true;
    w.motionStart = Scheduler::main().now();
    startFrames();
}

void DatePicker::cancelTracking(const TouchEvent* event) {
    // A drag that took the touch over carries the wheel on; any other
    // cancellation lets it settle.
    if (hasRecognized(pan_->state())) {
        caughtWheel_ = -1;
        return;
    }
    endTracking(nullptr, event);
}

// Drawing

const TextEngine::Layout& DatePicker::titleLayout(const QString& title) {
    auto found = titleLayouts_.find(title);
    if (found == titleLayouts_.end()) {
        // Clearing ends every earlier reference into the map; draw uses each layout before the
        // next call.
        if (titleLayouts_.size() >= kMaxTitleLayouts) {
            titleLayouts_.clear();
        }
        found = titleLayouts_.emplace(title, TextEngine::layout(title, font_)).first;
    }
    return found->second;
}

void DatePicker::draw(QPainter& painter, const QRectF&) {
    const QRectF b = bounds();
    if (b.isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF band = selectionBand();
    const QColor line = bandLineColor().qcolor();
    // Two hairlines mark the band, one at its top and one just inside its bottom.
    painter.fillRect(QRectF(b.left(), band.top(), b.width(), kBandLineWidth), line);
    painter.fillRect(QRectF(b.left(), band.bottom() - kBandLineWidth, b.width(), kBandLineWidth), line);

    const double middle = band.center().y();
    const double reach = b.height() / 2;
    for (int wheel = 0; wheel < numberOfWheels(); ++wheel) {
        const QRectF column = rectForWheel(wheel);
        const double offset = wheels_[size_t(wheel)].offset;
        // Only rows within half the height, plus one row each way, are laid out. At offset 72 in a
        // 216-point-tall picker, that is rows 0 to 6, capped at the last row.
        const int first = std::max(0, int(std::floor((offset - reach) / kRowHeight)) - 1);
        const int last = std::min(numberOfRows(wheel) - 1, int(std::ceil((offset + reach) / kRowHeight)) + 1);
        painter.save();
        painter.setClipRect(column);
        for (int row = first; row <= last; ++row) {
            // A row is centred in the band when its row * kRowHeight equals the offset.
            const double y = middle + row * kRowHeight - offset;
            const double distance = std::min(1.0, std::abs(y - middle) / reach);
            // Opacity falls linearly toward the edges. In a 216-point-tall picker, a row 36 points
            // from the middle gets 1 - 0.65 / 3, about 0.78.
            painter.setOpacity(1 - (1 - kEdgeOpacity) * distance);
            painter.setPen((isRowEnabled(wheel, row) ? textColor() : disabledTextColor()).qcolor());
            const TextEngine::Layout& layout = titleLayout(titleForRow(wheel, row));
            layout.draw(painter,
                        QPointF(column.center().x() - layout.size().width() / 2, y - layout.size().height() / 2));
        }
        painter.restore();
    }
    painter.restore();
}

} // namespace platform
