/*
 * Runs a bottom sheet for picking a date. A white panel holds a date picker, with a bar across its
 * top carrying a cancel and an ok button, over a view where a tap dismisses the sheet. The parts
 * are made on first access and put together in viewDidLoad. viewDidLayoutSubviews places the panel
 * on the screen or just below it, and the animation controllers move it between those places.
 * Every way out goes through close, which allows one dismissal at a time and tells the delegate
 * only once the dismissal has completed.
 */
#include "controls/KYCalendarPickerController.h"

#include "controls/KYCalendarPickerControllerAnimationController.h"
#include "controls/KYCalendarPickerLook.h"

#include "kit/UIColorKYAdditions.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/TimeZone.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/DatePicker.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;
using namespace KYCalendarPickerLook;

// The sheet uses custom presentation and is its own transitioning delegate, so the animation
// controllers made at the end of this file run its slide.
std::shared_ptr<KYCalendarPickerController> KYCalendarPickerController::create() {
    std::shared_ptr<KYCalendarPickerController> sheet(new KYCalendarPickerController());
    sheet->setModalPresentationStyle(ModalPresentationStyle::Custom);
    sheet->setTransitioningDelegate(sheet);
    return sheet;
}

KYCalendarPickerController::KYCalendarPickerController() = default;

KYCalendarPickerController::~KYCalendarPickerController() = default;

// Parts

const std::shared_ptr<View>& KYCalendarPickerController::pickView() {
    if (!pickView_) {
        // Only the height is used here: width and position come from panelFrame at each layout.
        pickView_ = View::create(QRectF(0, 0, 0, kPanelHeight));
        pickView_->setBackgroundColor(Color::white());
    }
    return pickView_;
}

QRectF KYCalendarPickerController::panelFrame(const QSizeF& screen, PanelPlace place) {
    // Shown puts the panel's bottom on the screen's bottom; Below puts its top there. For a screen
    // 600 points high and a 200-point panel, the top is 400 or 600.
    const double top = place == PanelPlace::Shown ? screen.height() - kPanelHeight : screen.height();
    return QRectF(0, top, screen.width(), kPanelHeight);
}

const std::shared_ptr<View>& KYCalendarPickerController::bannerView() {
    if (!bannerView_) {
        bannerView_ = View::create(QRectF(0, 0, 0, kBarHeight));
        bannerView_->setBackgroundColor(Color::white());
        auto line = View::create();
        line->setBackgroundColor(colorWithHex(kLineColor));
        bannerView_->addSubview(line);
        // A hairline along the bar's top edge.
        Constraints::make(line, [](ConstraintMaker& make) {
            make.top().left().right().equalToSuperview();
            make.height().equalTo(kLineHeight);
        });
        auto cancel = makeButton(kCancelTitle);
        bannerView_->addSubview(cancel);
        auto ok = makeButton(kOkTitle);
        bannerView_->addSubview(ok);
        // The two buttons at the bar's ends.
        Constraints::make(cancel, [](ConstraintMaker& make) {
            make.left().equalToSuperview().offset(kButtonInset);
            make.top().equalToSuperview();
            make.size().equalTo(QSizeF(kButtonWidth, kBarHeight));
        });
        Constraints::make(ok, [](ConstraintMaker& make) {
            make.right().equalToSuperview().offset(-kButtonInset);
            make.top().equalToSuperview();
            make.size().equalTo(QSizeF(kButtonWidth, kBarHeight));
        });
        auto tap = std::make_shared<TapGestureRecognizer>();
        tap->addTarget(owner(), [this](GestureRecognizer&) { bannerViewTap(); });
        bannerView_->addGestureRecognizer(tap);
    }
    return bannerView_;
}

std::shared_ptr<Button> KYCalendarPickerController::makeButton(const QString& title) {
    auto button = View::create<Button>();
    button->setTitle(title);
    button->setTitleColor(colorWithHex(kButtonColor));
    button->titleLabel()->setFont(Font::system(kButtonFontSize));
    // The title decides which action a button runs, so any button titled kCancelTitle cancels.
    const bool isCancel = title == kCancelTitle;
    button->addTarget(owner(), ControlEvent::TouchUpInside, [this, isCancel](Control& control) {
        auto& pressed = static_cast<Button&>(control);
        if (isCancel) {
            cancel(pressed);
        } else {
            ok(pressed);
        }
    });
    return button;
}

const std::shared_ptr<DatePicker>& KYCalendarPickerController::datePicker() {
    if (!datePicker_) {
        datePicker_ = View::create<DatePicker>(QRectF(0, 0, 0, kPanelHeight));
        datePicker_->setTimeZone(TimeZone::defaultZone());
        datePicker_->setLocale(kLocale);
        datePicker_->setBackgroundColor(Color::white());
        // The earliest date is parsed from fixed text. The latest date and the first shown date
        // are both the moment the picker is made, so no later day can be chosen.
        datePicker_->setMinimumDate(DateFormatter(kMinimumDateFormat).date(kMinimumDateText));
        const Date now = Date::now();
        datePicker_->setMaximumDate(now);
        datePicker_->setDate(now);
        datePicker_->setDatePickerMode(DatePickerMode::Date);
        datePicker_->addTarget(owner(), ControlEvent::ValueChanged,
                               [this](Control& control) { valueChanged(static_cast<DatePicker&>(control)); });
    }
    return datePicker_;
}

// Closing and reporting

void KYCalendarPickerController::close(std::function<void(KYCalendarPickerController&)> after) {
    // Taps that come while a dismissal is already running are ignored.
    if (closing_) {
        return;
    }
    closing_ = true;
    // Shared with the completion, so that once the call returns the code can tell whether the
    // dismissal has already finished.
    auto finished = std::make_shared<bool>(false);
    // The sheet is kept until the delegate has heard of it.
    auto self = std::static_pointer_cast<KYCalendarPickerController>(shared_from_this());
    dismissViewController(true, [finished, self, after = std::move(after)] {
        *finished = true;
        // The same sheet may be shown again, and must close again.
        self->closing_ = false;
        after(*self);
    });
    // A completion that has already run has reset closing_ itself. Only a dismissal that neither
    // began nor finished is undone here.
    if (!isBeingDismissed() && !*finished) {
        closing_ = false; // refused (its presentation still runs): a later tap may close it
    }
}

void KYCalendarPickerController::dismissController() {
    close([](KYCalendarPickerController& sheet) {
        if (auto delegate = sheet.delegate()) {
            delegate->KYCalendarPickerControllerDismiss(sheet);
        }
    });
}

void KYCalendarPickerController::cancel(Button& button) {
    // The pressed button is held by a shared pointer, so it still exists when the delegate is told
    // after the dismissal.
    close([button = std::static_pointer_cast<Button>(button.shared_from_this())](KYCalendarPickerController& sheet) {
        if (auto delegate = sheet.delegate()) {
            delegate->cancelButtonDidClick(sheet, *button);
        }
    });
}

void KYCalendarPickerController::ok(Button& button) {
    close([button = std::static_pointer_cast<Button>(button.shared_from_this())](KYCalendarPickerController& sheet) {
        // The delegate hears the value the sheet closed on once more.
        sheet.valueChanged(*sheet.datePicker());
        if (auto delegate = sheet.delegate()) {
            delegate->okButtonDidClick(sheet, *button);
        }
    });
}

void KYCalendarPickerController::valueChanged(DatePicker& picker) {
    // Without a delegate, value changes are dropped.
    auto delegate = this->delegate();
    if (!delegate) {
        return;
    }
    // A countdown picker reports its duration; any other mode reports its date.
    if (picker.datePickerMode() == DatePickerMode::CountDownTimer) {
        delegate->valueChanged(*this, KYCalendarPickerValue(picker.countDownDuration()));
    } else {
        delegate->valueChanged(*this, KYCalendarPickerValue(picker.date()));
    }
}

// ViewController:

void KYCalendarPickerController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto tap = std::make_shared<TapGestureRecognizer>();
    // A tap on the sheet's view closes it through dismissController, which tells the delegate
    // KYCalendarPickerControllerDismiss.
    tap->addTarget(owner(), [this](GestureRecognizer&) { dismissController(); });
    view()->addGestureRecognizer(tap);
    view()->addSubview(pickView());
    pickView()->addSubview(datePicker());
    // The bar is added after the picker, so it lies over the picker's top.
    pickView()->addSubview(bannerView());
    // The picker fills the panel, the bar lies across its top.
    Constraints::make(datePicker(), [](ConstraintMaker& make) { make.edges().equalToSuperview(); });
    Constraints::make(bannerView(), [](ConstraintMaker& make) {
        make.top().left().right().equalToSuperview();
        make.height().equalTo(kBarHeight);
    });
    const auto& picker = datePicker();
    // Keeps the first date no later than the maximum. datePicker sets both to the same moment, so
    // the date is not below the maximum and is set to it.
    if (picker->maximumDate() && !(picker->date() < *picker->maximumDate())) {
        picker->setDate(*picker->maximumDate());
    }
}

void KYCalendarPickerController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    // Along the screen's bottom once presented; a slide under way already
    // has its end as the panel's frame.
    const PanelPlace place = presentingViewController() && !isBeingDismissed() ? PanelPlace::Shown : PanelPlace::Below;
    pickView()->setFrame(panelFrame(view()->bounds().size(), place));
}

// ViewControllerTransitioning:

std::shared_ptr<AnimatedTransitioning> KYCalendarPickerController::animationControllerForPresented(ViewController&,
                                                                                                   ViewController&) {
    // Both directions use the same animation controller type, with the direction passed in.
    return std::make_shared<KYCalendarPickerControllerAnimationController>(
        KYCalendarPickerControllerAnimationController::Presenting);
}

std::shared_ptr<AnimatedTransitioning> KYCalendarPickerController::animationControllerForDismissed(ViewController&) {
    return std::make_shared<KYCalendarPickerControllerAnimationController>(
        KYCalendarPickerControllerAnimationController::Dismissing);
}
