#pragma once

#include "platform/foundation/Date.h"

#include <QString>

#include <memory>
#include <optional>

class KYCalendarPickerController;

// The date sheet a baby's stage asks for, the same on the first-run screen
// and in the profile: a due date from today to a year on, or a birthday
// from 2000-01-01 to today. It starts at `date` (today when there is none)
// and keeps `date` to go back to on cancel. The caller sets the delegate.
namespace KYBabyDateSheet {

inline const QString kEarliestBirthday = QStringLiteral("2000-01-01");
// How far ahead a due date may lie.
inline constexpr double kDueDateRange = 31536000;

std::shared_ptr<KYCalendarPickerController> make(bool expectant, const std::optional<platform::Date>& date);

} // namespace KYBabyDateSheet
