#pragma once

#include "kit/KYPalette.h"

#include <QtGlobal>

// The look of the course rows that the home screen and the plan list
// share.
namespace KYCourseRowLook {

// A picture with two lines of text beside it, as the task rows and the
// expert picks show a course: the square picture, then the series name
// over the class name, the pair centred on the picture.
namespace CourseLine {
inline constexpr double kIconLeft = 10;
inline constexpr double kIconTop = 20;
inline constexpr double kIconSize = 50;
inline constexpr double kTextLeft = 70;
inline constexpr double kTitleFontSize = 15;
inline constexpr double kTitleHeight = 15;
inline constexpr quint32 kTitleColor = KYPalette::kBodyText;
inline constexpr double kDetailGap = 10;
inline constexpr double kDetailFontSize = 12;
inline constexpr double kDetailHeight = 12;
inline constexpr quint32 kDetailColor = KYPalette::kSecondaryText;
// The title's centre sits this far above the picture's (and the row's)
// centre: half of the gap and the class name's height.
inline constexpr double kTitleCenterOffset = (kDetailGap + kDetailHeight) / 2;
inline constexpr double kRightMargin = 10;
// Between neighbouring texts of one line.
inline constexpr double kTextGap = 10;
inline constexpr double kRuleHeight = 0.5;
// The rule's top lies this far above the row's bottom.
inline constexpr double kRuleBottomInset = 1;
inline constexpr quint32 kRuleColor = KYPalette::kRule;
} // namespace CourseLine

// The expert picks and collected plans.
namespace Course {
inline constexpr const char* kExpertPlaceholder = "placeholder";
inline constexpr const char* kBannerPlaceholder = "image_placeholder_710_180";
inline constexpr double kCardInset = 10; // left, right, and the band below
inline constexpr quint32 kCardColor = KYPalette::kPageBackground;
inline constexpr double kCardPadding = 10;
inline constexpr const char* kClockIcon = "icon_clock";
inline constexpr double kClockGap = 7; // below the title, and between the clock line's parts
// The card's title centre lies this far above the row's centre: half of
// the gap and the clock line, plus half of the band below the card.
inline constexpr double kCardTitleCenterOffset = (kClockGap + CourseLine::kDetailHeight) / 2 + kCardInset / 2;
} // namespace Course

} // namespace KYCourseRowLook
