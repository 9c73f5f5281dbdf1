#pragma once

#include "platform/toolkit/core/Image.h"

#include <QString>

#include <memory>

// One upload: a picture or a local video file, the handle the caller gets
// back (taskID), and the storage key it went up under (UUID: empty until
// its upload starts, and when no key was left).
class KYUploaderFile {
public:
    enum class FileType { None = 0, Image = 1, Video = 2 };

    static std::shared_ptr<KYUploaderFile> image(platform::Image image);
    static std::shared_ptr<KYUploaderFile> video(QString path);

    QString taskID;
    FileType fileType = FileType::None;
    platform::Image imageData;
    QString videoPath;
    QString UUID;
};
