#pragma once

#include "platform/foundation/Date.h"

#include <memory>
#include <optional>

class KYCalendarPickerController;

// The day sheet of both join screens: from the service's now to 90 days
// after it (the device's clock may lag far behind the service's), starting
// at `day` (the service's now when none was chosen), which it also keeps to
// go back to on cancel. The caller sets the delegate.
namespace KYJoinDateSheet {

std::shared_ptr<KYCalendarPickerController> make(const std::optional<platform::Date>& day);

} // namespace KYJoinDateSheet
