#pragma once

#include "kit/KYPalette.h"

#include <QtGlobal>

// The look of lesson content: the item views' sizes, fonts, colours and
// pictures, in one place.
namespace KYStructureLook {

// Between two items; none above the first or below the last.
inline constexpr double kItemSpacing = 15;

// Plain text.
inline constexpr double kTextFontSize = 15;
inline constexpr quint32 kTextColor = KYPalette::kSecondaryText;
inline constexpr double kTextLineSpacing = 6;

// Links: the icon, then the title.
inline constexpr double kLinkFontSize = 12;
inline constexpr quint32 kLinkColor = KYPalette::kAccent;
inline constexpr double kLinkLineSpacing = 4;
inline constexpr double kLinkIconTopInset = -4;
inline constexpr double kLinkTitleLeftInset = 5;
inline constexpr const char* kLinkIcon = "icon_link";

// Pictures: taller ones show a placeholder while they load.
inline constexpr double kPlaceholderMinimumHeight = 70;
inline constexpr const char* kPicturePlaceholder = "image_placeholder";

// Voice rows.
inline constexpr double kVoiceRowHeight = 55;
inline constexpr quint32 kVoiceRowBackground = KYPalette::kPageBackground;
inline constexpr double kVoiceIconLeft = 10;
inline constexpr double kVoiceIndicatorX = 8;
inline constexpr double kVoiceIndicatorY = 17;
inline constexpr double kVoiceIndicatorSize = 20;
inline constexpr double kVoiceLabelFontSize = 14;
inline constexpr double kVoiceLabelY = 20;
inline constexpr double kVoiceLabelHeight = 15;
inline constexpr double kVoiceTimeRightMargin = 10;
inline constexpr double kVoiceTitleGap = 13; // after the icon and before the time
inline constexpr quint32 kVoiceTitleColor = KYPalette::kBodyText;
inline constexpr quint32 kVoiceTimeColor = KYPalette::kSecondaryText;
inline constexpr const char* kVoiceIcon = "icon_voice_play";
// The playing icon's frames, shown in turn.
inline constexpr const char* kVoicePlayingFrames[] = {"animation_audio_1", "animation_audio_2", "animation_audio_3"};
inline constexpr double kVoicePlayingDuration = 0.9;

// Video rows: 16:9 on black, a play button in the middle.
inline constexpr double kVideoAspect = 9.0 / 16.0;
inline constexpr quint32 kVideoBackground = 0x000000;
inline constexpr const char* kVideoPlayIcon = "icon_video_play";

} // namespace KYStructureLook
