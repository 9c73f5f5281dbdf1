#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/navigation/ViewController.h"
#include "platform/toolkit/navigation/ViewControllerTransitioning.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <variant>

namespace platform {
class Button;
class DatePicker;
class View;
} // namespace platform

class KYCalendarPickerController;

// What the sheet reports as the picked value: the picker's date, or, in
// count-down mode, its duration in seconds.
using KYCalendarPickerValue = std::variant<platform::Date, double>;

// Hears how the sheet closed and what was picked; every method is optional.
// The closing reports come once the sheet has gone from the screen.
class KYCalendarPickerControllerDelegate {
public:
    virtual ~KYCalendarPickerControllerDelegate() = default;
    // Closed by a tap on the screen outside the bar (above the panel).
    virtual void KYCalendarPickerControllerDismiss(KYCalendarPickerController& sheet) {}
    virtual void cancelButtonDidClick(KYCalendarPickerController& sheet, platform::Button& button) {}
    // After a last valueChanged with the value the sheet closed on.
    virtual void okButtonDidClick(KYCalendarPickerController& sheet, platform::Button& button) {}
    // Each value the picker comes to rest on while shown, and the final one
    // on "完成".
    virtual void valueChanged(KYCalendarPickerController& sheet, const KYCalendarPickerValue& value) {}
};

// A bottom sheet for picking a day: a white 216-point panel rises from the
// bottom edge with a date picker under a 40-point bar holding "取消" and
// "完成". The screen behind stays visible and undimmed; a tap on it (outside
// the bar and the picker) closes the sheet. Callers set the picker's bounds,
// mode and date through datePicker() before presenting it, and may keep the
// day they showed before opening in customData(), to go back to on cancel.
//
//   auto sheet = KYCalendarPickerController::create();
//   sheet->setDelegate(delegate); // held weakly
//   sheet->datePicker()->setMaximumDate(...);
//   screen->presentViewController(sheet, true);
class KYCalendarPickerController : public platform::ViewController, public platform::ViewControllerTransitioning {
public:
    // Texts.
    static inline const QString kCancelTitle = QStringLiteral("取消");
    static inline const QString kOkTitle = QStringLiteral("完成");

    // The picker's defaults: the earliest day, as read in the default zone,
    // and its locale.
    static inline const QString kMinimumDateText = QStringLiteral("1970-01-01");
    static inline const QString kMinimumDateFormat = QStringLiteral("yyyy-MM-dd");
    static inline const QString kLocale = QStringLiteral("zh_CN");

    // A sheet ready to present: custom presentation, its own transition.
    static std::shared_ptr<KYCalendarPickerController> create();
    ~KYCalendarPickerController() override;

    std::shared_ptr<KYCalendarPickerControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KYCalendarPickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    // The caller's day from before the sheet opened (possibly none), kept
    // for it; the sheet never reads it.
    const std::optional<platform::Date>& customData() const { return customData_; }
    void setCustomData(std::optional<platform::Date> day) { customData_ = day; }

    // The panel (made just below the screen), the bar over its top and the
    // picker filling it, each made on first use. The picker takes its
    // defaults then: the default zone, "zh_CN", white, 1970-01-01 to now
    // (the device clock), on now, date mode.
    const std::shared_ptr<platform::View>& pickView();
    // Where the panel goes on a screen of that size: along its bottom, or
    // just below it (before it comes up and as it leaves).
    enum class PanelPlace { Shown, Below };
    static QRectF panelFrame(const QSizeF& screen, PanelPlace place);
    void setPickView(std::shared_ptr<platform::View> view) { pickView_ = std::move(view); }
    const std::shared_ptr<platform::View>& bannerView();
    void setBannerView(std::shared_ptr<platform::View> view) { bannerView_ = std::move(view); }
    const std::shared_ptr<platform::DatePicker>& datePicker();
    void setDatePicker(std::shared_ptr<platform::DatePicker> picker) { datePicker_ = std::move(picker); }

    // The ways of closing; each dismisses the sheet (animated) once and
    // tells the delegate when it has gone.
    void dismissController();
    void cancel(platform::Button& button);
    void ok(platform::Button& button);
    // Passes the picker's current value to the delegate at once.
    void valueChanged(platform::DatePicker& picker);
    // Taps on the bar stop here, so they never close the sheet.
    void bannerViewTap() {}

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // ViewControllerTransitioning:
    std::shared_ptr<platform::AnimatedTransitioning>
    animationControllerForPresented(platform::ViewController& presented, platform::ViewController& presenting) override;
    std::shared_ptr<platform::AnimatedTransitioning>
    animationControllerForDismissed(platform::ViewController& dismissed) override;

private:
    KYCalendarPickerController();

    std::shared_ptr<platform::Button> makeButton(const QString& title);
    // Starts the one dismissal; `after` runs, with the sheet, once it has
    // completed.
    void close(std::function<void(KYCalendarPickerController&)> after);

    std::weak_ptr<KYCalendarPickerControllerDelegate> delegate_;
    std::optional<platform::Date> customData_;
    std::shared_ptr<platform::View> pickView_;
    std::shared_ptr<platform::View> bannerView_;
    std::shared_ptr<platform::DatePicker> datePicker_;
    bool closing_ = false;
    // Vouches for the sheet in its controls' and recognisers' actions.
    // Last, so it ends first.
};
