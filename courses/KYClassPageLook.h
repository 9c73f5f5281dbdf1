/*
 * Sizes, fonts, colours and picture names for the class pages, grouped by the screen part that
 * uses them, so the catalogue card, its rows, the page blocks and the first-use overlays read
 * their numbers from one place. The shared colours repeat entries of KYPalette, so a palette
 * change reaches these pages too. Colours are 0xRRGGBB values that the pages turn into colours
 * through KYClassPageViews::hex; picture names are looked up with Image::named.
 */
#pragma once

#include "kit/KYPalette.h"

#include <QRectF>
#include <QSizeF>
#include <QtGlobal>

// The look of the class pages, their blocks, the catalogue and the guide
// page: sizes, fonts, colours and picture names, in one place.
namespace KYClassPageLook {

// Aliases, not copies of values: each follows whatever KYPalette defines.
inline constexpr quint32 kAccent = KYPalette::kAccent;
inline constexpr quint32 kBodyText = KYPalette::kBodyText;
inline constexpr quint32 kSecondaryText = KYPalette::kSecondaryText;
inline constexpr quint32 kRule = KYPalette::kRule;
inline constexpr quint32 kBand = KYPalette::kPageBackground;
inline constexpr quint32 kWhite = KYPalette::kWhite;
// A hairline, used for the bottom rule of every catalogue row and of the card's header.
inline constexpr double kRuleWidth = 0.5;
// What a table lays out for "nothing" (0 would mean its default).
inline constexpr double kNothingHeight = 0.01;

// The catalogue sheet.
namespace Catalogue {
// The card is 280 by 420 and is centred in the sheet's bounds when shown.
inline constexpr double kCardWidth = 280;
inline constexpr double kCardHeight = 420;
inline constexpr double kCardCornerRadius = 2;
// Equal to kCloseSize, so the close button fills a square in the header's right corner.
inline constexpr double kHeaderHeight = 45;
inline constexpr double kCloseSize = 45;
inline constexpr double kTitleFontSize = 16;
inline constexpr double kGuideRowHeight = 55;
// A class row's rule sits at 80 - 0.5 = 79.5, on the row's bottom edge.
inline constexpr double kClassRowHeight = 80;
inline constexpr double kDimAlpha = 0.5;
inline constexpr double kSpringDuration = 0.3;
inline constexpr double kDismissDelay = 0.1;
// What the transition reports as its length.
inline constexpr double kPresentReportedDuration = 1.0;
// Kept apart from kSpringDuration, which sets how long the slide itself runs.
inline constexpr double kDismissReportedDuration = 0.3;
inline constexpr double kNoticeDuration = 2.0;
// The opener's own row takes the same colour as kBand; other rows are white.
inline constexpr quint32 kCurrentRow = KYPalette::kPageBackground;
inline constexpr double kRowTitleFontSize = 15;
inline constexpr double kRowDetailFontSize = 14;
inline constexpr double kRowTimeFontSize = 12;
inline constexpr double kRowInset = 10;
inline constexpr double kRowTitleGap = 7;
inline constexpr double kRowDetailGap = 10;
// Wider than kRowInset, so the class name stops short of the arrow placed under the minutes at the
// right.
inline constexpr double kRowDetailRightInset = 28;
inline constexpr double kRowTitleHeight = 15;
inline constexpr double kRowTimeHeight = 12;
inline constexpr double kGuideTitleGap = 5;
// 53 points kept free to the right of the guide title: with a 20-wide icon at x 10 the title gets
// 280 - 30 - 5 - 53 = 192.
inline constexpr double kGuideTitleRightSpace = 35 + 10 + 8;
// The guide arrow's right edge, 10 short of the card's 280-point width, matching kRowInset.
inline constexpr double kGuideArrowRight = 270;
inline constexpr const char* kCloseImage = "icon_close";
inline constexpr const char* kVideoIcon = "icon_play_cyan";
inline constexpr const char* kPictureIcon = "icon_picture_cyan";
inline constexpr const char* kArrowImage = "icon_rightArrow_gray";
inline constexpr const char* kGuideIcon = "icon_book_class";
} // namespace Catalogue

// The strip of parents who learnt the class.
namespace ParentsTry {
inline constexpr double kHeight = 103;
inline constexpr double kBandHeight = 10;
inline constexpr double kInset = 10;
inline constexpr double kTitleGap = 7;
inline constexpr double kTitleFontSize = 12;
inline constexpr double kAvatarGap = 15; // below the icon
inline constexpr double kAvatarSize = 25;
// One avatar's size plus a 9-point gap: 25 + 9 = 34.
inline constexpr double kAvatarStep = 34;
inline constexpr int kAvatarTag = 100;
inline constexpr const char* kIcon = "icon_leaned_parents";
inline constexpr const char* kAvatarPlaceholder = "image_user_avatar";
} // namespace ParentsTry

// The introduction of a video class.
namespace Introduce {
inline constexpr double kBarX = 10;
inline constexpr double kBarTop = 22;
inline constexpr double kBarWidth = 2;
inline constexpr double kBarHeight = 10;
inline constexpr double kHeadingX = 17;
inline constexpr double kHeadingTop = 20;
inline constexpr double kHeadingWidth = 150;
inline constexpr double kHeadingHeight = 14;
inline constexpr double kHeadingFontSize = 15;
inline constexpr double kBodyGap = 10; // below the heading
inline constexpr double kTextGap = 2;
inline constexpr double kItemGap = 8;
inline constexpr double kTextInset = 15;
inline constexpr double kTextFontSize = 14;
inline constexpr double kTextLineSpacing = 6;
inline constexpr double kPhotoWidth = 150;
inline constexpr double kPhotoHeight = 90;
// One photo's width plus a 10-point gap: 150 + 10 = 160.
inline constexpr double kPhotoStep = 160;
inline constexpr double kPhotoInset = 15;
// Just under a photo: 90 high plus 8.
inline constexpr double kCaptionTop = 98;
inline constexpr double kCaptionFontSize = 12;
inline constexpr double kCaptionLineSpacing = 3;
inline constexpr double kBandGap = 20;
inline constexpr double kBandHeight = 10;
inline constexpr int kPhotoTag = 100;
inline constexpr const char* kPhotoPlaceholder = "image_placeholder_300_180";
} // namespace Introduce

// One finish record row.
namespace Record {
inline constexpr double kHeight = 73;
inline constexpr double kBadgeX = 10;
// The badge spans 15 to 57 in a 73-high row.
inline constexpr double kBadgeY = 15;
inline constexpr double kBadgeSize = 42;
// Right of the badge with a 10-point gap: 10 + 42 + 10 = 62.
inline constexpr double kTextX = 62;
// The badge's centre line: 10 + 42 / 2 = 31.
inline constexpr double kLineX = 31;
inline constexpr double kLineWidth = 0.5;
inline constexpr double kRightWidth = 50;
} // namespace Record

// The pieces both class pages share: the bottom bar, the finish heading,
// the title block's buttons and the first-use overlays.
namespace Page {
inline constexpr double kBarHeight = 45;
inline constexpr double kTargetX = 135;
// A colour of its own, not drawn from the palette.
inline constexpr quint32 kTargetColor = 0xFFD705;
inline constexpr double kJoinWidth = 160;
inline constexpr double kButtonFontSize = 16;
inline constexpr double kCountFontSize = 12;
// Negative, so the join button's title moves the other way from a positive inset.
inline constexpr double kJoinTitleInset = -10;
inline constexpr double kFinishHeight = 33;
inline constexpr double kFinishTitleTop = 18;
inline constexpr double kFinishTitleFontSize = 15;
inline constexpr double kFinishRuleTop = 25.5;
inline constexpr double kFinishRuleWidth = 45;
inline constexpr quint32 kFinishRule = 0xE5E5E5;
inline constexpr double kCoverPlaySize = 50;
inline constexpr int kCoverPlayTag = 200;
// Constant frames, so both pages place the back button identically; kOwnBackFrame sits under a
// 20-point top strip within a 64-high bar.
inline constexpr QRectF kBackFrame{5, 15, 44, 44};
inline constexpr double kOwnBarHeight = 64;
inline constexpr QRectF kOwnBackFrame{0, 20, 50, 44};
inline constexpr double kGuideMargin = 15;
inline constexpr double kGuideGap = 5;
inline constexpr double kCatalogueGuideX = 5;
inline constexpr double kCatalogueGuideTop = 60; // below the cover
inline constexpr double kCatalogueHighlightTop = 10;
inline constexpr QSizeF kCatalogueHighlightSize{80, 45};
// One radius shared by the overlay highlights.
inline constexpr double kHighlightRadius = 20;
inline constexpr double kShareFontSize = 14;
inline constexpr double kButtonTextGap = 7;
inline constexpr const char* kBackImage = "button_back_normal";
inline constexpr const char* kOwnBackImage = "icon_back";
inline constexpr const char* kCoverPlayImage = "icon_video_play";
inline constexpr const char* kJoinImage = "button_jointask_normal";
inline constexpr const char* kCatalogueImage = "icon_catalogue_classinfo";
inline constexpr const char* kShareImage = "button_share_normal";
inline constexpr const char* kCollectImage = "button_collect_normal";
inline constexpr const char* kCollectedImage = "button_collect_selected";
inline constexpr const char* kCatalogueGuideImage = "image_guide_allClass";
inline constexpr const char* kJoinGuideImage = "image_guide_joinClass";
inline constexpr const char* kFinishGuideImage = "image_guide_finished";
} // namespace Page

} // namespace KYClassPageLook
