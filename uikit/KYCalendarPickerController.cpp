/*
 * A date picker sheet that slides a white panel up from below the screen, with Cancel and OK on a
 * bar over the picker. A tap on the sheet's view closes it. create() makes the sheet its own
 * transitioning delegate, so presenting and dismissing use
 * KYCalendarPickerControllerAnimationController in its two styles. Each way out (a tap on the
 * view, Cancel or OK) goes through close(), which dismisses once and tells the delegate only after
 * the dismissal has finished. Picked values reach the delegate as they change, and once more on
 * OK.
 */
#include "uikit/KYCalendarPickerController.h"

#include "uikit/KYCalendarPickerControllerAnimationController.h"
#include "uikit/KYCalendarPickerLook.h"

#include "frame/UIColorKYAdditions.h"

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/TimeZone.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/DatePicker.h"
#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;
using namespace KYCalendarPickerLook;

std::shared_ptr<KYCalendarPickerController> KYCalendarPickerController::create() {
    std::shared_ptr<KYCalendarPickerController> sheet(new KYCalendarPickerController());
    sheet->setModalPresentationStyle(ModalPresentationStyle::Custom);
    // Being its own delegate, the sheet is asked by both animationControllerFor methods below for
    // the custom transition.
    sheet->setTransitioningDelegate(sheet);
    return sheet;
}

KYCalendarPickerController::KYCalendarPickerController() = default;

KYCalendarPickerController::~KYCalendarPickerController() = default;

// Parts

const std::shared_ptr<View>& KYCalendarPickerController::pickView() {
    // Made on first use, with its top at the screen's height, just out of sight below the bottom
    // edge, where the presenting animation finds it.
    if (!pickView_) {
        const ScreenMetrics screen = AppInfo::shared().screen();
        pickView_ = View::create(QRectF(0, screen.height, screen.width, kPanelHeight));
        pickView_->setBackgroundColor(Color::white());
    }
    return pickView_;
}

const std::shared_ptr<View>& KYCalendarPickerController::bannerView() {
    if (!bannerView_) {
        const double width = AppInfo::shared().screen().width;
        bannerView_ = View::create(QRectF(0, 0, width, kBarHeight));
        bannerView_->setBackgroundColor(Color::white());
        auto line = View::create(QRectF(0, 0, width, kLineHeight));
        line->setBackgroundColor(colorWithHex(kLineColor));
        bannerView_->addSubview(line);
        bannerView_->addSubview(makeButton(kCancelTitle, kButtonInset));
        // For example, a 375-wide screen with inset 10 and button width 60 puts OK at x 305, its
        // right edge 10 from the screen's.
        bannerView_->addSubview(makeButton(kOkTitle, width - kButtonInset - kButtonWidth));
        auto tap = std::make_shared<TapGestureRecognizer>();
        tap->addTarget(owner(), [this](GestureRecognizer&) { bannerViewTap(); });
        bannerView_->addGestureRecognizer(tap);
    }
    return bannerView_;
}

std::shared_ptr<Button> KYCalendarPickerController::makeButton(const QString& title, double x) {
    auto button = View::create<Button>();
    button->setFrame(QRectF(x, 0, kButtonWidth, kBarHeight));
    button->setTitle(title);
    button->setTitleColor(colorWithHex(kButtonColor));
    button->titleLabel()->setFont(Font::system(kButtonFontSize));
    // The action is chosen by title: a button titled kCancelTitle cancels, and any other title
    // confirms.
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
        // Sized to the panel's bounds, so it fills the panel; the bar added after it in
        // viewDidLoad lies over its top.
        datePicker_ = View::create<DatePicker>(pickView()->bounds());
        datePicker_->setTimeZone(TimeZone::defaultZone());
        datePicker_->setLocale(kLocale);
        datePicker_->setBackgroundColor(Color::white());
        // The earliest date comes from parsing kMinimumDateText with kMinimumDateFormat. The
        // latest date, and the first one shown, is the moment the picker is made.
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
    // A request made while a dismissal is under way is dropped, so the delegate hears of one way
    // out per closing.
    if (closing_) {
        return;
    }
    closing_ = true;
    // Set by the completion. If dismissal completes inside the call, closing_ was already reset
    // there, and the check below must not touch it.
    auto finished = std::make_shared<bool>(false);
    // The sheet is kept until the delegate has heard of it.
    auto self = std::static_pointer_cast<KYCalendarPickerController>(shared_from_this());
    dismissViewController(true, [finished, self, after = std::move(after)] {
        *finished = true;
        // The same sheet may be shown again, and must close again.
        self->closing_ = false;
        after(*self);
    });
    if (!isBeingDismissed() && !*finished) {
        closing_ = false; // refused (its presentation still runs): a later tap may close it
    }
}

void KYCalendarPickerController::dismissController() {
    close([](KYCalendarPickerController& sheet) {
        // Closing from a tap on the view reports a plain dismissal, once the sheet is gone.
        if (auto delegate = sheet.delegate()) {
            delegate->KYCalendarPickerControllerDismiss(sheet);
        }
    });
}

void KYCalendarPickerController::cancel(Button& button) {
    // The completion holds the pressed button, so the delegate can still be handed it after the
    // sheet has gone.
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
            // The final valueChanged reaches the delegate before okButtonDidClick, and both come
            // after the dismissal.
            delegate->okButtonDidClick(sheet, *button);
        }
    });
}

void KYCalendarPickerController::valueChanged(DatePicker& picker) {
    auto delegate = this->delegate();
    if (!delegate) {
        return;
    }
    // In countdown mode the picker's duration is reported, otherwise its date. With no delegate
    // the picker is not read.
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
    tap->addTarget(owner(), [this](GestureRecognizer&) { dismissController(); });
    view()->addGestureRecognizer(tap);
    // The panel goes onto the view first, then the picker, then the bar, so the bar is drawn above
    // the picker.
    view()->addSubview(pickView());
    pickView()->addSubview(datePicker());
    pickView()->addSubview(bannerView());
    const auto& picker = datePicker();
    // A date equal to or later than the maximum is set to the maximum itself; with no maximum the
    // date is left alone.
    if (picker->maximumDate() && !(picker->date() < *picker->maximumDate())) {
        picker->setDate(*picker->maximumDate());
    }
}

// ViewControllerTransitioning:

std::shared_ptr<AnimatedTransitioning> KYCalendarPickerController::animationControllerForPresented(ViewController&,
                                                                                                  ViewController&) {
    // A new animation controller is made for each presentation and each dismissal.
    return std::make_shared<KYCalendarPickerControllerAnimationController>(
        KYCalendarPickerControllerAnimationController::Presenting);
}

std::shared_ptr<AnimatedTransitioning> KYCalendarPickerController::animationControllerForDismissed(ViewController&) {
    return std::make_shared<KYCalendarPickerControllerAnimationController>(
        KYCalendarPickerControllerAnimationController::Dismissing);
}
