/*
 * Builds the day sheet on the service's clock, so its range and opening day ignore a lagging
 * device clock.
 */
#include "tasks/KYJoinDateSheet.h"

#include "kit/KYCommonData.h"
#include "tasks/KYJoinLook.h"
#include "controls/KYCalendarPickerController.h"

#include "platform/toolkit/controls/DatePicker.h"

namespace KYJoinDateSheet {

std::shared_ptr<KYCalendarPickerController> make(const std::optional<platform::Date>& day) {
    const platform::Date now = platform::Date::fromTimeIntervalSince1970(KYCommonData::serverTimestamp());
    auto sheet = KYCalendarPickerController::create();
    const auto& picker = sheet->datePicker();
    picker->setMinimumDate(now);
    picker->setMaximumDate(now.addingTimeInterval(KYJoinLook::kLatestDayAfterNow));
    picker->setDate(day.value_or(now));
    // The chosen day, or nullopt when none was chosen, travels with the sheet so a cancel can
    // restore it.
    sheet->setCustomData(day);
    return sheet;
}

} // namespace KYJoinDateSheet
