#pragma once

#include "platform/photos/PhotoLibrary.h"
#include "platform/toolkit/core/Image.h"

#include <QString>
#include <QtGlobal>

// One album of the picker's album list.
struct KYPhotoPickerAlbumModel {
    platform::PhotoCollection collection;
    QString title;
    platform::Image cover;
    // The assets the picker shows for it (photos, or photos and videos).
    quint64 count = 0;
};
