/*
 * Builds upload records for a picture or a video path, each with a fresh task ID: an uppercase
 * UUID without braces, 36 characters with dashes.
 */
#include "media/KYUploaderFile.h"

#include <QUuid>

namespace {

QString newTaskID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

std::shared_ptr<KYUploaderFile> KYUploaderFile::image(platform::Image image) {
    auto file = std::make_shared<KYUploaderFile>();
    // Each call makes a new ID, so two records of the same picture still differ.
    file->taskID = newTaskID();
    file->fileType = FileType::Image;
    file->imageData = std::move(image);
    return file;
}

std::shared_ptr<KYUploaderFile> KYUploaderFile::video(QString path) {
    auto file = std::make_shared<KYUploaderFile>();
    file->taskID = newTaskID();
    file->fileType = FileType::Video;
    file->videoPath = std::move(path);
    return file;
}
