#pragma once

#include "platform/toolkit/core/Image.h"

#include <QString>
#include <QtGlobal>

// The video a picker hands its delegate: the exported MPEG-4 file with its
// cover picture.
struct KYPhotoPickerVideoModel {
    platform::Image cover;
    QString path;
    quint64 duration = 0; // whole seconds
    quint64 size = 0;     // kilobytes, rounded up
    quint64 width = 0;    // the cover's size
    quint64 height = 0;
};
