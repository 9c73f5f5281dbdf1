/*
 * Builds the calendar sheet for a baby's date, clamping its picker to a due-date or birthday
 * range. The sheet opens on the given date and keeps it as custom data for cancel.
 */
#include "accounts/KYBabyDateSheet.h"

#include "kit/NSDateKYAdditions.h"
#include "platform/toolkit/controls/DatePicker.h"
#include "controls/KYCalendarPickerController.h"

namespace KYBabyDateSheet {

std::shared_ptr<KYCalendarPickerController> make(bool expectant, const std::optional<platform::Date>& date) {
    const platform::Date now = platform::Date::now();
    auto sheet = KYCalendarPickerController::create();
    const auto& picker = sheet->datePicker();
    if (expectant) {
        picker->setMinimumDate(now);
        picker->setMaximumDate(now.addingTimeInterval(kDueDateRange));
    } else {
        // The earliest birthday is parsed from its string with the same day format used for
        // display.
        picker->setMinimumDate(NSDateKYAdditions::dateFromString(kEarliestBirthday, QStringLiteral("yyyy-MM-dd")));
        picker->setMaximumDate(now);
    }
    // With no date yet, the picker opens on today, which lies inside both ranges.
    picker->setDate(date.value_or(now));
    // Stores the optional as given, so a first choice keeps an empty value to go back to.
    sheet->setCustomData(date);
    return sheet;
}

} // namespace KYBabyDateSheet
