#pragma once

#include "courses/KYCourseRowLook.h"
#include "kit/KYPalette.h"

#include <QtGlobal>

// The look of the home screen's header and rows: sizes, fonts, colours and
// picture names, in one place.
namespace KYHomeLook {

// The two parents' colours: the avatar borders of the header.
inline constexpr quint32 kFatherColor = 0x68C2EC;
inline constexpr quint32 kMotherColor = 0xFFA9A9;

// A picture with two lines of text beside it (shared with the plan list).
namespace CourseLine = KYCourseRowLook::CourseLine;

// The day's task rows and the row of a day without tasks.
namespace Task {
inline constexpr const char* kPlaceholder = "image_placeholder";
inline constexpr const char* kFatherIcon = "icon_dad";
inline constexpr const char* kMotherIcon = "icon_mum";
inline constexpr double kOwnerFontSize = 15;
inline constexpr quint32 kOwnerColor = KYPalette::kBodyText;
inline constexpr double kAssignerFontSize = 10;
inline constexpr quint32 kAssignerColor = KYPalette::kSecondaryText;
inline constexpr double kAssignerIconGap = 7;
// The done badge over the picture.
inline constexpr quint32 kBadgeColor = 0x000000;
inline constexpr double kBadgeAlpha = 0.3;
inline constexpr const char* kBadgeIcon = "icon_finish";
inline constexpr double kBadgeTextGap = 3;
inline constexpr double kBadgeTextHeight = 10;
inline constexpr double kBadgeFontSize = 10;
inline constexpr quint32 kBadgeTextColor = KYPalette::kWhite;
// The icon, the gap, the text and this much more are centred together.
inline constexpr double kBadgeBlockExtra = 10;

// No tasks on the day.
inline constexpr const char* kPlusIcon = "icon_plus";
inline constexpr double kPlusTop = 22;
inline constexpr double kEmptyFontSize = 14;
inline constexpr double kEmptyTextHeight = 14;
inline constexpr quint32 kEmptyTextColor = KYPalette::kSecondaryText;
inline constexpr double kPastTextTop = 40;
inline constexpr double kEmptyTextGap = 10; // below the plus icon
} // namespace Task

// The expert picks and collected plans, shared with the plan list.
namespace Course = KYCourseRowLook::Course;

// The header: the week's figures of the two parents.
namespace Header {
inline constexpr double kSpouseHeight = 187;
inline constexpr double kSingleHeight = 291;
// The back panel's strip, and the panel's height.
inline constexpr double kStripWidth = 69;
inline constexpr double kPanelHeight = 187;
inline constexpr quint32 kPanelColor = KYPalette::kWhite;
inline constexpr quint32 kShadowColor = 0x000000;
inline constexpr double kShadowAlpha = 0.5;
inline constexpr double kShadowOffsetX = 3;
inline constexpr double kShadowOpacity = 0.8;
// The accent bar and the title after it.
inline constexpr double kBarX = 10;
inline constexpr double kBarY = 22.5;
inline constexpr double kBarWidth = 2;
inline constexpr double kBarHeight = 10;
inline constexpr double kTitleX = 17;
inline constexpr double kTitleY = 20;
inline constexpr double kTitleWidth = 130;
inline constexpr double kTitleHeight = 15;
inline constexpr double kTitleFontSize = 15;
inline constexpr quint32 kTitleColor = KYPalette::kBodyText;
inline constexpr quint32 kAccentColor = KYPalette::kAccent;
// The accent line along the bottom of the user's panel.
inline constexpr double kLineY = 185;
inline constexpr double kLineHeight = 2;
inline constexpr double kSlideDuration = 0.25;

// One block of figures, full size.
inline constexpr double kBlockY = 50;
inline constexpr double kBlockWidth = 225;
inline constexpr double kBlockHeight = 100;
// The user's block while the spouse's panel is in front, and a block on
// its way back to the front.
inline constexpr double kSlidBlockHeight = 110;
inline constexpr double kAvatarX = 82.5;
inline constexpr double kAvatarSize = 60;
inline constexpr double kAvatarBorderWidth = 1;
inline constexpr quint32 kAvatarBackground = KYPalette::kRule;
inline constexpr const char* kAvatarPlaceholder = "image_user_avatar";
inline constexpr double kFigureY = 75;
inline constexpr double kFigureWidth = 75;
inline constexpr double kFigureHeight = 40;
inline constexpr double kFigureFontSize = 15;
inline constexpr double kFigureLineSpacing = 3;
inline constexpr quint32 kCaptionColor = KYPalette::kSecondaryText;
inline constexpr quint32 kValueColor = KYPalette::kBodyText;
inline constexpr double kDividerX = 74.5;
inline constexpr double kDividerY = 12.5;
inline constexpr double kDividerWidth = 0.5;
inline constexpr double kDividerHeight = 10;
inline constexpr quint32 kDividerColor = KYPalette::kRule;

// A block at the back: the avatar and the unfinished count, in the strip.
inline constexpr double kBackBlockWidth = 69;
// The spouse's, under the user's panel.
inline constexpr double kBackAvatarX = -5;
inline constexpr double kBackAvatarSize = 50;
inline constexpr double kBackFigureY = 65;
inline constexpr double kBackFigureWidth = 50;
// The user's, once the spouse's panel came to the front.
inline constexpr double kStripAvatarX = 10;
inline constexpr double kStripAvatarSize = 49;
inline constexpr double kStripFigureY = 64;
} // namespace Header

} // namespace KYHomeLook
