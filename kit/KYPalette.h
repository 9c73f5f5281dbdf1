#pragma once

#include <QtGlobal>

// The app-wide palette (0xRRGGBB, for UIColorKYAdditions::colorWithHex) and
// the sizes every screen shares. Screens name their own look constants from
// these; no other colour of the app's look is written twice.
namespace KYPalette {

inline constexpr quint32 kAccent = 0x6ADDC0; // tint of bars and controls
inline constexpr quint32 kAccentPressed = 0x53C5A9;
inline constexpr quint32 kBodyText = 0x323332; // titles and body text
inline constexpr quint32 kSecondaryText = 0x818181;
inline constexpr quint32 kRule = 0xDCDCDC;
inline constexpr quint32 kDarkRule = 0xBDBDBD;
inline constexpr quint32 kPlaceholder = 0xC3C3C3;
inline constexpr quint32 kPageBackground = 0xF3F3F3;
inline constexpr quint32 kGuideHighlight = 0xFFC600;
inline constexpr quint32 kHintText = 0xACACAC;
inline constexpr quint32 kWarning = 0xFF5757;
inline constexpr quint32 kWhite = 0xFFFFFF;

inline constexpr double kNavigationTitleFontSize = 16;

} // namespace KYPalette
