/*
 * Holds only constants, no code, each inline so that every file including this header shares one
 * definition. The top-level names serve the page as a whole, while Header, Section and Row group
 * the values of the cover block, the heading over the rows, and the two kinds of row. Colours are
 * taken from KYPalette rather than written as numbers, so a palette change moves every one that
 * names it.
 */
#pragma once

#include "kit/KYPalette.h"

#include <QString>
#include <QtGlobal>

// The look and texts of the series page and its rows: sizes in points,
// colours 0xRRGGBB.
namespace KYClassSeriesLook {

inline const QString kTitle = QStringLiteral("亲子计划详情");
inline const QString kGuideKey = QStringLiteral("LUM_GUIDE_JOINTASK");
inline const QString kCollectEvent = QStringLiteral("COURSESERIES_COLLECT_CLICK");
inline const QString kShareEvent = QStringLiteral("COURSESERIES_SHARE_CLICK");
inline const QString kShareSuccessEvent = QStringLiteral("COURSESERIES_SHARE_SUCCESS");
inline const QString kJoinEvent = QStringLiteral("COURSESERIES_ADD_CLICK");
inline const QString kCollectedNotice = QStringLiteral("已收藏");
inline const QString kUncollectedNotice = QStringLiteral("已取消收藏");
inline constexpr double kHiddenHeight = 0.01;

// The join button along the bottom.
inline const QString kJoinTitle = QStringLiteral("加入亲子计划");
inline constexpr double kJoinHeight = 45;
// One accent for the join button, the title bar and the tags, so a palette change moves all three.
inline constexpr quint32 kJoinColor = KYPalette::kAccent;

// The header: cover, collect and share, title, tags, summary.
namespace Header {
inline const QString kCoverPlaceholder = QStringLiteral("image_placeholder_750_300");
inline const QString kShareImage = QStringLiteral("button_share_normal");
inline const QString kShareTitle = QStringLiteral("分享");
inline const QString kCollectImage = QStringLiteral("button_collect_normal");
inline const QString kCollectedImage = QStringLiteral("button_collect_selected");
inline const QString kCollectTitle = QStringLiteral("收藏");
inline const QString kCollectedTitle = QStringLiteral("已收藏");
inline constexpr double kButtonRight = 10;
inline constexpr double kButtonTitleGap = 7;
inline constexpr double kButtonTitleWidth = 60;
inline constexpr double kButtonTitleHeight = 17;
// Written as 7 + 14, 21 points in all; the same values as kButtonTitleGap and kButtonFontSize.
inline constexpr double kButtonTextRoom = 7 + 14;
inline constexpr double kButtonFontSize = 14;
inline constexpr quint32 kButtonTitleColor = KYPalette::kSecondaryText;
inline constexpr double kCollectWidth = 45;
inline constexpr double kCollectGap = 18;
inline constexpr quint32 kBarColor = KYPalette::kAccent;
inline constexpr double kBarLeft = 10;
// The bar's centre, 37.5 + 10 / 2 = 42.5 below the cover, matches the title's, 35 + 15 / 2 = 42.5,
// so the two sit on one line.
inline constexpr double kBarBelowCover = 37.5;
inline constexpr double kBarWidth = 2;
inline constexpr double kBarHeight = 10;
inline constexpr double kTitleLeft = 17;
inline constexpr double kTitleBelowCover = 35;
inline constexpr double kTitleHeight = 15;
inline constexpr double kTitleRightGap = 27;
inline constexpr double kTitleFontSize = 16;
inline constexpr quint32 kTitleColor = KYPalette::kBodyText;
// View tags: 102 to 105 here, each different from the others.
inline constexpr int kTagStripTag = 102;
inline constexpr double kTagHeight = 15;
inline constexpr double kTagFontSize = 10;
inline constexpr quint32 kTagColor = KYPalette::kAccent;
inline constexpr double kTagRadius = 1;
inline constexpr double kTagBorder = 0.5;
inline constexpr double kTagPadding = 10;
inline constexpr double kTagFirstLeft = 10;
inline constexpr double kTagGap = 7;
inline constexpr double kSummaryGap = 15;
inline constexpr int kSummaryTag = 103;
inline constexpr double kSummaryInset = 10;
inline constexpr double kSummaryFontSize = 14;
inline constexpr double kSummaryLineSpacing = 6;
// The closed summary shows this many lines before its arrow opens it.
inline constexpr int kSummaryClosedLines = 2;
inline constexpr quint32 kSummaryColor = KYPalette::kSecondaryText;
inline constexpr int kOpenTag = 104;
inline const QString kOpenImage = QStringLiteral("icon_downArrow_gray");
inline const QString kCloseImage = QStringLiteral("icon_upArrow_gray");
inline constexpr double kOpenFirstHeight = 43;
inline constexpr double kOpenHeight = 40;
inline constexpr int kGapTag = 105;
inline constexpr double kGapHeight = 10;
inline constexpr quint32 kGapColor = KYPalette::kPageBackground;
} // namespace Header

// The "全部任务" heading over the rows.
namespace Section {
inline const QString kTitle = QStringLiteral("全部任务");
inline constexpr double kHeight = 35;
inline constexpr double kBarTop = 21;
inline constexpr double kLabelLeft = 17;
// The label's top plus height, 18 + 15 = 33, leaves 2 points of the 35-point heading below it.
inline constexpr double kLabelTop = 18;
inline constexpr double kLabelHeight = 15;
} // namespace Section

// The class rows and the guide row.
namespace Row {
// Distinct identifiers, so a dequeue for one kind of row is not handed a cell queued by the other.
inline const QString kClassReuseIdentifier = QStringLiteral("seriesCell");
inline const QString kGuideReuseIdentifier = QStringLiteral("seriesGuideCell");
inline constexpr double kClassHeight = 80;
inline constexpr double kGuideHeight = 55;
inline const QString kVideoIcon = QStringLiteral("icon_play_cyan");
inline const QString kPictureIcon = QStringLiteral("icon_picture_cyan");
inline const QString kArrow = QStringLiteral("icon_rightArrow_gray");
inline const QString kGuideIcon = QStringLiteral("icon_book_class");
// The %1 takes the minutes, as QString::arg fills it.
inline const QString kMinutesFormat = QStringLiteral("约%1分钟");
inline constexpr double kIconLeft = 10;
inline constexpr double kIconGap = 7;
inline constexpr double kTitleHeight = 15;
inline constexpr quint32 kTitleColor = KYPalette::kBodyText;
inline constexpr double kDetailGap = 10;
inline constexpr double kDetailFontSize = 15;
inline constexpr double kDetailRightRoom = 28;
inline constexpr quint32 kDetailColor = KYPalette::kSecondaryText;
inline constexpr double kTimeFontSize = 12;
inline constexpr double kTimeHeight = 12;
inline constexpr double kRight = 10;
inline constexpr double kRuleLeft = 10;
// The rule's top plus height, 79.5 + 0.5 = 80, equals kClassHeight, so the rule lies on a class
// row's bottom edge.
inline constexpr double kRuleTop = 79.5;
inline constexpr double kRuleHeight = 0.5;
inline constexpr quint32 kRuleColor = KYPalette::kRule;
inline constexpr double kGuideIconWidth = 15;
inline constexpr double kGuideIconHeight = 14;
inline constexpr double kGuideLabelFontSize = 15;
// Room to the label's right edge: 20 points, more than the arrow's 10 + 8 = 18, so the title never
// runs under the arrow.
inline constexpr double kGuideLabelRight = 20;
inline constexpr double kGuideArrowWidth = 8;
inline constexpr double kGuideArrowHeight = 15;
} // namespace Row

} // namespace KYClassSeriesLook
