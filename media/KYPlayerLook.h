#pragma once

#include <QString>
#include <QtGlobal>

// The look and texts of the embedded video player (KYPlayerView, its bar
// KYPlayerControl and the full-screen screen).
namespace KYPlayerLook {

// Texts.
inline const QString kLoadingTip = QStringLiteral("视频载入中...");
inline const QString kFailedTip = QStringLiteral("视频载入失败，点击重试！");
inline const QString kBufferingTip = QStringLiteral("正在缓冲...");
inline const QString kCellularWarning = QStringLiteral("您正在使用移动网络，继续播放将消耗流量");
inline const QString kContinuePlay = QStringLiteral("继续播放");

// Pictures.
// The slider's track past the thumb.
inline constexpr quint32 kTrackColor = 0x000000;
inline constexpr const char* kBackImage = "button_back_normal";
inline constexpr const char* kTipsLogo = "icon_video_logo";
inline constexpr const char* kPauseImage = "button_player_pause";
inline constexpr const char* kPlayImage = "button_player_play";
inline constexpr const char* kFullImage = "button_player_full";
inline constexpr const char* kReductionImage = "button_player_reduction";
inline constexpr const char* kSliderThumb = "icon_player_circle";

// The view.
inline constexpr double kBackButtonX = 5;
inline constexpr double kBackButtonY = 10;
inline constexpr double kBackButtonSize = 44;
inline constexpr double kTipsHeight = 50;
// The logo's centre above the band's; the label below the logo.
inline constexpr double kTipsLogoRise = 10;
inline constexpr double kTipsLabelInset = 10;
inline constexpr double kTipsLabelHeight = 12;
inline constexpr double kTipsLabelGap = 5;
inline constexpr double kTipsFontSize = 12;
inline constexpr double kTipsShadowAlpha = 0.3;
inline constexpr double kTipsShadowOffset = 0.5;
inline constexpr int kTipsLabelTag = 200;
inline constexpr int kWarningLabelTag = 100;
inline constexpr int kContinueButtonTag = 101;
inline constexpr double kWarningLabelWidth = 300;
inline constexpr double kWarningLabelHeight = 20;
inline constexpr double kWarningLabelRise = 15;
inline constexpr double kWarningFontSize = 12;
inline constexpr double kContinueWidth = 100;
inline constexpr double kContinueHeight = 30;
inline constexpr double kContinueFontSize = 14;

// The bar.
inline constexpr double kBarHeight = 35;
inline constexpr quint32 kBarBackground = 0x1C1C20;
inline constexpr double kBarAlpha = 0.9;
inline constexpr double kTimeFontSize = 9;
// The time labels are as wide as the widest time in this font.
inline constexpr double kTimeMeasureFontSize = 10;
inline const QString kWidestTime = QStringLiteral("888:88");
inline constexpr double kSliderGap = 8;

// Timing.
inline constexpr double kHideControlsSeconds = 3.0;
inline constexpr double kControlsFadeSeconds = 0.2;
inline constexpr double kProgressSeconds = 0.1;

} // namespace KYPlayerLook
