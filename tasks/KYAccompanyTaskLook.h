/*
 * The task-management list's shared look: colours taken from the palette and sizes in points for
 * the week header, the day row and the task row. The header and day cells read the top-level
 * margin and colours together with their own namespace, so a change here moves every view that
 * reads it.
 */
#pragma once

#include "kit/KYPalette.h"

#include <QtGlobal>

// The look of the task-management list: its week headers, day rows and
// task rows, in points.
namespace KYAccompanyTaskLook {

inline constexpr quint32 kTitleColor = KYPalette::kBodyText;
inline constexpr quint32 kGrey = KYPalette::kSecondaryText;
inline constexpr quint32 kPendingRed = KYPalette::kWarning;
inline constexpr quint32 kRuleColor = KYPalette::kRule;
// The left inset shared by the header's triangle, the day title and the day separator, and the gap
// between header parts.
inline constexpr double kMargin = 10;

namespace Header {
inline constexpr double kHeight = 55;
inline constexpr const char* kOpenIcon = "icon_triangle_up";
inline constexpr const char* kClosedIcon = "icon_triangle_down";
// The triangle is centred vertically: (55 - 10) / 2 puts it 22.5 down in a header 55 high.
inline constexpr double kTriangleSize = 10;
inline constexpr double kTitleFontSize = 16;
inline constexpr double kCountFontSize = 13;
// Added to the measured count text, so the text never touches its box's edges.
inline constexpr double kCountPadding = 5; // beside the text's own width
inline constexpr double kDividerGap = 5;
inline constexpr double kDividerWidth = 0.5;
// Centred like the triangle: 11 high in 55 leaves 22 above it.
inline constexpr double kDividerHeight = 11;
// Drawn along the header's bottom edge, across its full width.
inline constexpr double kRuleHeight = 0.5;
} // namespace Header

namespace Day {
inline constexpr double kHeight = 40;
inline constexpr double kFontSize = 16;
} // namespace Day

namespace Task {
// The task row's height; the sizes that follow lay out its picture, done mark, delete button and
// texts.
inline constexpr double kHeight = 90;
inline constexpr const char* kPlaceholder = "image_placeholder";
inline constexpr double kPictureSize = 50;
inline constexpr quint32 kCoverShade = 0x000000;
inline constexpr double kCoverAlpha = 0.5;
inline constexpr const char* kDoneIcon = "icon_finish";
inline constexpr double kDoneIconSize = 13;
inline constexpr double kDoneIconLift = 7; // its centre above the cover's
inline constexpr double kDoneFontSize = 12;
inline constexpr double kDoneWidth = 40;
inline constexpr double kDoneHeight = 12;
inline constexpr double kDoneGap = 3;
inline constexpr const char* kDeleteIcon = "icon_delete";
inline constexpr double kDeleteSize = 20;
inline constexpr double kAssignWidth = 65;
inline constexpr double kAssignHeight = 20;
inline constexpr double kTitleFontSize = 15;
inline constexpr double kTitleHeight = 16;
inline constexpr double kTitleTop = 5; // below the picture's top
inline constexpr double kSubtitleFontSize = 12;
inline constexpr double kSubtitleHeight = 12;
inline constexpr double kSubtitleGap = 13;
inline constexpr double kAssignerIconSize = 15;
inline constexpr double kAssignerIconGap = 5;
inline constexpr double kRuleInset = 10; // the bottom rule starts here
} // namespace Task

} // namespace KYAccompanyTaskLook
