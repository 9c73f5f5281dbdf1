/*
 * Gathers the constants of the join screens and their pieces: titles, event and image names as
 * strings, and layout sizes and colours. The top level holds what both screens share (the day
 * label and button, the join notice, the day sheet's range). Invite serves KYJoinInviteBox, Series
 * the join-a-series screen and its header, Row each row of that list, and One the add-one-class
 * screen. Most colours come from KYPalette rather than fixed hex values.
 */
#pragma once

#include "kit/KYPalette.h"

#include <QString>
#include <QtGlobal>

// The look and texts of the two join screens (a whole series, one class):
// sizes in points, colours 0xRRGGBB.
namespace KYJoinLook {

inline const QString kTitle = QStringLiteral("加入亲子计划");
inline const QString kJoinTitle = QStringLiteral("加入");
inline const QString kBackImage = QStringLiteral("icon_back");
// Qt date pattern for the full day: four-digit year, then two-digit month and day, joined by
// dashes.
inline const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
inline const QString kInviteEvent = QStringLiteral("JOINTASK_INVITE_CLICK");
// The notice of a join, before the join stack closes.
inline const QString kJoinedText = QStringLiteral("加入亲子计划成功，记得提前安排好时间哦~");
inline constexpr double kJoinedNoticeDuration = 2.0;
// The latest day a sheet offers lies this far after the service's now.
inline constexpr double kLatestDayAfterNow = 7776000; // 90 days

// The day label and button at the top of both screens.
inline constexpr double kDayLabelFontSize = 15;
inline constexpr quint32 kDayLabelColor = KYPalette::kBodyText;
inline constexpr double kDayButtonGap = 10;
// A 2-point corner with a half-point border gives the day button a thin outlined look.
inline constexpr double kDayButtonRadius = 2;
inline constexpr double kDayButtonBorder = 0.5;
inline constexpr quint32 kDayButtonColor = KYPalette::kSecondaryText;
inline constexpr double kDayButtonFontSize = 14;

// The invite box: a grey card with a reminder icon, a line of text and a
// red button, 15 from either side of the screen.
namespace Invite {
// The box sits this far in from each screen edge, so its width is the screen's less 30;
// KYJoinInviteBox adds both insets back to find the screen's width.
inline constexpr double kInset = 15;
// Fixed height the box's contents are centred in: the icon against 45 directly, the text at 16.5 +
// 12 / 2 = 22.5 and the button at 10 + 25 / 2 = 22.5.
inline constexpr double kHeight = 45;
inline constexpr quint32 kBackground = KYPalette::kPageBackground;
inline constexpr double kRadius = 2;
inline const QString kIcon = QStringLiteral("icon_remind_black");
inline constexpr double kIconLeft = 10;
inline constexpr double kTextGap = 10;
inline constexpr double kTextTop = 16.5;
inline constexpr double kTextHeight = 12;
inline constexpr double kTextFontSize = 12;
inline constexpr quint32 kTextColor = KYPalette::kSecondaryText;
// The text gives way to the button over this much of the box's right.
inline constexpr double kButtonReserve = 75;
// The button's left lies this far from the screen's right edge.
inline constexpr double kButtonFromRight = 105;
inline constexpr double kButtonTop = 10;
// With kButtonFromRight 105 and the 15 inset, the button's left is 75 in from the box's right
// edge; 60 wide, it leaves 15 to spare, matching kButtonReserve.
inline constexpr double kButtonWidth = 60;
inline constexpr double kButtonHeight = 25;
inline constexpr quint32 kButtonColor = KYPalette::kWarning;
inline constexpr quint32 kButtonPressedColor = 0xE33939;
inline constexpr double kButtonFontSize = 13;
inline constexpr double kButtonRadius = 2;
// %1 takes the other parent's word, so the title reads 邀请 followed by it.
inline const QString kButtonFormat = QStringLiteral("邀请%1");
} // namespace Invite

// The join-a-series screen.
namespace Series {
inline constexpr double kRowHeight = 90;
inline constexpr double kHiddenHeight = 0.01;
inline constexpr double kHeaderHeight = 95;
// Header with the invite box: 95 + the box's 45 = 140, and kInviteTop puts the box right at the
// plain header's bottom.
inline constexpr double kHeaderWithInviteHeight = 140;
inline constexpr double kInviteTop = 95;
inline const QString kDayLabel = QStringLiteral("任务开始时间");
inline constexpr double kDayLabelLeft = 15;
// Vertically centred on the day button: 40 + 15 / 2 = 47.5 = 30 + 35 / 2.
inline constexpr double kDayLabelTop = 40;
inline constexpr double kDayLabelWidth = 92;
inline constexpr double kDayLabelHeight = 15;
inline constexpr double kDayButtonTop = 30;
inline constexpr double kDayButtonWidth = 180;
inline constexpr double kDayButtonHeight = 35;
inline const QString kDayButtonTitle = QStringLiteral("选择开始时间");
inline const QString kInviteFormat = QStringLiteral("本计划含推荐%1完成的任务");
inline const QString kTitleFormat = QStringLiteral("%1 %2");
inline const QString kDurationFormat = QStringLiteral("约%1分钟");
inline const QString kRecommenderFormat = QStringLiteral("(推荐%1完成)");
inline const QString kDetailFormat = QStringLiteral("%1 %2");
// Badge day pattern: month without a leading zero, a dot, then the day padded to two digits.
inline const QString kBadgeFormat = QStringLiteral("M.dd");
// Seconds in a day; kLatestDayAfterNow is 90 of these.
inline constexpr double kDay = 86400;
} // namespace Series

// One row of the join-a-series list.
namespace Row {
inline const QString kReuseIdentifier = QStringLiteral("joinTaskCell");
inline const QString kCalendarIcon = QStringLiteral("icon_calendar_red");
inline constexpr double kBadgeLeft = 15;
inline constexpr double kBadgeTop = 25;
inline constexpr double kBadgeSize = 40;
inline constexpr double kBadgeBorder = 0.5;
inline constexpr quint32 kBadgeColor = KYPalette::kWarning;
inline constexpr double kBadgeFontSize = 12;
// The badge spans 15 to 55, leaving a 10-point gap before the text column.
inline constexpr double kTextLeft = 65;
inline constexpr double kTitleTop = 25;
inline constexpr double kTitleHeight = 15;
inline constexpr double kTitleFontSize = 15;
inline constexpr double kTitleWidthLess = 135;
inline constexpr quint32 kTitleColor = KYPalette::kBodyText;
inline constexpr double kDetailTop = 52;
inline constexpr double kDetailHeight = 12;
inline constexpr double kDetailFontSize = 12;
inline constexpr double kDetailWidthLess = 165;
inline constexpr quint32 kDetailColor = KYPalette::kSecondaryText;
// The assignee box's left is 100 from the row's right; 85 wide, it ends 15 short of the edge.
inline constexpr double kBoxFromRight = 100;
inline constexpr double kBoxTop = 25;
inline constexpr double kBoxWidth = 85;
inline constexpr double kBoxHeight = 46; // down to the pill's bottom
inline const QString kBoxLabel = QStringLiteral("分配给");
// Label sits flush with the box's right: 41 + 44 = 85 = kBoxWidth.
inline constexpr double kBoxLabelLeft = 41;
inline constexpr double kBoxLabelWidth = 44;
inline constexpr double kBoxLabelHeight = 12;
inline constexpr double kBoxLabelFontSize = 14;
inline constexpr double kPillTop = 21;
inline constexpr double kPillHeight = 25;
// Half of kPillHeight, so the pill's ends are full semicircles.
inline constexpr double kPillRadius = 12.5;
inline constexpr double kPillBorder = 0.5;
inline constexpr quint32 kPillBorderColor = KYPalette::kRule;
inline const QString kSelfTitle = QStringLiteral("自己");
// The two tags differ, so a handler can tell which assignee pill was tapped from its tag alone.
inline constexpr int kSelfTag = 100;
inline constexpr int kSpouseTag = 101;
inline constexpr double kAssigneeFontSize = 12;
inline constexpr quint32 kAssigneeColor = KYPalette::kHintText;
inline constexpr quint32 kAssigneeSelectedColor = KYPalette::kWhite;
inline constexpr quint32 kAssigneeBackground = KYPalette::kWhite;
inline constexpr quint32 kAssigneeSelectedBackground = KYPalette::kAccent;
// The rule ends at 89.5 + 0.5 = 90, the row height, so it lines the row's bottom edge.
inline constexpr double kRuleTop = 89.5;
inline constexpr double kRuleHeight = 0.5;
inline constexpr quint32 kRuleColor = KYPalette::kRule;
} // namespace Row

// The add-one-class screen.
namespace One {
inline const QString kDayLabel = QStringLiteral("任务时间");
inline constexpr double kDayLabelLeft = 15;
// Centred on the day button as on the series screen: 60 + 15 / 2 = 67.5 = 50 + 35 / 2.
inline constexpr double kDayLabelTop = 60;
inline constexpr double kDayLabelWidth = 62;
inline constexpr double kDayLabelHeight = 15;
inline constexpr double kDayButtonTop = 50;
inline constexpr double kDayButtonWidth = 210;
inline constexpr double kDayButtonHeight = 35;
inline const QString kDayButtonTitle = QStringLiteral("选择任务时间");
inline const QString kAllotLabel = QStringLiteral("分配给");
inline constexpr double kAllotGap = 90;
inline constexpr double kAllotWidth = 50;
inline constexpr double kAllotHeight = 15;
inline constexpr double kAvatarGap = 40;
inline constexpr double kAvatarSize = 75;
inline constexpr double kAvatarBorder = 0.5;
inline constexpr quint32 kAvatarColor = KYPalette::kHintText;
inline constexpr quint32 kAvatarChosenColor = KYPalette::kAccent;
inline constexpr double kCaptionWidth = 100;
inline constexpr double kCaptionHeight = 15;
inline constexpr double kCaptionCentreBelow = 22.5;
inline constexpr double kCaptionFontSize = 15;
inline constexpr quint32 kCaptionColor = KYPalette::kSecondaryText;
inline constexpr double kInviteGap = 35;
inline const QString kTick = QStringLiteral("icon_tick_selected");
inline const QString kSelfCaption = QStringLiteral("自己");
inline const QString kRecommended = QStringLiteral("(推荐)");
inline const QString kFatherPlaceholder = QStringLiteral("icon_dad_gray");
inline const QString kMotherPlaceholder = QStringLiteral("icon_mum_gray");
inline const QString kSpousePlaceholder = QStringLiteral("image_user_avatar");
inline const QString kRecommendFormat = QStringLiteral("本任务推荐%1完成");
inline const QString kNotLinkedFormat = QStringLiteral("暂未关联%1账户");
} // namespace One

} // namespace KYJoinLook
