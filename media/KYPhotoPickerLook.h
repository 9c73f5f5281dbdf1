#pragma once

#include "kit/KYPalette.h"

#include <QString>
#include <QtGlobal>

// The look of the photo picker, its preview and its crop editor.
namespace KYPhotoPickerLook {

// Under the album list: shown at alpha 0 and faded in with it.
inline constexpr quint32 kAlbumListShade = 0x010000;

// Picker grid: three square columns with 8-point gaps.
inline constexpr double kGridSpacing = 8;
inline constexpr int kGridColumns = 3;
inline constexpr double kGridTotalGaps = 32; // (columns + 1) x spacing
inline constexpr quint32 kGridBackground = KYPalette::kPageBackground;
// Thumbnails are asked for a little under the screen's pixel size.
inline constexpr double kThumbnailPixelFactor = 0.8;
inline constexpr double kAlbumCoverSide = 40;

// Bar.
inline constexpr double kBarButtonWidth = 64;
inline constexpr double kBarButtonHeight = 44;
inline constexpr double kBarFontSize = 16;
inline constexpr double kTitleFontSize = 17;
inline constexpr double kTitleSideRoom = 158;
inline constexpr double kTitleHeight = 20;
inline constexpr double kBadgeY = 11;
inline constexpr double kBadgeSide = 22;
inline constexpr double kBadgeFontSize = 15;
inline constexpr double kBadgePopScale = 0.5;
inline constexpr double kBadgePopDuration = 0.2;

// Album list.
inline constexpr double kAlbumListBottomRoom = 120; // of the grid, below the open list
inline constexpr double kAlbumRowHeight = 60;
inline constexpr double kAlbumLabelFontSize = 14;
inline constexpr quint32 kAlbumRule = 0xE5E5E5;
inline constexpr double kListAnimationDuration = 0.3;
inline constexpr double kCoverOpenAlpha = 0.3;

// Grid cell.
inline constexpr double kSelectButtonSide = 40;
inline constexpr double kCellMaskAlpha = 0.5;
inline constexpr double kInfoHeight = 17;
inline constexpr double kInfoFontSize = 10;
inline constexpr quint32 kInfoText = KYPalette::kRule;

// Preview.
inline constexpr double kPreviewTop = 52;
inline constexpr double kPreviewBottomRoom = 104; // below the pages, of the screen under the bar
inline constexpr double kPageGap = 10;
inline constexpr double kCheckboxSide = 30;

// Editor.
// The clip unless one is given: a square. Only its shape counts, since the
// editor fits the clip to its own width; the side is a phone screen's.
inline constexpr double kDefaultClipSide = 375;
inline constexpr double kPanelHeight = 225;
inline constexpr double kShortScreenMargin = 235;
inline constexpr double kStripHeight = 165;
inline constexpr double kStripContentWidth = 745;
inline constexpr double kItemX = 10;
inline constexpr double kItemPitch = 105;
inline constexpr double kItemY = 15;
inline constexpr double kItemWidth = 95;
inline constexpr double kItemHeight = 135;
inline constexpr double kItemThumbnailInset = 3;
inline constexpr double kItemThumbnailSide = 89;
inline constexpr double kItemLabelY = 95;
inline constexpr double kItemLabelHeight = 40;
inline constexpr double kItemLabelFontSize = 14;
inline constexpr double kItemMarkX = 78;
inline constexpr double kItemMarkY = 118;
inline constexpr double kItemMarkSide = 17;
inline constexpr double kItemBorderWidth = 0.5;
inline constexpr quint32 kItemBorder = KYPalette::kDarkRule;
inline constexpr quint32 kItemSelectedBorder = 0xFF4F4F;
inline constexpr double kItemShadowOpacity = 0.5;
inline constexpr double kItemShadowRadius = 3;
inline constexpr double kItemShadowOffset = 3;
inline constexpr double kBackButtonSide = 60;
inline constexpr double kEditorTitleY = 22;
inline constexpr double kEditorTitleHeight = 16;
inline constexpr double kEditorFontSize = 16;
inline constexpr double kNextButtonRightRoom = 90;
inline constexpr double kNextButtonY = 5;
inline constexpr double kNextButtonWidth = 80;
inline constexpr double kNextButtonHeight = 44;
inline constexpr double kIndicatorSide = 40;
inline constexpr quint32 kCoverColor = 0x050505;
inline constexpr double kCoverAlpha = 0.7;

// Named images.
inline const QString kIconPhotoUp = QStringLiteral("icon_photo_up");
inline const QString kIconPhotoDown = QStringLiteral("icon_photo_down");
inline const QString kIconCamera = QStringLiteral("icon_camera");
inline const QString kIconVideo = QStringLiteral("icon_video");
inline const QString kIconUnselect = QStringLiteral("icon_unselect");
inline const QString kIconSelected = QStringLiteral("icon_selected_success");
inline const QString kIconVideoSmall = QStringLiteral("icon_video_small");
inline const QString kIconFilterMark = QStringLiteral("icon_filter_mark");
inline const QString kIconBack = QStringLiteral("icon_back");
inline const QString kButtonVideoPlay = QStringLiteral("button_video_play");

} // namespace KYPhotoPickerLook
