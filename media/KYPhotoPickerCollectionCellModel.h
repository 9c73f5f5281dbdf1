#pragma once

#include "platform/toolkit/core/Image.h"

#include <QtGlobal>

// What one cell of the picker's grid shows.
struct KYPhotoPickerCollectionCellModel {
    // The asset's index in the picker's list; -1 for the camera tile.
    qint64 index = 0;
    // The thumbnail, or the camera tile's icon.
    platform::Image image;
    // The cell offers a select button (picker modes 1 and 2).
    bool multiSelect = false;
    bool imageSelected = false;
    bool isVideo = false;
    quint64 videoDuration = 0; // whole seconds
};
