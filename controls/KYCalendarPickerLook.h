#pragma once

#include "kit/KYPalette.h"

#include <QtGlobal>

// The look of the date-picker sheet: the panel rising from the bottom edge
// and the bar with its two buttons over the picker.
namespace KYCalendarPickerLook {

inline constexpr double kPanelHeight = 216;
inline constexpr double kBarHeight = 40;
// The rule across the top of the bar.
inline constexpr double kLineHeight = 0.5;
inline constexpr quint32 kLineColor = KYPalette::kRule;
inline constexpr double kButtonFontSize = 14;
inline constexpr quint32 kButtonColor = KYPalette::kAccent;
inline constexpr double kButtonWidth = 50;
// The cancel button sits this far from the left edge; the done button as
// far from the right edge plus its width.
inline constexpr double kButtonInset = 5;

} // namespace KYCalendarPickerLook
